/*
 * Binds the Wayland seat and the keyboard-shortcuts inhibit manager on a private event queue of
 * Qt's own display connection, and keeps the keymap text, the layout group and the inhibitor state
 * that their events report. Create wraps the display in a proxy tied to that queue, so every
 * object made from it sends its events there, then does one roundtrip for the registry globals
 * and, when a seat came, a second one for the keyboard's keymap. The static callbacks of the
 * listener struct write straight into the object's private fields, and each getter first calls
 * Dispatch so events already waiting on the queue are applied before it reads. The destructor
 * gives back any inhibitor, then destroys the keyboard, manager and seat before the registry, the
 * wrapper and the queue.
 */
#include "ui/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QWindow>

#include <wayland-client.h>

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"

namespace orvane {

// The listeners reach the object's private state.
struct TWaylandKeyboardListeners {
    // Each interface is bound only the first time the registry announces it; a later announcement
    // of the same interface is ignored.
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* self = static_cast<TWaylandKeyboard*>(data);
        const std::string which = interface;
        if (which == zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name &&
            !self->_inhibitManager)
            self->_inhibitManager =
                static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(wl_registry_bind(
                    registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
        else if (which == wl_seat_interface.name && !self->_seat)
            // Version 1 is enough for the keyboard; the first seat is the one Qt uses.
            self->_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface,
                                                                 std::min<uint32_t>(version, 4)));
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}

    // The file descriptor is closed on every path, whether or not the map was read; strnlen stops
    // at the keymap's terminating NUL, so the stored text carries no trailing zero. The limit is
    // 16 MiB: a size of 48000 is mapped, one of 20000000 is not.
    static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        auto* self = static_cast<TWaylandKeyboard*>(data);
        // A keymap is a few tens of kilobytes; anything far larger is not taken.
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size < (16u << 20)) {
            void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                const char* text = static_cast<const char*>(map);
                self->_keymap.assign(text, strnlen(text, size));
                munmap(map, size);
            }
        }
        close(fd);
    }
    static void Enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
    static void Leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
    static void Key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    // Only the layout group is kept; the depressed, latched and locked modifier masks are dropped.
    static void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t,
                          uint32_t group) {
        static_cast<TWaylandKeyboard*>(data)->_group = group;
    }
    static void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

    static void Active(void* data, zwp_keyboard_shortcuts_inhibitor_v1*) {
        static_cast<TWaylandKeyboard*>(data)->_inhibitorActive = true;
    }
    static void Inactive(void* data, zwp_keyboard_shortcuts_inhibitor_v1*) {
        static_cast<TWaylandKeyboard*>(data)->_inhibitorActive = false;
    }
};

namespace {

// libwayland calls listener entries by position, so each table lists its callbacks in the
// protocol's event order.
const wl_registry_listener kRegistry = {TWaylandKeyboardListeners::Global,
                                        TWaylandKeyboardListeners::GlobalRemove};
const wl_keyboard_listener kKeyboard = {
    TWaylandKeyboardListeners::Keymap,    TWaylandKeyboardListeners::Enter,
    TWaylandKeyboardListeners::Leave,     TWaylandKeyboardListeners::Key,
    TWaylandKeyboardListeners::Modifiers, TWaylandKeyboardListeners::RepeatInfo};
const zwp_keyboard_shortcuts_inhibitor_v1_listener kInhibitor = {
    TWaylandKeyboardListeners::Active, TWaylandKeyboardListeners::Inactive};

}  // namespace

// Returns null when Qt is not on a Wayland platform or gives no display. The registry is asked for
// through the wrapper, so its events and those of everything bound from it land on the private
// queue, and the roundtrips dispatch only that queue.
std::unique_ptr<TWaylandKeyboard> TWaylandKeyboard::Create() {
    if (!QGuiApplication::platformName().startsWith("wayland"))
        return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
               : nullptr;
    if (!display)
        return nullptr;
    std::unique_ptr<TWaylandKeyboard> self(new TWaylandKeyboard());
    self->_display = display;
    self->_queue = wl_display_create_queue(display);
    self->_wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(self->_wrapper), self->_queue);
    self->_registry = wl_display_get_registry(self->_wrapper);
    wl_registry_add_listener(self->_registry, &kRegistry, self.get());
    wl_display_roundtrip_queue(display, self->_queue);
    // Without a seat there is no keyboard: the keymap stays empty and the group stays 0.
    if (self->_seat) {
        self->_keyboard = wl_seat_get_keyboard(self->_seat);
        wl_keyboard_add_listener(self->_keyboard, &kKeyboard, self.get());
        wl_display_roundtrip_queue(display, self->_queue);
    }
    return self;
}

TWaylandKeyboard::~TWaylandKeyboard() {
    Release();
    if (_keyboard)
        wl_keyboard_destroy(_keyboard);
    if (_inhibitManager)
        zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(_inhibitManager);
    if (_seat)
        wl_seat_destroy(_seat);
    if (_registry)
        wl_registry_destroy(_registry);
    if (_wrapper)
        wl_proxy_wrapper_destroy(_wrapper);
    if (_queue)
        wl_event_queue_destroy(_queue);
}

// Does not block and reads nothing from the socket: it applies only events that Qt's reading has
// already put on the private queue.
void TWaylandKeyboard::Dispatch() {
    // Qt's connection reads every queue's events; this only runs ours.
    wl_display_dispatch_queue_pending(_display, _queue);
}

// A true result means the request was sent; whether the compositor put it in force is learned
// later through the Active and Inactive events.
bool TWaylandKeyboard::Inhibit(QWindow* window) {
    if (!_inhibitManager || !_seat || !window)
        return false;
    if (_inhibitor)
        return true;  // one per surface and seat: the compositor forbids a second
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    if (!surface)
        return false;
    _inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(_inhibitManager,
                                                                             surface, _seat);
    zwp_keyboard_shortcuts_inhibitor_v1_add_listener(_inhibitor, &kInhibitor, this);
    // There is no roundtrip here, so the flush is what sends the request at once.
    wl_display_flush(_display);
    return true;
}

// The active flag is cleared here because a destroyed inhibitor gets no further Inactive event.
void TWaylandKeyboard::Release() {
    if (!_inhibitor)
        return;
    zwp_keyboard_shortcuts_inhibitor_v1_destroy(_inhibitor);
    _inhibitor = nullptr;
    _inhibitorActive = false;
    wl_display_flush(_display);
}

bool TWaylandKeyboard::InhibitorActive() {
    Dispatch();
    return _inhibitorActive;
}

std::string TWaylandKeyboard::KeymapText() {
    Dispatch();
    return _keymap;
}

uint32_t TWaylandKeyboard::Group() {
    Dispatch();
    return _group;
}

}  // namespace orvane
