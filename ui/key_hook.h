#pragma once
// The main window's keyboard hook: while the window is active it holds the
// keyboard (so the desktop's own shortcuts reach the host), reads each key
// with the session's XKB layout and hands it to the key router.

#include <QKeyCombination>
#include <QObject>
#include <QPointer>

#include <functional>

#include <memory>
#include <string>

#include "platform/keyboard_layout.h"
#include "ui/wayland_keyboard.h"
#include "viewer/key_router.h"

class QWidget;

namespace orvane {

class TVRTCWinViewer;

class TSystemKeyHook : public QObject {
  public:
    TSystemKeyHook(QWidget* window, TVRTCWinViewer* viewer);
    ~TSystemKeyHook() override;

    // The host is known: its kind and version choose the key routing.
    void SetHost(const std::string& device, const std::string& remoteVersion);
    void SetFullView(bool fullView) { _fullView = fullView; }
    // The window became active or lost activation.
    void Activated(bool active);
    const TKeyboardLayout* Layout() const { return _layout.get(); }
    // The combination ("Ctrl+Alt+Shift+S") that runs `action` instead of
    // reaching the host; false, and nothing changed, when it is not one.
    bool SetOverlayKeys(const std::string& keys, std::function<void()> action);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LoadLayout();
    void Install();

    QWidget* _window;
    // The viewer is a sibling child of the window: either may go first.
    QPointer<TVRTCWinViewer> _viewer;
    std::unique_ptr<TKeyboardLayout> _layout;
    std::unique_ptr<TKeyRouter> _router;
    bool _fullView = false;
    bool _installed = false;
    bool _fromX11 = false;
    // On Wayland: the compositor's keymap and shortcuts inhibitor (null elsewhere).
    std::unique_ptr<TWaylandKeyboard> _wayland;
    bool _fromWayland = false;
    bool _noInhibitorLogged = false;
    QKeyCombination _overlayKeys;
    std::function<void()> _overlayAction;
    int _overlayKeyHeld = 0;  // its key while down: the release is the viewer's too
};

}  // namespace orvane
