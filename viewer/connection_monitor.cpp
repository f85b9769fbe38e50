/*
 * A state machine over the viewer's connection: each Tick branches on the status read through the
 * Actions callbacks and acts through them, sending frames, resetting the call, setting a new
 * status, showing countdown text and starting reconnections. Stopwatches sharing one clock time
 * the phases: connecting, time without frames, the wait before reconnecting, the gap between
 * attempts, the connection and screen changes. StatusChanging takes the next status and resets the
 * attempt counters; the other public calls reset state on the session's own events. Tick returns
 * true for DisconnectedByHost, Disconnecting, AutoConnectionFailed, an exception, or when the
 * facts say closing.
 */
#include "viewer/connection_monitor.h"

#include <cstdio>

#include "app/txtlog.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {

namespace {
// The watchdog's own attempts from Disconnected stop after the third; a later
// start is the operator's or the parent's.
constexpr int kMaxAttemptsFromDisconnected = 3;

// An empty Clock falls back to std::chrono::steady_clock::now.
TStopwatch::Clock Or(TStopwatch::Clock c) {
    return c ? c : TStopwatch::Clock([] { return std::chrono::steady_clock::now(); });
}

// "dd/mm/yyyy hh:nn:ss" in local time, as the operator reads the log.
std::string LocalDateTime(std::chrono::system_clock::time_point when) {
    const LocalTime t = ToLocalTime(when);
    // The formatted text has 19 characters, so 32 bytes hold it with room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year,
                  t.hour, t.minute, t.second);
    return text;
}
}  // namespace

TConnectionMonitor::TConnectionMonitor(Actions actions, Clock clock)
    : _a(std::move(actions)),
      _clock(Or(std::move(clock))),
      _connecting(_clock),
      _withoutFrame(_clock),
      _downReconnect(_clock),
      _reconnectAttemptWatch(_clock),
      _connectionTime(_clock),
      _changingScreen(_clock) {}

// On Connected, a reconnection in progress ends and "|RMonRes|" is sent once; the planned
// disconnections only clear the attempt stopwatch.
void TConnectionMonitor::StatusChanging(ViewerStatus next) {
    switch (next) {
        case Connected:
            _reconnectAttempt = 0;
            _reconnectAttemptWatch.Reset();
            if (_reconnecting) {
                _reconnecting = false;
                if (_a.sendFrame)
                    _a.sendFrame("|RMonRes|");
                Log(viewer_lines::kReconnectedSendingInfo);
            }
            break;
        case TryToReconnect:
            _reconnecting = true;
            _reconnectAttemptWatch.Reset();
            break;
        case DisconnectedToUpdate:
        case DisconnectedToRestart:
        case AutoConnectionFailed:
        case DisconnectedToInstallService:
        case DisconnectedToChangeDisplaySettings:
        case DisconnectedToRestartSystem:
            _reconnectAttemptWatch.Reset();
            break;
        default:
            break;
    }
}

void TConnectionMonitor::BeginChangingScreen() {
    _changingScreen.Restart();
    _changingScreenRetried = false;
}

void TConnectionMonitor::EndChangingScreen() {
    _changingScreen.Reset();
}

void TConnectionMonitor::HostStartsNewCall() {
    _reconnecting = true;
    _freezeChecks = 0;
    _reconnectAttempt = 0;
    _withoutFrame.Reset();
}

void TConnectionMonitor::ResetFreezeAndReconnect() {
    _freezeChecks = 0;
    _reconnectAttempt = 0;
}

bool TConnectionMonitor::Tick(const Facts& f) {
    try {
        switch (_a.status()) {
            case Disconnected:
                TickDisconnected(f);
                break;
            case Connecting:
                TickConnecting();
                break;
            case Connected:
                TickConnected(f);
                break;
            case Disconnecting:
                Log("[ControlConnectionStatus] Disconnecting");
                return true;
            case Freezed:
                TickFreezed(f);
                break;
            case DisconnectedByHost:
                Log("[ControlConnectionStatus] DisconnectedByHost ");
                _connectionTime.Stop();
                return true;
            case RDPMinimized:
                TickMinimized(f);
                break;
            case DisconnectedToUpdate:
                // The wait for an update is 60 s when the service is installed, otherwise 30 s.
                Countdown(f.serviceInstalled ? 60000 : 30000,
                          "[ControlConnectionStatus] DisconnectedToUpdate: Tentativo di "
                          "ri-connessione per update ");
                break;
            case DisconnectedToRestart:
                Countdown(15000,
                          "[ControlConnectionStatus] DisconnectedToRestart: Tentativo di "
                          "ri-connessione per riavvio ");
                break;
            case DisconnectedToInstallService:
                Countdown(30000,
                          "[ControlConnectionStatus] DisconnectedToInstallService: Tentativo di "
                          "ri-connessione per "
                          "disinstallazione servizio ");
                break;
            case DisconnectedToRestartSystem:
                Countdown(60000, "[ControlConnectionStatus] DisconnectedToRestartSystem ");
                break;
            case TryToReconnect:
                ReconnectionStep(f);
                break;
            case AutoConnectionFailed:
                Log("[ControlConnectionStatus] AutoConnectionFailed ");
                _connectionTime.Stop();
                return true;
            case ChangingScreen:
                TickChangingScreen();
                break;
            case DisconnectedToChangeDisplaySettings:
                TickChangeDisplaySettings();
                break;
            default:
                break;  // WinLocked, Unknow, DisconnectedToChangeIDUser, ConnectionFailed: nothing
        }
        // For every status that does not return above, the result is whether the facts say
        // closing.
        return f.closing;
    } catch (const std::exception& e) {
        Log(std::string("[ControlConnectionStatus] EX: ") + e.what());
        return true;
    }
}

