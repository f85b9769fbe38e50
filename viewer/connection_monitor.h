#pragma once
// The viewer's once-a-second look at its connection: freeze detection,
// giving up on a connection that never comes, waiting out a host that
// restarts or updates, and pacing reconnection attempts. Qt-free: a test
// drives it with a fake clock.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "rtc/peer.h"
#include "session/win_viewer.h"

namespace orvane {

// A stopwatch that can pause: Stop keeps the time counted so far and Start
// goes on from it; Reset and Restart count from zero again.
class TStopwatch {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit TStopwatch(Clock clock) : _clock(std::move(clock)) {}
    bool Running() const { return _start.has_value(); }
    void Start() {
        if (!_start)
            _start = _clock();
    }
    void Stop() {
        _stoppedMs = ElapsedMs();
        _start.reset();
    }
    void Restart() {
        _stoppedMs = 0;
        _start = _clock();
    }
    void Reset() {
        _stoppedMs = 0;
        _start.reset();
    }
    int64_t ElapsedMs() const {
        return _stoppedMs +
               (_start ? std::chrono::duration_cast<std::chrono::milliseconds>(_clock() - *_start)
                             .count()
                       : 0);
    }

  private:
    Clock _clock;
    std::optional<std::chrono::steady_clock::time_point> _start;
    int64_t _stoppedMs = 0;
};

class TConnectionMonitor {
  public:
    using Clock = TStopwatch::Clock;

    // What the monitor does to the world.
    struct Actions {
        std::function<ViewerStatus()> status;
        std::function<void(ViewerStatus)> setStatus;
        std::function<void()> resetCall;                    // ResetCalltoReconnect(id, false)
        std::function<void(const std::string&)> sendFrame;  // a text frame to the host
        std::function<void(int attempt, int64_t msPassed)> reconnect;  // OnReconnection
        std::function<void(const std::string&)> log;
        std::function<void(const std::string&)> counterText;  // shown under the status text
        std::function<void(std::chrono::system_clock::time_point)> setLastContact;
        // A monitor change was given up: the flag that waits for the new monitor's
        // picture is cleared, or a later change of size would be taken for it.
        std::function<void()> clearMonitorChanged;
    };

    // What the monitor reads of the world on each tick.
    struct Facts {
        bool active = true;
        bool closing = false;
        bool desktopShown = true;  // the host session shows a desktop
        bool framesFlowing = false;
        bool hasPeer = false;
        TPeerConnectionStatus peerStatus = pcNEW;
        std::string device = kDevicePC;
        bool serviceInstalled = false;
        bool session0 = false;
        bool hasDesktopControl = true;
        std::string hostId;
        std::chrono::system_clock::time_point lastContact{};
    };

    TConnectionMonitor(Actions actions, Clock clock = {});

    // One tick of the watchdog; true stops it.
    bool Tick(const Facts& facts);

    // Side effects of a status change, before it happens (the change itself may be vetoed).
    void StatusChanging(ViewerStatus next);
    // A monitor change began ("|CHMon|") / the screen information arrived.
    void BeginChangingScreen();
    void EndChangingScreen();
    // The host offered a new call while the old one was held (it was restarted): the next
    // connected state is a reconnection's, and the attempt and freeze counts start over.
    void HostStartsNewCall();
    // Frames flow again: the freeze and reconnection counters start over.
    void ResetFreezeAndReconnect();

    int ReconnectAttempt() const { return _reconnectAttempt; }
    int FreezeChecks() const { return _freezeChecks; }
    bool Reconnecting() const { return _reconnecting; }
    // Connection time (with frames shown), in whole seconds.
    // It counts across reconnections: the waits between connected periods pause it.
    int64_t ConnectionSeconds() const { return _connectionTime.ElapsedMs() / 1000; }
    void StartConnectionTime() { _connectionTime.Start(); }
    void StopConnectionTime() { _connectionTime.Stop(); }
    void ResetConnectionTime() { _connectionTime.Reset(); }

  private:
    // One tick in each status that does more than a line.
    void TickDisconnected(const Facts& f);
    void TickConnecting();
    void TickConnected(const Facts& f);
    void TickFreezed(const Facts& f);
    void TickMinimized(const Facts& f);
    void TickChangingScreen();
    void TickChangeDisplaySettings();
    void Countdown(int64_t waitMs, const std::string& line);
    void ReconnectionStep(const Facts& f);
    void StartAttempt(const Facts& f, int64_t msPassed);
    void Log(const std::string& s) {
        if (_a.log)
            _a.log(s);
    }

    Actions _a;
    Clock _clock;
    TStopwatch _connecting, _withoutFrame, _downReconnect, _reconnectAttemptWatch, _connectionTime,
        _changingScreen;
    int _reconnectAttempt = 0;
    int _secStartReconnectAttempt = 0;
    int _freezeChecks = 0;
    bool _reconnecting = false;
    bool _changingScreenRetried = false;
};

}  // namespace orvane
