/*
 * Turns a viewer's desktop-event frames into XTest events on an X display. Inject sorts each frame
 * by its command. Mouse frames become motion and button events directly. Key frames go through
 * Key, which either presses the key named by a Windows virtual-key code (through
 * KeysymForVirtualKey and the display's own keymap) or types the frame's character. A character is
 * typed by binding its keysym to one of the key codes the display left empty, found once in the
 * constructor, and pressing that code. Pressed virtual keys are remembered so that ReleaseAll, run
 * on RelSpecialKey and on destruction, can let them all go.
 */
#include "host/input_injector.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <vector>

#include "app/text_codec.h"

namespace orvane {

namespace {

// Windows virtual-key codes for Ctrl (17, 162, 163) and Alt (18, 164, 165), generic and left or
// right alike; any of them held makes a character key count as a shortcut.
bool IsCtrlOrAlt(int vk) {
    return vk == 17 || vk == 18 || (vk >= 162 && vk <= 165);
}

}  // namespace

// Letters map to lowercase keysyms, since it is the key code that gets pressed and any Shift held
// picks the level; e.g. 'C' (0x43) gives XK_a + 2, which is XK_c.
unsigned long KeysymForVirtualKey(int vk) {
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    // 0x70..0x87 are F1..F24 and 0x60..0x69 keypad 0..9, both contiguous runs of keysyms.
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + (vk - 0x60);
    switch (vk) {
        case 0x08:
            return XK_BackSpace;
        case 0x09:
            return XK_Tab;
        case 0x0D:
            return XK_Return;
        // A generic modifier code and its left-hand code (0x10 and 0xA0 for Shift) give the same
        // left keysym.
        case 0x10:
        case 0xA0:
            return XK_Shift_L;
        case 0xA1:
            return XK_Shift_R;
        case 0x11:
        case 0xA2:
            return XK_Control_L;
        case 0xA3:
            return XK_Control_R;
        case 0x12:
        case 0xA4:
            return XK_Alt_L;
        case 0xA5:
            return XK_Alt_R;
        case 0x13:
            return XK_Pause;
        case 0x14:
            return XK_Caps_Lock;
        case 0x1B:
            return XK_Escape;
        case 0x20:
            return XK_space;
        case 0x21:
            return XK_Page_Up;
        case 0x22:
            return XK_Page_Down;
        case 0x23:
            return XK_End;
        case 0x24:
            return XK_Home;
        case 0x25:
            return XK_Left;
        case 0x26:
            return XK_Up;
        case 0x27:
            return XK_Right;
        case 0x28:
            return XK_Down;
        case 0x2C:
            return XK_Print;
        case 0x2D:
            return XK_Insert;
        case 0x2E:
            return XK_Delete;
        case 0x5B:
            return XK_Super_L;
        case 0x5C:
            return XK_Super_R;
        case 0x5D:
            return XK_Menu;
        case 0x6A:
            return XK_KP_Multiply;
        case 0x6B:
            return XK_KP_Add;
        case 0x6D:
            return XK_KP_Subtract;
        case 0x6E:
            return XK_KP_Decimal;
        case 0x6F:
            return XK_KP_Divide;
        case 0x90:
            return XK_Num_Lock;
        case 0x91:
            return XK_Scroll_Lock;
        case 0xAD:
            return XF86XK_AudioMute;
        case 0xAE:
            return XF86XK_AudioLowerVolume;
        case 0xAF:
            return XF86XK_AudioRaiseVolume;
        // Codes not listed give 0, which PressVirtualKey treats as a key it cannot press.
        default:
            return 0;
    }
}

TInputInjector::TInputInjector(const std::string& display) {
    // An empty name opens the display named by the DISPLAY environment variable.
    _display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTest nothing can be injected, so the display is closed and Opened reports false.
    if (_display && !XTestQueryExtension(_display, &event, &error, &major, &minor)) {
        XCloseDisplay(_display);
        _display = nullptr;
    }
    if (!_display)
        return;
    // Key codes with nothing bound can carry characters the display's layout lacks.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(_display, &minCode, &maxCode);
    // perCode is the number of keysyms per key code, so the symbols of code c start at index (c -
    // minCode) * perCode.
    KeySym* map = XGetKeyboardMapping(_display, static_cast<KeyCode>(minCode),
                                      maxCode - minCode + 1, &perCode);
    // Walked from the highest code down, so _spare lists spare codes highest first and those are
    // bound first.
    for (int code = maxCode; code >= minCode && map; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            if (map[(code - minCode) * perCode + i] != NoSymbol)
                empty = false;
        if (empty)
            _spare.push_back(static_cast<unsigned>(code));
    }
    if (map)
        XFree(map);
}

TInputInjector::~TInputInjector() {
    if (!_display)
        return;
    ReleaseAll();
    XCloseDisplay(_display);
}

unsigned TInputInjector::KeycodeForChar(char32_t ch) {
    const auto known = _charKeys.find(ch);
    if (known != _charKeys.end())
        return known->second;
    if (_spare.empty())
        return 0;
    // Latin-1 code points are their own keysyms; any other becomes the Unicode keysym 0x01000000 |
    // code point, e.g. U+20AC gives 0x010020AC.
    const KeySym sym = ch < 0x100 ? static_cast<KeySym>(ch) : 0x01000000 | ch;
    // Each character keeps its own code while there are codes enough, so a
    // client still reading an earlier key never sees its symbol change.
    const unsigned code = _spare[_nextSpare++ % _spare.size()];
    // The character that code carried before is forgotten, so that character gets a fresh binding
    // next time rather than typing the new one.
    for (auto it = _charKeys.begin(); it != _charKeys.end(); ++it)
        if (it->second == code) {
            _charKeys.erase(it);
            break;
        }
    // The same symbol at all four levels, so Shift or AltGr held on the display cannot change what
    // the key types.
    KeySym syms[4] = {sym, sym, sym, sym};
    XChangeKeyboardMapping(_display, static_cast<int>(code), 4, syms, 1);
    // The new mapping must reach the server before the key events that rely on it.
    XSync(_display, False);
    _charKeys[ch] = code;
    return code;
}

void TInputInjector::TypeChar(char32_t ch) {
    // 0 means the display has no spare code; the character is then dropped.
    const unsigned code = KeycodeForChar(ch);
    if (!code)
        return;
    XTestFakeKeyEvent(_display, code, True, CurrentTime);
    XTestFakeKeyEvent(_display, code, False, CurrentTime);
}

void TInputInjector::TypeText(const std::string& utf8) {
    if (!_display)
        return;
    // A broken sequence is skipped rather than typed as a replacement character.
    for (size_t at = 0; at < utf8.size();)
        if (const char32_t c = NextCodePoint(utf8, at); c != 0xFFFD)
            TypeChar(c);
    XFlush(_display);
}

bool TInputInjector::PressVirtualKey(int vk, bool down) {
    const unsigned long sym = KeysymForVirtualKey(vk);
    // XKeysymToKeycode gives 0 when the display's keymap has no key for the symbol; the key is
    // then reported as not played.
    const KeyCode code = sym ? XKeysymToKeycode(_display, sym) : 0;
    if (!code)
        return false;
    XTestFakeKeyEvent(_display, code, down, CurrentTime);
    // Held keys are tracked by virtual-key code, so ReleaseAll can send them back through this
    // same method.
    if (down)
        _heldVirtualKeys.insert(vk);
    else
        _heldVirtualKeys.erase(vk);
    return true;
}

void TInputInjector::ReleaseAll() {
    // A copy, because PressVirtualKey erases from the set that would otherwise be walked.
    const std::set<int> held = _heldVirtualKeys;
    for (int vk : held)
        PressVirtualKey(vk, false);
}

bool TInputInjector::Key(const TTextFrame& f, bool down) {
    const std::string& kind = f.Command();
    // Pipe frames carry their code in field 2 and other key frames in field 3; 0 is the fallback.
    const int vk = f.IntField(kind == "PipeDown" || kind == "PipeUp" ? 2 : 3, 0);
    // Pipe keys always type '|' when going down and do nothing when going up, so the result never
    // depends on the layout.
    if (kind == "PipeDown" || kind == "PipeUp") {
        if (down)
            TypeChar(U'|');
        return true;
    }
    // System and language keys are always pressed by code, never typed.
    if (kind == "KeySYS" || kind == "KeyLNG")
        return PressVirtualKey(vk, down);
    size_t at = 0;
    const std::string& text = f.Field(4);
    // Only the first code point of field 4 is used.
    char32_t ch = text.empty() ? 0 : NextCodePoint(text, at);
    if (ch == 0xFFFD)
        ch = 0;  // a broken character: the key goes by its code
    // Ctrl or Alt held makes the key a shortcut, pressed by code, so that the application gets
    // e.g. Ctrl+C rather than a typed 'c'.
    bool shortcut = false;
    for (int held : _heldVirtualKeys)
        if (IsCtrlOrAlt(held))
            shortcut = true;
    // An AltGr character (flag "1") is a character, not a Ctrl+Alt shortcut.
    if (kind != "Key" && f.Field(6) != "0")
        shortcut = false;
    // Keys with no character, control characters below 0x20 (such as CR or Tab) and shortcuts go
    // by code.
    if (!ch || ch < 0x20 || shortcut)
        return PressVirtualKey(vk, down);
    // A character is typed whole when its key goes down; the display's own
    // layout and the modifiers held there do not change it.
    if (down)
        TypeChar(ch);
    return true;
}

bool TInputInjector::Inject(const TTextFrame& f) {
    if (!_display)
        return false;
    const std::string& kind = f.Command();
    const std::string& action = f.Field(2);
    if (kind == "Mouse") {
        const int x = f.IntField(3, 0), y = f.IntField(4, 0);
        if (action == "Move") {
            // Screen -1 means the pointer moves on the current screen.
            XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
        } else if (action == "Down" || action == "Up") {
            const std::string& b = f.Field(5);
            // X buttons are 1 left, 2 middle and 3 right; any other name counts as left.
            const unsigned button = b == "Right" ? 3 : b == "Middle" ? 2 : 1;
            // The pointer is moved first so that the press lands where the viewer clicked.
            XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(_display, button, action == "Down", CurrentTime);
        } else if (action == "Wheel") {
            const int delta = f.IntField(5, 0);
            // Buttons 4 and 5 are the X wheel up and down; a positive delta scrolls up.
            const unsigned button = delta > 0 ? 4 : 5;
            // One click per 120 units of delta, with at least one: 240 gives two clicks and 60
            // gives one.
            for (int i = 0; i < std::max(1, std::abs(delta) / 120); ++i) {
                XTestFakeButtonEvent(_display, button, True, CurrentTime);
                XTestFakeButtonEvent(_display, button, False, CurrentTime);
            }
        } else {
            return false;
        }
    } else if (kind == "PipeDown" || kind == "PipeUp") {
        // The result is not checked, because Key returns true for pipe frames.
        Key(f, kind == "PipeDown");
    } else if (kind == "Key" || kind == "KeySTD" || kind == "KeySPE" || kind == "KeySYS" ||
               kind == "KeyLNG") {
        // Key frames need an action of Down or Up; anything else is not played.
        if (action != "Down" && action != "Up")
            return false;
        if (!Key(f, action == "Down"))
            return false;
    } else if (kind == "RelSpecialKey") {
        // Lets go of every virtual key this injector still holds down.
        ReleaseAll();
    } else {
        return false;
    }
    // Sends the queued events to the server; frames rejected above return before this and send
    // nothing.
    XFlush(_display);
    return true;
}

}  // namespace orvane
