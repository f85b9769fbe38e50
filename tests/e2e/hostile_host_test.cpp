// A hostile host against the real viewer: orvane-host --hostile sends each
// attack over a real session (orvane-parent relaying, the engine on loopback,
// the viewer under Xvfb), and the viewer must stay up, answer its parent,
// keep the operator's clipboard to itself and log what it refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/host_log_lines.h"
#include "session/session_log_lines.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"
#include "viewer/viewer_log_lines.h"

// Xlib last: its macros clash with other names (the input helpers bring Qt first).
#include "tests/support/x11_input.h"
// After the input helpers, which bring Qt first.
#include "tests/support/x11_host_picture.h"

#include "tests/support/x11_clipboard.h"

namespace orvane {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

const std::string kTitle = "123 456 789";

class HostileHost : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(logs); }

    void Start(const std::string& attacks, const std::vector<std::string>& hostArgs = {}) {
        ASSERT_TRUE(x.Started());
        std::string host = std::string(ORVANE_BIN_DIR) +
                           "/orvane-host --engine " ORVANE_ENGINE_DIR
                           " --id 123456789 --viewer-id viewer --log " +
                           hostLog.string() + "/";
        if (!attacks.empty())
            host += " --hostile " + attacks;
        for (const auto& a : hostArgs)
            host += " '" + a + "'";
        fs::create_directories(hostLog);
        parent = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent",
            std::vector<std::string>{"--auto-ack", "--out", (tmp.path() / "out.txt").string(),
                                     "--host", host, "--", "-idhost=123456789", "-id=viewer",
                                     "-debug=1", "-device=PC"},
            test::ViewerEnvironment(tmp.path(), x.Display(), ORVANE_ENGINE_DIR),
            (tmp.path() / "parent-stderr.txt").string(), true);
        ASSERT_TRUE(parent->started());
        ASSERT_TRUE(ViewerLogged(ui_lines::kConnected, seconds(60))) << Stderr();
    }
    // The viewer still answers its parent: a GOFOGRD comes back as SEMEFO.
    bool Answers(seconds timeout = seconds(30)) {
        const std::size_t before = Count(Out(), "\"command\":\"SEMEFO\"");
        if (!parent->WriteStdin("{\"command\":\"GOFOGRD\"}\n"))
            return false;
        return test::WaitFor([&] { return Count(Out(), "\"command\":\"SEMEFO\"") > before; },
                             timeout);
    }
    void Stop() {
        ASSERT_TRUE(parent->WriteStdin("{\"command\":\"DISEXT\"}\n"));
        EXPECT_EQ(parent->Wait(seconds(40)), 0) << Stderr();
    }
    std::string ViewerLog() {
        std::string all;
        std::error_code ec;
        for (auto& f : fs::directory_iterator(logs, ec))
            all += test::ReadFile(f.path());
        return all;
    }
    bool ViewerLogged(const std::string& text, milliseconds timeout = seconds(40)) {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    static std::size_t Count(const std::string& in, const std::string& text) {
        std::size_t n = 0;
        for (auto p = in.find(text); p != std::string::npos; p = in.find(text, p + 1))
            ++n;
        return n;
    }
    bool HostSaid(const std::string& text, milliseconds timeout = seconds(60)) {
        return test::WaitFor(
            [&] { return Stderr().find(host_lines::kHostileStep + text) != std::string::npos; },
            timeout);
    }
    std::string Out() { return test::ReadFile(tmp.path() / "out.txt"); }
    std::string Stderr() { return test::ReadFile(tmp.path() / "parent-stderr.txt"); }
    std::string Tail(const std::string& text) {
        return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }

    test::TempDir tmp;
    test::Xvfb x{"1280x800x24"};
    fs::path logs = tmp.path() / "data/OrvaneRemote/Logs";
    fs::path hostLog = tmp.path() / "host-logs";
    std::unique_ptr<test::ChildProcess> parent;
};

// JSON nested 100 000 deep in a chat message and in LogonActive, then a
// 6000x6000 cursor followed by pointer reports naming it: each is refused with
// a log line, the cursor before it stays, and the viewer goes on.
TEST_F(HostileHost, DeepJsonAndAHugeCursorAreRefused) {
    Start("deep-chat,deep-logon,big-cursor");
    ASSERT_TRUE(HostSaid("done", seconds(90))) << Tail(Stderr());
    EXPECT_TRUE(ViewerLogged(
        "[ChatFieldsFromMessage] a chat message nested deeper than 32 levels: refused"))
        << Tail(ViewerLog());
    EXPECT_TRUE(ViewerLogged(session_lines::kBadJson)) << Tail(ViewerLog());
    EXPECT_TRUE(ViewerLogged(viewer_lines::kCursorRefused +
                             std::string("a picture of 6000x6000 (at most 256x256)")))
        << Tail(ViewerLog());
    EXPECT_EQ(Count(ViewerLog(), viewer_lines::kCursorRefused),
              1u);  // refused once, not per pointer report
    EXPECT_TRUE(Answers()) << Tail(ViewerLog());
    Stop();
}

