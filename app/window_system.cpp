#include "app/window_system.h"

#include <string_view>

namespace orvane {

namespace {

bool Set(const char* v) {
    return v && *v;
}

}  // namespace

TWindowSystemChoice GF_ChooseWindowSystem(const char* qpaPlatform, const char* waylandDisplay,
                                          const char* sessionType, const char* x11Display) {
    if (Set(qpaPlatform))
        return {"", std::string("[Startup] window system as QT_QPA_PLATFORM says: ") + qpaPlatform};
    // Qt itself would take X11 (through XWayland) on some Wayland desktops: the session's
    // own window system is asked for first.
    if (Set(waylandDisplay) || (Set(sessionType) && std::string_view(sessionType) == "wayland"))
        return {"wayland;xcb",
                "[Startup] Wayland session: the viewer runs on Wayland (on X11 if that fails)"};
    if (Set(x11Display))
        return {"", "[Startup] X11 session"};
    return {"offscreen",
            "[Startup] no display (DISPLAY and WAYLAND_DISPLAY are not set): the window stays "
            "invisible",
            true};
}

}  // namespace orvane
