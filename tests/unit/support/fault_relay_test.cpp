// The fault relay used by the network-fault tests: each side sees only the
// relay, and loss, delay, reordering, the bandwidth cap and cuts do what
// the tests built on them assume.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "tests/support/fault_relay.h"
#include "tests/support/wait.h"

namespace orvane::test {
namespace {

using namespace std::chrono;

// One end of a UDP conversation on loopback.
class UdpEnd {
  public:
    UdpEnd() {
        _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Room for a whole burst even when the reading thread is slow to run.
        const int buffer = 8 << 20;
        if (::setsockopt(_fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
            ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ~UdpEnd() { ::close(_fd); }
    void SendTo(std::uint16_t port, const std::string& text) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::sendto(_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The next datagram and the port it came from, within `timeout`.
    std::optional<std::pair<std::string, std::uint16_t>> Receive(
        milliseconds timeout = seconds(5)) {
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        char buf[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return std::nullopt;
        return std::make_pair(std::string(buf, static_cast<std::size_t>(n)), ntohs(from.sin_port));
    }

  private:
    int _fd = -1;
};

class FaultRelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(relay.Start()) << relay.Error();
        // Both sides introduce themselves, as the first connectivity checks do.
        host.SendTo(relay.ViewerFacePort(), "host-hello");
        // The viewer is not known yet: the relay drops it. Wait until it has, or the viewer's
        // hello below could give it an address in time and receive it.
        ASSERT_TRUE(WaitFor([&] { return relay.Counters().lost[TFaultRelay::ToViewer] == 1; }));
        viewer.SendTo(relay.HostFacePort(), "viewer-hello");
        const auto got = host.Receive();
        ASSERT_TRUE(got);
        ASSERT_EQ(got->first, "viewer-hello");
        // The host sees the relay's face for the viewer, never the viewer itself.
        EXPECT_EQ(got->second, relay.ViewerFacePort());
    }
    // Sends `count` numbered packets from the viewer and collects what reaches the host.
    // The host reads while the viewer sends, so that no socket buffer overflows.
    std::vector<int> Burst(int count, std::size_t size = 100,
                           milliseconds quiet = milliseconds(1500)) {
        std::vector<int> got;
        std::thread reader([&] {
            while (auto p = host.Receive(quiet))
                got.push_back(std::stoi(p->first));
        });
        for (int i = 0; i < count; ++i) {
            std::string p = std::to_string(i);
            p.resize(std::max(size, p.size() + 1), ' ');
            viewer.SendTo(relay.HostFacePort(), p);
            if (i % 20 == 19)
                std::this_thread::sleep_for(milliseconds(1));
        }
        reader.join();
        return got;
    }

    TFaultRelay relay{42};
    UdpEnd viewer, host;
};

TEST_F(FaultRelayTest, CarriesBothWaysThroughItsFacesOnly) {
    host.SendTo(relay.ViewerFacePort(), "frame");
    const auto got = viewer.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, "frame");
    EXPECT_EQ(got->second, relay.HostFacePort());
    EXPECT_EQ(relay.CandidateRewrite(), "127.0.0.1:" + std::to_string(relay.HostFacePort()) +
                                            ",127.0.0.1:" + std::to_string(relay.ViewerFacePort()));

    // A new socket on the viewer's side (a new call) takes over the route.
    UdpEnd again;
    again.SendTo(relay.HostFacePort(), "new call");
    ASSERT_TRUE(host.Receive());
    host.SendTo(relay.ViewerFacePort(), "to the new call");
    const auto next = again.Receive();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->first, "to the new call");
}

TEST_F(FaultRelayTest, LossDelayAndReordering) {
    TFaultProfile p;
    p.lossPercent = 5;
    relay.SetProfile(p);
    const auto lossy = Burst(2000);
    const auto lost = relay.Counters().lost[TFaultRelay::ToHost];
    EXPECT_GT(lost, 60u);
    EXPECT_LT(lost, 140u);
    EXPECT_EQ(lossy.size() + lost, 2000u);

    // Nothing arrives before its delay; jitter and held-back packets change the order, nothing is
    // lost.
    p = {};
    p.delayMs = 50;
    p.jitterMs = 10;
    p.reorderPercent = 10;
    relay.SetProfile(p);
    const auto sent = steady_clock::now();
    viewer.SendTo(relay.HostFacePort(), "-1");
    ASSERT_TRUE(host.Receive());
    EXPECT_GE(steady_clock::now() - sent, milliseconds(40));
    const auto shuffled = Burst(500);
    ASSERT_EQ(shuffled.size(), 500u);
    EXPECT_FALSE(std::is_sorted(shuffled.begin(), shuffled.end()));
    EXPECT_EQ(std::set<int>(shuffled.begin(), shuffled.end()).size(), 500u);
    EXPECT_GT(relay.Counters().reordered, 0u);
}

TEST_F(FaultRelayTest, BandwidthCapDropsWhatTheQueueCannotHold) {
    TFaultProfile p;
    p.bytesPerSecond = 100000;
    p.queueMs = 300;
    relay.SetProfile(p);
    const auto got = Burst(200, 1000);
    // 300 ms of queue at 100 kB/s holds about 30 packets of 1 000 bytes.
    EXPECT_LT(got.size(), 100u);
    EXPECT_GT(got.size(), 10u);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(relay.Counters().lost[TFaultRelay::ToHost], 200u - got.size());
}

TEST_F(FaultRelayTest, CutsOnCommandAndOnSchedule) {
    // Packets still on their way when the cut starts are dropped too.
    TFaultProfile p;
    p.delayMs = 200;
    relay.SetProfile(p);
    host.SendTo(relay.ViewerFacePort(), "in flight");
    ASSERT_TRUE(WaitFor([&] { return relay.Counters().received[TFaultRelay::ToViewer] == 2; }));
    relay.Cut();
    EXPECT_TRUE(relay.IsCut());
    EXPECT_FALSE(viewer.Receive(milliseconds(400)));
    viewer.SendTo(relay.HostFacePort(), "during the cut");
    EXPECT_FALSE(host.Receive(milliseconds(400)));
    EXPECT_EQ(relay.Counters().cut[TFaultRelay::ToViewer], 1u);
    EXPECT_EQ(relay.Counters().cut[TFaultRelay::ToHost], 1u);
    EXPECT_FALSE(relay.LastRestore());
    relay.Restore();
    ASSERT_TRUE(relay.LastRestore());
    viewer.SendTo(relay.HostFacePort(), "after");
    EXPECT_EQ(host.Receive()->first, "after");

    relay.SetProfile({});
    const auto restored = *relay.LastRestore();
    relay.ScheduleCut(milliseconds(0), milliseconds(500));
    viewer.SendTo(relay.HostFacePort(), "scheduled cut");
    EXPECT_FALSE(host.Receive(milliseconds(200)));
    ASSERT_TRUE(WaitFor([&] { return !relay.IsCut(); }));
    EXPECT_GT(*relay.LastRestore(), restored);
    viewer.SendTo(relay.HostFacePort(), "after the scheduled cut");
    EXPECT_EQ(host.Receive()->first, "after the scheduled cut");
}

}  // namespace
}  // namespace orvane::test
