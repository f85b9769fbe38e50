/*
 * Routes each window key to one of the two key paths and says whether the local desktop still gets
 * it. HandleKey turns the X key code into a virtual key through the layout, wraps AltGr in a left
 * Ctrl, hands the key to HandleVirtualKey, and only then lets the layout record the key. The
 * classic path sends every key through KeyDown/KeyUp, while the system path splits keys between
 * the SYS and STD calls of TKeyInput. Three flags live across calls (`_ctrl`, `_altGrCtrl`,
 * `_swallowNextVUp`), and Reset clears them when focus leaves.
 */
#include "viewer/key_router.h"

#include "app/host_profile.h"

#include <vector>

namespace orvane {

namespace {

constexpr int VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
              VK_CAPITAL = 20, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37,
              VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46, VK_V = 86, VK_LWIN = 91, VK_RWIN = 92,
              VK_F1 = 0x70, VK_F24 = 0x87, VK_LSHIFT = 160, VK_RSHIFT = 161, VK_LCONTROL = 162,
              VK_RCONTROL = 163, VK_LMENU = 164, VK_RMENU = 165;

bool IsFunctionKey(int vk) {
    return vk >= VK_F1 && vk <= VK_F24;
}
bool IsArrow(int vk) {
    return vk >= VK_LEFT && vk <= VK_DOWN;
}
bool IsShift(int vk) {
    return vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT;
}
bool IsCtrl(int vk) {
    return vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL;
}
bool IsAlt(int vk) {
    return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
}
bool IsWin(int vk) {
    return vk == VK_LWIN || vk == VK_RWIN;
}

}  // namespace

TKeyRouting KeyRoutingFor(const std::string& device, const std::string& remoteVersion) {
    return THostProfile(device).SystemKeyRouting(remoteVersion) ? TKeyRouting::System
                                                                : TKeyRouting::Classic;
}

TKeyRouter::TKeyRouter(TKeyInput& input, TOptions options) : _in(input), _o(std::move(options)) {}

void TKeyRouter::Reset() {
    _ctrl = false;
    _altGrCtrl = false;
    _swallowNextVUp = false;
}

// A key the layout gives no virtual key (0) sends nothing and is not swallowed, but the layout
// still records it.
bool TKeyRouter::HandleKey(TKeyboardLayout& layout, uint32_t xkeycode, bool down, bool injected) {
    const int vk = layout.VirtualKey(xkeycode);
    bool swallow = false;
    if (vk) {
        const bool altGr = vk == VK_RMENU && layout.IsAltGr(xkeycode);
        // `_altGrCtrl` keeps AltGr's auto-repeat from sending more left Ctrl presses; the matching
        // Ctrl release goes only after AltGr's own release was routed.
        if (altGr && down && !_altGrCtrl) {
            _altGrCtrl = true;
            HandleVirtualKey(VK_LCONTROL, true, injected);
        }
        swallow = HandleVirtualKey(vk, down, injected);
        if (!down && vk == VK_RMENU && _altGrCtrl) {
            _altGrCtrl = false;
            HandleVirtualKey(VK_LCONTROL, false, injected);
        }
    }
    // The layout learns the key after it was routed: translations above saw
    // the modifiers as they were when the key went down.
    layout.UpdateKey(xkeycode, down);
    return swallow;
}

bool TKeyRouter::HandleVirtualKey(int vk, bool down, bool injected) {
    return _o.routing == TKeyRouting::Classic ? Classic(vk, down) : System(vk, down, injected);
}

bool TKeyRouter::Classic(int vk, bool down) {
    const auto send = [&] { down ? _in.KeyDown(vk) : _in.KeyUp(vk); };
    send();
    // Every key has already been sent at this point, so the result only decides swallowing. Left
    // Alt is kept from the desktop, right Alt is not, and the Windows keys are kept only in full
    // view.
    if (vk == VK_TAB || vk == VK_END || vk == VK_HOME || vk == VK_INSERT || vk == VK_DELETE ||
        IsFunctionKey(vk) || IsArrow(vk) || vk == VK_LMENU)
        return true;
    if (IsWin(vk))
        return _o.fullView();
    return false;
}

bool TKeyRouter::System(int vk, bool down, bool injected) {
    const auto sys = [&] { down ? _in.KeyDownSYS(vk) : _in.KeyUpSYS(vk); };
    // With logon text waiting, Ctrl+V types that text instead of sending V. The V release that
    // follows is swallowed too, so the host sees no V at all. With no text, V takes the STD path
    // like any letter.
    if (vk == VK_V) {
        if (down && _ctrl) {
            const std::string text = _o.logonText();
            if (!text.empty()) {
                _o.simulateInput(text);
                _swallowNextVUp = true;
                return true;
            }
        } else if (!down && _swallowNextVUp) {
            _swallowNextVUp = false;
            return true;
        }
    }
    if (vk == VK_TAB || vk == VK_RETURN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_END ||
        vk == VK_HOME || IsArrow(vk) || vk == VK_INSERT || vk == VK_DELETE || IsFunctionKey(vk)) {
        sys();
        return true;
    }
    // Shift reaches the host and also stays with the local desktop.
    if (IsShift(vk)) {
        sys();
        return false;
    }
    // `_ctrl` follows the last Ctrl press or release and is what the Ctrl+V check reads.
    if (IsCtrl(vk)) {
        _ctrl = down;
        sys();
        return true;
    }
    if (IsAlt(vk) || IsWin(vk)) {
        sys();
        return true;
    }
    if (vk == VK_CAPITAL) {
        // Caps Lock set by the state sender (or injected) only follows the
        // host; it is not news for the host.
        if (!injected && !_o.capsSyncing())
            sys();
        return false;
    }
    // Every remaining key (letters, digits, punctuation) takes the character path and is kept from
    // the desktop.
    down ? _in.KeyDownSTD(vk) : _in.KeyUpSTD(vk);
    return true;
}

}  // namespace orvane
