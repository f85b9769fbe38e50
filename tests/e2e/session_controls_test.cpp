// An operator works a live session with the real pointer: orvane-parent,
// orvane-host and orvane-viewer on loopback under Xvfb. The monitor buttons,
// the resolution list and the side menu's commands reach the host (its event
// file) or the parent (its pipe file); the screenshot is a bitmap of the
// host's picture; closing asks for the session note, which goes to the parent.
//
// With ORVANE_SCREENSHOTS set to a folder, the screen is saved there as a PNG
// at each step (`make screenshots`).

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"

// Xlib last: its macros clash with other names.
#include <X11/keysym.h>

#include "tests/support/x11_input.h"

namespace orvane {
namespace {

using namespace std::chrono;

// The window's fixed layout: the information panel on top, the side menu's
// 40-pixel buttons below it on the right, the menu button to their left.
constexpr int kInfoHeight = 36;
constexpr int kMenuWidth = 48;
constexpr int kMonitorPanelWidth = 2 * 31;  // the host has two monitors
const std::string kTitle = "123 456 789";

enum MenuButton {
    CtrlAltDel,
    Transfer,
    AddressBook,
    Maintenance,
    Switch,
    Fit,
    Chat,
    Screenshot,
    Privacy,
    FullScreen
};

class SessionControls : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.Started());
        const char* gallery = std::getenv("ORVANE_SCREENSHOTS");
        if (gallery && *gallery) {
            shots = std::string(gallery) + "/";
            std::filesystem::create_directories(shots);
        }
        const std::string host = std::string(ORVANE_BIN_DIR) +
                                 "/orvane-host --engine " ORVANE_ENGINE_DIR
                                 " --id 123456789 --viewer-id viewer --events " +
                                 events();
        parent = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent",
            std::vector<std::string>{"--auto-ack", "--not-on-book", "--out", out(), "--host", host,
                                     "--set", "LocalSnapshotsPath=" + tmp.dir() + "snaps/", "--set",
                                     "PromptForNote=1", "--set", "ConfirmClosing=1", "--",
                                     "-idhost=123456789", "-id=viewer", "-debug=1", "-device=PC",
                                     "-language=English"},
            std::map<std::string, std::string>{{"HOME", (tmp.path() / "home").string()},
                                               {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                                               {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                                               {"XDG_RUNTIME_DIR", tmp.path().string()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"DISPLAY", x.Display()}},
            (tmp.path() / "parent-stderr.txt").string(), true);
        ASSERT_TRUE(parent->started());
        ASSERT_TRUE(ViewerLogged(
            "[TDesktopView.ActivateMultimonitorButtons] Active Monitor 0 num monitor 2"))
            << test::ReadFile(tmp.path() / "parent-stderr.txt");
        const auto size = test::WindowSize(x.Display(), kTitle);
        width = size.first;
        ASSERT_GT(width, 400);
    }
    void TearDown() override {
        if (parent && parent->Running()) {
            parent->WriteStdin("{\"command\":\"DISEXT\"}\n");
            parent->Wait(seconds(30));
        }
    }

