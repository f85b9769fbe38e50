// The diagnostics overlay over a whole session of the real programs, on three
// links: a clean one, one that loses 5 % of its packets and delays them, and
// one relayed by a real TURN server (coturn on loopback). The key combination
// shows it, the side menu hides it, and its figures tell the links apart.
// With ORVANE_SCREENSHOTS set to a folder, the screen is saved there with the
// overlay shown (the gallery of `make screenshots`).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/fault_relay.h"
#include "tests/support/process.h"
#include "tests/support/relayed_session.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"

#include <QImage>

// Xlib last: its macros clash with other names.
#include "tests/support/log_text.h"
#include "tests/support/x11_input.h"
#include "tests/support/x11_window.h"

namespace orvane {
namespace {

using namespace std::chrono;

constexpr const char* kTitle = "123 456 789";
constexpr const char* kTurnServer = "/usr/bin/turnserver";
constexpr const char* kShown = ui_lines::kOverlayShown;
constexpr const char* kHidden = ui_lines::kOverlayHidden;
// The window's layout: the information panel on top, the side menu's 40-pixel
// buttons 42 pixels apart below it on the right, the menu button left of them.
constexpr int kInfoHeight = 36;
constexpr int kMenuWidth = 48;
constexpr int kDiagnosticsButton = 10;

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

class DiagnosticsOverlay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(relay.Start()) << relay.Error();
        ASSERT_TRUE(x.Started());
    }
    void TearDown() override {
        if (!HasFailure())
            return;
        test::PrintLinesWith(s.ViewerLog(), {"SendConnectionStats", "KestClientError"});
        std::cout << LastFigures() << "\n" << s.Stderr() << std::endl;
    }

