// Keys typed on real XKB layouts, compiled here from the system's keyboard
// data, turned into the exact desktop-event frames a Windows host receives.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "viewer/key_router.h"

namespace orvane {
namespace {

// For example, KEY_A, evdev 30, reaches the router as 38.
constexpr uint32_t X = 8;  // X key codes are evdev codes + 8

// One scripted action on an evdev key. A tap is a press followed by a release; separate down and
// up steps let a test hold a modifier across other keys, or press a key again as auto-repeat does.
struct Step {
    int evdev;
    char what;  // 't' tap, 'd' down, 'u' up
};
// Tap, Down and Up only build Steps; nothing is sent until Session::Play runs them.
Step Tap(int k) {
    return {k, 't'};
}
Step Down(int k) {
    return {k, 'd'};
}
Step Up(int k) {
    return {k, 'u'};
}

// Wires a real TKeyInput and TKeyRouter to an XKB layout compiled from its name, with the link
// callbacks replaced by test state. Each frame sent is recorded in frames. connected and viewOnly
// are read through the link, logonText is what the router may type instead of Ctrl+V, and typed
// records what it typed.
struct Session {
    std::unique_ptr<TKeyboardLayout> layout;
    TKeyboardState state;
    std::vector<std::string> frames;
    // The link's lambdas read these on every key, so a test can flip them between Play calls.
    bool connected = true, viewOnly = false;
    std::string logonText;
    std::vector<std::string> typed;
    TKeyInput input;
    TKeyRouter router;

