// The operator moves files with the real keyboard and pointer: orvane-parent,
// orvane-host (a Linux host serving a folder) and orvane-viewer on loopback
// under Xvfb. The transfer window opens from the side menu, lists the host's
// folder, downloads a folder, uploads two files, deletes one on the host and
// cancels a download in the middle; files dragged from another program onto
// the remote screen land in the folder the host names, once.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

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
namespace fs = std::filesystem;

constexpr int kInfoHeight = 36;
constexpr int kMenuWidth = 48;
constexpr int kTransferButton = 1;  // the side menu's second button
const std::string kTitle = "123 456 789";
const std::string kWindowTitle = "File transfer - 123 456 789";

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Bytes that do not compress, so that a transfer takes its time.
void WriteNoise(const fs::path& path, std::size_t bytes) {
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 16);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < bytes; done += block.size() * 8) {
        for (auto& v : block)
            v = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
}

class FileTransfer : public ::testing::Test {
  protected:
    void StartSession(const std::vector<std::string>& hostOptions = {},
                      const std::string& rendering = "RenderD2D") {
        ASSERT_TRUE(x.Started());
        std::string host = std::string(ORVANE_BIN_DIR) +
                           "/orvane-host --engine " ORVANE_ENGINE_DIR
                           " --id 123456789 --viewer-id viewer --device LNX --files " +
                           hostRoot().string() + " --drop-folder drop --events " + events();
        for (const std::string& o : hostOptions)
            host += " " + o;
        parent = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent",
            std::vector<std::string>{"--auto-ack", "--out", tmp.dir() + "pipe.txt", "--host", host,
                                     "--set", "Rendering=" + rendering, "--", "-idhost=123456789",
                                     "-id=viewer", "-debug=1", "-device=PC", "-language=English"},
            std::map<std::string, std::string>{
                {"HOME", home().string()},
                {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
                {"XDG_RUNTIME_DIR", tmp.path().string()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"DISPLAY", x.Display()}},
            (tmp.path() / "parent-stderr.txt").string(), true);
        ASSERT_TRUE(parent->started());
        ASSERT_TRUE(ViewerLogged("[TDesktopView.ActivateMultimonitorButtons] Active Monitor 0"))
            << test::ReadFile(tmp.path() / "parent-stderr.txt");
        width = test::WindowSize(x.Display(), kTitle).first;
        ASSERT_GT(width, 400);
    }
    void TearDown() override {
        if (parent && parent->Running()) {
            parent->WriteStdin("{\"command\":\"DISEXT\"}\n");
            parent->Wait(seconds(30));
        }
    }

