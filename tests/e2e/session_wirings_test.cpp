// What the parent, the host and the operating system ask of a live session, each seen where it
// lands: orvane-parent, orvane-host and orvane-viewer on loopback under Xvfb. The parent's
// foreground request brings a minimised window back with the keyboard; the host's "stopped
// sending clipboard files" reaches the parent; repeated host reports keep one group poll; a
// reconnection asks the host again for rights, privacy state and display modes; a termination
// signal closes the session without asking the operator anything.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/app_log_lines.h"
#include "tests/support/log_text.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

// Xlib last: its macros clash with other names.
#include "tests/support/x11_input.h"
#include "tests/support/x11_window.h"
#include "ui/ui_log_lines.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::CountOf;

constexpr const char* kHostId = "123456789";
const std::string kTitle = "123 456 789";

class SessionWirings : public ::testing::Test {
  protected:
    void TearDown() override {
        if (parent && parent->Running()) {
            parent->WriteStdin("{\"command\":\"DISEXT\"}\n");
            parent->Wait(seconds(30));
        }
    }

    // Parent, host and viewer on this test's display, until the viewer is connected and the
    // parent has answered its CONTOHOST.
    void Start(const std::vector<std::string>& parentArgs = {}) {
        ASSERT_TRUE(x.Started());
        // The shell writes the host's pid and becomes the host.
        const std::string host = "echo $$ >> " + (tmp.path() / "host-pids").string() + "; exec " +
                                 std::string(ORVANE_BIN_DIR) +
                                 "/orvane-host --engine " ORVANE_ENGINE_DIR + " --id " + kHostId +
                                 " --viewer-id viewer --events " + Events().string();
        std::vector<std::string> args = {"--auto-ack", "--out", Out().string(), "--host", host};
        args.insert(args.end(), parentArgs.begin(), parentArgs.end());
        args.insert(args.end(), {"--", std::string("-idhost=") + kHostId, "-id=viewer", "-debug=1",
                                 "-device=PC", "-language=English"});
        parent = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent", args,
            test::ViewerEnvironment(tmp.path(), x.Display(), ORVANE_ENGINE_DIR),
            (tmp.path() / "parent-stderr.txt").string(), true);
        ASSERT_TRUE(parent->started());
        ASSERT_TRUE(ViewerLogged(ui_lines::kConnected, seconds(60))) << ParentErr();
        ASSERT_TRUE(ViewerLogged(ui_lines::kInsertHistory)) << ParentErr();
    }

    fs::path Out() const { return tmp.path() / "out.txt"; }
    fs::path Events() const { return tmp.path() / "host-events.jsonl"; }
    std::string ParentErr() { return test::ReadFile(tmp.path() / "parent-stderr.txt"); }
    std::string ViewerLog() {
        std::string all;
        std::error_code ec;
        for (auto& f : fs::directory_iterator(tmp.path() / "data/OrvaneRemote/Logs", ec))
            all += test::ReadFile(f.path());
        return all;
    }
    bool ViewerLogged(const std::string& text, milliseconds timeout = seconds(40)) {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    std::size_t OutCount(const std::string& command) {
        return CountOf(test::ReadFile(Out()), "\"command\":\"" + command + "\"");
    }
    std::size_t Asked(const std::string& what) {
        return CountOf(test::ReadFile(Events()), "\"asked\":\"" + what + "\"");
    }
    pid_t ViewerPid() {
        const std::string err = ParentErr();
        const auto at = err.find("(pid ");
        return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + 5);
    }
    std::vector<pid_t> HostPids() { return test::ReadPids((tmp.path() / "host-pids").string()); }
    void Send(const std::string& line) { ASSERT_TRUE(parent->WriteStdin(line + "\n")); }
    // The viewer still answers its parent: a GOFOGRD comes back as SEMEFO.
    bool Answers() {
        const std::size_t before = OutCount("SEMEFO");
        return parent->WriteStdin("{\"command\":\"GOFOGRD\"}\n") &&
               test::WaitFor([&] { return OutCount("SEMEFO") > before; }, seconds(30));
    }
    std::string Tail(const std::string& text) {
        return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }

    test::TempDir tmp;
    test::Xvfb x{"1280x800x24"};
    std::unique_ptr<test::ChildProcess> parent;
};

// The parent's GOFOGRD on a minimised window: it is shown again, holds the keyboard, and the
// parent hears SEMEFO.
TEST_F(SessionWirings, TheParentsForegroundRequestRestoresAndActivatesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(test::TakeFocus(x.Display(), kTitle));
    // Minimised as a window manager does it: unmapped, its WM_STATE Iconic.
    ASSERT_TRUE(test::SetWindowStateAsManager(x.Display(), kTitle, 3));
    ASSERT_TRUE(ViewerLogged(ui_lines::kWindowMinimized)) << Tail(ViewerLog());
    ASSERT_FALSE(test::WindowViewable(x.Display(), kTitle));

    const std::size_t before = OutCount("SEMEFO");
    Send(R"({"command":"GOFOGRD"})");
    EXPECT_TRUE(test::WaitFor([&] { return OutCount("SEMEFO") > before; }, seconds(30)));
    EXPECT_TRUE(
        test::WaitFor([&] { return test::WindowViewable(x.Display(), kTitle); }, seconds(20)))
        << "the window was not shown again\n"
        << Tail(ViewerLog());
    EXPECT_TRUE(test::WaitFor([&] { return test::HasFocus(x.Display(), kTitle); }, seconds(20)))
        << "the window did not take the keyboard";
    EXPECT_TRUE(ViewerLogged(ui_lines::kBringAppToFront));
    // A window manager marks the shown window Normal; the session goes on.
    ASSERT_TRUE(test::SetWindowStateAsManager(x.Display(), kTitle, 1));
    EXPECT_TRUE(Answers());
}

