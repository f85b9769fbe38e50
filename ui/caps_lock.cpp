/*
 * Reads and sets the local Caps Lock through XKB on the X display that Qt's native interface
 * exposes. Both calls give up, with nullopt or false, when there is no application object or no X
 * display. A process-wide flag tells the key hook when the window is setting the lock itself.
 */
#include "ui/caps_lock.h"

#include <QGuiApplication>

// X11 last: its macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace orvane {

namespace {

Display* AppDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace

std::optional<bool> LocalCapsLock() {
    Display* d = AppDisplay();
    if (!d)
        return std::nullopt;
    XkbStateRec state;
    if (XkbGetState(d, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    return (state.locked_mods & LockMask) != 0;
}

bool SetLocalCapsLock(bool on) {
    Display* d = AppDisplay();
    if (!d)
        return false;
    const bool ok = XkbLockModifiers(d, XkbUseCoreKbd, LockMask, on ? LockMask : 0) != 0;
    // Flushed at once so the lock change reaches the server now, not at the next output flush.
    XFlush(d);
    return ok;
}

std::atomic<bool>& CapsLockSyncing() {
    static std::atomic<bool> syncing{false};
    return syncing;
}

}  // namespace orvane
