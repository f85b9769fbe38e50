// The shared clipboard and the print relay between the real programs:
// orvane-host copies and prints, orvane-parent plays the operator's side,
// orvane-viewer relays both ways.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "session/session_log_lines.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"

// Xlib last: its macros clash with other names.
#include "tests/support/x11_clipboard.h"
#include "tests/support/x11_window.h"

namespace orvane {
namespace {

using namespace std::chrono;
using json = nlohmann::ordered_json;

class ClipboardAndPrint : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(logs); }

    // Starts parent, viewer and host; `display` empty: Qt's offscreen platform.
    // `hostQt`: the host picks its own Qt platform (X11 on its --display).
    void Start(const std::vector<std::string>& hostArgs, const std::vector<std::string>& parentArgs,
               const std::string& display = {}, bool hostQt = false) {
        std::string host = std::string(hostQt ? "env -u QT_QPA_PLATFORM " : "") + ORVANE_BIN_DIR +
                           "/orvane-host --engine " ORVANE_ENGINE_DIR
                           " --id 123456789 --viewer-id viewer --log " +
                           hostLog.string();
        for (const auto& a : hostArgs)
            host += " '" + a + "'";
        std::filesystem::create_directories(hostLog);
        std::vector<std::string> args = {"--auto-ack", "--out", (tmp.path() / "out.txt").string(),
                                         "--host", host};
        args.insert(args.end(), parentArgs.begin(), parentArgs.end());
        args.insert(args.end(), {"--", "-idhost=123456789", "-debug=1", "-device=PC"});
        parent = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent", args,
            std::map<std::string, std::string>{
                {"HOME", (tmp.path() / "home").string()},
                {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                {"XDG_RUNTIME_DIR", tmp.path().string()},
                {"TMPDIR", tmp.path().string()},
                {"QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb"},
                {"DISPLAY", display}},
            (tmp.path() / "parent-stderr.txt").string(), true);
        ASSERT_TRUE(parent->started());
        ASSERT_TRUE(ViewerLogged(ui_lines::kConnected)) << Stderr();
    }
    void Stop() {
        ASSERT_TRUE(parent->WriteStdin("{\"command\":\"DISEXT\"}\n"));
        EXPECT_EQ(parent->Wait(seconds(30)), 0);
    }
    // The program log and the components' logs.
    std::string ViewerLog() {
        std::string all;
        for (auto& f : std::filesystem::directory_iterator(logs))
            all += test::ReadFile(f.path());
        return all;
    }
    bool ViewerLogged(const std::string& text, milliseconds timeout = seconds(30)) {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    std::string HostLog() {
        std::string all;
        for (auto& f : std::filesystem::directory_iterator(hostLog))
            all += test::ReadFile(f.path());
        return all;
    }
    std::string Stderr() { return test::ReadFile(tmp.path() / "parent-stderr.txt"); }
    // The viewer's lines to the parent with this command.
    std::vector<json> Sent(const std::string& command) {
        std::vector<json> lines;
        std::istringstream in(test::ReadFile(tmp.path() / "out.txt"));
        for (std::string line; std::getline(in, line);) {
            auto m = json::parse(line, nullptr, false);
            if (m.is_object() && m.value("command", "") == command)
                lines.push_back(m);
        }
        return lines;
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = tmp.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    test::TempDir tmp;
    std::filesystem::path logs = tmp.path() / "data/OrvaneRemote/Logs";
    std::filesystem::path hostLog = tmp.path() / "host-logs";
    std::unique_ptr<test::ChildProcess> parent;
};

TEST_F(ClipboardAndPrint, TextGoesBothWaysWithACurrentHost) {
    std::string copied;  // 200 000 bytes, with characters of two bytes
    while (copied.size() < 200000)
        copied += "abc\xC3\xA9";
    const std::string hostClipboard = (tmp.path() / "host-clipboard.txt").string();
    Start({"--clipboard-file", Write("copied.txt", copied), "--clipboard-out", hostClipboard},
          {"--clipboard"});

    // Copied on the host: the parent gets it, the last message holding the whole text.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const auto lines = Sent("PREPARECLIPFILE");
            return !lines.empty() && lines.back().value("txt", "") == copied;
        },
        seconds(30)))
        << Sent("PREPARECLIPFILE").size() << " messages";
    const json last = Sent("PREPARECLIPFILE").back();
    EXPECT_EQ(last.value("peer", ""), "123456789");
    EXPECT_EQ(last.value("clipboardtype", ""), "CLIPTXT");

    // Copied by the operator: a long text goes in pieces and lands whole on the host's clipboard.
    std::string operatorText = "from the operator: ";
    while (operatorText.size() < 100000)
        operatorText += "x\xE2\x82\xAC";  // "x€"
    ASSERT_TRUE(
        parent->WriteStdin(json({{"command", "SECLTXT"}, {"txt", operatorText}}).dump() + "\n"));
    EXPECT_TRUE(
        test::WaitFor([&] { return test::ReadFile(hostClipboard) == operatorText; }, seconds(30)))
        << test::ReadFile(hostClipboard).size() << " bytes on the host";
    // The parent's own write was not sent back to the host.
    EXPECT_EQ(Stderr().find("clipboard text for the host"), std::string::npos);
    Stop();
}

