#pragma once
// Plays a viewer's desktop-event frames on an X display through XTest:
// pointer moves, buttons, the wheel, and keys by Windows virtual-key code.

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

private:
    _XDisplay* _display = nullptr;
};

}  // namespace orvane
