/*
 * Turns local key events into the text frames the host reads, sending them through the link. The
 * per-process TKeyboardState holds the keys that are down and any pending dead-key accent.
 * KeyDownSTD, KeyUpSTD and KeyDownSYS read and update that state, and accents are composed with
 * GLib's NFC normalisation. The per-instance modifier flags set by SYS_Key_Action fill the digit
 * fields of the PressUI and PressU frames.
 */
#include "viewer/key_input.h"

#include <glib.h>

#include <memory>

#include "app/cmdline.h"
#include "app/text_codec.h"

namespace orvane {

namespace {

// Keys that never carry a character on the classic path: the modifiers,
// Caps Lock, the Windows keys and Num Lock.
bool ClassicNoCharKey(int key) {
    // This is the same set as KeepsPendingAccent, plus 144.
    return key == 16 || key == 17 || key == 18 || key == 20 || key == 91 || key == 92 ||
           key == 144 || (key >= 160 && key <= 165);
}

// Keys that keep a pending accent when pressed: modifiers, Caps Lock, the Windows keys.
bool KeepsPendingAccent(int key) {
    return key == 16 || key == 17 || key == 18 || key == 20 || key == 91 || key == 92 ||
           (key >= 160 && key <= 165);
}

char32_t CombiningMarkOf(char32_t accent) {
    switch (accent) {
        case 0x005E:
            return 0x0302;
        case 0x0060:
            return 0x0300;
        case 0x007E:
        case 0x02DC:
            return 0x0303;
        case 0x00A8:
            return 0x0308;
        case 0x00AF:
            return 0x0304;
        case 0x00B4:
        case 0x0384:
            return 0x0301;
        case 0x00B8:
            return 0x0327;
        case 0x02C7:
            return 0x030C;
        case 0x02D8:
            return 0x0306;
        case 0x02D9:
            return 0x0307;
        case 0x02DA:
            return 0x030A;
        case 0x02DB:
            return 0x0328;
        case 0x02DD:
            return 0x030B;
        default:
            return 0;
    }
}

}  // namespace

TKeyboardState& TKeyboardState::Process() {
    static TKeyboardState state;
    return state;
}

std::string Utf8Of(char32_t ch) {
    std::string out;
    PutUtf8(out, ch);
    return out;
}

char32_t ComposeAccent(char32_t accent, char32_t ch) {
    const char32_t mark = CombiningMarkOf(accent);
    // An unknown accent or a zero character gives 0, which means no composition.
    if (!mark || !ch)
        return 0;
    const std::string text = Utf8Of(ch) + Utf8Of(mark);
    // The character followed by the mark is normalised to NFC, and g_free releases GLib's buffer
    // on every return.
    std::unique_ptr<gchar, decltype(&g_free)> nfc(
        g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC), g_free);
    // Only a single resulting character counts as composed; when NFC leaves two, the pair has no
    // precomposed form.
    if (!nfc || g_utf8_strlen(nfc.get(), -1) != 1)
        return 0;
    const char32_t result = g_utf8_get_char(nfc.get());
    // A result equal to the input or above 16 bits is refused, so callers get 0 and send the
    // accent separately.
    return result != ch && result <= 0xFFFF ? result : 0;
}

bool KeyCodeIsLetterOrDigit(int key) {
    // Only the low 16 bits of the key code are tested as a character.
    const auto c = static_cast<gunichar>(key & 0xFFFF);
    return g_unichar_isalpha(c) || g_unichar_isdigit(c);
}

TKeyInput::TKeyInput(TLink link, TKeyboardState& state) : _link(std::move(link)), _s(state) {}

TKeyTranslation TKeyInput::Translate(int key) const {
    // Without a layout every key translates to an empty TKeyTranslation; Ctrl and Alt held
    // together are passed on as one flag.
    return _layout ? _layout->Translate(key, _s.CtrlHeld() && _s.AltHeld()) : TKeyTranslation{};
}

void TKeyInput::Classic(int key, const char* head) {
    if (!MaySend())
        return;
    // The frame's fields are the head and key, then the layout's character (empty for keys in
    // ClassicNoCharKey or when there is no layout), then the DOS code, each field closed by a bar.
    const std::string dos = DosCode();
    char32_t ch = 0;
    if (!ClassicNoCharKey(key) && _layout)
        ch = _layout->TranslateClassic(key);
    // Linux has no ANSI code page: the character goes as UTF-8, unchanged.
    _link.send(head + std::to_string(key) + "|" + (ch ? Utf8Of(ch) : std::string()) + "|" + dos +
               "|");
}

