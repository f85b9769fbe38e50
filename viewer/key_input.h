#pragma once
// The operator's keys as desktop-event frames: the classic path (a virtual key
// with the character it gives), the system path (character keys and system
// keys sent apart, dead keys composed here), and the special keys. Qt-free;
// the viewer control gives it its sender and the layout of the session.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/keyboard_layout.h"

namespace orvane {

// The keys this process has sent as held, and the dead key in progress. One
// set for the process, used on the main thread only.
struct TKeyboardState {
    bool down[256] = {};
    char32_t pendingDead = 0;  // accent waiting for its letter
    int pendingDeadKey = 0;    // the key that gave it
    int heldDeadKey = 0;       // a dead key now held (its auto-repeat is no new press)

    bool CtrlHeld() const { return down[17] || down[162] || down[163]; }
    bool AltHeld() const { return down[18] || down[164] || down[165]; }
    void Clear() { *this = TKeyboardState(); }
    static TKeyboardState& Process();
};

// The precomposed character of an accent and a letter; 0 when there is none.
char32_t ComposeAccent(char32_t accent, char32_t ch);
// A virtual key read as a UTF-16 code unit is a letter or a decimal digit.
bool KeyCodeIsLetterOrDigit(int key);
std::string Utf8Of(char32_t ch);

enum TSystemButton { SYB_SHIFT, SYB_ALT, SYB_CTRL, SYB_WIN };

class TKeyInput {
  public:
    struct TLink {
        std::function<bool(const std::string& frame)> send;  // one desktop-event frame
        std::function<bool()> connected;                     // a peer in the connected state
        std::function<bool()> peerSet;
        std::function<bool()> viewOnly;
        std::function<void(const std::string& line)> log = [](const std::string&) {};
    };
    explicit TKeyInput(TLink link, TKeyboardState& state = TKeyboardState::Process());

    // The layout of the session; the input keeps no ownership. Null: every
    // key goes as a key of no known layout.
    void SetLayout(const TKeyboardLayout* layout) { _layout = layout; }
    const TKeyboardLayout* Layout() const { return _layout; }
    TKeyboardState& State() { return _s; }

    void KeyDown(int key) { Classic(key, "|Key|Down|"); }
    void KeyUp(int key) { Classic(key, "|Key|Up|"); }
    void KeyDownSTD(int key);
    void KeyUpSTD(int key);
    void KeyDownSYS(int key);
    void KeyUpSYS(int key);
    void SendComposedChar(char32_t ch, int key);
    void SendReleaseAllSpecialKey();
    void SendCtrlAltCanc();

    // The control's own system buttons (the modifier digits of the frames below).
    void SYS_Key_Action(TSystemButton key, bool down);
    void Reset_SYS_Key() { _shift = _alt = _ctrl = _win = false; }
    // Frames the control offers besides the key paths.
    void KeyPress(int charCode);     // "|Key|PressUI|"
    void KeyPressChar(char32_t ch);  // "|Key|PressU|", "|Key|PressS|" for "|"
    void KeySysDown(TSystemButton key) { SysButton("|Key|DWSB|", key); }
    void KeySysUp(TSystemButton key) { SysButton("|Key|UPSB|", key); }
    void KeyUpEx(int key);
    // true: release that key on the host.
    void ReleaseKeys(bool ctrl, bool alt, bool shift);
    void SendLockDesktop() { SendIfAllowed("|SpecialKey|Lock|"); }
    void SendViewDesktop() { SendIfAllowed("|SpecialKey|ShowDesktop|"); }
    void SendWinTab() { SendIfAllowed("|SpecialKey|WINTAB|"); }
    // Alt codes: digits collected while Alt is held, typed as one character.
    void AddCharToKeyPressedWithAlt(char32_t ch) { _altCode.push_back(ch); }
    int CountKeyPressedWithAlt() const { return static_cast<int>(_altCode.size()); }
    void ResetKeyPressedWithAlt() { _altCode.clear(); }
    void SendKeyCodePressed();
    // The host's Caps Lock as it reports it; the change flag is read and cleared by the
    // keyboard-state sender.
    void SetCapsLockActive(bool value);
    bool CapsLockActive() const { return _capsLockActive; }
    bool TakeCapsLockChanged() { return std::exchange(_capsLockChanged, false); }

    std::string LayoutName() const { return _layout ? _layout->LayoutName() : std::string(); }
    std::string DosCode() const { return _layout ? _layout->DosCode() : std::string(); }

  private:
    bool MaySend() const { return !_link.viewOnly() && _link.connected(); }
    void Classic(int key, const char* head);
    void SendKeyFrame(int key, const TKeyTranslation& t, bool down, const char* flag);
    TKeyTranslation Translate(int key) const;
    void SysButton(const char* head, TSystemButton key);
    void SendIfAllowed(const std::string& frame) {
        if (MaySend())
            _link.send(frame);
    }
    std::string Digits(bool withWin) const;

    TLink _link;
    TKeyboardState& _s;
    const TKeyboardLayout* _layout = nullptr;
    bool _shift = false, _alt = false, _ctrl = false, _win = false;
    std::vector<char32_t> _altCode;
    bool _capsLockActive = false, _capsLockChanged = false;
};

}  // namespace orvane
