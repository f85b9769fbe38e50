#pragma once
// How long a program's main thread takes to answer, measured from outside:
// the window manager's ping (_NET_WM_PING), which Qt answers from the thread
// that runs its windows, is sent to one top-level window again and again, one
// ping at a time. The longest wait for an answer bounds the longest time the
// window could neither repaint nor take input, whatever the program's code.

#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/x11_window.h"

namespace orvane::test {

class MainThreadProbe {
  public:
    using Clock = std::chrono::steady_clock;

    // Pings the top-level window named like `title` on `display`, a pause of `every` after each
    // answer.
    MainThreadProbe(const std::string& display, const std::string& title,
                    std::chrono::milliseconds every = std::chrono::milliseconds(10))
        : _every(every) {
        _display = XOpenDisplay(display.c_str());
        if (!_display)
            return;
        _root = DefaultRootWindow(_display);
        _window = FindWindowNamed(_display, _root, title);
        if (!_window)
            return;
        _ping = XInternAtom(_display, "_NET_WM_PING", False);
        _protocols = XInternAtom(_display, "WM_PROTOCOLS", False);
        // Answers go to the root window, to whoever listens for its structure events.
        XSelectInput(_display, _root, StructureNotifyMask);
        XFlush(_display);
        _thread = std::thread([this] { Run(); });
    }
    ~MainThreadProbe() {
        Stop();
        if (_display)
            XCloseDisplay(_display);
    }
    MainThreadProbe(const MainThreadProbe&) = delete;
    MainThreadProbe& operator=(const MainThreadProbe&) = delete;

    bool Started() const { return _thread.joinable(); }
    void Stop() {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
    }
    // Measures anew from now on.
    void Reset() {
        std::lock_guard lock(_mutex);
        _longest = Clock::duration::zero();
        _answered = 0;
    }
    // The longest wait for an answer since the last Reset(), a ping still unanswered included.
    std::chrono::milliseconds Longest() const {
        std::lock_guard lock(_mutex);
        Clock::duration longest = _longest;
        if (_waiting)
            longest = std::max(longest, Clock::now() - _sent);
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
    }
    int Answered() const {
        std::lock_guard lock(_mutex);
        return _answered;
    }

  private:
    void Run() {
        long serial = 0;
        while (!_stop) {
            ++serial;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = _window;
            e.xclient.message_type = _protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(_ping);
            e.xclient.data.l[1] = serial;  // in place of a time stamp: sent back as it came
            e.xclient.data.l[2] = static_cast<long>(_window);
            {
                std::lock_guard lock(_mutex);
                _sent = Clock::now();
                _waiting = true;
            }
            XSendEvent(_display, _window, False, NoEventMask, &e);
            XFlush(_display);
            if (!AwaitAnswer(serial))
                return;
            {
                std::lock_guard lock(_mutex);
                _waiting = false;
                _longest = std::max(_longest, Clock::now() - _sent);
                ++_answered;
            }
            std::this_thread::sleep_for(_every);
        }
    }
    // False once stopping.
    bool AwaitAnswer(long serial) {
        while (!_stop) {
            while (XPending(_display) > 0) {
                XEvent e{};
                XNextEvent(_display, &e);
                if (e.type == ClientMessage && e.xclient.window == _root &&
                    static_cast<Atom>(e.xclient.data.l[0]) == _ping &&
                    e.xclient.data.l[1] == serial)
                    return true;
            }
            pollfd p{ConnectionNumber(_display), POLLIN, 0};
            poll(&p, 1, 20);
        }
        return false;
    }

    std::chrono::milliseconds _every;
    Display* _display = nullptr;
    Window _root = 0, _window = 0;
    Atom _ping = 0, _protocols = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;

    mutable std::mutex _mutex;
    Clock::time_point _sent;
    bool _waiting = false;
    Clock::duration _longest{};
    int _answered = 0;
};

}  // namespace orvane::test
