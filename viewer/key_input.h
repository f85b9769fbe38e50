#pragma once
// The operator's keys as desktop-event frames: the classic path (a virtual key
// with the character it gives), the system path (character keys and system
// keys sent apart, dead keys composed here), and the special keys. Qt-free;
// the viewer control gives it its sender and the layout of the session.

#include <functional>
#include <string>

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

class TKeyInput {
public:
    struct TLink {
        std::function<bool(const std::string& frame)> send;  // one desktop-event frame
        std::function<bool()> connected;                     // a peer in the connected state
        std::function<bool()> peerSet;
        std::function<bool()> viewOnly;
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

    std::string LayoutName() const { return _layout ? _layout->LayoutName() : std::string(); }
    std::string DosCode() const { return _layout ? _layout->DosCode() : std::string(); }

private:
    bool MaySend() const { return !_link.viewOnly() && _link.connected(); }
    void Classic(int key, const char* head);
    void SendKeyFrame(int key, const TKeyTranslation& t, bool down, const char* flag);
    TKeyTranslation Translate(int key) const;

    TLink _link;
    TKeyboardState& _s;
    const TKeyboardLayout* _layout = nullptr;
};

}  // namespace orvane