// Acts only with desktop control. The first tick resets the call and starts the stopwatch; after
// more than 4 s, and only while fewer than three attempts have been made, it moves to
// TryToReconnect. The attempt count goes back to zero only on Connected, HostStartsNewCall or
// ResetFreezeAndReconnect.
void TConnectionMonitor::TickDisconnected(const Facts& f) {
    if (!f.hasDesktopControl)
        return;
    _connectionTime.Stop();
    if (!_downReconnect.Running()) {
        if (_a.resetCall)
            _a.resetCall();
        _downReconnect.Start();
    }
    if (_reconnectAttempt < kMaxAttemptsFromDisconnected && _downReconnect.ElapsedMs() > 4000) {
        _downReconnect.Reset();
        Log("[ControlConnectionStatus] Disconnected : ResetCalltoReconnect ");
        // Zero seconds make ReconnectionStep start an attempt on its first tick.
        _secStartReconnectAttempt = 0;
        _a.setStatus(TryToReconnect);
    }
}

// After 3 s every tick sends "|QGUIS|"; after 120 s the connection is given up and the status
// becomes Disconnected.
void TConnectionMonitor::TickConnecting() {
    _connecting.Start();
    if (_connecting.ElapsedMs() > 120000) {
        _connecting.Reset();
        _a.setStatus(Disconnected);
    } else if (_connecting.ElapsedMs() > 3000 && _a.sendFrame) {
        _a.sendFrame("|QGUIS|");
    }
}

// A hidden desktop moves to RDPMinimized; flowing frames or an inactive window clear the time
// without frames.
void TConnectionMonitor::TickConnected(const Facts& f) {
    _connecting.Reset();
    _reconnectAttemptWatch.Reset();
    if (!f.desktopShown) {
        _a.setStatus(RDPMinimized);
        Log("[ControlConnectionStatus] RDPMinimized");
        _withoutFrame.Reset();
        return;
    }
    if (f.framesFlowing || !f.active) {
        _withoutFrame.Reset();
        return;
    }
    if (!_withoutFrame.Running())
        _withoutFrame.Start();
    const int64_t ms = _withoutFrame.ElapsedMs();
    const THostProfile host(f.device);
    // For profiles whose still picture counts as frozen, or in session 0, more than 6 s without
    // frames gives Freezed; between 1 and 6 s only those profiles ask for the GUI status on each
    // tick. Other hosts just log whole seconds, 7500 ms logging 7.
    if (host.StillPictureIsFrozen() || f.session0) {
        if (ms > 6000) {
            _withoutFrame.Reset();
            _a.setStatus(Freezed);
        } else if (ms > 1000 && host.StillPictureIsFrozen()) {
            Log(" QueryGUIStatus");
            if (_a.sendFrame)
                _a.sendFrame("|QGUIS|");
        }
    } else {
        Log("[ControlConnectionStatus]: " + f.device + " [" + f.hostId +
            "] sec without frame : " + std::to_string(ms / 1000));
    }
}

// Without desktop control the status stays Freezed and the count grows on each tick; with it, the
// call is reset and a reconnection starts on the next tick.
void TConnectionMonitor::TickFreezed(const Facts& f) {
    ++_freezeChecks;
    Log("[ControlConnectionStatus] Feeze check " + std::to_string(_freezeChecks));
    if (!f.hasDesktopControl)
        return;
    Log(viewer_lines::kFreezedReconnect);
    if (_a.resetCall)
        _a.resetCall();
    _secStartReconnectAttempt = 0;
    _a.setStatus(TryToReconnect);
}

// Returns to Connected once the desktop is shown; a closed, disconnected or failed peer starts a
// reconnection, and any other peer state waits.
void TConnectionMonitor::TickMinimized(const Facts& f) {
    if (f.desktopShown) {
        _a.setStatus(Connected);
        _withoutFrame.Reset();
    } else if (f.peerStatus == pcCLOSED || f.peerStatus == pcDISCONNECTED ||
               f.peerStatus == pcFAILED) {
        Log("[ControlConnectionStatus] ResetCalltoReconnect ");
        if (_a.resetCall)
            _a.resetCall();
        _secStartReconnectAttempt = 0;
        _a.setStatus(TryToReconnect);
    }
}

