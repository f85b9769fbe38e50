#pragma once
// Asks a top-level window of an X display to close, as a window manager's
// close button does (WM_DELETE_WINDOW); drives the real pointer over a window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <string>

namespace orvane::test {

// The first top-level window whose name contains `title`, 0 when none.
inline Window FindWindowNamed(Display* d, Window root, const std::string& title) {
    Window rootOut, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &rootOut, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::strstr(name, title.c_str()))
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = FindWindowNamed(d, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

// True when a window named like `title` was found and asked to close.
inline bool CloseWindowNamed(const std::string& display, const std::string& title) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), title);
    if (w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    }
    XCloseDisplay(d);
    return w != 0;
}

// Moves the X pointer to a point of the window named like `title` given as fractions of its
// size, and optionally presses and releases a button there (through XTest, as a real mouse).
inline bool PointerOnWindow(const std::string& display, const std::string& title, double fx,
                            double fy, unsigned button = 0) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), title);
    XWindowAttributes a{};
    bool ok = w && XGetWindowAttributes(d, w, &a);
    if (ok) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx + static_cast<int>(a.width * fx),
                             ry + static_cast<int>(a.height * fy), CurrentTime);
        if (button) {
            XTestFakeButtonEvent(d, button, True, CurrentTime);
            XTestFakeButtonEvent(d, button, False, CurrentTime);
        }
        XFlush(d);
    }
    XCloseDisplay(d);
    return ok;
}

}  // namespace orvane::test