void TKeyInput::SendKeyFrame(int key, const TKeyTranslation& t, bool down, const char* flag) {
    const std::string k = std::to_string(key), klid = LayoutName();
    const char* dir = down ? "Down|" : "Up|";
    // A bar character would split the frame's fields, so it gets its own Pipe frames without the
    // character.
    if (t.ch == U'|')
        _link.send(std::string(down ? "|PipeDown|" : "|PipeUp|") + k + "|" + klid);
    else if (t.ch)
        _link.send(std::string(KeyCodeIsLetterOrDigit(key) ? "|KeySTD|" : "|KeySPE|") + dir + k +
                   "|" + Utf8Of(t.ch) + "|" + klid + "|" + flag);
    else if (t.noChar)
        _link.send(std::string("|KeySYS|") + dir + k + "|" + klid);
    else
        _link.send(std::string("|KeyLNG|") + dir + k + "|" + klid);
}

void TKeyInput::SendComposedChar(char32_t ch, int key) {
    const std::string fields = std::to_string(key) + "|" + Utf8Of(ch) + "|" + LayoutName() + "|2";
    _link.send("|KeySPE|Down|" + fields);
    _link.send("|KeySPE|Up|" + fields);
}

void TKeyInput::KeyDownSTD(int key) {
    if (!MaySend())
        return;
    TKeyTranslation t = Translate(key);
    // The flag field is 1 for an AltGr character and 0 otherwise; it becomes 2 for a character
    // composed here from an accent.
    const char* flag = t.altGr ? "1" : "0";
    if (t.dead) {
        // Auto-repeat of a held dead key is not a new press.
        if (key == _s.heldDeadKey)
            return;
        _s.heldDeadKey = key;
        if (_s.pendingDead == t.dead) {
            // The same accent twice types it once.
            SendComposedChar(t.dead, key);
            _s.pendingDead = 0;
            _s.pendingDeadKey = 0;
        } else {
            // A different accent was pending: the old one is typed on its own, and the new key
            // becomes the pending one.
            if (_s.pendingDead)
                SendComposedChar(_s.pendingDead, _s.pendingDeadKey);
            _s.pendingDead = t.dead;
            _s.pendingDeadKey = key;
        }
        return;
    }
    // The pending accent is used up by any key that yields a character, whether or not it
    // composes.
    if (_s.pendingDead && t.ch) {
        const char32_t accent = _s.pendingDead;
        const int accentKey = _s.pendingDeadKey;
        _s.pendingDead = 0;
        _s.pendingDeadKey = 0;
        // A shortcut or an AltGr character does not take the accent.
        if (!t.altGr && !_s.CtrlHeld() && !_s.AltHeld()) {
            // An accent followed by space types the bare accent and sends no frame for the space.
            if (t.ch == U' ') {
                SendComposedChar(accent, accentKey);
                return;
            }
            if (const char32_t composed = ComposeAccent(accent, t.ch)) {
                t.ch = composed;
                flag = "2";
            } else if (t.ch >= 32) {
                SendComposedChar(accent, accentKey);
            }
        }
    }
    SendKeyFrame(key, t, true, flag);
}

void TKeyInput::KeyUpSTD(int key) {
    if (!MaySend())
        return;
    const TKeyTranslation t = Translate(key);
    if (t.dead) {
        if (key == _s.heldDeadKey)
            _s.heldDeadKey = 0;
        return;
    }
    SendKeyFrame(key, t, false, t.altGr ? "1" : "0");
}

void TKeyInput::KeyDownSYS(int key) {
    // Held state is recorded before the MaySend check, so keys are tracked even when nothing may
    // be sent; codes outside 0..255 are not tracked.
    if (key >= 0 && key <= 255)
        _s.down[key] = true;
    if (!MaySend())
        return;
    if (_s.pendingDead && !KeepsPendingAccent(key)) {
        // A function or navigation key ends the accent: it is typed as itself.
        SendComposedChar(_s.pendingDead, _s.pendingDeadKey);
        _s.pendingDead = 0;
        _s.pendingDeadKey = 0;
    }
    _link.send("|KeySYS|Down|" + std::to_string(key) + "|" + LayoutName());
}

