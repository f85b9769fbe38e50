#pragma once
// A bound on how many lines one source may write to a log: an outside party
// (a hostile host) that makes the engine fail over and over must not fill the
// operator's disk. At most `perWindow` lines pass in each window; the count of
// the others is reported once the window is over.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace orvane {

class TLogGate {
  public:
    using Clock = std::chrono::steady_clock;
    TLogGate(int perWindow, Clock::duration window) : _perWindow(perWindow), _window(window) {}

    struct Verdict {
        bool pass = false;
        int64_t droppedBefore = 0;  // lines held back in the window that just ended
    };

    Verdict Take(Clock::time_point now = Clock::now()) {
        std::lock_guard lock(_mutex);
        Verdict v;
        if (!_start || now - *_start >= _window) {
            v.droppedBefore = _dropped;
            _start = now;
            _passed = 0;
            _dropped = 0;
        }
        if (_passed < _perWindow) {
            ++_passed;
            v.pass = true;
        } else {
            ++_dropped;
        }
        return v;
    }

  private:
    std::mutex _mutex;
    const int _perWindow;
    const Clock::duration _window;
    std::optional<Clock::time_point> _start;
    int _passed = 0;
    int64_t _dropped = 0;
};

}  // namespace orvane
