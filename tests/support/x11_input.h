#pragma once
// A real pointer on an X display (through XTest) at points of a named window,
// and a picture of the whole screen for review.

#include <QImage>

#include <string>

// Xlib last: its macros clash with other names.
#include "tests/support/x11_window.h"

namespace orvane::test {

// The size of the window named like `title`; {0, 0} when there is none.
inline std::pair<int, int> WindowSize(const std::string& display, const std::string& title) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return {0, 0};
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), title);
    XWindowAttributes a{};
    const bool ok = w && XGetWindowAttributes(d, w, &a);
    XCloseDisplay(d);
    return ok ? std::pair{a.width, a.height} : std::pair{0, 0};
}

// True when the keyboard focus is on the window named like `title` (or inside it):
// keys typed now reach it.
inline bool HasFocus(const std::string& display, const std::string& title) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), title);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    bool inside = false;
    for (Window at = focus; w && at && at != PointerRoot && !inside;) {
        if (at == w) {
            inside = true;
            break;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, at, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root) break;
        at = parent;
    }
    XCloseDisplay(d);
    return inside;
}

// Moves the pointer to (x, y) of the window and presses and releases `button`
// there (1 left, 4 and 5 the wheel); 0 only moves.
inline bool ClickAt(const std::string& display, const std::string& title, int x, int y, unsigned button = 1) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), title);
    if (w) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
        XSync(d, False);
        if (button) {
            XTestFakeButtonEvent(d, button, True, CurrentTime);
            XTestFakeButtonEvent(d, button, False, CurrentTime);
        }
        XSync(d, False);
    }
    XCloseDisplay(d);
    return w != 0;
}

// Presses and releases the key of an X key symbol (e.g. XK_Return), with Ctrl when asked.
inline bool TapKey(const std::string& display, unsigned long keysym, bool ctrl = false) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    if (ctrl) XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(d, control, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return code != 0;
}

// Types plain ASCII letters, digits and blanks.
inline void TypeText(const std::string& display, const std::string& text) {
    for (char c : text) TapKey(display, c == ' ' ? XK_space : static_cast<unsigned long>(c));
}

// The whole screen as a PNG file.
inline bool SaveScreen(const std::string& display, const std::string& path) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    XImage* image = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    bool ok = false;
    if (image) {
        QImage picture(a.width, a.height, QImage::Format_RGB32);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xff000000u);
        ok = picture.save(QString::fromStdString(path), "PNG");
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return ok;
}

}  // namespace orvane::test