void TKeyInput::KeyUpSYS(int key) {
    if (key >= 0 && key <= 255)
        _s.down[key] = false;
    if (!MaySend())
        return;
    _link.send("|KeySYS|Up|" + std::to_string(key) + "|" + LayoutName());
}

void TKeyInput::SendReleaseAllSpecialKey() {
    // The local state is cleared even when no frame can be sent.
    _s.Clear();
    if (!_link.viewOnly() && _link.peerSet())
        _link.send("|RelSpecialKey|");
}

void TKeyInput::SendCtrlAltCanc() {
    if (_link.peerSet())
        _link.send("|SpecialKey|CTRLATLCANC|");
}

void TKeyInput::SYS_Key_Action(TSystemButton key, bool down) {
    switch (key) {
        case SYB_SHIFT:
            _shift = down;
            break;
        case SYB_ALT:
            _alt = down;
            break;
        case SYB_CTRL:
            _ctrl = down;
            break;
        case SYB_WIN:
            _win = down;
            break;
    }
}

std::string TKeyInput::Digits(bool withWin) const {
    std::string d;
    // The digits are in the order Win (when asked), Alt, Ctrl, Shift, each 1 when held; for
    // example, Ctrl+Shift with Win gives 0011.
    if (withWin)
        d += _win ? "1" : "0";
    d += _alt ? "1" : "0";
    d += _ctrl ? "1" : "0";
    d += _shift ? "1" : "0";
    return d;
}

void TKeyInput::KeyPress(int charCode) {
    if (MaySend()) {
        const std::string d = Digits(true);
        std::string frame = "|Key|PressUI|" + std::to_string(charCode);
        for (char c : d)
            frame += std::string("|") + c;
        _link.send(frame + "|" + DosCode());
    }
    // Win is cleared after every press, whether or not a frame was sent.
    SYS_Key_Action(SYB_WIN, false);
}

void TKeyInput::KeyPressChar(char32_t ch) {
    if (MaySend()) {
        if (ch == U'|')
            _link.send("|Key|PressS||");
        else
            _link.send("|Key|PressU|" + Utf8Of(ch) + Digits(true) + DosCode());
    }
    SYS_Key_Action(SYB_WIN, false);
}

void TKeyInput::SysButton(const char* head, TSystemButton key) {
    static const char* const names[] = {"SHIF", "ALT", "CTRL", "WIN"};
    // key indexes names directly, so it must be one of the four values 0 to 3, in the order Shift,
    // Alt, Ctrl, Win.
    SendIfAllowed(std::string(head) + names[key] + "|");
}

void TKeyInput::KeyUpEx(int key) {
    SendIfAllowed("|Key|UpEx|" + std::to_string(key) + "||");
}

void TKeyInput::ReleaseKeys(bool ctrl, bool alt, bool shift) {
    // A field is 0 for a key to release and 1 for one to keep; for example, ReleaseKeys(true,
    // false, false) sends |ResetKey|0|1|1|.
    const auto field = [](bool release) { return release ? "0|" : "1|"; };
    SendIfAllowed(std::string("|ResetKey|") + field(ctrl) + field(alt) + field(shift));
}

void TKeyInput::SendKeyCodePressed() {
    _link.log("[SendKeyCodePressed] Start ");
    std::string digits;
    for (char32_t c : _altCode)
        digits += c >= U'0' && c <= U'9' ? static_cast<char>(c) : '?';
    _altCode.clear();
    // Only a number that names a character is typed.
    if (!digits.empty() && digits.size() <= 6 && digits.find('?') == std::string::npos) {
        const int code = StrToIntDef(digits, 0);
        // At most six digits are taken, and the code must be from 1 to 0xFFFF; for example, 12345
        // passes, while 1234567 is refused for its length.
        if (code > 0 && code <= 0xFFFF)
            KeyPressChar(static_cast<char32_t>(code));
    }
    _link.log("[SendKeyCodePressed] end ");
}

void TKeyInput::SetCapsLockActive(bool value) {
    if (value == _capsLockActive)
        return;
    // Only a real change sets _capsLockChanged; a repeated equal value leaves it unchanged.
    _capsLockChanged = true;
    _capsLockActive = value;
}

}  // namespace orvane
