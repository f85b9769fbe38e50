#pragma once
// Decides, for every key event of the viewer's window, which key path gets it
// and whether the local desktop still sees it. Older hosts and hosts that are
// not Windows PCs get the classic path; newer Windows hosts the system path,
// where every key the host can use is kept from the local desktop so that the
// operator's shortcuts (Alt+Tab, the Windows key, ...) work on the host.

#include <cstdint>
#include <functional>
#include <string>

#include "viewer/key_input.h"

namespace orvane {

enum class TKeyRouting { Classic, System };

// System routing where the host profile says so (THostProfile::SystemKeyRouting),
// classic otherwise.
TKeyRouting KeyRoutingFor(const std::string& device, const std::string& remoteVersion);

class TKeyRouter {
  public:
    struct TOptions {
        TKeyRouting routing = TKeyRouting::System;
        std::function<bool()> fullView = [] { return false; };
        // The text the host asked to be typed on its logon screen; empty when none.
        std::function<std::string()> logonText = [] { return std::string(); };
        std::function<bool(const std::string&)> simulateInput = [](const std::string&) {
            return false;
        };
        // The keyboard-state sender is setting the local Caps Lock right now.
        std::function<bool()> capsSyncing = [] { return false; };
    };
    TKeyRouter(TKeyInput& input, TOptions options);
    void SetRouting(TKeyRouting routing) { _o.routing = routing; }
    TKeyRouting Routing() const { return _o.routing; }

    // A key of the window by its X key code: its virtual keys go their way and
    // the layout follows the key. AltGr comes with a left Ctrl, as Windows
    // gives it, so that the host sees AltGr. True: keep it from the desktop.
    bool HandleKey(TKeyboardLayout& layout, uint32_t xkeycode, bool down, bool injected = false);
    // One virtual key. True: keep it from the desktop.
    bool HandleVirtualKey(int vk, bool down, bool injected = false);
    bool CtrlFlag() const { return _ctrl; }
    // Focus left: the flags reset with the keys the host was told about.
    void Reset();

  private:
    bool Classic(int vk, bool down);
    bool System(int vk, bool down, bool injected);

    TKeyInput& _in;
    TOptions _o;
    bool _ctrl = false;
    bool _altGrCtrl = false;       // a left Ctrl sent for AltGr
    bool _swallowNextVUp = false;  // the V of a Ctrl+V that typed the logon text
};

}  // namespace orvane
