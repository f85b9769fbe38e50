// Which window system the viewer asks Qt for, from the session's environment.

#include "app/window_system.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(WindowSystem, TheSessionsOwnUnlessToldOtherwise) {
    struct Case {
        const char *qpa, *wayland, *session, *x11;
        std::string platform;
        bool error;
    };
    const Case cases[] = {
        // Told: kept as it is, whatever the session.
        {"xcb", "wayland-0", "wayland", ":0", "", false},
        {"offscreen", nullptr, nullptr, nullptr, "", false},
        // A Wayland session (with XWayland's DISPLAY beside it): Wayland first, X11 as the
        // fallback.
        {nullptr, "wayland-0", "wayland", ":0", "wayland;xcb", false},
        {"", "wayland-1", nullptr, nullptr, "wayland;xcb", false},
        {nullptr, nullptr, "wayland", nullptr, "wayland;xcb", false},
        // X11: Qt's own choice.
        {nullptr, nullptr, "x11", ":0", "", false},
        {nullptr, "", "", ":1", "", false},
        // Nothing to show a window on: invisible, and said as an error.
        {nullptr, nullptr, "tty", nullptr, "offscreen", true},
        {"", "", "", "", "offscreen", true},
    };
    for (const Case& c : cases) {
        const TWindowSystemChoice choice =
            GF_ChooseWindowSystem(c.qpa, c.wayland, c.session, c.x11);
        EXPECT_EQ(choice.platform, c.platform)
            << (c.qpa ? c.qpa : "-") << " " << (c.wayland ? c.wayland : "-");
        EXPECT_EQ(choice.error, c.error);
        EXPECT_FALSE(choice.log.empty());
    }
}

}  // namespace
}  // namespace orvane
