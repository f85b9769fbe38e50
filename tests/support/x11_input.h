#pragma once
// A real pointer on an X display (through XTest) at points of a named window,
// and a picture of the whole screen for review.

#include <QImage>

#include <chrono>
#include <string>
#include <thread>

// Xlib last: its macros clash with other names.
#include "tests/support/x11_window.h"

namespace orvane::test {

// The size of the window named like `title`; {0, 0} when there is none.
inline std::pair<int, int> WindowSize(const std::string& display, const std::string& title) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return {0, 0};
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
    if (!d)
        return false;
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
        if (!XQueryTree(d, at, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        at = parent;
    }
    XCloseDisplay(d);
    return inside;
}

// Gives the keyboard focus to the window named like `title` and waits until it holds. The
// request is repeated: one made before the window is mapped is refused, and without a window
// manager another program that shows a window may take the focus in between.
inline bool TakeFocus(const std::string& display, const std::string& title,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        FocusWindowNamed(display, title);
        for (int i = 0; i < 20; ++i) {
            if (HasFocus(display, title))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return HasFocus(display, title);
}

// Moves the pointer to (x, y) of the window and presses and releases `button`
// there (1 left, 4 and 5 the wheel); 0 only moves.
inline bool ClickAt(const std::string& display, const std::string& title, int x, int y,
                    unsigned button = 1) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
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

// Drags with the left button from a point of one window to a point of another, in
// small steps as a hand would, so that both programs see the motion of a drag.
inline bool DragBetween(const std::string& display, const std::string& fromTitle, int fx, int fy,
                        const std::string& toTitle, int tx, int ty) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const Window root = DefaultRootWindow(d);
    const Window from = FindWindowNamed(d, root, fromTitle), to = FindWindowNamed(d, root, toTitle);
    if (from && to) {
        int ax = 0, ay = 0, bx = 0, by = 0;
        Window child;
        XTranslateCoordinates(d, from, root, fx, fy, &ax, &ay, &child);
        XTranslateCoordinates(d, to, root, tx, ty, &bx, &by, &child);
        XTestFakeMotionEvent(d, -1, ax, ay, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XSync(d, False);
        constexpr int kSteps = 40;
        for (int i = 1; i <= kSteps; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));  // the pace of a hand
            XTestFakeMotionEvent(d, -1, ax + (bx - ax) * i / kSteps, ay + (by - ay) * i / kSteps,
                                 CurrentTime);
            XSync(d, False);
        }
        // Hover a moment at the target, as a person does before letting go.
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            XTestFakeMotionEvent(d, -1, bx + (i % 2), by, CurrentTime);
            XSync(d, False);
        }
        XTestFakeMotionEvent(d, -1, bx, by, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return from && to;
}

// Presses and releases the key of an X key symbol (e.g. XK_Return), with Ctrl when asked.
inline bool TapKey(const std::string& display, unsigned long keysym, bool ctrl = false) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    if (ctrl)
        XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (ctrl)
        XTestFakeKeyEvent(d, control, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return code != 0;
}

// Presses and releases a key while a modifier key is held (e.g. XK_Alt_L and XK_d, XK_Shift_L and
// XK_Tab).
inline bool TapKeyWith(const std::string& display, unsigned long modifier, unsigned long keysym) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const KeyCode mod = XKeysymToKeycode(d, modifier), code = XKeysymToKeycode(d, keysym);
    XTestFakeKeyEvent(d, mod, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XTestFakeKeyEvent(d, mod, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return mod != 0 && code != 0;
}

// Types plain ASCII letters, digits and blanks.
inline void TypeText(const std::string& display, const std::string& text) {
    for (char c : text)
        TapKey(display, c == ' ' ? XK_space : static_cast<unsigned long>(c));
}

// What the screen shows (every window, OpenGL ones included); null without a display.
inline QImage ScreenImage(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return {};
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    XImage* image = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    QImage picture;
    if (image) {
        picture = QImage(a.width, a.height, QImage::Format_RGB32);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xff000000u);
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return picture;
}

// What the window named like `title` shows (its part of the screen); null when there is none.
inline QImage WindowImage(const std::string& display, const std::string& title) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return {};
    const Window root = DefaultRootWindow(d);
    const Window w = FindWindowNamed(d, root, title);
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    const bool ok = w && XGetWindowAttributes(d, w, &a) &&
                    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    XCloseDisplay(d);
    return ok ? ScreenImage(display).copy(x, y, a.width, a.height) : QImage();
}

// The whole screen as a PNG file.
inline bool SaveScreen(const std::string& display, const std::string& path) {
    const QImage picture = ScreenImage(display);
    return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

}  // namespace orvane::test
