// The session through a real TURN server (coturn, started here on loopback).
// The parent hands the viewer the server and its credentials in HELLO,
// scrambled as the parent does. The host is known to the viewer only as the
// fault relay's face, which takes packets only from the TURN server's relay
// ports: the call comes up through the viewer's TURN allocation or not at all.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/fault_relay.h"
#include "tests/support/process.h"
#include "tests/support/relayed_session.h"
#include "tests/support/wait.h"
#include "ui/ui_log_lines.h"

namespace orvane {
namespace {

using namespace std::chrono;

constexpr const char* kTurnServer = "/usr/bin/turnserver";

// A UDP port that was free a moment ago.
int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class TurnRelay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTurnServer))
            GTEST_SKIP() << "coturn is not installed (scripts/install-deps.sh)";
        ASSERT_TRUE(relay.Start()) << relay.Error();
        // Only this test's server: loopback, its own ports and user, no TLS,
        // no configuration or database outside the test's folder.
        port = FreeUdpPort();
        // Below the ephemeral ports, so that no socket of the viewer's own falls in it.
        const int relayLow = 20000 + static_cast<int>(::getpid() % 120) * 100;
        relay.AcceptViewerFromPorts(static_cast<std::uint16_t>(relayLow),
                                    static_cast<std::uint16_t>(relayLow + 99));
        turn = std::make_unique<test::ChildProcess>(
            kTurnServer,
            std::vector<std::string>{"-n",
                                     "--listening-ip",
                                     "127.0.0.1",
                                     "--relay-ip",
                                     "127.0.0.1",
                                     "--listening-port",
                                     std::to_string(port),
                                     "--min-port",
                                     std::to_string(relayLow),
                                     "--max-port",
                                     std::to_string(relayLow + 99),
                                     "--no-tls",
                                     "--no-dtls",
                                     "--no-cli",
                                     "--lt-cred-mech",
                                     "--realm",
                                     "orvane.test",
                                     "--user",
                                     "operator:turn-secret-42",
                                     "--allow-loopback-peers",
                                     "--userdb",
                                     (s.tmp.path() / "turndb").string(),
                                     "--pidfile",
                                     (s.tmp.path() / "turn.pid").string(),
                                     "--log-file",
                                     turnLog.string(),
                                     "--simple-log",
                                     "--no-stdout-log",
                                     "--verbose"},
            std::map<std::string, std::string>{}, (s.tmp.path() / "turn-stdout.txt").string());
        ASSERT_TRUE(turn->started());
        ASSERT_TRUE(test::WaitFor([&] {
            return TurnLog().find("UDP listener opened on") != std::string::npos ||
                   !turn->Running();
        })) << TurnLog();
        ASSERT_TRUE(turn->Running()) << TurnLog();
    }
    void UseTurn(const std::string& user, const std::string& password) {
        s.parentArgs = {"--ice", "turn:127.0.0.1:" + std::to_string(port) + "?transport=udp," +
                                     user + "," + password};
    }
    std::string TurnLog() { return test::ReadFile(turnLog); }

    test::TFaultRelay relay{3};
    test::RelayedSession s{relay, "", ORVANE_BIN_DIR, ORVANE_ENGINE_DIR};
    int port = 0;
    std::filesystem::path turnLog = s.tmp.path() / "turn.log";
    std::unique_ptr<test::ChildProcess> turn;
};

TEST_F(TurnRelay, TheCallComesUpThroughTheViewersAllocation) {
    UseTurn("operator", "turn-secret-42");
    ASSERT_TRUE(s.Start()) << s.Stderr() << TurnLog();
    EXPECT_EQ(s.ViewerLog().find("turn-secret-42"), std::string::npos);
    // The server allocated for this user, and everything that reached the host
    // came from its relay ports: the viewer's direct attempts were turned away.
    EXPECT_NE(TurnLog().find("user <operator>: incoming packet ALLOCATE processed, success"),
              std::string::npos);
    ASSERT_TRUE(s.ViewerLogged(ui_lines::kConnectionStats, seconds(30)));
    const auto c = relay.Counters();
    EXPECT_GT(c.forwarded[test::TFaultRelay::ToHost], 100u);
    EXPECT_GT(c.strangers, 0u);
    // The log line comes just before the message goes out on the pipe.
    EXPECT_TRUE(test::WaitFor([&] { return !s.Sent("CONSTAT").empty(); }, seconds(30)));
    EXPECT_EQ(s.Stop(), 0);
}

TEST_F(TurnRelay, WrongCredentialsGiveNoCallButAWorkingViewer) {
    UseTurn("operator", "wrong-password");
    EXPECT_FALSE(s.Start(seconds(20)));
    // The server refused this user's allocation, and the viewer's connection failed
    // instead of waiting for ever.
    EXPECT_TRUE(test::WaitFor([&] {
        return TurnLog().find("user <operator>: incoming packet message processed, error 401") !=
               std::string::npos;
    })) << TurnLog();
    EXPECT_EQ(TurnLog().find("ALLOCATE processed, success"), std::string::npos);
    EXPECT_TRUE(s.ViewerLogged("[ClientWebRTCOnStatusChanged] FAILED", seconds(40)));
    EXPECT_EQ(relay.Counters().forwarded[test::TFaultRelay::ToHost], 0u);
    // The viewer still answers its parent and ends cleanly when told.
    EXPECT_EQ(s.Stop(), 0);
    EXPECT_EQ(s.ViewerLog().find("wrong-password"), std::string::npos);
}

}  // namespace
}  // namespace orvane
