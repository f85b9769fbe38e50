#pragma once
// Where the reference host's picture shows on an X screen: the host's
// generated desktop has a light bar from top to bottom that moves on every
// frame, so places of it seen one after the other say frames keep coming.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <set>
#include <string>

#include "tests/support/wait.h"

namespace orvane::test {

// The first column of a light run on a row through the screen (the host's moving bar, when its
// picture fills the viewer's window); -1 when none is seen.
inline int BarColumn(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return -1;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    int column = -1;
    if (XImage* row = XGetImage(d, root, 0, a.height * 3 / 5, a.width, 1, AllPlanes, ZPixmap)) {
        for (int x = 0; x < a.width && column < 0; ++x) {
            const unsigned long p = XGetPixel(row, x, 0);
            if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 200 && (p & 0xff) > 200)
                column = x;
        }
        XDestroyImage(row);
    }
    XCloseDisplay(d);
    return column;
}

// True once the bar was seen in `places` different places: frames keep arriving.
inline bool HostPictureMoves(const std::string& display, int places = 5,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::set<int> seen;
    return WaitFor(
        [&] {
            const int column = BarColumn(display);
            if (column >= 0)
                seen.insert(column);
            return static_cast<int>(seen.size()) >= places;
        },
        timeout);
}

}  // namespace orvane::test
