#pragma once
// Plays a viewer's desktop-event frames on an X display through XTest:
// pointer moves, buttons, the wheel, keys by Windows virtual-key code, and
// characters typed as themselves whatever the display's own layout.

#include <map>
#include <set>
#include <string>

#include "session/protocol.h"

struct _XDisplay;

namespace orvane {

// The X keysym of a Windows virtual-key code; 0 when there is none here.
unsigned long KeysymForVirtualKey(int vk);

class TInputInjector {
  public:
    explicit TInputInjector(const std::string& display);
    ~TInputInjector();
    bool Opened() const { return _display != nullptr; }
    // False when the frame is not an input this injector plays.
    bool Inject(const TTextFrame& frame);
    // Types a text (the "SimulateInput" message).
    void TypeText(const std::string& utf8);

  private:
    bool Key(const TTextFrame& f, bool down);
    bool PressVirtualKey(int vk, bool down);
    void TypeChar(char32_t ch);
    void ReleaseAll();
    // A key code that gives `ch` at every level; a spare code is bound to it
    // the first time.
    unsigned KeycodeForChar(char32_t ch);

    _XDisplay* _display = nullptr;
    std::set<int> _heldVirtualKeys;
    std::map<char32_t, unsigned> _charKeys;
    std::vector<unsigned> _spare;
    size_t _nextSpare = 0;
};

}  // namespace orvane
