// The viewer's main thread while the host stops reading: a whole session of
// the real programs through the fault relay, which keeps the viewer's
// data-channel records from the host (its SCTP receive stalls) for SECONDS
// (20 by default) while the operator sends clipboard texts, file offers, pointer
// moves and keys. Prints the longest wait of the window's thread for a ping
// (the window manager's _NET_WM_PING, answered by Qt on that thread) and the
// slowest answer of the pipe to a GOFOGRD, with the host reading (5 s) and not.
// A pipe answer of -1: the viewer did not take the operator's input in 20 s.
//
//   bench_stalled_host [SECONDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/fault_relay.h"
#include "tests/support/relayed_session.h"
#include "tests/support/xvfb.h"

// Xlib last: its macros clash with other names.
#include "tests/support/operator_load.h"
#include "tests/support/x11_ping.h"

using namespace orvane;
using namespace std::chrono;

namespace {

constexpr const char* kTitle = "123 456 789";

// Milliseconds from a GOFOGRD to its SEMEFO; negative when none came in 30 s.
long PipeAnswerMs(test::RelayedSession& s) {
    const std::size_t before = s.Sent("SEMEFO").size();
    const auto start = steady_clock::now();
    if (!s.Parent().WriteStdin("{\"command\":\"GOFOGRD\"}\n") ||
        !test::WaitFor([&] { return s.Sent("SEMEFO").size() > before; }, seconds(30)))
        return -1;
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv) {
    const int stallSeconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
    test::TFaultRelay relay(11);
    if (!relay.Start()) {
        std::fprintf(stderr, "relay: %s\n", relay.Error().c_str());
        return 1;
    }
    test::Xvfb x("1280x800x24");
    if (!x.Started()) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    test::RelayedSession s(relay, x.Display(), ORVANE_BIN_DIR, ORVANE_ENGINE_DIR);
    if (!s.Start() || !s.ViewerLogged("[SetFrame] : First frame recived", seconds(60))) {
        std::fprintf(stderr, "the session did not come up\n%s", s.Stderr().c_str());
        return 1;
    }
    test::TakeFocus(x.Display(), kTitle);
    test::MainThreadProbe probe(x.Display(), kTitle);
    if (!probe.Started()) {
        std::fprintf(stderr, "the viewer's window was not found\n");
        return 1;
    }
    // The operator's rounds, each taken by the viewer before the next (else the pipe's own
    // backlog would be measured); every tenth round the pipe's answer is timed.
    int sent = 0;
    const auto load = [&](seconds length) {
        long slowestPipe = 0;
        const auto until = steady_clock::now() + length;
        for (int round = 1; steady_clock::now() < until; ++round) {
            test::OperatorRound(s, x.Display(), kTitle, sent, 5);
            if (!test::ViewerTookTexts(s, sent))
                return -1L;
            if (round % 10 == 0) {
                const long ms = PipeAnswerMs(s);
                if (ms < 0)
                    return -1L;
                slowestPipe = std::max(slowestPipe, ms);
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        return slowestPipe;
    };
    // The host reads: the same load, as the baseline.
    const long baselinePipe = load(seconds(5));
    const long baseline = static_cast<long>(probe.Longest().count());
    const int baselinePings = probe.Answered();
    const int sentBefore = sent;

    test::TFaultProfile stalled;
    stalled.holdDataToHost = true;
    relay.SetProfile(stalled);
    probe.Reset();
    const long pipeMs = load(seconds(stallSeconds));
    const long longest = static_cast<long>(probe.Longest().count());
    const int pings = probe.Answered();
    const bool queueFull =
        s.ViewerLog().find("sends are waiting for the peer:") != std::string::npos;
    relay.SetProfile({});
    probe.Stop();

    std::printf(
        "host reading (5 s, %d clipboard texts): longest main-thread gap %ld ms (%d "
        "pings), slowest pipe answer %ld ms\n",
        sentBefore, baseline, baselinePings, baselinePipe);
    std::printf(
        "host not reading (%d s, %d clipboard texts, %llu records held, sending queue "
        "%s): longest main-thread gap %ld ms (%d pings), slowest pipe answer %ld ms\n",
        stallSeconds, sent - sentBefore, static_cast<unsigned long long>(relay.Counters().held),
        queueFull ? "full" : "not full", longest, pings, pipeMs);
    s.Stop();
    return 0;
}