// The host's transfer engine says it stopped sending its clipboard files: the parent hears
// STOCLIP and the session goes on.
TEST_F(SessionWirings, TheHostStoppingItsClipboardFilesReachesTheParent) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Send("host: send STRECLI");
    EXPECT_TRUE(test::WaitFor([&] { return OutCount("STOCLIP") == 1; }, seconds(30)))
        << Tail(ViewerLog());
    EXPECT_TRUE(ViewerLogged(ui_lines::kStopReceiveClipboardFiles));
    EXPECT_TRUE(Answers());
}

// A host not in the address book: every CONTOHOST asks the parent for the groups once, and
// however many arrive the window keeps one poll of its group list (not one more per report).
TEST_F(SessionWirings, RepeatedHostReportsKeepOneGroupPoll) {
    ASSERT_NO_FATAL_FAILURE(Start({"--not-on-book"}));
    ASSERT_TRUE(test::WaitFor([&] { return OutCount("GRPADB") == 1; }, seconds(20)));
    const std::string report = std::string(R"({"command":"CONTOHOST","device":"PC",)") +
                               R"("session_id":"7","guid_host":"guid-)" + kHostId +
                               R"(","isOnBook":"0"})";
    for (int i = 0; i < 3; ++i) {
        const std::size_t asked = OutCount("GRPADB");
        Send(report);
        ASSERT_TRUE(test::WaitFor([&] { return OutCount("GRPADB") > asked; }, seconds(20)))
            << Tail(ViewerLog());
    }
    // Each report also writes the history row: all four are handled by now.
    ASSERT_TRUE(test::WaitFor([&] { return CountOf(ViewerLog(), ui_lines::kInsertHistory) >= 4; },
                              seconds(20)));
    EXPECT_EQ(OutCount("GRPADB"), 4u);
    EXPECT_EQ(CountOf(ViewerLog(), ui_lines::kGroupsPollStart), 1u) << Tail(ViewerLog());
    EXPECT_TRUE(Answers());
}

// A host that went away and came back: at the reconnection the viewer asks it again for
// its rights, its privacy state and its display modes, as it did at the first connection.
TEST_F(SessionWirings, AReconnectionAsksTheHostAgainForRightsPrivacyAndModes) {
    ASSERT_NO_FATAL_FAILURE(Start({"--restart-host"}));
    const std::vector<std::string> questions = {"RERIGHTS", "CRBlScr|2", "RMonRes"};
    for (const auto& what : questions)
        ASSERT_TRUE(test::WaitFor([&] { return Asked(what) >= 1; }, seconds(20)))
            << what << "\n"
            << test::ReadFile(Events());
    std::map<std::string, std::size_t> before;
    for (const auto& what : questions)
        before[what] = Asked(what);
    ASSERT_EQ(HostPids().size(), 1u);
    ASSERT_EQ(::kill(HostPids()[0], SIGKILL), 0);
    ASSERT_TRUE(ViewerLogged(viewer_lines::kReconnectedSendingInfo, seconds(90)))
        << Tail(ViewerLog()) << ParentErr();
    for (const auto& what : questions)
        EXPECT_TRUE(test::WaitFor([&] { return Asked(what) > before[what]; }, seconds(30)))
            << what << "\n"
            << test::ReadFile(Events());
    EXPECT_EQ(HostPids().size(), 2u);
    EXPECT_TRUE(Answers());
}

// SIGTERM and SIGINT close the session at once: with the closing question, the session note
// and a ticket all on (each would ask the operator), the parent hears the close and the
// viewer ends with code 0.
class SessionSignal : public SessionWirings, public ::testing::WithParamInterface<int> {};

TEST_P(SessionSignal, ClosesTheSessionWithoutAskingAnything) {
    ASSERT_NO_FATAL_FAILURE(
        Start({"--set", "ConfirmClosing=1", "--set", "PromptForNote=1", "--set", "id_ticket=T-7"}));
    const pid_t viewer = ViewerPid();
    ASSERT_GT(viewer, 0) << ParentErr();
    ASSERT_EQ(::kill(viewer, GetParam()), 0);
    const auto code = parent->Wait(seconds(60));
    ASSERT_TRUE(code.has_value()) << "the viewer waits on a question\n" << Tail(ViewerLog());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(OutCount("DISTOHOST"), 1u);
    const std::string name = GetParam() == SIGTERM ? "SIGTERM" : "SIGINT";
    EXPECT_NE(ViewerLog().find("[TDesktopView] " + name + app_lines::kClosingOnSignal),
              std::string::npos);
    EXPECT_NE(ViewerLog().find(ui_lines::kNotifyDisconnect), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
}  // namespace orvane
