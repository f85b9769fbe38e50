// A user records a live session: orvane-parent, orvane-host and orvane-viewer
// on loopback under Xvfb; the record button pressed with the real pointer,
// pressed again a few seconds later, and the file read back with FFmpeg.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_decode.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"
#include "viewer/viewer_log_lines.h"

// Xlib last: its macros clash with other names.
#include "tests/support/x11_window.h"

namespace orvane {
namespace {

using namespace std::chrono;

// Clicks the left button at `right` x `bottom` pixels from the bottom-right corner of the
// window named like `title` (the record button sits at the right end of the status bar).
bool ClickFromBottomRight(const std::string& display, const std::string& title, int right,
                          int bottom) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const Window w = test::FindWindowNamed(d, DefaultRootWindow(d), title);
    XWindowAttributes a{};
    const bool ok = w && XGetWindowAttributes(d, w, &a);
    if (ok) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx + a.width - right, ry + a.height - bottom, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
    }
    XCloseDisplay(d);
    return ok;
}

class Recording : public ::testing::Test {
  protected:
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
    test::TempDir tmp;
};

TEST_F(Recording, TheRecordButtonRecordsTheHostsDesktopIntoItsFolder) {
    test::Xvfb x("1280x800x24");
    ASSERT_TRUE(x.Started());
    const std::string rec = tmp.dir() + "rec/";
    const std::string host = std::string(ORVANE_BIN_DIR) +
                             "/orvane-host --engine " ORVANE_ENGINE_DIR
                             " --id 123456789 --viewer-id viewer";
    test::ChildProcess parent(
        std::string(ORVANE_BIN_DIR) + "/orvane-parent",
        {"--auto-ack", "--out", (tmp.path() / "out.txt").string(), "--host", host, "--set",
         "RecordingPath=" + rec, "--", "-idhost=123456789", "-debug=1", "-device=PC"},
        std::map<std::string, std::string>{{"HOME", (tmp.path() / "home").string()},
                                           {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                                           {"ORVANE_RECORDER_DIR", ORVANE_RECORDER_DIR},
                                           {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                                           {"XDG_RUNTIME_DIR", tmp.path().string()},
                                           {"QT_QPA_PLATFORM", "xcb"},
                                           {"DISPLAY", x.Display()}},
        (tmp.path() / "parent-stderr.txt").string(), true);
    ASSERT_TRUE(parent.started());
    ASSERT_TRUE(ViewerLogged(ui_lines::kConnected))
        << test::ReadFile(tmp.path() / "parent-stderr.txt");
    EXPECT_EQ(ViewerLog().find(ui_lines::kRecorderUnusable), std::string::npos);

    const std::string title = "123 456 789";
    ASSERT_TRUE(ClickFromBottomRight(x.Display(), title, 20, 16));
    ASSERT_TRUE(ViewerLogged(ui_lines::kRecordingStart));
    ASSERT_TRUE(ViewerLogged(viewer_lines::kRecordingStarted)) << ViewerLog();
    const auto started = steady_clock::now();
    // A few seconds of the session, then the button again.
    ASSERT_FALSE(test::WaitFor(
        [&] { return ViewerLog().find("stop recording") != std::string::npos; }, seconds(4)));
    ASSERT_TRUE(ClickFromBottomRight(x.Display(), title, 20, 16));
    ASSERT_TRUE(ViewerLogged(ui_lines::kRecordingOpen)) << ViewerLog();
    const double recordedSeconds = duration<double>(steady_clock::now() - started).count();

    // The folder is rec/<host id>/<yyyy-mm>/, opened at the end; it holds one file.
    const std::string log = ViewerLog();
    const size_t at = log.find(ui_lines::kRecordingPath);
    ASSERT_NE(at, std::string::npos);
    const std::string folder = log.substr(at + 26, log.find_first_of("\r\n", at) - (at + 26));
    ASSERT_EQ(folder.rfind(rec + "123456789/", 0), 0u) << folder;
    ASSERT_NE(log.find(ui_lines::kRecordingOpen + folder), std::string::npos);
    std::vector<std::filesystem::path> files;
    for (auto& f : std::filesystem::directory_iterator(folder))
        files.push_back(f.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".wmv");

    ASSERT_TRUE(parent.WriteStdin("{\"command\":\"DISEXT\"}\n"));
    EXPECT_EQ(parent.Wait(seconds(30)), 0);

    const test::TDecodedVideo v = test::DecodeVideo(files[0].string(), {5});
    ASSERT_TRUE(v.opened) << files[0];
    EXPECT_EQ(v.format, "asf");
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.height, 720);
    // The host sends its changing desktop at 15 frames a second.
    EXPECT_GE(v.frames, 15);
    EXPECT_LE(v.seconds, recordedSeconds + 1);
    ASSERT_EQ(v.pictures.size(), 1u);
    int matching = 0;
    for (const auto& [px, py] : {std::pair{1200, 650}, std::pair{700, 500}, std::pair{850, 300}}) {
        int r, g, b;
        v.Pixel(0, px, py, r, g, b);
        if (std::abs(r - 24) < 24 && std::abs(g - 64) < 24 && std::abs(b - 112) < 24)
            ++matching;
    }
    EXPECT_GE(matching, 2) << "the recording does not show the host's test desktop";
}

}  // namespace
}  // namespace orvane
