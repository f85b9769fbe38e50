// The keyboard layouts themselves, compiled from the system's XKB data: the identifiers
// a Windows host knows them by, their virtual keys, layout switches and the keymap text
// a Wayland compositor hands out.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/keyboard_layout.h"

namespace orvane {
namespace {

constexpr uint32_t X = 8;  // X key codes are evdev codes + 8

// What each layout announces: the identifier from the layout table and its DOS code.
TEST(KeyboardLayout, LayoutIdentifiersAndDosCodes) {
    struct {
        const char *layout, *variant, *klid, *dos;
    } cases[] = {{"be", "", "0000080C", "BE"},           {"pt", "", "00000816", "PO"},
                 {"br", "", "00000416", "BR"},           {"se", "", "0000041D", "SV"},
                 {"fi", "", "0000040B", "SU"},           {"no", "", "00000414", "NO"},
                 {"dk", "", "00000406", "DK"},           {"pl", "", "00000415", "PL"},
                 {"cz", "", "00000405", "CZ"},           {"hu", "", "0000040E", "HU"},
                 {"ru", "", "00000419", "RU"},           {"tr", "", "0000041F", "TR"},
                 {"us", "intl", "00020409", "US"},       {"ca", "", "00001009", "CF"},
                 {"ca", "fr-legacy", "00000C0C", "CF"},  {"pl", "qwertz", "00010415", "PL"},
                 {"ru", "typewriter", "00010419", "RU"}, {"sk", "qwerty", "0001041B", "SL"}};
    for (const auto& c : cases) {
        const auto l = TKeyboardLayout::FromNames(c.layout, c.variant);
        ASSERT_TRUE(l) << c.layout << "(" << c.variant << ")";
        EXPECT_EQ(l->LayoutName(), c.klid) << c.layout << "(" << c.variant << ")";
        EXPECT_EQ(l->DosCode(), c.dos) << c.layout << "(" << c.variant << ")";
    }
}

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
        "! variant\n  fr              ch: French (Switzerland)\n  neo             de: German (Neo "
        "2)\n"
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
        EXPECT_EQ(TKeyboardLayout::LayoutOfDescription(c.description, list, layout, variant),
                  c.found)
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

}  // namespace
}  // namespace orvane
