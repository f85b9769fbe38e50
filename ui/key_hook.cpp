#include "ui/key_hook.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <utility>

#include "app/txtlog.h"
#include "ui/caps_lock.h"
#include "ui/ui_log_lines.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

TSystemKeyHook::TSystemKeyHook(QWidget* window, TVRTCWinViewer* viewer)
    : QObject(window), _window(window), _viewer(viewer) {
    TKeyRouter::TOptions o;
    o.routing = TKeyRouting::System;
    o.fullView = [this] { return _fullView; };
    o.capsSyncing = [] { return CapsLockSyncing().load(); };
    o.logonText = [this] { return _viewer->ClipboardOnLogon(); };
    o.simulateInput = [this](const std::string& text) {
        GF_Log("[TDesktopView.KeyboardHook] Ctrl+V types the logon-screen text");
        return _viewer->SendSimulateInput(text);
    };
    _router = std::make_unique<TKeyRouter>(_viewer->Keys(), std::move(o));
    _wayland = TWaylandKeyboard::Create();
    LoadLayout();
}

TSystemKeyHook::~TSystemKeyHook() {
    // The viewer must not keep a pointer to the layout freed here.
    if (_viewer)
        _viewer->SetKeyboardLayout(nullptr);
}

void TSystemKeyHook::LoadLayout() {
    std::unique_ptr<TKeyboardLayout> layout;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        layout = TKeyboardLayout::FromX11(x11->connection());
    _fromX11 = layout != nullptr;
    // On Wayland the compositor hands its keymap to each client.
    _fromWayland = false;
    if (!layout && _wayland) {
        const std::string text = _wayland->KeymapText();
        if (!text.empty()) {
            layout = TKeyboardLayout::FromKeymapText(text);
            if (layout)
                GF_Log("[TDesktopView.KeyboardHook] the compositor's keymap");
            else
                GF_Log("[TDesktopView.KeyboardHook] the compositor's keymap could not be read",
                       true);
        }
        _fromWayland = layout != nullptr;
    }
    if (!layout) {
        // No X server to ask: the XKB names of the environment, else US English.
        const char* names = std::getenv("XKB_DEFAULT_LAYOUT");
        const char* variants = std::getenv("XKB_DEFAULT_VARIANT");
        layout =
            TKeyboardLayout::FromNames(names && *names ? names : "us", variants ? variants : "");
    }
    if (!layout) {
        GF_Log("[TDesktopView.KeyboardHook] no keyboard layout: keys go without characters", true);
        _viewer->SetKeyboardLayout(nullptr);
        _layout.reset();
        return;
    }
    GF_Log(ui_lines::kKeyboardLayout + layout->XkbName() + " (" + layout->LayoutName() + ", " +
           layout->DosCode() + ")");
    // The viewer must never hold the old layout while it is freed.
    _viewer->SetKeyboardLayout(layout.get());
    _layout = std::move(layout);
}

void TSystemKeyHook::SetHost(const std::string& device, const std::string& remoteVersion) {
    const TKeyRouting routing = KeyRoutingFor(device, remoteVersion);
    _router->SetRouting(routing);
    GF_Log(ui_lines::kKeyboardHook + device + " " + remoteVersion + ": " +
           (routing == TKeyRouting::System ? "system" : "classic") + " key routing");
}

void TSystemKeyHook::Install() {
    if (_installed || !_window->windowHandle())
        return;
    _window->windowHandle()->installEventFilter(this);
    _installed = true;
}

void TSystemKeyHook::Activated(bool active) {
    Install();
    QWindow* w = _window->windowHandle();
    if (active) {
        // The keymap may have been replaced while another window had the keyboard.
        LoadLayout();
        if (_wayland) {
            // A Wayland client cannot grab the keyboard; the compositor may pass its
            // shortcuts on to the focused window instead.
            if (_wayland->Inhibit(w))
                GF_Log("[TDesktopView.KeyboardHook] keyboard shortcuts inhibited");
            else if (!std::exchange(_noInhibitorLogged, true))
                GF_Log(
                    "[TDesktopView.KeyboardHook] the compositor does not offer the "
                    "keyboard-shortcuts-inhibit "
                    "protocol: the desktop keeps its own shortcuts (Super, Alt+Tab, "
                    "Ctrl+Alt+arrows)",
                    true);
        } else if (w && w->setKeyboardGrabEnabled(true)) {
            GF_Log(ui_lines::kKeyboardHeld);
        } else {
            GF_Log("[TDesktopView.KeyboardHook] the keyboard could not be grabbed", true);
        }
    } else {
        if (_wayland)
            _wayland->Release();
        else if (w)
            w->setKeyboardGrabEnabled(false);
        _router->Reset();
        // Keys held when focus leaves are released on the host.
        _viewer->SendReleaseAllSpecialKey();
    }
}

bool TSystemKeyHook::SetOverlayKeys(const std::string& keys, std::function<void()> action) {
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown || sequence[0].key() == 0)
        return false;
    _overlayKeys = sequence[0];
    _overlayAction = std::move(action);
    return true;
}

bool TSystemKeyHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (_overlayAction) {
        const Qt::KeyboardModifiers held =
            key->modifiers() &
            (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        if (event->type() == QEvent::KeyPress &&
            QKeyCombination(held, Qt::Key(key->key())) == _overlayKeys) {
            _overlayKeyHeld = key->key();
            if (!key->isAutoRepeat())
                _overlayAction();
            return true;
        }
        if (event->type() == QEvent::KeyRelease && _overlayKeyHeld &&
            key->key() == _overlayKeyHeld) {
            _overlayKeyHeld = 0;
            return true;
        }
    }
    if (!_layout || !key->nativeScanCode())
        return false;
    const bool down = event->type() == QEvent::KeyPress;
    // Auto-repeat gives further presses, as on Windows; its releases are not real.
    if (!down && key->isAutoRepeat())
        return true;
    // The X state of the event carries the modifiers and the layout group.
    // Without X the layout follows the keys themselves.
    if (_fromX11)
        _layout->SetXState(key->nativeModifiers());
    else if (_fromWayland)
        // Qt's Wayland events carry the XKB modifier mask; the group comes from the compositor.
        _layout->SetXState((key->nativeModifiers() & 0xFF) | ((_wayland->Group() & 3) << 13));
    return _router->HandleKey(*_layout, key->nativeScanCode(), down);
}

}  // namespace orvane