// A host that asks for the clipboard unasked, while the operator works in
// another program, gets nothing and a log line; the operator's clipboard text
// never reaches it.
TEST_F(HostileHost, UnaskedClipboardRequestsReadNothing) {
    const std::string secret = "OperatorCopied7731Secret";
    test::XClipboardOwner other(x.Display(), secret);
    ASSERT_TRUE(other.Owned());
    const fs::path received = tmp.path() / "host-clipboard.txt";
    Start("getclip", {"--clipboard-out", received.string()});
    // The operator was in the viewer and went on to another program.
    ASSERT_TRUE(test::TakeFocus(x.Display(), kTitle));
    ASSERT_TRUE(ViewerLogged("[TDesktopView.AppActivate] active")) << Tail(ViewerLog());
    other.Focus();
    ASSERT_TRUE(ViewerLogged("[TDesktopView.AppActivate] inactive")) << Tail(ViewerLog());
    ASSERT_TRUE(HostSaid("getclip 10 requests sent")) << Tail(Stderr());
    EXPECT_TRUE(ViewerLogged(session_lines::kClipboardReadUnasked)) << Tail(ViewerLog());
    EXPECT_TRUE(Answers());
    EXPECT_EQ(test::ReadFile(received).find(secret), std::string::npos);
    Stop();
    EXPECT_EQ(test::ReadFile(received).find(secret), std::string::npos);
}

// A host that floods "|GetClip|" while the operator moves the mouse over the
// viewer. The request arrives on the engine's signalling thread and the
// clipboard lives on the main thread, which sends the mouse through the engine:
// had either waited for the other, the window would freeze for good. The
// operator's read signal (the window comes to the front) lets one request be
// answered, from the main thread.
TEST_F(HostileHost, ClipboardRequestsDuringMouseInputNeverFreezeTheViewer) {
    test::XClipboardOwner other(x.Display(), "text the operator copied");
    ASSERT_TRUE(other.Owned());
    const fs::path received = tmp.path() / "host-clipboard.txt";
    const fs::path events = tmp.path() / "host-events.jsonl";
    Start("getclip-flood", {"--clipboard-out", received.string(), "--events", events.string()});
    ASSERT_TRUE(test::TakeFocus(x.Display(), kTitle));
    const auto [width, height] = test::WindowSize(x.Display(), kTitle);
    ASSERT_GT(width, 200);
    // The flood starts a few seconds after the connection and lasts 15 s: move
    // the mouse over the picture until it is over, and every 2 s leave the
    // viewer for another program and come back (each return invites the host
    // to take the clipboard).
    const auto until = steady_clock::now() + seconds(120);
    auto nextSwitch = steady_clock::now() + seconds(2);
    int moves = 0;
    while (Stderr().find(host_lines::kHostileStep + std::string("getclip-flood")) ==
               std::string::npos &&
           steady_clock::now() < until) {
        test::ClickAt(x.Display(), kTitle, 100 + moves % (width - 200),
                      100 + moves % (height - 200), 0);
        ++moves;
        if (steady_clock::now() >= nextSwitch) {
            other.Focus();
            std::this_thread::sleep_for(milliseconds(100));
            test::TakeFocus(x.Display(), kTitle, seconds(5));
            nextSwitch = steady_clock::now() + seconds(2);
        }
        std::this_thread::sleep_for(milliseconds(4));
    }
    ASSERT_TRUE(HostSaid("getclip-flood")) << Tail(Stderr());
    EXPECT_GT(moves, 100);
    // The viewer still answers its parent and still sends the mouse to the host.
    EXPECT_TRUE(Answers()) << Tail(ViewerLog());
    const auto mouseEvents = [&] { return Count(test::ReadFile(events), "\"frame\":\"|Mouse|"); };
    const std::size_t before = mouseEvents();
    EXPECT_GT(before, 0u);
    for (int i = 0; i < 50; ++i) {
        test::ClickAt(x.Display(), kTitle, 300 + i * 3, 300, 0);
        std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(test::WaitFor([&] { return mouseEvents() > before; }, seconds(30)));
    // Answered once, for the read signal of the window coming to the front.
    EXPECT_TRUE(fs::exists(received));
    EXPECT_GT(Count(ViewerLog(), session_lines::kClipboardReadUnasked), 10u);
    Stop();
}

// A host whose first frames are larger than any picture the viewer takes (a
// broken encoder, or one asking for gigabytes): the viewer refuses them with a
// log line and shows the host's screen that follows.
TEST_F(HostileHost, OversizedFramesAreRefusedAndThePictureComesAfterThem) {
    Start("", {"--oversized-frame", "8200x64"});
    ASSERT_TRUE(ViewerLogged("frame of 8200x64 refused", seconds(60))) << Tail(ViewerLog());
    EXPECT_TRUE(test::HostPictureMoves(x.Display(), 5, seconds(60)))
        << "the picture stands still after the oversized frames\n"
        << Tail(Stderr());
    EXPECT_TRUE(Answers()) << Tail(ViewerLog());
    Stop();
}

}  // namespace
}  // namespace orvane
