#pragma once
// Which of Qt's window systems the viewer asks for. In a Wayland session the
// viewer runs natively on Wayland (X11 through XWayland only when that fails);
// on an X11 desktop on X11; with neither it stays invisible (offscreen) and still
// serves its parent. A platform named in QT_QPA_PLATFORM always wins.

#include <string>

namespace orvane {

struct TWindowSystemChoice {
    std::string platform;  // for QT_QPA_PLATFORM; empty: leave Qt's own choice
    std::string log;       // what the program log says about it
    bool error = false;    // the log line is an error line
};

// From the environment: QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE, DISPLAY
// (null or empty when unset).
TWindowSystemChoice GF_ChooseWindowSystem(const char* qpaPlatform, const char* waylandDisplay,
                                          const char* sessionType, const char* x11Display);

}  // namespace orvane
