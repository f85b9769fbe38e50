// A session on a Wayland desktop: Debian's weston as the compositor, started by the
// test, the viewer on Qt's Wayland platform (no X11 connection of its own), and
// orvane-host and orvane-parent on loopback. Weston runs with its X11 back end on a
// private Xvfb: that back end gives it a real seat (keyboard and pointer fed by
// XTest) and draws its output into an X window the test can read. Its headless back
// end has no seat, and Debian ships no test module to feed one.
//
// The viewer shows the host's picture, the pointer and the keyboard reach the host
// with the compositor's keymap (French here, AltGr and dead keys included), and a host's
// clipboard text lands on the compositor's clipboard (read back with wl-paste).
// With ORVANE_SCREENSHOTS set to a folder, the screen is saved there.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"

// Xlib last: its macros clash with other names.
#include "tests/support/x11_input.h"

namespace orvane {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

class WaylandSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.Started());
        fs::permissions(tmp.path(), fs::perms::owner_all, fs::perm_options::replace);
        // The viewer writes its log from the start only into a folder that exists.
        fs::create_directories(tmp.path() / "data/OrvaneRemote/Logs");
        // The operator's keyboard is French: weston takes the X server's layout into the
        // keymap it hands to its clients (the viewer's own environment names no layout).
        test::ChildProcess setxkbmap("/usr/bin/setxkbmap", {"-display", x.Display(), "fr"});
        ASSERT_EQ(setxkbmap.Wait(seconds(30)), 0);
        weston = std::make_unique<test::ChildProcess>(
            "/usr/bin/weston",
            std::vector<std::string>{"--backend=x11-backend.so", "--use-pixman",
                                     "--shell=kiosk-shell.so", "--socket=" + kSocket, "--no-config",
                                     "--idle-time=0", "--width=1024", "--height=700"},
            std::map<std::string, std::string>{{"DISPLAY", x.Display()},
                                               {"XDG_RUNTIME_DIR", tmp.path().string()},
                                               {"WAYLAND_DISPLAY", ""}},
            tmp.dir() + "weston.txt");
        ASSERT_TRUE(test::WaitFor(
            [&] { return fs::exists(tmp.path() / kSocket) || !weston->Running(); }, seconds(60)));
        ASSERT_TRUE(weston->Running()) << test::ReadFile(tmp.path() / "weston.txt");
        const char* gallery = std::getenv("ORVANE_SCREENSHOTS");
        if (gallery && *gallery)
            shots = std::string(gallery) + "/";
    }
    void TearDown() override {
        if (parent && parent->Running()) {
            parent->WriteStdin("{\"command\":\"DISEXT\"}\n");
            parent->Wait(seconds(30));
        }
        parent.reset();
        if (weston && weston->Running()) {
            ::kill(weston->pid(), SIGTERM);
            weston->Wait(seconds(10));
        }
    }

    // The environment of a Wayland client of this compositor, with no X server to fall back on.
    std::map<std::string, std::string> WaylandEnv() const {
        return {{"HOME", (tmp.path() / "home").string()},
                {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                {"XDG_RUNTIME_DIR", tmp.path().string()},
                {"WAYLAND_DISPLAY", kSocket},
                {"XDG_SESSION_TYPE", "wayland"},
                {"DISPLAY", ""},
                {"QT_QPA_PLATFORM", ""},
                {"XKB_DEFAULT_LAYOUT", ""}};
    }
    void StartSession(const std::vector<std::string>& hostOptions) {
        std::string host = std::string(ORVANE_BIN_DIR) +
                           "/orvane-host --engine " ORVANE_ENGINE_DIR
                           " --id 123456789 --viewer-id viewer --events " +
                           events();
        for (const auto& o : hostOptions)
            host += " " + o;
        auto env = WaylandEnv();
        env["ORVANE_ENGINE_DIR"] = ORVANE_ENGINE_DIR;
        parent = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent",
            std::vector<std::string>{"--auto-ack", "--out", tmp.dir() + "pipe.txt", "--host", host,
                                     "--", "-idhost=123456789", "-id=viewer", "-debug=1",
                                     "-device=PC", "-language=English"},
            env, tmp.dir() + "parent-stderr.txt", true);
        ASSERT_TRUE(parent->started());
        ASSERT_TRUE(ViewerLogged(ui_lines::kConnected, seconds(60)))
            << test::ReadFile(tmp.path() / "parent-stderr.txt") << ViewerLog();
    }
    std::string events() const { return tmp.dir() + "host-events.jsonl"; }
    std::string HostEvents() const { return test::ReadFile(events()); }
    std::string ViewerLog() const {
        const auto logs = tmp.path() / "data/OrvaneRemote/Logs";
        std::error_code ec;
        for (auto& f : fs::directory_iterator(logs, ec))
            if (f.path().filename().string().rfind("RAZUvovuv", 0) == 0)
                return test::ReadFile(f.path());
        return {};
    }
    bool ViewerLogged(const std::string& text, milliseconds timeout = seconds(30)) {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    size_t LogCount(const std::string& text) const {
        const std::string log = ViewerLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // Runs a Wayland client of the compositor to its end; its standard output.
    std::string RunClient(const std::string& program, const std::vector<std::string>& args) {
        const std::string out = tmp.dir() + "client-out.txt";
        test::ChildProcess p(program, args, WaylandEnv(), out);
        const auto code = p.Wait(seconds(60));
        lastClientOutput = test::ReadFile(out);
        return code == 0 ? lastClientOutput : std::string();
    }
    void Shot(const std::string& name) {
        if (!shots.empty())
            test::SaveScreen(x.Display(), shots + name + ".png");
    }

    const std::string kSocket = "orvane-wayland-0";
    test::TempDir tmp;
    // Kept as it is when its last client leaves (the layout set before weston connects).
    test::Xvfb x{"1024x700x24", {"-noreset"}};
    std::unique_ptr<test::ChildProcess> weston;
    std::unique_ptr<test::ChildProcess> parent;
    std::string shots;
    std::string lastClientOutput;
};

TEST_F(WaylandSession, PictureInputAndTheKeyboardOnWayland) {
    StartSession({});
    ASSERT_TRUE(ViewerLogged("[Startup] window system wayland")) << ViewerLog();
    // Weston offers no shortcuts inhibitor: said once, however often the window is activated.
    ASSERT_TRUE(ViewerLogged("does not offer the keyboard-shortcuts-inhibit protocol"))
        << ViewerLog();

    // The host's moving test desktop fills the compositor's output (kiosk shell: the
    // window is full screen): many colours, not a status text on black.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const QImage screen = test::ScreenImage(x.Display());
            std::set<QRgb> colours;
            for (int y = 100; y < screen.height() - 100; y += 7)
                for (int xx = 100; xx < screen.width() - 100; xx += 7)
                    colours.insert(screen.pixel(xx, y));
            return colours.size() > 20;
        },
        seconds(60)));
    Shot("wayland-session");

    // The pointer: a click in the middle of the picture reaches the host (clicked again
    // when one is lost while the compositor is still settling the window under the pointer).
    const auto clicked = [&] { return HostEvents().find("|Mouse|Up|") != std::string::npos; };
    for (int attempt = 0; attempt < 3 && !clicked(); ++attempt) {
        Display* d = XOpenDisplay(x.Display().c_str());
        ASSERT_NE(d, nullptr);
        XTestFakeMotionEvent(d, -1, 500, 380, CurrentTime);
        XSync(d, False);
        XTestFakeMotionEvent(d, -1, 512, 400, CurrentTime);
        XSync(d, False);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        XCloseDisplay(d);
        test::WaitFor(clicked, seconds(10));
    }
    ASSERT_TRUE(clicked()) << HostEvents() << ViewerLog();
    EXPECT_NE(HostEvents().find("|Mouse|Down|"), std::string::npos);

    // The keyboard with the compositor's French keymap: a dead key, AltGr, a plain letter.
    ASSERT_TRUE(ViewerLogged(std::string(ui_lines::kKeyboardLayout) + "fr (0000040C, FR)"))
        << ViewerLog();
    const unsigned circumflex = 34, e = 26, q = 24, altGr = 108;
    ASSERT_TRUE(test::PressKeys(x.Display(), {{circumflex, true},
                                              {circumflex, false},
                                              {e, true},
                                              {e, false},
                                              {altGr, true},
                                              {e, true},
                                              {e, false},
                                              {altGr, false},
                                              {q, true},
                                              {q, false}}));
    EXPECT_TRUE(test::WaitFor(
        [&] { return HostEvents().find("|KeySTD|Down|65|a|0000040C") != std::string::npos; },
        seconds(30)))
        << HostEvents();
    const std::string typed = HostEvents();
    EXPECT_NE(typed.find("|KeySTD|Down|69|\xC3\xAA|0000040C|2"), std::string::npos) << typed;  // ê
    EXPECT_NE(typed.find("|KeySTD|Down|69|\xE2\x82\xAC|0000040C|1"), std::string::npos)
        << typed;  // €
    EXPECT_EQ(LogCount("does not offer the keyboard-shortcuts-inhibit protocol"), 1u);
}

TEST_F(WaylandSession, TheHostsClipboardReachesTheCompositorsClipboard) {
    // A host that leaves the clipboard to the viewer itself (an older one).
    const std::string hostClipboard = tmp.dir() + "host-clipboard.txt";
    const std::string hostText = "from the host \xC3\xA9";
    StartSession({"--version", "40301000", "--clipboard", "'" + hostText + "'", "--clipboard-out",
                  hostClipboard});
    // The host's text is on the desktop's clipboard.
    EXPECT_TRUE(test::WaitFor([&] { return RunClient("/usr/bin/wl-paste", {"-n"}) == hostText; },
                              seconds(60)))
        << ViewerLog();
}

}  // namespace
}  // namespace orvane