TEST_F(ClipboardAndPrint, AnOldHostUsesTheViewersOwnClipboard) {
    test::Xvfb x("1024x768x24");
    ASSERT_TRUE(x.Started());
    const std::string hostClipboard = (tmp.path() / "host-clipboard.txt").string();
    const std::string hostText =
        "from the old host: gr\xC3\xBC\xC3\x9F"
        "e";
    Start({"--version", "40301000", "--clipboard", hostText, "--clipboard-out", hostClipboard}, {},
          x.Display());

    // The host's text is on the viewer's own clipboard, and nothing went to the parent.
    ASSERT_TRUE(test::WaitFor([&] { return test::ReadClipboardText(x.Display()) == hostText; },
                              seconds(30)));
    EXPECT_TRUE(Sent("PREPARECLIPFILE").empty());

    // The operator works in the viewer, then leaves it: the viewer asks the host for its clipboard.
    const auto count = [&](const std::string& text) {
        const std::string log = ViewerLog();
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(test::WaitFor([&] { return test::FocusWindowNamed(x.Display(), "123 456 789"); }));
    ASSERT_TRUE(test::WaitFor([&] { return count("[TDesktopView.AppActivate] active") > 0; }));
    const std::size_t received = count("KESTDeskControlReceiveClipboard] CLIPTXT");
    test::XClipboardOwner elsewhere(x.Display(), "", false);
    elsewhere.Focus();
    ASSERT_TRUE(test::WaitFor(
        [&] { return count("KESTDeskControlReceiveClipboard] CLIPTXT") > received; }));
    ASSERT_TRUE(test::WaitFor([&] { return test::ReadClipboardText(x.Display()) == hostText; }));

    // The operator copies there, then comes back to the viewer: the text goes to the host.
    const std::string operatorText = "copied by the operator \xE2\x82\xAC";
    test::XClipboardOwner owner(x.Display(), operatorText);
    ASSERT_TRUE(owner.Owned());
    ASSERT_TRUE(test::WaitFor([&] { return test::FocusWindowNamed(x.Display(), "123 456 789"); }));
    EXPECT_TRUE(
        test::WaitFor([&] { return test::ReadFile(hostClipboard) == operatorText; }, seconds(30)))
        << test::ReadFile(hostClipboard);
    Stop();
}

TEST_F(ClipboardAndPrint, TheHostsDisplayClipboardIsShared) {
    test::Xvfb hostX("800x600x24");
    ASSERT_TRUE(hostX.Started());
    Start({"--display", hostX.Display()}, {"--clipboard"}, {}, true);
    // Copied in an application on the host's display: the parent gets it.
    const std::string copied = "copied on the host's display \xC3\xA9";
    {
        test::XClipboardOwner editor(hostX.Display(), copied);
        ASSERT_TRUE(editor.Owned());
        EXPECT_TRUE(test::WaitFor([&] {
            const auto lines = Sent("PREPARECLIPFILE");
            return !lines.empty() && lines.back().value("txt", "") == copied;
        })) << Sent("PREPARECLIPFILE").size()
            << " messages";
    }
    // Copied by the operator: applications on the host's display can paste it.
    const std::string operatorText = "pasted on the host \xE2\x82\xAC";
    ASSERT_TRUE(
        parent->WriteStdin(json({{"command", "SECLTXT"}, {"txt", operatorText}}).dump() + "\n"));
    EXPECT_TRUE(
        test::WaitFor([&] { return test::ReadClipboardText(hostX.Display()) == operatorText; }));
    Stop();
}

TEST_F(ClipboardAndPrint, ADocumentPrintedOnTheHostArrivesWhole) {
    std::string pdf = "%PDF-1.4\n";
    for (std::size_t i = 0; pdf.size() < 1024 * 1024; ++i)
        pdf += static_cast<char>((i * 131 + 7) % 256);
    const auto printed = tmp.path() / "printed";
    std::filesystem::create_directories(printed);
    Start({"--print", Write("document.pdf", pdf)},
          {"--print-command", "cp -t " + printed.string()});

    ASSERT_TRUE(test::WaitFor([&] { return !Sent("REFTOP").empty(); }, seconds(60))) << ViewerLog();
    const std::string path = Sent("REFTOP").front().value("FileName", "");
    EXPECT_EQ(path.rfind((tmp.path() / "OrvaneRemoteTemp").string() + "/", 0), 0u) << path;
    EXPECT_EQ(path.size() - path.rfind('/') - 1, 18u + 4u);  // id + ".pdf"
    EXPECT_EQ(Sent("REFTOP").front().value("id", ""), "123456789");
    EXPECT_TRUE(test::ReadFile(path) == pdf);
    // The parent ran the operator's print command on it.
    const auto copy = printed / std::filesystem::path(path).filename();
    EXPECT_TRUE(test::WaitFor([&] { return test::ReadFile(copy) == pdf; }));
    EXPECT_TRUE(test::WaitFor(
        [&] { return HostLog().find(session_lines::kPrintListEmpty) != std::string::npos; }));
    Stop();
}

TEST_F(ClipboardAndPrint, ACorruptedChunkEndsTheDocumentWithAnError) {
    const std::string pdf = "%PDF-1.4\n" + std::string(400000, 'p');
    Start({"--print", Write("document.pdf", pdf), "--print-corrupt-chunk", "2"}, {});
    ASSERT_TRUE(test::WaitFor(
        [&] { return HostLog().find(session_lines::kPrintReceiveError) != std::string::npos; },
        seconds(60)))
        << ViewerLog();
    EXPECT_NE(ViewerLog().find("no received chunk [2]"), std::string::npos);
    EXPECT_TRUE(Sent("REFTOP").empty());
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "OrvaneRemoteTemp") &&
                 !std::filesystem::is_empty(tmp.path() / "OrvaneRemoteTemp"));
    Stop();
}

}  // namespace
}  // namespace orvane
