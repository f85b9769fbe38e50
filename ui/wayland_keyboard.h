#pragma once
// The keyboard on a Wayland desktop, where the X11 ways do not exist: the
// session's keymap as the compositor hands it to its clients (wl_keyboard), and
// the compositor's keyboard-shortcuts inhibitor, which passes the desktop's own
// shortcuts (Super, Alt+Tab, Ctrl+Alt+arrows) to the focused viewer window while
// it holds one. Both use a private event queue on Qt's own Wayland connection,
// so Qt's event handling is never disturbed. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;
struct zwp_keyboard_shortcuts_inhibit_manager_v1;
struct zwp_keyboard_shortcuts_inhibitor_v1;

namespace orvane {

class TWaylandKeyboard {
  public:
    // Null when the application does not run on Qt's Wayland platform.
    static std::unique_ptr<TWaylandKeyboard> Create();
    ~TWaylandKeyboard();
    TWaylandKeyboard(const TWaylandKeyboard&) = delete;
    TWaylandKeyboard& operator=(const TWaylandKeyboard&) = delete;

    // Whether the compositor offers the shortcuts inhibitor at all.
    bool InhibitorOffered() const { return _inhibitManager != nullptr; }
    // Asks for the desktop's shortcuts while `window` has the keyboard focus; false
    // when the compositor does not offer it or the window has no surface yet.
    bool Inhibit(QWindow* window);
    // Gives the shortcuts back to the desktop.
    void Release();
    // Whether the compositor said the inhibitor is in force.
    bool InhibitorActive();

    // The keymap the compositor announced (XKB text); empty until one came.
    std::string KeymapText();
    // The keymap's current layout group, from the compositor's modifier state.
    uint32_t Group();

  private:
    TWaylandKeyboard() = default;
    void Dispatch();

    friend struct TWaylandKeyboardListeners;
    wl_display* _display = nullptr;
    wl_event_queue* _queue = nullptr;
    wl_display* _wrapper = nullptr;
    wl_registry* _registry = nullptr;
    wl_seat* _seat = nullptr;
    wl_keyboard* _keyboard = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1* _inhibitManager = nullptr;
    zwp_keyboard_shortcuts_inhibitor_v1* _inhibitor = nullptr;
    bool _inhibitorActive = false;
    std::string _keymap;
    uint32_t _group = 0;
};

}  // namespace orvane
