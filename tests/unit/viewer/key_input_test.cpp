// Keys typed on real XKB layouts, compiled here from the system's keyboard
// data, turned into the exact desktop-event frames a Windows host receives.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <map>

#include "viewer/key_router.h"

namespace orvane {
namespace {

constexpr uint32_t X = 8;  // X key codes are evdev codes + 8

struct Step {
    int evdev;
    char what;  // 't' tap, 'd' down, 'u' up
};
Step Tap(int k) { return {k, 't'}; }
Step Down(int k) { return {k, 'd'}; }
Step Up(int k) { return {k, 'u'}; }

struct Session {
    std::unique_ptr<TKeyboardLayout> layout;
    TKeyboardState state;
    std::vector<std::string> frames;
    bool connected = true, viewOnly = false;
    std::string logonText;
    std::vector<std::string> typed;
    TKeyInput input;
    TKeyRouter router;

    explicit Session(const std::string& layoutName, const std::string& variant = {},
                     TKeyRouting routing = TKeyRouting::System)
        : layout(TKeyboardLayout::FromNames(layoutName, variant)),
          input(TKeyInput::TLink{[this](const std::string& f) {
                                     frames.push_back(f);
                                     return true;
                                 },
                                 [this] { return connected; }, [] { return true; },
                                 [this] { return viewOnly; }},
                state),
          router(input, TKeyRouter::TOptions{routing, [] { return false; },
                                             [this] { return logonText; },
                                             [this](const std::string& t) {
                                                 typed.push_back(t);
                                                 return true;
                                             },
                                             [] { return false; }}) {
        input.SetLayout(layout.get());
    }
    std::vector<bool> Play(const std::vector<Step>& steps) {
        std::vector<bool> swallowed;
        for (const Step& s : steps) {
            if (s.what != 'u') swallowed.push_back(router.HandleKey(*layout, s.evdev + X, true));
            if (s.what != 'd') swallowed.push_back(router.HandleKey(*layout, s.evdev + X, false));
        }
        return swallowed;
    }
};

struct Row {
    const char* name;
    const char* layout;
    const char* variant;
    std::vector<Step> keys;
    std::vector<std::string> frames;
};

class KeyTable : public ::testing::TestWithParam<Row> {};

TEST_P(KeyTable, SendsTheExactFrames) {
    const Row& r = GetParam();
    Session s(r.layout, r.variant);
    ASSERT_TRUE(s.layout) << "XKB could not compile " << r.layout;
    s.Play(r.keys);
    EXPECT_EQ(s.frames, r.frames);
}

const std::string FR = "|0000040C", US = "|00000409", DE = "|00000407", IT = "|00000410",
                  ES = "|0000040A", GB = "|00000809", CHFR = "|0000100C";

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyTable,
    ::testing::Values(
        Row{"fr_circumflex_e", "fr", "", {Tap(KEY_LEFTBRACE), Tap(KEY_E)},
            {"|KeySTD|Down|69|ê" + FR + "|2", "|KeySTD|Up|69|e" + FR + "|0"}},
        Row{"fr_circumflex_space",
            "fr",
            "",
            {Tap(KEY_LEFTBRACE), Tap(KEY_SPACE)},
            {"|KeySPE|Down|219|^" + FR + "|2", "|KeySPE|Up|219|^" + FR + "|2",
             "|KeySPE|Up|32| " + FR + "|0"}},
        Row{"fr_circumflex_twice",
            "fr",
            "",
            {Tap(KEY_LEFTBRACE), Tap(KEY_LEFTBRACE)},
            {"|KeySPE|Down|219|^" + FR + "|2", "|KeySPE|Up|219|^" + FR + "|2"}},
        Row{"fr_circumflex_held_repeats_nothing",
            "fr",
            "",
            {Down(KEY_LEFTBRACE), Down(KEY_LEFTBRACE), Down(KEY_LEFTBRACE), Up(KEY_LEFTBRACE),
             Tap(KEY_E)},
            {"|KeySTD|Down|69|ê" + FR + "|2", "|KeySTD|Up|69|e" + FR + "|0"}},
        Row{"fr_circumflex_arrow",
            "fr",
            "",
            {Tap(KEY_LEFTBRACE), Tap(KEY_LEFT)},
            {"|KeySPE|Down|219|^" + FR + "|2", "|KeySPE|Up|219|^" + FR + "|2",
             "|KeySYS|Down|37" + FR, "|KeySYS|Up|37" + FR}},
        Row{"fr_circumflex_shift_e_is_capital",
            "fr",
            "",
            {Tap(KEY_LEFTBRACE), Down(KEY_LEFTSHIFT), Tap(KEY_E), Up(KEY_LEFTSHIFT)},
            {"|KeySYS|Down|160" + FR, "|KeySTD|Down|69|Ê" + FR + "|2",
             "|KeySTD|Up|69|E" + FR + "|0", "|KeySYS|Up|160" + FR}},
        Row{"fr_circumflex_then_q_without_composition",
            "fr",
            "",
            {Tap(KEY_LEFTBRACE), Tap(KEY_A)},
            {"|KeySPE|Down|219|^" + FR + "|2", "|KeySPE|Up|219|^" + FR + "|2",
             "|KeySTD|Down|81|q" + FR + "|0", "|KeySTD|Up|81|q" + FR + "|0"}},
        Row{"fr_altgr_euro",
            "fr",
            "",
            {Down(KEY_RIGHTALT), Tap(KEY_E), Up(KEY_RIGHTALT)},
            {"|KeySYS|Down|162" + FR, "|KeySYS|Down|165" + FR, "|KeySTD|Down|69|€" + FR + "|1",
             "|KeySTD|Up|69|€" + FR + "|1", "|KeySYS|Up|165" + FR, "|KeySYS|Up|162" + FR}},
        Row{"us_ctrl_alt_on_a_key_without_third_level_types_plain",
            "us",
            "",
            {Down(KEY_LEFTCTRL), Down(KEY_LEFTALT), Tap(KEY_A), Up(KEY_LEFTALT), Up(KEY_LEFTCTRL)},
            {"|KeySYS|Down|162" + US, "|KeySYS|Down|164" + US, "|KeySTD|Down|65|a" + US + "|0",
             "|KeySTD|Up|65|a" + US + "|0", "|KeySYS|Up|164" + US, "|KeySYS|Up|162" + US}},
        Row{"fr_top_row_digit_key_types_ampersand",
            "fr",
            "",
            {Tap(KEY_1)},
            {"|KeySTD|Down|49|&" + FR + "|0", "|KeySTD|Up|49|&" + FR + "|0"}},
        Row{"us_ctrl_c",
            "us",
            "",
            {Down(KEY_LEFTCTRL), Tap(KEY_C), Up(KEY_LEFTCTRL)},
            {"|KeySYS|Down|162" + US, "|KeySTD|Down|67|c" + US + "|0",
             "|KeySTD|Up|67|c" + US + "|0", "|KeySYS|Up|162" + US}},
        Row{"us_pipe",
            "us",
            "",
            {Down(KEY_LEFTSHIFT), Tap(KEY_BACKSLASH), Up(KEY_LEFTSHIFT)},
            {"|KeySYS|Down|160" + US, "|PipeDown|220" + US, "|PipeUp|220" + US,
             "|KeySYS|Up|160" + US}},
        Row{"us_num_lock_has_no_character",
            "us",
            "",
            {Tap(KEY_NUMLOCK)},
            {"|KeySYS|Down|144" + US, "|KeySYS|Up|144" + US}},
        Row{"us_enter_and_f5_are_system_keys",
            "us",
            "",
            {Tap(KEY_ENTER), Tap(KEY_F5)},
            {"|KeySYS|Down|13" + US, "|KeySYS|Up|13" + US, "|KeySYS|Down|116" + US,
             "|KeySYS|Up|116" + US}},
        Row{"de_z_and_y_follow_the_layout",
            "de",
            "",
            {Tap(KEY_Y), Tap(KEY_Z)},
            {"|KeySTD|Down|90|z" + DE + "|0", "|KeySTD|Up|90|z" + DE + "|0",
             "|KeySTD|Down|89|y" + DE + "|0", "|KeySTD|Up|89|y" + DE + "|0"}},
        Row{"de_altgr_q_is_at",
            "de",
            "",
            {Down(KEY_RIGHTALT), Tap(KEY_Q), Up(KEY_RIGHTALT)},
            {"|KeySYS|Down|162" + DE, "|KeySYS|Down|165" + DE, "|KeySTD|Down|81|@" + DE + "|1",
             "|KeySTD|Up|81|@" + DE + "|1", "|KeySYS|Up|165" + DE, "|KeySYS|Up|162" + DE}},
        Row{"de_acute_e",
            "de",
            "",
            {Tap(KEY_EQUAL), Tap(KEY_E)},
            {"|KeySTD|Down|69|é" + DE + "|2", "|KeySTD|Up|69|e" + DE + "|0"}},
        Row{"de_umlaut_key",
            "de",
            "",
            {Tap(KEY_APOSTROPHE)},
            {"|KeySTD|Down|222|ä" + DE + "|0", "|KeySTD|Up|222|ä" + DE + "|0"}},
        Row{"it_altgr_bracket",
            "it",
            "",
            {Down(KEY_RIGHTALT), Tap(KEY_LEFTBRACE), Up(KEY_RIGHTALT)},
            {"|KeySYS|Down|162" + IT, "|KeySYS|Down|165" + IT, "|KeySTD|Down|219|[" + IT + "|1",
             "|KeySTD|Up|219|[" + IT + "|1", "|KeySYS|Up|165" + IT, "|KeySYS|Up|162" + IT}},
        Row{"it_e_grave",
            "it",
            "",
            {Tap(KEY_LEFTBRACE)},
            {"|KeySTD|Down|219|è" + IT + "|0", "|KeySTD|Up|219|è" + IT + "|0"}},
        Row{"es_acute_a",
            "es",
            "",
            {Tap(KEY_APOSTROPHE), Tap(KEY_A)},
            {"|KeySTD|Down|65|á" + ES + "|2", "|KeySTD|Up|65|a" + ES + "|0"}},
        Row{"es_diaeresis_u",
            "es",
            "",
            {Down(KEY_LEFTSHIFT), Tap(KEY_APOSTROPHE), Up(KEY_LEFTSHIFT), Tap(KEY_U)},
            {"|KeySYS|Down|160" + ES, "|KeySYS|Up|160" + ES, "|KeySTD|Down|85|ü" + ES + "|2",
             "|KeySTD|Up|85|u" + ES + "|0"}},
        Row{"es_n_tilde_key",
            "es",
            "",
            {Tap(KEY_SEMICOLON)},
            {"|KeySTD|Down|192|ñ" + ES + "|0", "|KeySTD|Up|192|ñ" + ES + "|0"}},
        Row{"gb_pound_and_quote",
            "gb",
            "",
            {Down(KEY_LEFTSHIFT), Tap(KEY_3), Tap(KEY_2), Up(KEY_LEFTSHIFT)},
            {"|KeySYS|Down|160" + GB, "|KeySTD|Down|51|£" + GB + "|0",
             "|KeySTD|Up|51|£" + GB + "|0", "|KeySTD|Down|50|\"" + GB + "|0",
             "|KeySTD|Up|50|\"" + GB + "|0", "|KeySYS|Up|160" + GB}},
        Row{"ch_fr_circumflex_o",
            "ch",
            "fr",
            {Tap(KEY_EQUAL), Tap(KEY_O)},
            {"|KeySTD|Down|79|ô" + CHFR + "|2", "|KeySTD|Up|79|o" + CHFR + "|0"}},
        Row{"ch_fr_e_acute_key",
            "ch",
            "fr",
            {Tap(KEY_SEMICOLON)},
            {"|KeySPE|Down|191|é" + CHFR + "|0", "|KeySPE|Up|191|é" + CHFR + "|0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardLayout, VirtualKeysFollowTheLayoutAndTheTablesName) {
    const auto fr = TKeyboardLayout::FromNames("fr");
    ASSERT_TRUE(fr);
    EXPECT_EQ(fr->VirtualKey(KEY_Q + X), 'A');
    EXPECT_EQ(fr->VirtualKey(KEY_SEMICOLON + X), 'M');
    EXPECT_EQ(fr->VirtualKey(KEY_2 + X), '2');
    EXPECT_EQ(fr->VirtualKey(KEY_M + X), 0xBC);
    EXPECT_EQ(fr->VirtualKey(KEY_F1 + X), 0x70);
    EXPECT_EQ(fr->ScanCode(KEY_RIGHTALT + X), 0xE038);
    EXPECT_EQ(fr->LayoutName(), "0000040C");
    EXPECT_EQ(fr->DosCode(), "FR");
    // Every key of the typing block has a code of its own.
    std::map<int, int> seen;
    for (int evdev = KEY_1; evdev <= KEY_SLASH; ++evdev) {
        const int vk = fr->VirtualKey(evdev + X);
        if (!vk || evdev == KEY_LEFTCTRL || evdev == KEY_LEFTSHIFT || evdev == KEY_ENTER ||
            evdev == KEY_TAB || evdev == KEY_BACKSPACE)
            continue;
        EXPECT_TRUE(seen.emplace(vk, evdev).second) << evdev << " and " << seen[vk] << ": " << vk;
    }
    EXPECT_EQ(TKeyboardLayout::KlidForXkb("ch", "fr"), "0000100C");
    EXPECT_EQ(TKeyboardLayout::DosCodeForKlid("0000100C"), "SF");
    EXPECT_EQ(TKeyboardLayout::KlidForXkb("de", "neo"), "00000407");
    EXPECT_EQ(TKeyboardLayout::DosCodeForKlid("00001234"), "");
}

TEST(KeyboardLayout, FollowsALayoutSwitchAndNumLock) {
    const auto two = TKeyboardLayout::FromNames("us,fr");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->LayoutName(), "00000409");
    EXPECT_EQ(two->VirtualKey(KEY_Q + X), 'Q');
    two->SetXState(1u << 13);  // second group, as an X event's state gives it
    EXPECT_EQ(two->XkbName(), "fr");
    EXPECT_EQ(two->LayoutName(), "0000040C");
    EXPECT_EQ(two->VirtualKey(KEY_Q + X), 'A');
    // The keypad types digits with Num Lock on and moves without it.
    two->SetXState(0);
    EXPECT_EQ(two->VirtualKey(KEY_KP7 + X), 0x24);
    two->UpdateKey(KEY_NUMLOCK + X, true);
    two->UpdateKey(KEY_NUMLOCK + X, false);
    EXPECT_EQ(two->VirtualKey(KEY_KP7 + X), 0x67);
    EXPECT_EQ(two->Translate(0x67, false).ch, U'7');
}

// A Wayland compositor compiles the session's layouts and hands the keymap to each
// client as text, which names its layouts only by description.
TEST(KeyboardLayout, TheCompositorsKeymapTextGivesTheLayoutsAndTheirKeys) {
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", "ch,us", "fr,", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(keymap, nullptr);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::string keymapText = text;
    free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(ctx);

    const auto layout = TKeyboardLayout::FromKeymapText(keymapText);
    ASSERT_TRUE(layout) << keymapText.substr(0, 400);
    EXPECT_EQ(layout->XkbName(), "ch(fr)");
    EXPECT_EQ(layout->LayoutName(), "0000100C");
    EXPECT_EQ(layout->VirtualKey(KEY_Y + X), 'Z');
    EXPECT_EQ(layout->Translate('E', true).ch, U'€');  // AltGr
    layout->SetXState(1u << 13);
    EXPECT_EQ(layout->XkbName(), "us");
    EXPECT_EQ(layout->VirtualKey(KEY_Y + X), 'Y');

    EXPECT_FALSE(TKeyboardLayout::FromKeymapText("not a keymap"));

    // The rules' list names layouts and variants by their descriptions.
    const std::string list =
        "! model\n  pc105           Generic 105-key PC\n"
        "! layout\n  us              English (US)\n  fr              French\n"
        "! variant\n  fr              ch: French (Switzerland)\n  neo             de: German (Neo 2)\n"
        "! option\n  grp             Switching to another layout\n";
    struct Case {
        const char* description;
        bool found;
        std::string layout, variant;
    };
    const Case cases[] = {
        {"French", true, "fr", ""},
        {"French (Switzerland)", true, "ch", "fr"},
        {"German (Neo 2)", true, "de", "neo"},
        {"Generic 105-key PC", false, "", ""},  // a model, not a layout
        {"Switching to another layout", false, "", ""},
        {"Klingon", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string layout, variant;
        EXPECT_EQ(TKeyboardLayout::LayoutOfDescription(c.description, list, layout, variant), c.found)
            << c.description;
        EXPECT_EQ(layout, c.layout) << c.description;
        EXPECT_EQ(variant, c.variant) << c.description;
    }
}

TEST(KeyboardLayout, TranslationLeavesThePendingStateAlone) {
    const auto fr = TKeyboardLayout::FromNames("fr");
    ASSERT_TRUE(fr);
    EXPECT_EQ(fr->Translate(0xDB, false).dead, U'^');
    EXPECT_EQ(fr->Translate(0xDB, false).dead, U'^');
    const TKeyTranslation shifted = [&] {
        fr->UpdateKey(KEY_LEFTSHIFT + X, true);
        auto t = fr->Translate(0xDB, false);
        fr->UpdateKey(KEY_LEFTSHIFT + X, false);
        return t;
    }();
    EXPECT_EQ(shifted.dead, U'\u00A8');
    EXPECT_EQ(fr->Translate('E', true).ch, U'€');
    EXPECT_TRUE(fr->Translate('E', true).altGr);
    EXPECT_EQ(fr->Translate('E', false).ch, U'e');
    EXPECT_TRUE(fr->Translate(0x25, false).noChar);
    // Caps Lock capitalises letters.
    fr->UpdateKey(KEY_CAPSLOCK + X, true);
    fr->UpdateKey(KEY_CAPSLOCK + X, false);
    EXPECT_EQ(fr->Translate('E', false).ch, U'E');
}

TEST(KeyInput, ClassicPathSendsTheKeyWithItsCharacter) {
    Session s("us", "", TKeyRouting::Classic);
    const auto swallowed = s.Play({Tap(KEY_A), Down(KEY_LEFTCTRL), Tap(KEY_C), Up(KEY_LEFTCTRL),
                                   Tap(KEY_TAB), Tap(KEY_LEFTALT)});
    EXPECT_EQ(s.frames, (std::vector<std::string>{
                            "|Key|Down|65|a|US|", "|Key|Up|65|a|US|", "|Key|Down|162||US|",
                            "|Key|Down|67|\x03|US|", "|Key|Up|67|\x03|US|", "|Key|Up|162||US|",
                            "|Key|Down|9|\t|US|", "|Key|Up|9|\t|US|", "|Key|Down|164||US|",
                            "|Key|Up|164||US|"}));
    // Letters and Ctrl reach the local desktop too; Tab and the left Alt do not.
    EXPECT_EQ(swallowed, (std::vector<bool>{false, false, false, false, false, false, true, true,
                                            true, true}));
}

TEST(KeyRouter, SystemRoutingKeepsShortcutsFromTheDesktop) {
    Session s("us");
    struct {
        int evdev;
        bool swallowed;
    } cases[] = {{KEY_A, true},         {KEY_TAB, true},      {KEY_LEFTSHIFT, false},
                 {KEY_LEFTCTRL, true},  {KEY_LEFTALT, true},  {KEY_LEFTMETA, true},
                 {KEY_CAPSLOCK, false}, {KEY_F12, true},      {KEY_ESC, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(s.router.HandleKey(*s.layout, c.evdev + X, true), c.swallowed) << c.evdev;
        s.router.HandleKey(*s.layout, c.evdev + X, false);
    }
}

TEST(KeyRouter, CtrlVTypesTheLogonTextInstead) {
    Session s("us");
    s.logonText = "P@ss word";
    s.Play({Down(KEY_LEFTCTRL), Tap(KEY_V), Up(KEY_LEFTCTRL)});
    EXPECT_EQ(s.typed, std::vector<std::string>{"P@ss word"});
    EXPECT_EQ(s.frames,
              (std::vector<std::string>{"|KeySYS|Down|162" + US, "|KeySYS|Up|162" + US}));
    // Without a logon text Ctrl+V goes to the host as keys.
    s.logonText.clear();
    s.frames.clear();
    s.Play({Down(KEY_LEFTCTRL), Tap(KEY_V), Up(KEY_LEFTCTRL)});
    EXPECT_EQ(s.frames.size(), 4u);
    EXPECT_EQ(s.typed.size(), 1u);
}

TEST(KeyRouter, RoutingDependsOnTheHost) {
    struct {
        const char* device;
        const char* version;
        TKeyRouting routing;
    } cases[] = {{"PC", "4.7.1.5", TKeyRouting::System}, {"PC", "4.0.8.1", TKeyRouting::System},
                 {"PC", "4.0.7.9", TKeyRouting::Classic}, {"PC", "4.7", TKeyRouting::Classic},
                 {"PC", "0", TKeyRouting::Classic},       {"MAC", "4.7.1.5", TKeyRouting::Classic},
                 {"PC", "x.0.y.z", TKeyRouting::Classic}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyRoutingFor(c.device, c.version), c.routing) << c.device << " " << c.version;
}

TEST(KeyInput, NothingLeavesWithoutAConnectedControllingSession) {
    Session s("fr");
    s.viewOnly = true;
    s.Play({Down(KEY_LEFTCTRL), Tap(KEY_LEFTBRACE), Tap(KEY_E)});
    EXPECT_TRUE(s.frames.empty());
    EXPECT_TRUE(s.state.CtrlHeld()) << "the held keys are tracked even when viewing only";
    EXPECT_EQ(s.state.pendingDead, 0u);
    // Leaving the window releases everything; view-only sends nothing for it.
    s.input.SendReleaseAllSpecialKey();
    EXPECT_FALSE(s.state.CtrlHeld());
    EXPECT_TRUE(s.frames.empty());
    s.viewOnly = false;
    s.connected = false;
    s.Play({Tap(KEY_E)});
    EXPECT_TRUE(s.frames.empty());
    s.connected = true;
    s.Play({Tap(KEY_LEFTBRACE)});
    EXPECT_NE(s.state.pendingDead, 0u);
    s.input.SendReleaseAllSpecialKey();
    s.input.SendCtrlAltCanc();
    EXPECT_EQ(s.frames,
              (std::vector<std::string>{"|RelSpecialKey|", "|SpecialKey|CTRLATLCANC|"}));
    EXPECT_EQ(s.state.pendingDead, 0u);
}

TEST(KeyInput, TheControlsOtherFramesCarryItsSystemButtons) {
    Session s("fr");
    s.input.SYS_Key_Action(SYB_WIN, true);
    s.input.SYS_Key_Action(SYB_SHIFT, true);
    s.input.KeyPress(233);          // the Windows button ends with the press
    s.input.SYS_Key_Action(SYB_ALT, true);
    s.input.KeyPressChar(U'é');
    s.input.KeyPressChar(U'|');
    s.input.KeySysDown(SYB_SHIFT);
    s.input.KeySysUp(SYB_WIN);
    s.input.KeyUpEx(65);
    s.input.ReleaseKeys(true, false, true);
    s.input.SendLockDesktop();
    s.input.SendViewDesktop();
    s.input.SendWinTab();
    for (char32_t c : {U'0', U'2', U'3', U'3'}) s.input.AddCharToKeyPressedWithAlt(c);
    EXPECT_EQ(s.input.CountKeyPressedWithAlt(), 4);
    s.input.SendKeyCodePressed();
    s.input.AddCharToKeyPressedWithAlt(U'x');
    s.input.SendKeyCodePressed();  // not a number: nothing
    EXPECT_EQ(s.frames, (std::vector<std::string>{
                            "|Key|PressUI|233|1|0|0|1|FR", "|Key|PressU|é0101FR", "|Key|PressS||",
                            "|Key|DWSB|SHIF|", "|Key|UPSB|WIN|", "|Key|UpEx|65||",
                            "|ResetKey|0|1|0|", "|SpecialKey|Lock|", "|SpecialKey|ShowDesktop|",
                            "|SpecialKey|WINTAB|", "|Key|PressU|é0101FR"}));
    s.input.SetCapsLockActive(true);
    EXPECT_TRUE(s.input.TakeCapsLockChanged());
    EXPECT_FALSE(s.input.TakeCapsLockChanged());
    s.input.SetCapsLockActive(true);
    EXPECT_FALSE(s.input.TakeCapsLockChanged());
}

TEST(KeyInput, AccentsComposeOnlyIntoOneCharacter) {
    struct {
        char32_t accent, ch, result;
    } cases[] = {{U'^', U'e', U'ê'},   {U'`', U'a', U'à'},       {U'\u00A8', U'u', U'ü'},
                 {U'~', U'n', U'ñ'},   {U'\u00B4', U'E', U'É'},  {U'\u02C7', U'c', U'č'},
                 {U'\u00B8', U'c', U'ç'}, {U'^', U'q', 0},       {U'^', U'1', 0},
                 {U'x', U'e', 0},      {U'\u02DA', U'a', U'å'}};
    for (const auto& c : cases)
        EXPECT_EQ(ComposeAccent(c.accent, c.ch), c.result) << static_cast<int>(c.ch);
    EXPECT_TRUE(KeyCodeIsLetterOrDigit('A'));
    EXPECT_TRUE(KeyCodeIsLetterOrDigit('7'));
    EXPECT_TRUE(KeyCodeIsLetterOrDigit(0xBA));   // º, as Windows sees that code
    EXPECT_FALSE(KeyCodeIsLetterOrDigit(0xBC));  // ¼
    EXPECT_FALSE(KeyCodeIsLetterOrDigit(32));
}

}  // namespace
}  // namespace orvane