    // Members are built in declaration order: layout, state and frames exist before input and
    // router capture them. input is built from state, and router from input.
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
          router(input,
                 TKeyRouter::TOptions{routing, [] { return false; }, [this] { return logonText; },
                                      [this](const std::string& t) {
                                          typed.push_back(t);
                                          return true;
                                      },
                                      [] { return false; }}) {
        // The layout goes to input after construction. If XKB failed, this passes a null pointer,
        // and every test asserts on layout before playing keys.
        input.SetLayout(layout.get());
    }
    // Steps are fed in order, a press for 't' and 'd' and a release for 't' and 'u', with
    // HandleKey's result kept for each event. A tap therefore adds two entries. true means the key
    // was kept from the local desktop, as the Classic test below shows.
    std::vector<bool> Play(const std::vector<Step>& steps) {
        std::vector<bool> swallowed;
        for (const Step& s : steps) {
            if (s.what != 'u')
                swallowed.push_back(router.HandleKey(*layout, s.evdev + X, true));
            if (s.what != 'd')
                swallowed.push_back(router.HandleKey(*layout, s.evdev + X, false));
        }
        return swallowed;
    }
};

// One table row: the keys to play on a layout and variant, and the exact frames expected, in
// order. name becomes the test's name.
struct Row {
    const char* name;
    const char* layout;
    const char* variant;
    std::vector<Step> keys;
    std::vector<std::string> frames;
};

class KeyTable : public ::testing::TestWithParam<Row> {};

// The frames must match in full, count and order included. A layout this system's XKB data cannot
// compile fails the assertion instead of testing nothing.
TEST_P(KeyTable, SendsTheExactFrames) {
    const Row& r = GetParam();
    // The rows show how dead keys behave. The dead key sends nothing until the next key. A
    // letter's press carries the composed character and its release the plain letter. Anything
    // that cannot compose (a space, an arrow, q, or the dead key again) first sends the accent
    // alone as a press and release of the dead key. Repeated presses of a held dead key add
    // nothing.
    Session s(r.layout, r.variant);
    ASSERT_TRUE(s.layout) << "XKB could not compile " << r.layout;
    s.Play(r.keys);
    EXPECT_EQ(s.frames, r.frames);
}

// Each constant is the layout identifier that ends the fixed part of every frame for that layout,
// leading separator included, so rows append any trailing field after it.
const std::string FR = "|0000040C", US = "|00000409", DE = "|00000407", IT = "|00000410",
                  ES = "|0000040A", GB = "|00000809", CHFR = "|0000100C";

// As these rows show, KeySYS frames carry keys with no character (modifiers, arrows, Enter,
// function keys, Num Lock) and have no character field. KeySTD or KeySPE frames follow the rule
// spelled out in Script::Key and carry direction, key code, character, layout and a last field.
// That field is 2 for a composed character or a lone accent, 1 for an AltGr character and 0
// otherwise. On the US layout, Shift plus backslash sends its own Pipe frames.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyTable,
    ::testing::Values(
        Row{"fr_circumflex_e",
            "fr",
            "",
            {Tap(KEY_LEFTBRACE), Tap(KEY_E)},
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

// The layouts beyond the first seven, each row a script of keys with the frames they
// must send. The characters are those of the system's own XKB data for the layout;
// the script spells out the modifier frames so that each row reads as typed.
struct Script {
    // The layout identifier expected in every frame, and checked against the layout's own name
    // before any key is played.
    std::string klid;
    // keys and frames grow together as the builder calls are chained, so the expected frames stay
    // in the order of the keys that cause them.
    std::vector<Step> keys;
    std::vector<std::string> frames;

    enum Mod { None, Shift, AltGr };
    // Adds the modifier's key step and its KeySYS frames. AltGr's release lists 165 before 162,
    // the reverse of its press, so its frames nest around the key.
    Script& Pressed(Mod m, bool down) {
        // With no modifier, nothing is added around the key.
        if (m == None)
            return *this;
        if (m == Shift) {
            keys.push_back(down ? Down(KEY_LEFTSHIFT) : Up(KEY_LEFTSHIFT));
            frames.push_back(std::string("|KeySYS|") + (down ? "Down" : "Up") + "|160|" + klid);
            return *this;
        }
        // AltGr reaches a Windows host as the left Ctrl and the right Alt.
        keys.push_back(down ? Down(KEY_RIGHTALT) : Up(KEY_RIGHTALT));
        for (const char* vk : down ? std::vector{"162", "165"} : std::vector{"165", "162"})
            frames.push_back(std::string("|KeySYS|") + (down ? "Down|" : "Up|") + vk + "|" + klid);
        return *this;
    }
    // A key that types `ch`. Codes that read as a letter or a digit in Latin-1 (the
    // OEM codes 0xC0 to 0xDE among them) go as standard keys, the others as special.
    Script& Key(Mod m, int evdev, int vk, const std::string& ch) {
        // For example, 0xBC (188) falls in no range, so the comma key goes as KeySPE. 0xC1 and 222
        // fall within 0xC0 to 0xFF and go as KeySTD. 0xD7 and 0xF7 are excluded because in Latin-1
        // they are the multiplication and division signs.
        const bool letter = (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == 0xAA ||
                            vk == 0xB5 || vk == 0xBA ||
                            (vk >= 0xC0 && vk <= 0xFF && vk != 0xD7 && vk != 0xF7);
        const char* kind = letter ? "STD" : "SPE";
        Pressed(m, true);
        keys.push_back(Tap(evdev));
        // Only AltGr sets the last field; a Shift key still ends with 0.
        const std::string flag = m == AltGr ? "1" : "0";
        for (const char* dir : {"Down", "Up"})
            frames.push_back(std::string("|Key") + kind + "|" + dir + "|" + std::to_string(vk) +
                             "|" + ch + "|" + klid + "|" + flag);
        // The modifier is released after both key frames, so a Shift key reads: Shift down, key
        // down, key up, Shift up.
        return Pressed(m, false);
    }
    // A dead key, then a letter key: one composed character, released as the plain letter.
    Script& Accent(Mod m, int deadEvdev, int vowelEvdev, int vowelVk, const std::string& composed,
                   const std::string& plain) {
        // The dead key itself adds no frame; only the frames of its modifier appear, and that
        // modifier is released before the letter is typed. For example, Belgian AltGr plus
        // backslash then KEY_Q gives AltGr's frames, then à down and a up, both on code 'A' (65),
        // because KEY_Q types a on AZERTY.
        Pressed(m, true);
        keys.push_back(Tap(deadEvdev));
        Pressed(m, false);
        keys.push_back(Tap(vowelEvdev));
        frames.push_back("|KeySTD|Down|" + std::to_string(vowelVk) + "|" + composed + "|" + klid +
                         "|2");
        frames.push_back("|KeySTD|Up|" + std::to_string(vowelVk) + "|" + plain + "|" + klid + "|0");
        return *this;
    }
    // A dead key, then the space bar: the accent alone, nothing for the space but its release.
    Script& AccentAlone(Mod m, int deadEvdev, int deadVk, const std::string& accent) {
        // The accent goes out as KeySPE on the dead key's own code, both press and release marked
        // 2, and only when the space arrives. The space's release ends with 0.
        Pressed(m, true);
        keys.push_back(Tap(deadEvdev));
        Pressed(m, false);
        keys.push_back(Tap(KEY_SPACE));
        for (const char* dir : {"Down", "Up"})
            frames.push_back(std::string("|KeySPE|") + dir + "|" + std::to_string(deadVk) + "|" +
                             accent + "|" + klid + "|2");
        frames.push_back("|KeySPE|Up|32| |" + klid + "|0");
        return *this;
    }
};

// Like Row, but the keys and frames come from one Script built with the chained helpers.
struct LayoutRow {
    const char* name;
    const char* layout;
    const char* variant;
    Script script;
};

class MoreLayouts : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(MoreLayouts, SendTheExactFrames) {
    const LayoutRow& r = GetParam();
    Session s(r.layout, r.variant);
    ASSERT_TRUE(s.layout) << "XKB could not compile " << r.layout;
    // A system whose XKB data gives this name another layout fails here, before any frame is
    // compared.
    ASSERT_EQ(s.layout->LayoutName(), r.script.klid);
    s.Play(r.script.keys);
    // Frame by frame, so that a failure names the one that differs.
    for (std::size_t i = 0; i < std::max(s.frames.size(), r.script.frames.size()); ++i)
        EXPECT_EQ(i < s.frames.size() ? s.frames[i] : "(none)",
                  i < r.script.frames.size() ? r.script.frames[i] : "(none)")
            << "frame " << i;
}

// Starts an empty script for one layout; the chained calls fill in its keys and frames.
Script On(const char* klid) {
    return Script{klid, {}, {}};
}
using M = Script::Mod;

// Each row is one layout's script. Key calls check the code and character a key sends with no
// modifier, with Shift or with AltGr. Accent calls check a dead key then a letter, and AccentAlone
// a dead key then space. Each chain builds its Script value in place for the row.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MoreLayouts,
    ::testing::Values(
        // Belgian AZERTY: four dead keys on AltGr, one on its own key.
        LayoutRow{"be_dead_keys", "be", "",
                  On("0000080C")
                      .Accent(M::None, KEY_LEFTBRACE, KEY_E, 'E', "ê", "e")
                      .Accent(M::Shift, KEY_LEFTBRACE, KEY_U, 'U', "ü", "u")
                      .Accent(M::AltGr, KEY_APOSTROPHE, KEY_E, 'E', "é", "e")
                      .Accent(M::AltGr, KEY_BACKSLASH, KEY_Q, 'A', "à", "a")
                      .Accent(M::AltGr, KEY_SLASH, KEY_O, 'O', "õ", "o")
                      .AccentAlone(M::None, KEY_LEFTBRACE, 219, "^")
                      .AccentAlone(M::Shift, KEY_LEFTBRACE, 219, "\u00A8")
                      .AccentAlone(M::AltGr, KEY_APOSTROPHE, 222, "\u00B4")
                      .AccentAlone(M::AltGr, KEY_BACKSLASH, 220, "`")
                      .AccentAlone(M::AltGr, KEY_SLASH, 191, "~")},
        LayoutRow{"be_moved_keys_altgr_and_digits", "be", "",
                  On("0000080C")
                      .Key(M::None, KEY_Q, 'A', "a")
                      .Key(M::None, KEY_A, 'Q', "q")
                      .Key(M::None, KEY_W, 'Z', "z")
                      .Key(M::None, KEY_Z, 'W', "w")
                      .Key(M::None, KEY_SEMICOLON, 'M', "m")
                      .Key(M::None, KEY_M, 0xBC, ",")
                      .Key(M::None, KEY_2, '2', "é")
                      .Key(M::Shift, KEY_2, '2', "2")
                      .Key(M::Shift, KEY_0, '0', "0")
                      .Key(M::AltGr, KEY_2, '2', "@")
                      .Key(M::AltGr, KEY_3, '3', "#")
                      .Key(M::AltGr, KEY_E, 'E', "€")
                      .Key(M::AltGr, KEY_RIGHTBRACE, 221, "]")},
        // Portuguese: five dead keys, one of them on AltGr.
        LayoutRow{"pt_dead_keys", "pt", "",
                  On("00000816")
                      .Accent(M::None, KEY_RIGHTBRACE, KEY_A, 'A', "á", "a")
                      .Accent(M::Shift, KEY_RIGHTBRACE, KEY_A, 'A', "à", "a")
                      .Accent(M::None, KEY_BACKSLASH, KEY_O, 'O', "õ", "o")
                      .Accent(M::Shift, KEY_BACKSLASH, KEY_E, 'E', "ê", "e")
                      .Accent(M::AltGr, KEY_LEFTBRACE, KEY_U, 'U', "ü", "u")
                      .AccentAlone(M::None, KEY_RIGHTBRACE, 221, "\u00B4")
                      .AccentAlone(M::Shift, KEY_RIGHTBRACE, 221, "`")
                      .AccentAlone(M::None, KEY_BACKSLASH, 220, "~")
                      .AccentAlone(M::Shift, KEY_BACKSLASH, 220, "^")
                      .AccentAlone(M::AltGr, KEY_LEFTBRACE, 187, "\u00A8")},
        LayoutRow{"pt_keys_altgr_and_digits", "pt", "",
                  On("00000816")
                      .Key(M::None, KEY_SEMICOLON, 192, "ç")
                      .Key(M::None, KEY_APOSTROPHE, 222, "º")
                      .Key(M::None, KEY_LEFTBRACE, 187, "+")
                      .Key(M::None, KEY_MINUS, 186, "'")
                      .Key(M::Shift, KEY_2, '2', "\"")
                      .Key(M::Shift, KEY_7, '7', "/")
                      .Key(M::Shift, KEY_0, '0', "=")
                      .Key(M::AltGr, KEY_2, '2', "@")
                      .Key(M::AltGr, KEY_7, '7', "{")
                      .Key(M::AltGr, KEY_8, '8', "[")
                      .Key(M::AltGr, KEY_E, 'E', "€")},
        // Brazilian ABNT2, with its extra key beside the right Shift.
        LayoutRow{"br_dead_keys", "br", "",
                  On("00000416")
                      .Accent(M::None, KEY_LEFTBRACE, KEY_E, 'E', "é", "e")
                      .Accent(M::Shift, KEY_LEFTBRACE, KEY_A, 'A', "à", "a")
                      .Accent(M::None, KEY_APOSTROPHE, KEY_A, 'A', "ã", "a")
                      .Accent(M::Shift, KEY_APOSTROPHE, KEY_O, 'O', "ô", "o")
                      .Accent(M::Shift, KEY_6, KEY_U, 'U', "ü", "u")
                      .AccentAlone(M::None, KEY_LEFTBRACE, 219, "\u00B4")
                      .AccentAlone(M::Shift, KEY_LEFTBRACE, 219, "`")
                      .AccentAlone(M::None, KEY_APOSTROPHE, 222, "~")
                      .AccentAlone(M::Shift, KEY_APOSTROPHE, 222, "^")
                      .AccentAlone(M::Shift, KEY_6, '6', "\u00A8")},
        LayoutRow{"br_keys_altgr_and_digits", "br", "",
                  On("00000416")
                      .Key(M::None, KEY_SEMICOLON, 186, "ç")
                      .Key(M::None, KEY_RO, 0xC1, "/")
                      .Key(M::Shift, KEY_RO, 0xC1, "?")
                      .Key(M::None, KEY_SLASH, 191, ";")
                      .Key(M::Shift, KEY_2, '2', "@")
                      .Key(M::Shift, KEY_7, '7', "&")
                      .Key(M::AltGr, KEY_Q, 'Q', "/")
                      .Key(M::AltGr, KEY_W, 'W', "?")
                      .Key(M::AltGr, KEY_2, '2', "²")},
        // Swedish and Finnish share their keys; Norwegian and Danish move four of them.
        LayoutRow{"se_dead_keys", "se", "",
                  On("0000041D")
                      .Accent(M::None, KEY_EQUAL, KEY_E, 'E', "é", "e")
                      .Accent(M::Shift, KEY_EQUAL, KEY_A, 'A', "à", "a")
                      .Accent(M::None, KEY_RIGHTBRACE, KEY_U, 'U', "ü", "u")
                      .Accent(M::Shift, KEY_RIGHTBRACE, KEY_O, 'O', "ô", "o")
                      .Accent(M::AltGr, KEY_RIGHTBRACE, KEY_N, 'N', "ñ", "n")
                      .AccentAlone(M::None, KEY_EQUAL, 186, "\u00B4")
                      .AccentAlone(M::Shift, KEY_EQUAL, 186, "`")
                      .AccentAlone(M::None, KEY_RIGHTBRACE, 221, "\u00A8")
                      .AccentAlone(M::Shift, KEY_RIGHTBRACE, 221, "^")
                      .AccentAlone(M::AltGr, KEY_RIGHTBRACE, 221, "~")},
        LayoutRow{"se_keys_altgr_and_digits", "se", "",
                  On("0000041D")
                      .Key(M::None, KEY_LEFTBRACE, 219, "å")
                      .Key(M::None, KEY_SEMICOLON, 191, "ö")
                      .Key(M::None, KEY_APOSTROPHE, 222, "ä")
                      .Key(M::None, KEY_MINUS, 187, "+")
                      .Key(M::Shift, KEY_2, '2', "\"")
                      .Key(M::Shift, KEY_4, '4', "¤")
                      .Key(M::Shift, KEY_7, '7', "/")
                      .Key(M::AltGr, KEY_2, '2', "@")
                      .Key(M::AltGr, KEY_4, '4', "$")
                      .Key(M::AltGr, KEY_E, 'E', "€")},
        LayoutRow{"fi_keys_and_accent", "fi", "",
                  On("0000040B")
                      .Key(M::None, KEY_SEMICOLON, 191, "ö")
                      .Key(M::AltGr, KEY_7, '7', "{")
                      .Accent(M::Shift, KEY_RIGHTBRACE, KEY_A, 'A', "â", "a")
                      .AccentAlone(M::None, KEY_EQUAL, 186, "\u00B4")},
        LayoutRow{"no_keys_and_accents", "no", "",
                  On("00000414")
                      .Key(M::None, KEY_SEMICOLON, 191, "ø")
                      .Key(M::None, KEY_APOSTROPHE, 222, "æ")
                      .Key(M::None, KEY_EQUAL, 186, "\\")
                      .Accent(M::Shift, KEY_EQUAL, KEY_E, 'E', "è", "e")
                      .Accent(M::AltGr, KEY_EQUAL, KEY_E, 'E', "é", "e")
                      .Accent(M::None, KEY_RIGHTBRACE, KEY_U, 'U', "ü", "u")
                      .AccentAlone(M::AltGr, KEY_EQUAL, 186, "\u00B4")
                      .Key(M::AltGr, KEY_2, '2', "@")},
        LayoutRow{"dk_keys_and_accents", "dk", "",
                  On("00000406")
                      .Key(M::None, KEY_SEMICOLON, 191, "æ")
                      .Key(M::None, KEY_APOSTROPHE, 222, "ø")
                      .Accent(M::None, KEY_EQUAL, KEY_A, 'A', "á", "a")
                      .Accent(M::Shift, KEY_EQUAL, KEY_A, 'A', "à", "a")
                      .Accent(M::AltGr, KEY_RIGHTBRACE, KEY_O, 'O', "õ", "o")
                      .AccentAlone(M::Shift, KEY_RIGHTBRACE, 221, "^")},
        // Polish (programmer's): the letters with diacritics are AltGr letters.
        LayoutRow{"pl_altgr_letters_and_accents", "pl", "",
                  On("00000415")
                      .Key(M::AltGr, KEY_A, 'A', "ą")
                      .Key(M::AltGr, KEY_E, 'E', "ę")
                      .Key(M::AltGr, KEY_S, 'S', "ś")
                      .Key(M::AltGr, KEY_Z, 'Z', "ż")
                      .Key(M::AltGr, KEY_X, 'X', "ź")
                      .Key(M::AltGr, KEY_L, 'L', "ł")
                      .Key(M::AltGr, KEY_O, 'O', "ó")
                      .Key(M::AltGr, KEY_5, '5', "€")
                      .Key(M::Shift, KEY_2, '2', "@")
                      .Key(M::Shift, KEY_6, '6', "^")
                      .Key(M::None, KEY_Y, 'Y', "y")
                      .Accent(M::AltGr, KEY_SEMICOLON, KEY_E, 'E', "é", "e")
                      .Accent(M::AltGr, KEY_APOSTROPHE, KEY_O, 'O', "ô", "o")
                      .AccentAlone(M::AltGr, KEY_SEMICOLON, 186, "\u00B4")},
        // Czech QWERTZ: the top row types letters, Shift the digits.
        LayoutRow{"cz_keys_and_accents", "cz", "",
                  On("00000405")
                      .Key(M::None, KEY_Y, 'Z', "z")
                      .Key(M::None, KEY_Z, 'Y', "y")
                      .Key(M::None, KEY_2, '2', "ě")
                      .Key(M::None, KEY_3, '3', "š")
                      .Key(M::Shift, KEY_2, '2', "2")
                      .Key(M::Shift, KEY_0, '0', "0")
                      .Key(M::None, KEY_LEFTBRACE, 219, "ú")
                      .Key(M::None, KEY_SEMICOLON, 191, "ů")
                      .Key(M::AltGr, KEY_E, 'E', "€")
                      .Accent(M::None, KEY_EQUAL, KEY_E, 'E', "é", "e")
                      .Accent(M::Shift, KEY_EQUAL, KEY_E, 'E', "ě", "e")
                      .Accent(M::None, KEY_BACKSLASH, KEY_U, 'U', "ü", "u")
                      .Accent(M::Shift, KEY_GRAVE, KEY_U, 'U', "ů", "u")
                      .AccentAlone(M::Shift, KEY_EQUAL, 187, "\u02C7")},
        // Hungarian: the key left of 1 types 0; its accents are on AltGr.
        LayoutRow{"hu_keys_and_accents", "hu", "",
                  On("0000040E")
                      .Key(M::None, KEY_GRAVE, '0', "0")
                      .Key(M::None, KEY_Y, 'Z', "z")
                      .Key(M::None, KEY_Z, 'Y', "y")
                      .Key(M::None, KEY_SEMICOLON, 192, "é")
                      .Key(M::None, KEY_APOSTROPHE, 222, "á")
                      .Key(M::None, KEY_LEFTBRACE, 219, "ő")
                      .Key(M::None, KEY_BACKSLASH, 220, "ű")
                      .Key(M::None, KEY_102ND, 226, "í")
                      .Key(M::Shift, KEY_3, '3', "+")
                      .Key(M::AltGr, KEY_Q, 'Q', "\\")
                      .Accent(M::AltGr, KEY_2, KEY_E, 'E', "ě", "e")
                      .Accent(M::AltGr, KEY_MINUS, KEY_O, 'O', "ö", "o")
                      .AccentAlone(M::AltGr, KEY_2, '2', "\u02C7")},
        // Russian: Cyrillic letters keep the codes of their positions.
        LayoutRow{"ru_letters_and_digits", "ru", "",
                  On("00000419")
                      .Key(M::None, KEY_Q, 'Q', "й")
                      .Key(M::None, KEY_C, 'C', "с")
                      .Key(M::Shift, KEY_F, 'F', "А")
                      .Key(M::None, KEY_GRAVE, 192, "ё")
                      .Key(M::None, KEY_LEFTBRACE, 219, "х")
                      .Key(M::None, KEY_SEMICOLON, 186, "ж")
                      .Key(M::Shift, KEY_3, '3', "№")
                      .Key(M::Shift, KEY_7, '7', "?")
                      .Key(M::None, KEY_SLASH, 190, ".")},
        // Turkish Q: dotless and dotted i are keys of their own; as on Windows, the
        // dotless one keeps the I key's code.
        LayoutRow{"tr_letters_altgr_and_digits", "tr", "",
                  On("0000041F")
                      .Key(M::None, KEY_I, 'I', "ı")
                      .Key(M::None, KEY_APOSTROPHE, 0xDE, "i")
                      .Key(M::Shift, KEY_APOSTROPHE, 0xDE, "İ")
                      .Key(M::None, KEY_LEFTBRACE, 219, "ğ")
                      .Key(M::None, KEY_SEMICOLON, 187, "ş")
                      .Key(M::Shift, KEY_2, '2', "'")
                      .Key(M::Shift, KEY_3, '3', "^")
                      .Key(M::AltGr, KEY_Q, 'Q', "@")
                      .Key(M::AltGr, KEY_E, 'E', "€")
                      .Key(M::AltGr, KEY_RIGHTBRACE, 221, "~")},
        // US international: the quote, grave, tilde and circumflex keys are dead.
        LayoutRow{"us_intl_dead_keys", "us", "intl",
                  On("00020409")
                      .Accent(M::None, KEY_APOSTROPHE, KEY_E, 'E', "é", "e")
                      .Accent(M::Shift, KEY_APOSTROPHE, KEY_U, 'U', "ü", "u")
                      .Accent(M::None, KEY_GRAVE, KEY_A, 'A', "à", "a")
                      .Accent(M::Shift, KEY_GRAVE, KEY_N, 'N', "ñ", "n")
                      .Accent(M::Shift, KEY_6, KEY_O, 'O', "ô", "o")
                      .AccentAlone(M::None, KEY_APOSTROPHE, 222, "\u00B4")
                      .AccentAlone(M::Shift, KEY_APOSTROPHE, 222, "\u00A8")
                      .AccentAlone(M::None, KEY_GRAVE, 192, "`")
                      .AccentAlone(M::Shift, KEY_GRAVE, 192, "~")
                      .AccentAlone(M::Shift, KEY_6, '6', "^")
                      .Key(M::AltGr, KEY_Q, 'Q', "ä")
                      .Key(M::AltGr, KEY_COMMA, 188, "ç")
                      .Key(M::Shift, KEY_2, '2', "@")},
        // Canadian French: three dead keys, é on a key of its own.
        LayoutRow{"ca_dead_keys_and_keys", "ca", "",
                  On("00001009")
                      .Accent(M::None, KEY_LEFTBRACE, KEY_E, 'E', "ê", "e")
                      .Accent(M::Shift, KEY_RIGHTBRACE, KEY_I, 'I', "ï", "i")
                      .Accent(M::None, KEY_APOSTROPHE, KEY_A, 'A', "à", "a")
                      .Accent(M::None, KEY_RIGHTBRACE, KEY_C, 'C', "ç", "c")
                      .AccentAlone(M::None, KEY_LEFTBRACE, 219, "^")
                      .AccentAlone(M::None, KEY_APOSTROPHE, 222, "`")
                      .AccentAlone(M::None, KEY_RIGHTBRACE, 221, "\u00B8")
                      .Key(M::None, KEY_SLASH, 191, "é")
                      .Key(M::Shift, KEY_3, '3', "/")
                      .Key(M::AltGr, KEY_2, '2', "@")
                      .Key(M::None, KEY_GRAVE, 192, "#")}),
    [](const auto& info) { return std::string(info.param.name); });

// With Classic routing every key, modifiers included, goes as a |Key| frame with the code, the
// character and "US" as its layout field.
TEST(KeyInput, ClassicPathSendsTheKeyWithItsCharacter) {
    Session s("us", "", TKeyRouting::Classic);
    // The ten entries come two for each tap and one for each lone down or up.
    const auto swallowed = s.Play({Tap(KEY_A), Down(KEY_LEFTCTRL), Tap(KEY_C), Up(KEY_LEFTCTRL),
                                   Tap(KEY_TAB), Tap(KEY_LEFTALT)});
    // Ctrl (162) and Alt (164) have an empty character field. Ctrl+C carries the control character
    // 0x03, and Tab a tab character.
    EXPECT_EQ(s.frames, (std::vector<std::string>{"|Key|Down|65|a|US|", "|Key|Up|65|a|US|",
                                                  "|Key|Down|162||US|", "|Key|Down|67|\x03|US|",
                                                  "|Key|Up|67|\x03|US|", "|Key|Up|162||US|",
                                                  "|Key|Down|9|\t|US|", "|Key|Up|9|\t|US|",
                                                  "|Key|Down|164||US|", "|Key|Up|164||US|"}));
    // Letters and Ctrl reach the local desktop too; Tab and the left Alt do not.
    EXPECT_EQ(swallowed, (std::vector<bool>{false, false, false, false, false, false, true, true,
                                            true, true}));
}

// With System routing, every press here is kept from the local desktop except Shift and Caps Lock.
// Each press is followed by its release so no modifier stays held into the next case.
TEST(KeyRouter, SystemRoutingKeepsShortcutsFromTheDesktop) {
    Session s("us");
    struct {
        int evdev;
        bool swallowed;
    } cases[] = {{KEY_A, true},         {KEY_TAB, true},     {KEY_LEFTSHIFT, false},
                 {KEY_LEFTCTRL, true},  {KEY_LEFTALT, true}, {KEY_LEFTMETA, true},
                 {KEY_CAPSLOCK, false}, {KEY_F12, true},     {KEY_ESC, true}};
    for (const auto& c : cases) {
        // Only the press's result is checked; the release just clears the key.
        EXPECT_EQ(s.router.HandleKey(*s.layout, c.evdev + X, true), c.swallowed) << c.evdev;
        s.router.HandleKey(*s.layout, c.evdev + X, false);
    }
}

// With a logon text set, Ctrl+V types that text through the typing callback and sends no frame for
// V, only Ctrl's own press and release.
TEST(KeyRouter, CtrlVTypesTheLogonTextInstead) {
    Session s("us");
    s.logonText = "P@ss word";
    s.Play({Down(KEY_LEFTCTRL), Tap(KEY_V), Up(KEY_LEFTCTRL)});
    EXPECT_EQ(s.typed, std::vector<std::string>{"P@ss word"});
    EXPECT_EQ(s.frames, (std::vector<std::string>{"|KeySYS|Down|162" + US, "|KeySYS|Up|162" + US}));
    // Without a logon text Ctrl+V goes to the host as keys.
    s.logonText.clear();
    s.frames.clear();
    s.Play({Down(KEY_LEFTCTRL), Tap(KEY_V), Up(KEY_LEFTCTRL)});
    // Ctrl down, V down, V up, Ctrl up; typed still holds only the earlier entry.
    EXPECT_EQ(s.frames.size(), 4u);
    EXPECT_EQ(s.typed.size(), 1u);
}

TEST(KeyRouter, RoutingDependsOnTheHost) {
    struct {
        const char* device;
        const char* version;
        TKeyRouting routing;
    } cases[] = {{"PC", "4.7.1.5", TKeyRouting::System},  {"PC", "4.0.8.1", TKeyRouting::System},
                 {"PC", "4.0.7.9", TKeyRouting::Classic}, {"PC", "4.7", TKeyRouting::Classic},
                 {"PC", "0", TKeyRouting::Classic},       {"MAC", "4.7.1.5", TKeyRouting::Classic},
                 {"PC", "x.0.y.z", TKeyRouting::Classic}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyRoutingFor(c.device, c.version), c.routing) << c.device << " " << c.version;
}

// Key state is tracked even when no frame may leave. In view-only, the held Ctrl is recorded, and
// the dead key followed by e leaves nothing pending.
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
    // Once connected, a dead key stays pending until something clears it.
    EXPECT_NE(s.state.pendingDead, 0u);
    s.input.SendReleaseAllSpecialKey();
    s.input.SendCtrlAltCanc();
    // After the release frame and the SendCtrlAltCanc frame, the pending dead key is gone.
    EXPECT_EQ(s.frames, (std::vector<std::string>{"|RelSpecialKey|", "|SpecialKey|CTRLATLCANC|"}));
    EXPECT_EQ(s.state.pendingDead, 0u);
}

// Checks the frames for the control's own buttons and actions. SYS_Key_Action arms system buttons
// that the next press carries. KeySysDown, KeySysUp, KeyUpEx, ReleaseKeys and the desktop actions
// each send one fixed frame.
TEST(KeyInput, TheControlsOtherFramesCarryItsSystemButtons) {
    Session s("fr");
    s.input.SYS_Key_Action(SYB_WIN, true);
    s.input.SYS_Key_Action(SYB_SHIFT, true);
    s.input.KeyPress(233);  // the Windows button ends with the press
    s.input.SYS_Key_Action(SYB_ALT, true);
    s.input.KeyPressChar(U'é');
    // A '|' is sent as the frame |Key|PressS|| rather than a PressU frame.
    s.input.KeyPressChar(U'|');
    s.input.KeySysDown(SYB_SHIFT);
    s.input.KeySysUp(SYB_WIN);
    s.input.KeyUpEx(65);
    s.input.ReleaseKeys(true, false, true);
    s.input.SendLockDesktop();
    s.input.SendViewDesktop();
    s.input.SendWinTab();
    // Alt-code digits are collected one character at a time. SendKeyCodePressed reads 0233 as code
    // 233 and sends é in exactly the frame KeyPressChar(U'é') sent above.
    for (char32_t c : {U'0', U'2', U'3', U'3'})
        s.input.AddCharToKeyPressedWithAlt(c);
    EXPECT_EQ(s.input.CountKeyPressedWithAlt(), 4);
    s.input.SendKeyCodePressed();
    // A lone 'x' is not a number, so no frame is sent and the list ends with that é frame.
    s.input.AddCharToKeyPressedWithAlt(U'x');
    s.input.SendKeyCodePressed();  // not a number: nothing
    EXPECT_EQ(s.frames, (std::vector<std::string>{
                            "|Key|PressUI|233|1|0|0|1|FR", "|Key|PressU|é0101FR", "|Key|PressS||",
                            "|Key|DWSB|SHIF|", "|Key|UPSB|WIN|", "|Key|UpEx|65||",
                            "|ResetKey|0|1|0|", "|SpecialKey|Lock|", "|SpecialKey|ShowDesktop|",
                            "|SpecialKey|WINTAB|", "|Key|PressU|é0101FR"}));
    // TakeCapsLockChanged reports a change once and then resets; setting the same state again is
    // not a change.
    s.input.SetCapsLockActive(true);
    EXPECT_TRUE(s.input.TakeCapsLockChanged());
    EXPECT_FALSE(s.input.TakeCapsLockChanged());
    s.input.SetCapsLockActive(true);
    EXPECT_FALSE(s.input.TakeCapsLockChanged());
}

// ComposeAccent returns the single character for an accent and a base letter, keeping the letter's
// case (´ with E gives É). It returns 0 when the pair has no single character (^ with q or 1) or
// when the first character is not one of its accents.
TEST(KeyInput, AccentsComposeOnlyIntoOneCharacter) {
    struct {
        char32_t accent, ch, result;
    } cases[] = {{U'^', U'e', U'ê'},      {U'`', U'a', U'à'},      {U'\u00A8', U'u', U'ü'},
                 {U'~', U'n', U'ñ'},      {U'\u00B4', U'E', U'É'}, {U'\u02C7', U'c', U'č'},
                 {U'\u00B8', U'c', U'ç'}, {U'^', U'q', 0},         {U'^', U'1', 0},
                 {U'x', U'e', 0},         {U'\u02DA', U'a', U'å'}};
    for (const auto& c : cases)
        EXPECT_EQ(ComposeAccent(c.accent, c.ch), c.result) << static_cast<int>(c.ch);
    // These agree with Script::Key's letter test: 'A' and '7' are in range, 0xBA is one of its
    // listed codes, and 0xBC and the space (32) are outside it.
    EXPECT_TRUE(KeyCodeIsLetterOrDigit('A'));
    EXPECT_TRUE(KeyCodeIsLetterOrDigit('7'));
    EXPECT_TRUE(KeyCodeIsLetterOrDigit(0xBA));   // º, as Windows sees that code
    EXPECT_FALSE(KeyCodeIsLetterOrDigit(0xBC));  // ¼
    EXPECT_FALSE(KeyCodeIsLetterOrDigit(32));
}

}  // namespace
}  // namespace orvane