    fs::path home() const { return tmp.path() / "home"; }
    fs::path desktop() const { return home() / "Desktop"; }
    fs::path hostRoot() const { return tmp.path() / "hostfiles"; }
    std::string events() const { return tmp.dir() + "host-events.jsonl"; }
    // The program log, then the remote explorer's own log.
    std::string ViewerLog() const {
        const auto logs = tmp.path() / "data/OrvaneRemote/Logs";
        if (!fs::exists(logs))
            return {};
        std::string all;
        for (const char* stem : {"RAZUvovuv", "VRTCFEx.txt_"})
            for (auto& f : fs::directory_iterator(logs))
                if (f.path().filename().string().rfind(stem, 0) == 0)
                    all += test::ReadFile(f.path());
        return all;
    }
    std::string LogTail() const {
        const std::string log = ViewerLog();
        return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    }
    size_t LogCount(const std::string& text) const {
        const std::string log = ViewerLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    bool ViewerLogged(const std::string& text, milliseconds timeout = seconds(30)) const {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    bool FileHolds(const fs::path& path, const std::string& text,
                   milliseconds timeout = seconds(30)) const {
        return test::WaitFor([&] { return fs::exists(path) && test::ReadFile(path) == text; },
                             timeout);
    }
    // With ORVANE_SCREENSHOTS set, the screen as a PNG for people to review (`make screenshots`).
    void Shot(const std::string& name) {
        const char* gallery = std::getenv("ORVANE_SCREENSHOTS");
        if (!gallery || !*gallery)
            return;
        std::this_thread::sleep_for(
            milliseconds(400));  // a picture for people: let painting settle
        test::SaveScreen(x.Display(), std::string(gallery) + "/" + name + ".png");
    }
    void Key(unsigned long keysym) { ASSERT_TRUE(test::TapKey(x.Display(), keysym)); }
    void KeyWith(unsigned long modifier, unsigned long keysym) {
        ASSERT_TRUE(test::TapKeyWith(x.Display(), modifier, keysym));
    }
    // Type-ahead in a list: the row whose name starts with `prefix` becomes current.
    void Find(const std::string& prefix) {
        // A new search starts after the list's type-ahead pause.
        std::this_thread::sleep_for(milliseconds(600));
        test::TypeText(x.Display(), prefix);
    }
    // Answers a confirmation box with its default button.
    void Confirm(const std::string& title) {
        ASSERT_TRUE(test::WaitFor([&] { return test::HasFocus(x.Display(), title); }, seconds(20)))
            << title;
        Key(XK_Return);
        // Without a window manager nobody gives the keyboard back to the window.
        ASSERT_TRUE(
            test::WaitFor([&] { return !test::HasFocus(x.Display(), title); }, seconds(20)));
        ASSERT_TRUE(test::TakeFocus(x.Display(), kWindowTitle));
    }
    void OpenTransferWindow() {
        const std::string line = "[TDesktopView.RunCommand] butFVFileTrasfer";
        for (int attempt = 0; attempt < 3 && LogCount(line) == 0; ++attempt) {
            // The menu button, then the menu's Transfer Files button.
            ASSERT_TRUE(test::ClickAt(x.Display(), kTitle, width - 4 - 17, kInfoHeight + 4 + 17));
            test::WaitFor([&] { return LogCount(ui_lines::kMenuExpand) > 0; }, seconds(5));
            ASSERT_TRUE(test::ClickAt(x.Display(), kTitle, width - kMenuWidth / 2,
                                      kInfoHeight + 6 + kTransferButton * 42 + 20));
            test::WaitFor([&] { return LogCount(line) > 0; }, seconds(5));
        }
        ASSERT_GT(LogCount(line), 0u) << LogTail();
        ASSERT_TRUE(
            test::WaitFor([&] { return test::HasFocus(x.Display(), kWindowTitle); }, seconds(20)));
    }

    // Two local files dragged from another program onto the picture of the given panel.
    void DropTwoFiles(const std::string& rendering);

    test::Xvfb x;
    test::TempDir tmp;
    std::unique_ptr<test::ChildProcess> parent;
    int width = 0;
};

TEST_F(FileTransfer, BrowseDownloadUploadDeleteAndCancel) {
    WriteFile(hostRoot() / "docs/a.txt", "alpha");
    WriteFile(hostRoot() / "docs/sub/b.txt", "beta");
    WriteNoise(hostRoot() / "big.bin", 160u << 20);
    WriteFile(desktop() / "up1.txt", "first upload");
    WriteFile(desktop() / "up2.txt", "second upload");
    fs::create_directories(hostRoot() / "drop");
    StartSession();
    OpenTransferWindow();
    ASSERT_TRUE(ViewerLogged("[UpdateFileList] /: elements 3")) << LogTail();
    Shot("transfer_window");

    // A folder: selected by typing its name, downloaded with Alt+D into the local folder.
    Find("docs");
    KeyWith(XK_Alt_L, XK_d);
    EXPECT_TRUE(FileHolds(desktop() / "docs/a.txt", "alpha")) << LogTail();
    EXPECT_TRUE(FileHolds(desktop() / "docs/sub/b.txt", "beta")) << LogTail();

    // Two local files: Shift+Tab to the local list, select both, Alt+U to the host's folder.
    KeyWith(XK_Shift_L, XK_ISO_Left_Tab);
    Find("up1");
    KeyWith(XK_Shift_L, XK_Down);
    KeyWith(XK_Alt_L, XK_u);
    EXPECT_TRUE(FileHolds(hostRoot() / "up1.txt", "first upload")) << LogTail();
    EXPECT_TRUE(FileHolds(hostRoot() / "up2.txt", "second upload")) << LogTail();
    // The uploads show up in the host's folder on screen.
    EXPECT_TRUE(ViewerLogged("[TFileTrasferForm.AddFile] up2.txt")) << LogTail();
    Shot("transfer_uploaded");

    // Delete one on the host: Tab back to the host's list, Delete, confirm; the host's
    // answer takes the row away.
    Key(XK_Tab);
    Find("up1");
    Key(XK_Delete);
    Confirm("User action required");
    EXPECT_TRUE(ViewerLogged("[RemoveFiles] file /up1.txt removed")) << LogTail();
    EXPECT_FALSE(fs::exists(hostRoot() / "up1.txt"));
    EXPECT_TRUE(fs::exists(hostRoot() / "up2.txt"));

    // A download cancelled in the middle leaves no file under its name.
    Find("big");
    KeyWith(XK_Alt_L, XK_d);
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (auto& f : fs::directory_iterator(desktop()))
                if (f.path().extension() == ".qxpf")
                    return true;
            return false;
        },
        seconds(30)))
        << LogTail();
    Shot("transfer_downloading");
    Key(XK_Tab);  // the queue list
    Key(XK_Home);
    Key(XK_space);
    Key(XK_Delete);
    Confirm("User action required");
    EXPECT_TRUE(ViewerLogged("FTS_Cancelled")) << LogTail();
    EXPECT_TRUE(test::WaitFor(
        [&] {
            for (auto& f : fs::directory_iterator(desktop()))
                if (f.path().extension() == ".qxpf")
                    return false;
            return true;
        },
        seconds(30)));
    EXPECT_FALSE(fs::exists(desktop() / "big.bin"));
    Shot("transfer_cancelled");

    // Closing only hides: the window comes back with its queue.
    ASSERT_TRUE(test::CloseWindowNamed(x.Display(), kWindowTitle));
    EXPECT_TRUE(
        test::WaitFor([&] { return test::WindowSize(x.Display(), kWindowTitle).first == 0; },
                      seconds(10)) ||
        !test::HasFocus(x.Display(), kWindowTitle));
}

