// A host that stops reading what the viewer sends, while the operator goes on
// working. The session runs through the fault relay, which keeps the viewer's
// data-channel records from the host: to the viewer that is a host whose SCTP
// receive stalls (no acknowledgement comes, the sending buffers fill), while
// the picture and the connectivity checks still pass. The viewer's window and
// its pipe must keep answering, the sends that wait stay bounded, and once the
// host reads again the same session goes on.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "session/session_log_lines.h"
#include "tests/support/fault_relay.h"
#include "tests/support/relayed_session.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"
#include "viewer/viewer_log_lines.h"

// Xlib last: its macros clash with other names.
#include "tests/support/log_text.h"
#include "tests/support/operator_load.h"
#include "tests/support/x11_input.h"
#include "tests/support/x11_ping.h"
#include "tests/support/x11_window.h"

namespace orvane {
namespace {

using namespace std::chrono;

constexpr const char* kTitle = "123 456 789";
constexpr const char* kConnected = ui_lines::kConnected;
constexpr const char* kQueueFull = session_lines::kSendsWaiting;

using test::CountOf;

class StalledHost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(relay.Start()) << relay.Error();
        ASSERT_TRUE(x.Started());
    }
    void TearDown() override {
        if (!HasFailure())
            return;
        test::PrintLinesWith(s.ViewerLog(), {"Status", "econn", "SecureSend", "Freez"}, 300);
        std::cout << s.Stderr().substr(0, 4000) << std::endl;
    }
    // The viewer still answers its parent: a GOFOGRD comes back as SEMEFO.
    bool PipeAnswers() {
        const std::size_t before = s.Sent("SEMEFO").size();
        return s.Parent().WriteStdin("{\"command\":\"GOFOGRD\"}\n") &&
               test::WaitFor([&] { return s.Sent("SEMEFO").size() > before; }, seconds(30));
    }
    std::size_t HostMoves() { return CountOf(s.HostEvents(), "|Mouse|Move|"); }
    // Moves the pointer over the picture until a move reaches the host.
    bool MoveReachesHost(milliseconds timeout) {
        const std::size_t before = HostMoves();
        const auto until = steady_clock::now() + timeout;
        for (int i = 0; steady_clock::now() < until; ++i) {
            test::PointerOnWindow(x.Display(), kTitle, 0.2 + 0.01 * (i % 50), 0.5);
            if (test::WaitFor([&] { return HostMoves() > before; }, seconds(2)))
                return true;
        }
        return false;
    }

    test::TFaultRelay relay{30};
    test::Xvfb x{"1280x800x24"};
    test::RelayedSession s{relay, x.Display(), ORVANE_BIN_DIR, ORVANE_ENGINE_DIR};
};

TEST_F(StalledHost, TheWindowAndThePipeAnswerWhileTheHostStopsReading) {
    ASSERT_TRUE(s.Start()) << s.Stderr() << s.ViewerLog();
    ASSERT_TRUE(s.ViewerLogged(viewer_lines::kFirstFrame, seconds(60)));
    ASSERT_TRUE(test::TakeFocus(x.Display(), kTitle));
    ASSERT_TRUE(MoveReachesHost(seconds(30))) << "no pointer move reached the host";
    test::MainThreadProbe probe(x.Display(), kTitle);
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(test::WaitFor([&] { return probe.Answered() > 5; }, seconds(30)));

    // The host stops reading.
    test::TFaultProfile stalled;
    stalled.holdDataToHost = true;
    relay.SetProfile(stalled);
    probe.Reset();
    const std::size_t movesBefore = HostMoves();

    // The operator goes on: clipboard texts far beyond what the channel buffers
    // (16 MiB of queue on top of the SCTP buffer), offers of clipboard files, and
    // the mouse and keys, until the viewer's sending queue is full. The viewer
    // must take each round from its pipe at once: a window thread that waits for
    // the host would read its pipe no more.
    int sent = 0;
    const auto until = steady_clock::now() + seconds(180);
    while (s.ViewerLog().find(kQueueFull) == std::string::npos && steady_clock::now() < until) {
        ASSERT_TRUE(test::OperatorRound(s, x.Display(), kTitle, sent, 10));
        ASSERT_TRUE(test::ViewerTookTexts(s, sent))
            << "the viewer took " << test::TextsTaken(s) << " of " << sent
            << " clipboard texts from its pipe; the window's thread was held "
            << probe.Longest().count() << " ms";
    }
    ASSERT_NE(s.ViewerLog().find(kQueueFull), std::string::npos)
        << "the sends never had to wait (" << sent << " clipboard texts)";
    EXPECT_EQ(relay.Counters().held > 0, true);
    // Nothing the stalled host was sent after it stopped reading reached it.
    EXPECT_EQ(HostMoves(), movesBefore);

    // The window and the pipe answer while the sends wait.
    EXPECT_TRUE(PipeAnswers());
    EXPECT_LT(probe.Longest(), milliseconds(2000))
        << "the window's thread did not answer for " << probe.Longest().count() << " ms";
    EXPECT_GT(probe.Answered(), 20);

    // The host reads again: the same session carries the operator's input.
    relay.SetProfile({});
    EXPECT_TRUE(MoveReachesHost(seconds(90))) << "the session did not recover";
    EXPECT_TRUE(PipeAnswers());
    EXPECT_EQ(CountOf(s.ViewerLog(), kConnected), 1u) << "the viewer connected again";
    EXPECT_LT(probe.Longest(), milliseconds(2000));
    EXPECT_EQ(s.Stop(), 0);
}

}  // namespace
}  // namespace orvane
