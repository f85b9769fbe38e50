/*
 * Tests TConnectionMonitor, a once-a-second watchdog over the viewer's status, and TViewerState's
 * rule that an ended session stays ended. The fixture gives the monitor Actions callbacks that
 * record each effect as a string in calls, plus a clock lambda that reads the fixture's own now.
 * Time therefore moves only when Run steps it. Each Tick receives the current Facts and returns
 * true when the watchdog should stop. setStatus informs the monitor through StatusChanging before
 * storing the new status, and every status-setting callback here keeps that order.
 */
#include "viewer/connection_monitor.h"
#include "viewer/viewer_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono;

class Monitor : public ::testing::Test {
  protected:
    // Each lambda reaches monitor through this, so they rely on monitor being assigned by the
    // constructor's last line before any Tick calls them.
    Monitor() {
        TConnectionMonitor::Actions a;
        a.status = [this] { return status; };
        a.setStatus = [this](ViewerStatus s) {
            monitor->StatusChanging(s);
            status = s;
            calls.push_back("Status " + std::to_string(s));
        };
        a.resetCall = [this] { calls.push_back("ResetCall"); };
        a.sendFrame = [this](const std::string& f) { calls.push_back("Send " + f); };
        // This stub plays the part of the reconnecting window. Attempts 1 to 3 leave the status
        // alone. Attempt 4 reports AutoConnectionFailed to the monitor and then stores it, the
        // same order setStatus uses.
        a.reconnect = [this](int attempt, int64_t) {
            calls.push_back("Reconnect " + std::to_string(attempt));
            // The main window gives up after the third attempt.
            if (attempt > 3) {
                monitor->StatusChanging(AutoConnectionFailed);
                status = AutoConnectionFailed;
            }
        };
        a.counterText = [this](const std::string& t) { counter = t; };
        a.log = [this](const std::string& line) { logs.push_back(line); };
        a.setLastContact = [this](system_clock::time_point) { calls.push_back("SetLastContact"); };
        a.clearMonitorChanged = [this] { calls.push_back("ClearMonitorChanged"); };
        // The monitor's clock is the fixture's now, so all of its timing is driven by Run.
        monitor = std::make_unique<TConnectionMonitor>(a, [this] { return now; });
    }
    // Ticks once a second for `seconds`, stopping early when the monitor says so.
    bool Run(int seconds) {
        // The clock advances one second before each Tick, so Run(n) ends n seconds later. If a
        // Tick returns true first, the remaining seconds are never run and the clock stops there.
        for (int i = 0; i < seconds; ++i) {
            now += seconds_(1);
            if (monitor->Tick(facts))
                return true;
        }
        return false;
    }
    static seconds seconds_(int s) { return std::chrono::seconds(s); }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    // Value-initialised, so time starts at the steady_clock epoch; only Run moves it.
    steady_clock::time_point now{};
    ViewerStatus status = Connected;
    std::vector<std::string> calls, logs;
    std::string counter;
    TConnectionMonitor::Facts facts;
    std::unique_ptr<TConnectionMonitor> monitor;
};

// While frames flow, ten ticks do nothing. Once frames stop, the desktop state is asked for within
// three seconds. Freezed follows once more than 6 s pass without a frame, and TryToReconnect comes
// one tick later, with one reset of the call and one freeze check counted.
TEST_F(Monitor, FramesThatStopOnAPcHostFreezeThenReconnect) {
    facts.framesFlowing = true;
    EXPECT_FALSE(Run(10));
    EXPECT_TRUE(calls.empty());
    facts.framesFlowing = false;
    Run(3);
    EXPECT_GE(Count("Send |QGUIS|"),
              1);  // after a second without frames, ask for the desktop state
    Run(5);        // more than 6 s without a frame
    EXPECT_EQ(status, Freezed);
    Run(1);
    EXPECT_EQ(status, TryToReconnect);
    EXPECT_EQ(monitor->FreezeChecks(), 1);
    EXPECT_EQ(Count("ResetCall"), 1);
    // The attempt now has a host id and a peer, so it reconnects without moving the last contact.
    // Its log line carries the attempt number, the host id and a timestamp.
    facts.hostId = "123456789";
    facts.hasPeer = true;  // the last contact stays what the host last said
    Run(1);
    EXPECT_EQ(Count("Reconnect 1"), 1);
    EXPECT_EQ(counter, "First attempt");
    EXPECT_THAT(logs,
                ::testing::Contains(::testing::MatchesRegex(
                    R"(\[TryToReconnetHost\] Tentativo 1 di riconnessione con 123456789 Sec\.0 )"
                    R"(<[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}>)")));
    EXPECT_EQ(Count("SetLastContact"), 0);
}

