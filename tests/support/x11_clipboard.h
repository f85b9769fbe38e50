#pragma once
// The CLIPBOARD selection of an X display as another application sees it:
// read its text, or own it with a text (as an editor does after a copy) from
// a small window of its own that can also take the keyboard focus.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace orvane::test {

// The clipboard's UTF-8 text, nullopt when nobody owns it or no answer came in time.
inline std::optional<std::string> ReadClipboardText(
    const std::string& display, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return std::nullopt;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False),
               utf8 = XInternAtom(d, "UTF8_STRING", False),
               prop = XInternAtom(d, "ORVANE_TEST_CLIP", False);
    std::optional<std::string> text;
    if (XGetSelectionOwner(d, clipboard) != None) {
        XConvertSelection(d, clipboard, utf8, prop, w, CurrentTime);
        XFlush(d);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            XEvent e;
            if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (e.xselection.property == None)
                break;
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, prop, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                data) {
                text = std::string(reinterpret_cast<char*>(data), count);
                XFree(data);
            }
            break;
        }
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return text;
}

// Owns the clipboard with `text` and answers requests for it until destroyed;
// with `own` false it is only a window that can take the focus.
class XClipboardOwner {
  public:
    XClipboardOwner(const std::string& display, std::string text, bool own = true)
        : _text(std::move(text)) {
        _d = XOpenDisplay(display.c_str());
        if (!_d)
            return;
        _w = XCreateSimpleWindow(_d, DefaultRootWindow(_d), 0, 0, 60, 40, 0, 0, 0);
        XStoreName(_d, _w, "orvane-test-clipboard");
        XMapWindow(_d, _w);
        _clipboard = XInternAtom(_d, "CLIPBOARD", False);
        if (own)
            XSetSelectionOwner(_d, _clipboard, _w, CurrentTime);
        XSync(_d, False);
        _owned = XGetSelectionOwner(_d, _clipboard) == _w;
        _thread = std::thread([this] { Serve(); });
    }
    ~XClipboardOwner() {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        if (_d)
            XCloseDisplay(_d);
    }
    bool Owned() const { return _owned; }
    // Takes the keyboard focus, as a click on another application's window would.
    void Focus() { _focus = true; }

  private:
    void Serve() {
        const Atom targets = XInternAtom(_d, "TARGETS", False),
                   utf8 = XInternAtom(_d, "UTF8_STRING", False),
                   plain = XInternAtom(_d, "text/plain;charset=utf-8", False);
        while (!_stop) {
            if (_focus.exchange(false)) {
                XRaiseWindow(_d, _w);
                XSetInputFocus(_d, _w, RevertToParent, CurrentTime);
                XFlush(_d);
            }
            if (!XPending(_d)) {
                pollfd p{ConnectionNumber(_d), POLLIN, 0};
                poll(&p, 1, 10);
                continue;
            }
            XEvent e;
            XNextEvent(_d, &e);
            if (e.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            reply.property = r.property == None ? r.target : r.property;
            if (r.target == targets) {
                const Atom list[] = {targets, utf8, plain, XA_STRING};
                XChangeProperty(_d, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list), 4);
            } else if (r.target == utf8 || r.target == plain || r.target == XA_STRING) {
                XChangeProperty(_d, r.requestor, reply.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(_text.data()),
                                static_cast<int>(_text.size()));
            } else {
                reply.property = None;
            }
            XSendEvent(_d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(_d);
        }
    }

    std::string _text;
    Display* _d = nullptr;
    Window _w = 0;
    Atom _clipboard = 0;
    bool _owned = false;
    std::atomic<bool> _stop{false}, _focus{false};
    std::thread _thread;
};

}  // namespace orvane::test