    std::string events() const { return tmp.dir() + "host-events.jsonl"; }
    std::string out() const { return tmp.dir() + "pipe.txt"; }
    std::string ViewerLog() {
        const auto logs = tmp.path() / "data/OrvaneRemote/Logs";
        if (!std::filesystem::exists(logs))
            return {};
        for (auto& f : std::filesystem::directory_iterator(logs))
            if (f.path().filename().string().rfind("RAZUvovuv", 0) == 0)
                return test::ReadFile(f.path());
        return {};
    }
    bool ViewerLogged(const std::string& text, milliseconds timeout = seconds(30)) {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    bool HostSaw(const std::string& text, milliseconds timeout = seconds(20)) {
        return test::WaitFor(
            [&] { return test::ReadFile(events()).find(text) != std::string::npos; }, timeout);
    }
    bool ParentGot(const std::string& text, milliseconds timeout = seconds(20)) {
        return test::WaitFor([&] { return test::ReadFile(out()).find(text) != std::string::npos; },
                             timeout);
    }
    void Shot(const std::string& name) {
        if (shots.empty())
            return;
        std::this_thread::sleep_for(
            milliseconds(400));  // a picture for people: let painting settle
        test::SaveScreen(x.Display(), shots + name + ".png");
    }
    void Click(int px, int py, unsigned button = 1) {
        ASSERT_TRUE(test::ClickAt(x.Display(), kTitle, px, py, button));
    }
    bool MenuOpen() {
        const std::string log = ViewerLog();
        const size_t open = log.rfind(ui_lines::kMenuExpand);
        const size_t closed = log.rfind(ui_lines::kMenuCollapse);
        return open != std::string::npos && (closed == std::string::npos || open > closed);
    }
    void OpenMenu(int top = kInfoHeight, int edge = 0) {
        const size_t before = LogCount(ui_lines::kMenuExpand);
        Click(width - edge - 4 - 17, top + 4 + 17);
        ASSERT_TRUE(
            test::WaitFor([&] { return LogCount(ui_lines::kMenuExpand) > before; }, seconds(10)));
    }
    // Waits for a top-level window (a dialog) with this title to hold the keyboard.
    void WaitForWindow(const std::string& title) {
        ASSERT_TRUE(test::WaitFor([&] { return test::HasFocus(x.Display(), title); }, seconds(20)))
            << title;
    }
    // Clicks a side-menu button until the window runs its command: a click that lands while
    // the window settles into a new size is lost, since the menu folds away on a resize.
    void Command(MenuButton b, const std::string& name, int top = kInfoHeight, int edge = 0) {
        const std::string line = "[TDesktopView.RunCommand] " + name + "\r\n";
        const size_t before = LogCount(line);
        for (int attempt = 0; attempt < 3 && LogCount(line) == before; ++attempt) {
            if (!MenuOpen())
                OpenMenu(top, edge);
            Click(width - edge - kMenuWidth / 2, top + 6 + b * 42 + 20);
            test::WaitFor([&] { return LogCount(line) > before; }, seconds(5));
        }
        ASSERT_GT(LogCount(line), before) << name << "\n" << LogTail();
    }
    int MenuButtonTop(MenuButton b) const { return kInfoHeight + 6 + b * 42; }
    // The pop-outs open to the left of the menu at their button's height.
    void PopOutCommand(MenuButton at, const std::string& opener, int item,
                       const std::string& name) {
        const std::string line = "[TDesktopView.RunCommand] " + name + "\r\n";
        for (int attempt = 0; attempt < 3 && LogCount(line) == 0; ++attempt) {
            if (attempt > 0)
                Command(at, opener);  // folded away with the menu: open it again
            Click(width - kMenuWidth - 5 - 30, MenuButtonTop(at) + 4 + item * 34 + 16);
            test::WaitFor([&] { return LogCount(line) > 0; }, seconds(5));
        }
        ASSERT_GT(LogCount(line), 0u) << name << "\n" << LogTail();
    }
    std::string LogTail() {
        const std::string log = ViewerLog();
        return log.substr(log.size() > 2500 ? log.size() - 2500 : 0);
    }
    size_t LogCount(const std::string& text) {
        const std::string log = ViewerLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    test::TempDir tmp;
    test::Xvfb x{"1280x800x24"};
    std::unique_ptr<test::ChildProcess> parent;
    std::string shots;
    int width = 0;
};

TEST_F(SessionControls, TheOperatorWorksTheSessionFromTheMenusAndPanels) {
    Shot("window-connected");

    // The second monitor's button, at the right end of the information panel (clicked again if
    // the panel had not laid its buttons out yet).
    for (int attempt = 0; attempt < 3 && LogCount("monitor selected 2") == 0; ++attempt) {
        Click(width - 8 - kMonitorPanelWidth + 31 + 15, kInfoHeight / 2);
        test::WaitFor([&] { return LogCount("monitor selected 2") > 0; }, seconds(5));
    }
    ASSERT_TRUE(ViewerLogged("[TDesktopView.ChangMonitorWithButton] - monitor selected 2"));
    ASSERT_TRUE(HostSaw(R"("applied":"monitor","value":"1")")) << ViewerLog();
    ASSERT_TRUE(ViewerLogged("[TDesktopView.RTCViewerReceiveMonitorsInfo] 1 / 2"));

    // The wheel over the resolution list picks the next of the host's resolutions (1024x768 ->
    // 768x576).
    ASSERT_TRUE(ViewerLogged(ui_lines::kResolutions));
    ASSERT_TRUE(test::WaitFor([&] { return LogCount(ui_lines::kResolutions) >= 2; }, seconds(20)));
    Click(width - 8 - kMonitorPanelWidth - 10 - 40, kInfoHeight / 2, 5);
    ASSERT_TRUE(HostSaw(R"("applied":"resolution","value":"768x576")")) << ViewerLog();
    ASSERT_TRUE(ViewerLogged("[TDesktopView.RTCViewerChangeMonitorResolution] 768  x  576"));

    // The side menu, and the chat: OPENCHAT to the parent, the menu folds away.
    OpenMenu();
    Shot("side-menu");
    Command(Chat, "scGPCharGlyphButton_Chat");
    ASSERT_TRUE(ParentGot(R"("command":"OPENCHAT")"));

    // A screenshot: a bitmap of the host's picture under snaps/<host id>/<yyyy-mm>/. Pictures
    // of the new size may still be on their way: the operator takes another until one is.
    const auto bitmaps = [&] {
        std::vector<std::filesystem::path> found;
        if (std::filesystem::exists(tmp.path() / "snaps"))
            for (auto& f : std::filesystem::recursive_directory_iterator(tmp.path() / "snaps"))
                if (f.path().extension() == ".bmp")
                    found.push_back(f.path());
        std::sort(found.begin(), found.end());
        return found;
    };
    QSize shotSize;
    for (int attempt = 0; attempt < 5 && shotSize != QSize(768, 576); ++attempt) {
        const size_t before = bitmaps().size();
        Command(Screenshot, "scGPCharGlyphButton_ScrennShot");
        ASSERT_TRUE(test::WaitFor([&] { return bitmaps().size() > before; }, seconds(10)));
        ASSERT_TRUE(ViewerLogged(ui_lines::kSnapshotSaved + tmp.dir() + "snaps/123456789/"));
        shotSize = QImage(QString::fromStdString(bitmaps().back().string()), "BMP").size();
    }
    EXPECT_EQ(shotSize, QSize(768, 576));

    // Privacy mode on, then off: both reach the host, which answers with its state.
    Command(Privacy, "scGPCharGlyphButton_BlackScreen");
    ASSERT_TRUE(HostSaw(R"("applied":"privacy","value":"1")"));
    ASSERT_TRUE(ViewerLogged(ui_lines::kPrivateModeOn));
    Shot("privacy-on");
    Command(Privacy, "scGPCharGlyphButton_BlackScreen");
    ASSERT_TRUE(HostSaw(R"("applied":"privacy","value":"0")"));
    ASSERT_TRUE(ViewerLogged(ui_lines::kPrivateModeOff));

    // The two pop-outs; "Original size" from the screen view adjustment.
    Command(Maintenance, "scGPCharGlyphButton_Maintenance");
    Shot("pop-out-maintenance");
    Command(Fit, "scGPCharGlyphButton_FitScreen");
    Shot("pop-out-screen-view");
    PopOutCommand(Fit, "scGPCharGlyphButton_FitScreen", 1, "scGPButton_OriginalSize");

    // Full screen and back.
    Command(FullScreen, "butFVFullScreen");
    // The whole screen, and the window has laid itself out for it (no panel, no status bar).
    ASSERT_TRUE(ViewerLogged(std::string(ui_lines::kFormResize) + "1280x800"));
    Shot("full-screen");
    width = test::WindowSize(x.Display(), kTitle).first;
    Command(FullScreen, "butFVFullScreen", 0, 6);  // no information panel in full view
    ASSERT_TRUE(test::WaitFor([&] { return test::WindowSize(x.Display(), kTitle).second < 800; },
                              seconds(10)))
        << LogTail();
    width = test::WindowSize(x.Display(), kTitle).first;
    ASSERT_TRUE(test::WaitFor(
        [&] { return LogCount(ui_lines::kFormResize + std::to_string(width) + "x") > 0; },
        seconds(10)));

    // Add to the address book: the group dialog fills from the parent's GRPADB; Enter confirms
    // the group, Enter again answers the question with "Yes".
    Command(AddressBook, "butFVAddAddressBook");
    ASSERT_TRUE(ParentGot(R"("command":"GRPADB")"));
    ASSERT_TRUE(ViewerLogged("[TPipeServer.CPipeToServiceDataIn] GC_GRPADB found 2"));
    WaitForWindow("Add To AddressBook");
    // The wheel over the group list (below the dialog's caption) picks the first group.
    ASSERT_TRUE(test::ClickAt(x.Display(), "Add To AddressBook", 170, 82, 5));
    Shot("dialog-address-book-group");
    ASSERT_TRUE(test::TapKey(x.Display(), XK_Return));
    WaitForWindow("Confirm");
    Shot("dialog-address-book-confirm");
    ASSERT_TRUE(test::TapKey(x.Display(), XK_Return));
    ASSERT_TRUE(ParentGot(R"("command":"ADDTAB")"));
    ASSERT_TRUE(ParentGot(R"("idgroup":"11")"));

    // Closing: the question, then the session note, which reaches the parent after DISTOHOST.
    ASSERT_TRUE(test::CloseWindowNamed(x.Display(), kTitle));
    WaitForWindow("Close connection");
    Shot("dialog-close-question");
    ASSERT_TRUE(test::TapKey(x.Display(), XK_Return));
    ASSERT_TRUE(ParentGot(R"("command":"DISTOHOST")"));
    WaitForWindow("Last session note");
    test::TypeText(x.Display(), "printer fixed");
    Shot("dialog-session-note");
    ASSERT_TRUE(test::TapKey(x.Display(), XK_Return, true));  // Ctrl+Enter: "Add"
    ASSERT_TRUE(ParentGot(R"("command":"ADDNOTE")")) << ViewerLog();
    ASSERT_TRUE(ParentGot("printer fixed"));
    const std::string pipe = test::ReadFile(out());
    EXPECT_LT(pipe.find(R"("command":"DISTOHOST")"), pipe.find(R"("command":"ADDNOTE")"));
    WaitForWindow("Success");
    Shot("dialog-note-added");
    ASSERT_TRUE(test::TapKey(x.Display(), XK_Return));
    EXPECT_EQ(parent->Wait(seconds(30)), 0);
}

}  // namespace
}  // namespace orvane