// Runs only after BeginChangingScreen started the stopwatch: the screen is asked for once after 4
// s, and after 10 s the change is given up and the status goes back to Connected.
void TConnectionMonitor::TickChangingScreen() {
    if (!_changingScreen.Running())
        return;
    const int64_t ms = _changingScreen.ElapsedMs();
    if (ms > 10000) {
        Log("[ControlConnectionStatus] ChangingScreen: timeout, back to Connected");
        _changingScreen.Reset();
        if (_a.clearMonitorChanged)
            _a.clearMonitorChanged();
        _a.setStatus(Connected);
    } else if (ms > 4000 && !_changingScreenRetried) {
        _changingScreenRetried = true;
        Log("[ControlConnectionStatus] ChangingScreen: no screen info after 4 s, request again");
        if (_a.sendFrame)
            _a.sendFrame("|Req|Screen|");
    }
}

// Unlike the other planned disconnections there is no wait: the reconnection starts on the next
// tick.
void TConnectionMonitor::TickChangeDisplaySettings() {
    _connectionTime.Stop();
    if (_a.resetCall)
        _a.resetCall();
    _secStartReconnectAttempt = 0;
    Log("[ControlConnectionStatus] DisconnectedToChangeDisplaySettings: Tentativo di "
        "ri-connessione per "
        "cambio display ");
    _a.setStatus(TryToReconnect);
}

// Shares _downReconnect with TickDisconnected. The first tick resets the call and starts timing;
// each later tick shows the remaining whole seconds, waitMs 30000 and 12500 passed giving 17,
// until the wait is over and TryToReconnect is set.
void TConnectionMonitor::Countdown(int64_t waitMs, const std::string& line) {
    _connectionTime.Stop();
    if (!_downReconnect.Running()) {
        if (_a.resetCall)
            _a.resetCall();
        _downReconnect.Start();
    }
    const int64_t passed = _downReconnect.ElapsedMs();
    if (passed > waitMs) {
        _downReconnect.Reset();
        _secStartReconnectAttempt = 0;
        Log(line + std::to_string(passed));
        _a.setStatus(TryToReconnect);
    } else if (_a.counterText) {
        _a.counterText(std::to_string((waitMs - passed) / 1000));
    }
}

// Zero seconds start an attempt now. Otherwise a new attempt starts once the running stopwatch
// exceeds the profile's seconds, with the time passed, so a 20 s profile waits more than 20000 ms;
// a stopped stopwatch is started, so the gap counts from this tick.
void TConnectionMonitor::ReconnectionStep(const Facts& f) {
    _downReconnect.Reset();
    _connectionTime.Stop();
    _connecting.Reset();
    int64_t passed = 0;
    if (_secStartReconnectAttempt == 0) {
        Log("[ControlConnectionStatus] SecStartReconnectAttempt:0");
        StartAttempt(f, 0);
    } else if (_reconnectAttemptWatch.Running() &&
               _reconnectAttemptWatch.ElapsedMs() >
                   static_cast<int64_t>(_secStartReconnectAttempt) * 1000) {
        passed = _reconnectAttemptWatch.ElapsedMs();
        Log("[ControlConnectionStatus] passed " + std::to_string(passed) +
            " ms  and restart connection  ");
        _reconnectAttemptWatch.Reset();
        StartAttempt(f, passed);
    } else if (!_reconnectAttemptWatch.Running()) {
        Log("[ControlConnectionStatus] start timer ");
        _reconnectAttemptWatch.Start();
    }
}

void TConnectionMonitor::StartAttempt(const Facts& f, int64_t msPassed) {
    // The gap to the next attempt comes from the host's profile, and the stopwatch starts timing
    // it anew.
    _secStartReconnectAttempt = THostProfile(f.device).ReconnectAttemptSeconds();
    _reconnectAttemptWatch.Restart();
    Log("[ControlConnectionStatus] SecStartReconnectAttempt:" +
        std::to_string(_secStartReconnectAttempt));
    auto lastContact = f.lastContact;
    // Without a peer, the last contact becomes now and the call is reset before reconnecting.
    if (!f.hasPeer) {
        lastContact = std::chrono::system_clock::now();
        if (_a.setLastContact)
            _a.setLastContact(lastContact);
        if (_a.resetCall)
            _a.resetCall();
    }
    ++_reconnectAttempt;
    // The count is at least 1 after the increment, so the first three attempts get their own text
    // and any later one gets "Attempt in progress".
    static const char* const kTexts[] = {"First attempt", "Second attempt", "Third attempt"};
    if (_a.counterText)
        _a.counterText(_reconnectAttempt <= 3 ? kTexts[_reconnectAttempt - 1]
                                              : "Attempt in progress");
    Log("[TryToReconnetHost] Tentativo " + std::to_string(_reconnectAttempt) +
        " di riconnessione con " + f.hostId + " Sec." + std::to_string(msPassed) + " <" +
        LocalDateTime(lastContact) + ">");
    if (_a.reconnect)
        _a.reconnect(_reconnectAttempt, msPassed);
}

}  // namespace orvane