    // The overlay's lines of the last second, as the viewer logged them.
    std::string LastFigures() {
        const std::string log = s.ViewerLog();
        const auto at = log.rfind(std::string(ui_lines::kDiagnostics) + "Video");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    }
    // Waits until a second's figures match `pattern` (rates known, the link's marks).
    bool FiguresMatch(const std::string& pattern, milliseconds timeout = seconds(60)) {
        const std::regex re(pattern);
        return test::WaitFor([&] { return std::regex_search(LastFigures(), re); }, timeout);
    }
    // The brightest channel, on average, of a strip just inside the overlay box's left
    // edge, where no text is drawn: the box darkens whatever is under it to a sixth.
    // (The host's test desktop writes its frame count and last input at the top left,
    // so the picture there changes as the test types.)
    int Strip() {
        const QImage shown = test::WindowImage(x.Display(), kTitle);
        if (shown.isNull() || shown.height() < kInfoHeight + 120)
            return -1;
        int sum = 0, n = 0;
        for (int y = kInfoHeight + 10; y < kInfoHeight + 110; ++y)
            for (int x = 9; x < 13; ++x, ++n) {
                const QColor c = shown.pixelColor(x, y);
                sum += std::max({c.red(), c.green(), c.blue()});
            }
        return sum / n;
    }
    size_t LogCount(const std::string& text) {
        const std::string log = s.ViewerLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    // Shows the overlay with its keys, checks the figures, keeps a picture, and hides it
    // with the side menu's entry.
    void ShowCheckAndHide(const std::string& figures, const std::string& shot) {
        ASSERT_TRUE(test::TakeFocus(x.Display(), kTitle));
        ASSERT_TRUE(s.ViewerLogged(ui_lines::kKeyboardHeld));
        int before = 0;
        ASSERT_TRUE(test::WaitFor([&] { return (before = Strip()) > 80; }))
            << "the host's picture is not under the overlay's place: " << before;
        // Ctrl+Alt+Shift+S (X key codes: the left Ctrl, Alt and Shift, and S).
        ASSERT_TRUE(test::PressKeys(x.Display(), {{37, true},
                                                  {64, true},
                                                  {50, true},
                                                  {39, true},
                                                  {39, false},
                                                  {50, false},
                                                  {64, false},
                                                  {37, false}}));
        ASSERT_TRUE(s.ViewerLogged(kShown)) << s.ViewerLog().substr(0, 4000);
        EXPECT_TRUE(FiguresMatch(figures)) << LastFigures();
        // Its box and text are drawn over the picture's corner.
        int shown = 0;
        EXPECT_TRUE(test::WaitFor([&] { return (shown = Strip()) >= 0 && shown < 45; }))
            << before << " " << shown;
        // The S did not reach the host.
        EXPECT_EQ(s.HostEvents().find("|KeySTD|Down|83|"), std::string::npos);
        const char* gallery = std::getenv("ORVANE_SCREENSHOTS");
        if (gallery && *gallery) {
            std::filesystem::create_directories(gallery);
            test::SaveScreen(x.Display(), std::string(gallery) + "/" + shot + ".png");
        }
        // The side menu's entry hides it again.
        const int width = test::WindowSize(x.Display(), kTitle).first;
        for (int attempt = 0; attempt < 3 && LogCount(kHidden) == 0; ++attempt) {
            const size_t expanded = LogCount(ui_lines::kMenuExpand);
            ASSERT_TRUE(test::ClickAt(x.Display(), kTitle, width - 4 - 17, kInfoHeight + 4 + 17));
            test::WaitFor([&] { return LogCount(ui_lines::kMenuExpand) > expanded; }, seconds(10));
            ASSERT_TRUE(test::ClickAt(x.Display(), kTitle, width - kMenuWidth / 2,
                                      kInfoHeight + 6 + kDiagnosticsButton * 42 + 20));
            test::WaitFor([&] { return LogCount(kHidden) > 0; }, seconds(5));
        }
        ASSERT_GT(LogCount(kHidden), 0u);
        int left = 0;
        EXPECT_TRUE(test::WaitFor([&] { return (left = Strip()) > 80; })) << shown << " " << left;
    }

    test::TFaultRelay relay{20};
    test::Xvfb x{"1280x800x24"};
    test::RelayedSession s{relay, x.Display(), ORVANE_BIN_DIR, ORVANE_ENGINE_DIR};
};

// Rates known (a digit after "in"), the video's codec and size, and the link.
const std::string kRates =
    R"(Video       \w+ \d+x\d+ \| Frames/s    in \d+  decoded \d+  painted \d+)";

TEST_F(DiagnosticsOverlay, ACleanLinkShowsADirectPathWithoutLoss) {
    ASSERT_TRUE(s.Start()) << s.Stderr();
    ShowCheckAndHide(kRates + R"(.*Loss        0\.0 %.*Link        direct \()",
                     "diagnostics-clean-link");
    EXPECT_EQ(s.Stop(), 0);
}

TEST_F(DiagnosticsOverlay, ALossyLinkShowsItsLossAndItsRoundTrip) {
    test::TFaultProfile lossy;
    lossy.lossPercent = 5;
    lossy.delayMs = 50;
    relay.SetProfile(lossy);
    ASSERT_TRUE(s.Start(seconds(90))) << s.Stderr();
    // Losses or the retransmissions asked for them, and a round trip of two delays or more.
    ShowCheckAndHide(
        kRates + R"(.*Round trip  (1\d\d|[2-9]\d\d) ms \(ICE\).*)" +
            R"(Loss        (\d+\.\d %  jitter \d+ ms  NACK [1-9]\d*/s|[1-9]\d*\.\d %|0\.[1-9] %))",
        "diagnostics-lossy-link");
    EXPECT_EQ(s.Stop(), 0);
}

TEST_F(DiagnosticsOverlay, ARelayedLinkSaysSo) {
    if (!std::filesystem::exists(kTurnServer))
        GTEST_SKIP() << "coturn is not installed (scripts/install-deps.sh)";
    // The host is reached only through the TURN server's relay ports (see the TURN test).
    const int port = FreeUdpPort();
    const int relayLow = 20000 + static_cast<int>(::getpid() % 120) * 100;
    relay.AcceptViewerFromPorts(static_cast<std::uint16_t>(relayLow),
                                static_cast<std::uint16_t>(relayLow + 99));
    const auto turnLog = s.tmp.path() / "turn.log";
    test::ChildProcess turn(kTurnServer,
                            {"-n",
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
                            {}, (s.tmp.path() / "turn-stdout.txt").string());
    ASSERT_TRUE(turn.started());
    ASSERT_TRUE(test::WaitFor([&] {
        return test::ReadFile(turnLog).find("UDP listener opened on") != std::string::npos ||
               !turn.Running();
    }));
    ASSERT_TRUE(turn.Running()) << test::ReadFile(turnLog);
    s.parentArgs = {"--ice", "turn:127.0.0.1:" + std::to_string(port) +
                                 "?transport=udp,operator,turn-secret-42"};
    ASSERT_TRUE(s.Start(seconds(90))) << s.Stderr() << test::ReadFile(turnLog);
    // The call came up through the viewer's TURN allocation, and its direct attempts were
    // turned away. Through the test's relay, which answers from an address of its own, the
    // engine names its local end peer-reflexive, found through the TURN server.
    EXPECT_NE(test::ReadFile(turnLog).find(
                  "user <operator>: incoming packet ALLOCATE processed, success"),
              std::string::npos);
    EXPECT_GT(relay.Counters().strangers, 0u);
    ShowCheckAndHide(
        kRates + R"(.*Round trip  \d+ ms \(ICE\).*Link        relayed \((relay|\w+ via TURN/\w+) )",
        "diagnostics-relayed-link");
    EXPECT_EQ(s.Stop(), 0);
}

}  // namespace
}  // namespace orvane