// Without a peer, the attempt first sets the last contact, then resets the call, then reconnects.
// The whole-vector comparison checks that exact order.
TEST_F(Monitor, AnAttemptWithoutAPeerStartsTheCallOverFromNow) {
    status = TryToReconnect;
    facts.hasPeer = false;
    Run(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetLastContact", "ResetCall", "Reconnect 1"}));
}

// Attempt 1 comes at t=1. At t=21, 20 s later, nothing happens; attempt 2 comes at t=22, and
// attempt 3 at t=43. The fourth attempt makes the stub set AutoConnectionFailed, and the next Tick
// returns true.
TEST_F(Monitor, AttemptsArePacedAndTheFourthGivesUp) {
    status = TryToReconnect;
    Run(1);
    EXPECT_EQ(Count("Reconnect 1"), 1);
    Run(20);
    EXPECT_EQ(Count("Reconnect 2"), 0);  // 20 s must pass in full
    Run(1);
    EXPECT_EQ(Count("Reconnect 2"), 1);
    Run(21);
    EXPECT_EQ(Count("Reconnect 3"), 1);
    EXPECT_TRUE(Run(30));  // the fourth attempt fails for good and the watchdog stops
    EXPECT_EQ(status, AutoConnectionFailed);
    EXPECT_EQ(Count("Reconnect 4"), 1);
}

// For a "MAC" device the gap is longer: after attempt 1 at t=1, nothing has come by t=26, and
// attempt 2 comes by t=32.
TEST_F(Monitor, AMacHostGetsLongerBetweenAttempts) {
    facts.device = "MAC";
    status = TryToReconnect;
    Run(1);
    Run(25);
    EXPECT_EQ(Count("Reconnect 2"), 0);
    Run(6);
    EXPECT_EQ(Count("Reconnect 2"), 1);
}

// In Connecting, the desktop request is not sent in the first three seconds but is sent by the
// fifth. About two minutes later the status becomes Disconnected.
TEST_F(Monitor, ConnectingAsksForTheDesktopAndGivesUpAfterTwoMinutes) {
    status = Connecting;
    Run(3);
    EXPECT_EQ(Count("Send |QGUIS|"), 0);
    Run(2);
    EXPECT_GE(Count("Send |QGUIS|"), 1);
    Run(120);
    EXPECT_EQ(status, Disconnected);
    EXPECT_EQ(Count("ResetCall"), 1);  // a disconnected control resets its call at once
}

// The first tick resets the call and starts a 15 s wait. At t=5 the wait is 4 s old, so the
// counter shows 15 - 4 = 11. By t=17 the wait has passed and reconnection begins.
TEST_F(Monitor, WaitsOutARestartingHostWithACountdown) {
    status = DisconnectedToRestart;
    Run(5);
    EXPECT_EQ(Count("ResetCall"), 1);
    EXPECT_EQ(counter, "11");  // seconds left of the 15 s wait
    Run(12);
    EXPECT_EQ(status, TryToReconnect);
}

// After BeginChangingScreen, the screen request goes out once by the fifth second and is not
// repeated by the ninth. By the eleventh second the monitor gives up and returns to Connected.
TEST_F(Monitor, AMonitorChangeAsksAgainThenFallsBackToConnected) {
    status = ChangingScreen;
    monitor->BeginChangingScreen();
    Run(5);
    EXPECT_EQ(Count("Send |Req|Screen|"), 1);
    Run(4);
    EXPECT_EQ(Count("Send |Req|Screen|"), 1);
    EXPECT_EQ(Count("ClearMonitorChanged"), 0);
    Run(2);
    EXPECT_EQ(status, Connected);
    // Given up: a later change of the picture's size is not taken for this monitor change.
    EXPECT_EQ(Count("ClearMonitorChanged"), 1);
}

// Each final status stops the watchdog on its first Tick. closing does too, even while the status
// is Connected and frames are flowing.
TEST_F(Monitor, FinalStatusesStopTheWatchdog) {
    for (ViewerStatus s : {DisconnectedByHost, AutoConnectionFailed, Disconnecting}) {
        status = s;
        EXPECT_TRUE(monitor->Tick(facts)) << s;
    }
    status = Connected;
    facts.closing = true;
    facts.framesFlowing = true;
    EXPECT_TRUE(monitor->Tick(facts));
}

// The status follows desktopShown within one tick in both directions.
TEST_F(Monitor, AHostWithoutADesktopIsMinimisedAndComesBack) {
    facts.desktopShown = false;
    Run(1);
    EXPECT_EQ(status, RDPMinimized);
    facts.desktopShown = true;
    Run(1);
    EXPECT_EQ(status, Connected);
}

// Time starts at t=0, and ten ticks give 10 s. The TryToReconnect tick at t=11 stops the time at
// 11, and the 25 s of waiting and attempts add nothing. A new StartConnectionTime adds to the 11
// instead of starting again from zero, so five more ticks make 16.
TEST_F(Monitor, ConnectionTimeCountsAcrossAReconnection) {
    facts.framesFlowing = true;
    monitor->StartConnectionTime();
    Run(10);
    EXPECT_EQ(monitor->ConnectionSeconds(), 10);
    status = TryToReconnect;  // the wait and the attempts do not count
    facts.hasPeer = true;
    Run(1);  // the watchdog stops the time at its tick
    const int64_t atStop = monitor->ConnectionSeconds();
    EXPECT_EQ(atStop, 11);
    Run(25);
    EXPECT_EQ(monitor->ConnectionSeconds(), atStop);
    status = Connected;
    monitor->StartConnectionTime();  // the first frame of the new call
    Run(5);
    EXPECT_EQ(monitor->ConnectionSeconds(), atStop + 5) << "counted on, not from zero";
    status = DisconnectedToRestart;  // a countdown pauses it as well
    Run(1);
    const int64_t atCountdown = monitor->ConnectionSeconds();
    Run(3);
    EXPECT_EQ(monitor->ConnectionSeconds(), atCountdown);
    // ResetConnectionTime brings the accumulated total back to zero.
    monitor->ResetConnectionTime();
    EXPECT_EQ(monitor->ConnectionSeconds(), 0);
}

// Each disconnection the host announces has its own wait before TryToReconnect. The update waits
// 60 s with the service installed and 30 s without. DisconnectedToChangeDisplaySettings reconnects
// on its first tick.
TEST_F(Monitor, TheHostsDisconnectionsWaitTheirTimeThenReconnect) {
    struct {
        ViewerStatus status;
        bool serviceInstalled;
        int waitSeconds;
    } cases[] = {
        {DisconnectedToUpdate, true, 60},  // the service's update takes longer
        {DisconnectedToUpdate, false, 30},
        {DisconnectedToRestartSystem, false, 60},
        {DisconnectedToInstallService, false, 30},
        {DisconnectedToRestart, false, 15},
        {DisconnectedToChangeDisplaySettings, false, 0},  // at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.serviceInstalled ? " with service" : ""));
        // Each case gets a fresh monitor and empty records. now is not reset, which the checks
        // allow because each one measures from the case's own first tick.
        monitor = nullptr;
        calls.clear();
        status = c.status;
        facts = {};
        facts.serviceInstalled = c.serviceInstalled;
        // Only the callbacks these cases check are set; the send, log, last-contact and
        // monitor-change callbacks are left empty.
        TConnectionMonitor::Actions a;
        a.status = [this] { return status; };
        a.setStatus = [this](ViewerStatus s) {
            monitor->StatusChanging(s);
            status = s;
        };
        a.resetCall = [this] { calls.push_back("ResetCall"); };
        a.reconnect = [this](int attempt, int64_t) {
            calls.push_back("Reconnect " + std::to_string(attempt));
        };
        a.counterText = [this](const std::string& t) { counter = t; };
        monitor = std::make_unique<TConnectionMonitor>(a, [this] { return now; });
        if (c.waitSeconds == 0) {
            Run(1);
            EXPECT_EQ(status, TryToReconnect);
            EXPECT_EQ(Count("ResetCall"), 1);
            Run(1);
            EXPECT_EQ(Count("Reconnect 1"), 1);
            continue;
        }
        Run(1);  // the call is reset and the wait starts
        EXPECT_EQ(Count("ResetCall"), 1);
        Run(5);
        EXPECT_EQ(counter, std::to_string(c.waitSeconds - 5));
        // This brings the clock to exactly waitSeconds after the wait began. For 15 s, for
        // example, the wait starts at t=1 and this ends at t=16, and the status must not have
        // changed yet.
        Run(c.waitSeconds - 5);
        EXPECT_EQ(status, c.status) << "not before the wait has passed in full";
        Run(1);
        EXPECT_EQ(status, TryToReconnect);
        Run(1);
        EXPECT_EQ(Count("Reconnect 1"), 1);
    }
}

// With a peer, a Disconnected status leads to reconnection attempts. The loop plays each attempt
// failing by putting Disconnected back whenever ReconnectAttempt grows. Over 120 s exactly three
// attempts are made, and afterwards ticks keep returning false.
TEST_F(Monitor, DisconnectedTriesThreeTimesThenStays) {
    status = Disconnected;
    facts.hasPeer = true;
    int failed = 0;
    for (int i = 0; i < 120; ++i) {
        Run(1);
        // Each attempt fails: the host is not there.
        if (monitor->ReconnectAttempt() > failed) {
            failed = monitor->ReconnectAttempt();
            status = Disconnected;
        }
    }
    EXPECT_EQ(Count("Reconnect 1"), 1);
    EXPECT_EQ(Count("Reconnect 2"), 1);
    EXPECT_EQ(Count("Reconnect 3"), 1);
    EXPECT_EQ(Count("Reconnect 4"), 0);
    EXPECT_EQ(status, Disconnected);
    EXPECT_FALSE(Run(30));  // the watchdog keeps running, idle
}

// Reporting TryToReconnect again at t=11 restarts the pacing from that moment. Attempt 2, which
// would otherwise have come at t=22, has not come by t=31 and comes by t=33.
TEST_F(Monitor, ARepeatedReconnectingStatusRestartsTheAttemptPacing) {
    status = TryToReconnect;
    Run(1);
    EXPECT_EQ(Count("Reconnect 1"), 1);
    Run(10);
    // The attempt itself sets the status again: its side effects happen again.
    monitor->StatusChanging(TryToReconnect);
    Run(20);
    EXPECT_EQ(Count("Reconnect 2"), 0);
    Run(2);
    EXPECT_EQ(Count("Reconnect 2"), 1);
}

// Once Disconnecting, DisconnectedByHost or AutoConnectionFailed is set, SetStatus returns false
// for every later status tried here, and the status is kept.
TEST(ViewerState, AnEndedSessionStaysEnded) {
    for (ViewerStatus final : {Disconnecting, DisconnectedByHost, AutoConnectionFailed}) {
        TViewerState state;
        ASSERT_TRUE(state.SetStatus(Connected));
        ASSERT_TRUE(state.SetStatus(final));
        // A late first frame, a desktop report, a reconnection: none revives it.
        for (ViewerStatus later :
             {Connected, RDPMinimized, TryToReconnect, Freezed, ChangingScreen})
            EXPECT_FALSE(state.SetStatus(later)) << final << " -> " << later;
        EXPECT_EQ(state.Status(), final);
    }
    TViewerState state;
    ASSERT_TRUE(state.SetStatus(AutoConnectionFailed));
    EXPECT_TRUE(state.SetStatus(Disconnecting));  // the close still comes after
}

}  // namespace
}  // namespace orvane