void FileTransfer::DropTwoFiles(const std::string& rendering) {
    WriteFile(tmp.path() / "local/one.txt", "dropped one");
    WriteFile(tmp.path() / "local/two.txt", "dropped two");
    fs::create_directories(hostRoot() / "drop");
    // This host answers every mouse trap twice, the second time late: only the first counts.
    StartSession({"--drop-answer-again-ms 1500"}, rendering);
    test::ChildProcess source(
        std::string(ORVANE_BIN_DIR) + "/drag_source",
        {"drag-source", (tmp.path() / "local/one.txt").string(),
         (tmp.path() / "local/two.txt").string()},
        std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.Display()}},
        (tmp.path() / "drag-stderr.txt").string(), true);
    ASSERT_TRUE(source.started());
    ASSERT_TRUE(test::WaitFor(
        [&] { return test::WindowSize(x.Display(), "drag-source").first > 0; }, seconds(20)));
    // An X drag between two programs without a window manager now and then ends before the
    // target saw the drop (the source still says accepted): drag again, as a person would.
    for (int attempt = 0;
         attempt < 4 && LogCount("[TDesktopView.WMDropFiles] Catcher.FileCount 2") == 0;
         ++attempt) {
        // The viewer's window may have come up over it: bring the source to the top first.
        ASSERT_TRUE(test::TakeFocus(x.Display(), "drag-source"));
        ASSERT_TRUE(test::DragBetween(x.Display(), "drag-source", 80, 40, kTitle, width / 2, 300));
        test::WaitFor(
            [&] { return LogCount("[TDesktopView.WMDropFiles] Catcher.FileCount 2") > 0; },
            seconds(5));
    }
    EXPECT_TRUE(FileHolds(hostRoot() / "drop/one.txt", "dropped one"))
        << LogTail() << test::ReadFile(tmp.path() / "drag-stderr.txt");
    EXPECT_TRUE(FileHolds(hostRoot() / "drop/two.txt", "dropped two")) << LogTail();
    EXPECT_TRUE(ViewerLogged(
        "[TDesktopView.OnMouseTrapReceived] DropPath ignored: the drop was already answered"))
        << LogTail();
    EXPECT_EQ(
        LogCount("[TDesktopView.OnMouseTrapReceived] StartThreadPrepareToTransferLocalFiles 2"),
        1u);
}

TEST_F(FileTransfer, FilesDroppedOnTheRemoteScreenLandInTheHostsFolderOnce) {
    DropTwoFiles("RenderD2D");
}

TEST_F(FileTransfer, FilesDroppedOnTheOpenGlPanelLandToo) {
    // That panel draws in a window of its own; drops still reach the picture below it.
    DropTwoFiles("RenderOpenGL");
}

TEST_F(FileTransfer, APcHostShowsItsDrivesAndAFileComesDown) {
    // A PC host: its drive list first, then Windows paths, all by keyboard.
    WriteFile(hostRoot() / "C/Shared/welcome.txt", "hello");
    fs::create_directories(desktop());
    StartSession({"--device PC"});
    OpenTransferWindow();
    ASSERT_TRUE(ViewerLogged("[UpdateFileList] : elements 1")) << LogTail();
    Find("C");
    Key(XK_Return);
    ASSERT_TRUE(ViewerLogged("[UpdateFileList] C:\\: elements 1")) << LogTail();
    Find("Shared");
    Key(XK_Return);
    ASSERT_TRUE(ViewerLogged("[UpdateFileList] C:\\Shared\\: elements 1")) << LogTail();
    Find("welcome");
    KeyWith(XK_Alt_L, XK_d);
    EXPECT_TRUE(FileHolds(desktop() / "welcome.txt", "hello")) << LogTail();
}

}  // namespace
}  // namespace orvane
