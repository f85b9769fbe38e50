#pragma once
// Asks a top-level window of an X display to close, as a window manager's
// close button does (WM_DELETE_WINDOW); drives the real pointer over a window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::test {

// Windows come and go while a test looks (tooltips, menus): a request about one that is
// gone is an error the search can ignore, where Xlib's default handler would end the program.
inline int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// The first top-level window whose name contains `title`, 0 when none.
inline Window FindWindowNamed(Display* d, Window root, const std::string& title) {
    XSetErrorHandler(IgnoreXErrors);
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

// Sets the ICCCM state of the window named like `title` as a window manager does (there is
// none on the tests' Xvfb): Iconic (3) after unmapping it, which the toolkit reads as
// minimised, or Normal (1) once it shows again.
inline bool SetWindowStateAsManager(const std::string& display, const std::string& title,
                                    long state) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), title);
    if (w) {
        if (state == 3)
            XUnmapWindow(d, w);
        const Atom wmState = XInternAtom(d, "WM_STATE", False);
        const long data[2] = {state, 0};
        XChangeProperty(d, w, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data), 2);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return w != 0;
}

// Whether the window named like `title` is mapped and can be seen.
inline bool WindowViewable(const std::string& display, const std::string& title) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), title);
    XWindowAttributes a{};
    const bool viewable = w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    XCloseDisplay(d);
    return viewable;
}

// Gives the keyboard focus to the window named like `title`, as a click on it would.
inline bool FocusWindowNamed(const std::string& display, const std::string& title) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const Window w = FindWindowNamed(d, DefaultRootWindow(d), title);
    if (w) {
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return w != 0;
}

// Presses (true) and releases (false) keys by X key code through XTest, as a keyboard.
inline bool PressKeys(const std::string& display,
                      const std::vector<std::pair<unsigned, bool>>& keys) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    for (const auto& [code, down] : keys)
        XTestFakeKeyEvent(d, code, down, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// A focused window on a display that writes down what is typed into it: each
// key's character, "^" before it while Ctrl (without Alt) is held, modifier keys
// left out, other keys as "<name>".
class XKeyRecorder {
  public:
    explicit XKeyRecorder(const std::string& display) {
        _d = XOpenDisplay(display.c_str());
        if (!_d)
            return;
        _w = XCreateSimpleWindow(_d, DefaultRootWindow(_d), 0, 0, 320, 200, 0, 0, 0);
        XSelectInput(_d, _w, KeyPressMask | StructureNotifyMask);
        XMapWindow(_d, _w);
        for (XEvent e;;) {
            XNextEvent(_d, &e);
            if (e.type == MapNotify)
                break;
        }
        XSetInputFocus(_d, _w, RevertToParent, CurrentTime);
        XSync(_d, False);
        _thread = std::thread([this] { Run(); });
    }
    ~XKeyRecorder() {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        if (_d)
            XCloseDisplay(_d);
    }
    bool Opened() const { return _d != nullptr; }
    std::string Text() {
        std::lock_guard lock(_mutex);
        return _text;
    }

  private:
    void Run() {
        pollfd p{ConnectionNumber(_d), POLLIN, 0};
        while (!_stop) {
            if (!XPending(_d)) {
                poll(&p, 1, 50);
                continue;
            }
            XEvent e;
            XNextEvent(_d, &e);
            if (e.type == MappingNotify) {
                XRefreshKeyboardMapping(&e.xmapping);
            } else if (e.type == KeyPress) {
                // Asked of the server: a key bound just before it was pressed may
                // not be in this client's cached keymap yet.
                int perCode = 0;
                KeySym* syms =
                    XGetKeyboardMapping(_d, static_cast<KeyCode>(e.xkey.keycode), 1, &perCode);
                const KeySym ks = syms && perCode > 0 ? syms[0] : NoSymbol;
                if (syms)
                    XFree(syms);
                if (IsModifierKey(ks))
                    continue;
                std::string piece;
                const unsigned long ch = ks < 0x100                        ? ks
                                         : (ks & 0xFF000000) == 0x01000000 ? ks & 0xFFFFFF
                                                                           : 0;
                if (ch >= 0x20) {
                    if ((e.xkey.state & ControlMask) && !(e.xkey.state & Mod1Mask))
                        piece = "^";
                    piece += Utf8(ch);
                } else {
                    const char* name = XKeysymToString(ks);
                    piece = std::string("<") + (name ? name : "?") + ">";
                }
                std::lock_guard lock(_mutex);
                _text += piece;
            }
        }
    }
    static std::string Utf8(unsigned long c) {
        std::string s;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
        return s;
    }

    Display* _d = nullptr;
    Window _w = 0;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    std::string _text;
};

}  // namespace orvane::test
