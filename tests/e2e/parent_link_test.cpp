// orvane-parent drives a real orvane-viewer over the pipe: HELLO, every
// command of the parent, a malformed line, and the close.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "pipe/pipe_log_lines.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"
#include "viewer/viewer_log_lines.h"

#include <QImage>

// Xlib last: its macros clash with Qt's names.
#include "tests/support/x11_input.h"

namespace orvane {
namespace {

using namespace std::chrono;

// X key codes are Linux key codes + 8.
const unsigned kAltGr = 108, kShift = 50, kOne = 10, kTwo = 11, kQ = 24, kE = 26, kI = 31, kA = 38,
               kS = 39, kL = 46, kLeftBrace = 34, kApostrophe = 48;
struct Layout {
    const char *layout, *logged, *text;
    std::vector<std::pair<unsigned, bool>> keys;
    std::vector<std::string> frames;
} const kLayouts[] = {
    {"be",
     "keyboard layout be (0000080C, BE)",
     "a\u00EA@1",
     {{kQ, true},
      {kQ, false},  // a
      {kLeftBrace, true},
      {kLeftBrace, false},
      {kE, true},
      {kE, false},  // ê
      {kAltGr, true},
      {kTwo, true},
      {kTwo, false},
      {kAltGr, false},  // @
      {kShift, true},
      {kOne, true},
      {kOne, false},
      {kShift, false}},  // 1
     {"|KeySTD|Down|65|a|0000080C|0", "|KeySTD|Down|69|\u00EA|0000080C|2",
      "|KeySTD|Down|50|@|0000080C|1", "|KeySTD|Down|49|1|0000080C|0"}},
    {"pl",
     "keyboard layout pl (00000415, PL)",
     "\u0105\u015B\u0142@",
     {{kAltGr, true},
      {kA, true},
      {kA, false},
      {kS, true},
      {kS, false},
      {kL, true},
      {kL, false},
      {kAltGr, false},  // ąśł
      {kShift, true},
      {kTwo, true},
      {kTwo, false},
      {kShift, false}},  // @
     {"|KeySTD|Down|65|\u0105|00000415|1", "|KeySTD|Down|83|\u015B|00000415|1",
      "|KeySTD|Down|76|\u0142|00000415|1", "|KeySTD|Down|50|@|00000415|0"}},
    {"tr",
     "keyboard layout tr (0000041F, TR)",
     "\u0131i\u011F@",
     {{kI, true},
      {kI, false},
      {kApostrophe, true},
      {kApostrophe, false},  // ı i
      {kLeftBrace, true},
      {kLeftBrace, false},  // ğ
      {kAltGr, true},
      {kQ, true},
      {kQ, false},
      {kAltGr, false}},  // @
     {"|KeySTD|Down|73|\u0131|0000041F|0", "|KeySTD|Down|222|i|0000041F|0",
      "|KeySTD|Down|219|\u011F|0000041F|0", "|KeySTD|Down|81|@|0000041F|1"}},
};

class ParentLink : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(logs); }

    // The program log (the folder also holds the components' logs).
    std::string ViewerLog() {
        for (auto& f : std::filesystem::directory_iterator(logs))
            if (f.path().filename().string().rfind("RAZUvovuv", 0) == 0)
                return test::ReadFile(f.path());
        return {};
    }
    // A component's own log ("VRTC_WView_yyyymmdd.log", ...); empty when there is none.
    std::string ComponentLog(const std::string& stem) {
        std::error_code ec;
        for (auto& f : std::filesystem::directory_iterator(logs, ec))
            if (f.path().filename().string().rfind(stem + "_", 0) == 0)
                return test::ReadFile(f.path());
        return {};
    }
    bool ViewerLogged(const std::string& text) {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; });
    }
    std::string Out() { return test::ReadFile(tmp.path() / "out.txt"); }

    // `display`: run on that X display instead of Qt's offscreen platform.
    std::unique_ptr<test::ChildProcess> StartParent(std::vector<std::string> args,
                                                    const std::string& display = {}) {
        std::vector<std::string> all = {"--auto-ack", "--out", (tmp.path() / "out.txt").string(),
                                        "--ice",
                                        "turn:127.0.0.1:3478?transport=udp,alice,wonder/land"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--", "-idhost=123456789", "-debug=1", "-device=PC"});
        return std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent", all,
            std::map<std::string, std::string>{
                {"HOME", (tmp.path() / "home").string()},
                {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                {"XDG_RUNTIME_DIR", tmp.path().string()},
                {"QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb"},
                {"DISPLAY", display}},
            (tmp.path() / "parent-stderr.txt").string(), true);
    }

    // `whileConnected` runs once the viewer shows the host, before the close.
    // `hostDisplay`: the host captures that X display and injects input into it.
    void RunLiveSession(const std::vector<std::string>& extra, bool closeWithButton = false,
                        const std::function<void(const std::string& display)>& whileConnected = {},
                        const std::string& hostDisplay = {});
    std::string HostEvents() { return test::ReadFile(tmp.path() / "host-events.jsonl"); }

    test::TempDir tmp;
    std::filesystem::path logs = tmp.path() / "data/OrvaneRemote/Logs";
};

TEST_F(ParentLink, EveryCommandReachesTheViewerAndDisextClosesIt) {
    auto parent = StartParent({});
    ASSERT_TRUE(parent->started());
    ASSERT_TRUE(test::WaitFor([&] {
        return Out().find("\"command\":\"WAKEUPME\"") != std::string::npos;
    })) << test::ReadFile(tmp.path() / "parent-stderr.txt");
    ASSERT_TRUE(
        ViewerLogged("[TDesktopView.SetIceServers] url : turn:127.0.0.1:3478?transport=udp"));

    struct {
        const char* line;
        std::string effect;
    } commands[] = {
        {R"({"command":"message","from":"h1","type":"init","device":"PC"})",
         std::string(ui_lines::kAddPeer) + "h1|PC"},
        {"this line is not JSON", "[TPipeServer.CPipeToServiceDataIn] EX "},
        {R"({"command":"AUTOELEVATEERR","errorcode":"2"})",
         "message box Warning: The specified user is not an administrator"},
        {R"({"command":"GOFOGRD"})", "[TPipeServer.CPipeToServiceDataIn] GC_GOFOGRD "},
        {R"({"command":"ACTDONE","OP":"UPDSST"})", "[TDesktopView] ReleaseSharedScreenshot"},
        {R"({"command":"CONTOHOST","computer_name":"srv","device":"PC","screen_width":"1920",)"
         R"("screen_height":"1080","guid_host":"G1"})",
         "[TDesktopView] InsertHistory 123456789 srv"},
        {R"({"command":"ISHOSTON","online":"1"})", "GC_ISHOSTON last contact in 6000 ms"},
        {R"({"command":"SENDCHATMSG","text":"hello"})", "GC_SENDCHATMSG 16 bytes for the host"},
        // Sends that wait for the peer are queued off the main thread.
        {R"({"command":"SECLTXT","txt":"copied"})",
         "[TPipeServer.CPipeToServiceDataIn] GC_SECLTXT 6 bytes for the host"},
        {R"({"command":"SECLFIL","values":"/tmp/a"})", "GC_SECLFIL handed over"},
        {R"({"command":"RECLFI","namefile":"a.txt","filesize":"10"})",
         "[TDesktopView] StartThreadPrepareToRequestRemoteFiles a.txt|10|"},
        {R"({"command":"GRPADB","groups":[{"id_group":"1","name_group":"Ops"}]})",
         "[TPipeServer.CPipeToServiceDataIn] GC_GRPADB found 1"},
        {R"({"command":"TABADD"})", "GC_TABADD"},
    };
    for (const auto& c : commands) {
        ASSERT_TRUE(parent->WriteStdin(std::string(c.line) + "\n"));
        if (!c.effect.empty()) {
            EXPECT_TRUE(ViewerLogged(c.effect)) << c.line;
        }
    }
    ASSERT_TRUE(parent->WriteStdin("{\"command\":\"DISEXT\"}\n"));
    const auto code = parent->Wait(seconds(30));
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);

    const std::string log = ViewerLog();
    EXPECT_NE(log.find(ui_lines::kNotifyDisconnect), std::string::npos);
    EXPECT_NE(Out().find("\"command\":\"DISTOHOST\""), std::string::npos);
    // The clear credentials never reach the log.
    EXPECT_EQ(log.find("alice"), std::string::npos);
    EXPECT_EQ(log.find("wonder"), std::string::npos);
}

TEST_F(ParentLink, PeerMessagesBeforeHelloWaitForTheWindow) {
    auto parent = StartParent({"--no-hello"});
    ASSERT_TRUE(ViewerLogged(pipe_lines::kParentConnected));
    ASSERT_TRUE(parent->WriteStdin(R"({"command":"message","from":"h1","type":"init"})"
                                   "\n"));
    ASSERT_TRUE(ViewerLogged("peer message queued until the window is initialized (1)"));
    ASSERT_TRUE(parent->WriteStdin(R"({"command":"HELLO"})"
                                   "\n"));
    ASSERT_TRUE(
        ViewerLogged("[TPipeServer.FlushPendingPeerMessages] processing 1 queued peer messages"));
    const std::string log = ViewerLog();
    EXPECT_LT(log.find(ui_lines::kShowMainForm), log.find(std::string(ui_lines::kAddPeer) + "h1"));
    ASSERT_TRUE(parent->WriteStdin("{\"command\":\"DISEXT\"}\n"));
    EXPECT_EQ(parent->Wait(seconds(30)), 0);
}

// A close asked for from outside waits on nobody: with the closing question and a ticket both
// on (each would ask the operator), "conerr" and DISEXT end the viewer at once.
class CloseFromOutside : public ParentLink, public ::testing::WithParamInterface<const char*> {};

TEST_P(CloseFromOutside, AsksNothing) {
    auto parent = StartParent({"--set", "ConfirmClosing=1", "--set", "id_ticket=T-7"});
    ASSERT_TRUE(ViewerLogged(ui_lines::kShowMainForm));
    const std::string how = GetParam();
    ASSERT_TRUE(parent->WriteStdin(how == "conerr"
                                       ? R"({"command":"message","from":"h1","type":"conerr"})"
                                         "\n"
                                       : "{\"command\":\"DISEXT\"}\n"));
    const auto code = parent->Wait(seconds(60));
    ASSERT_TRUE(code.has_value()) << "the viewer waits on a question: " << ViewerLog();
    EXPECT_EQ(*code, 0);
    EXPECT_NE(ViewerLog().find(ui_lines::kNotifyDisconnect), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseFromOutside, ::testing::Values("conerr", "DISEXT"));

// Parent, host and viewer on loopback until the viewer is connected; checks
// what the parent heard and that a screenshot shows the host's desktop.
void ParentLink::RunLiveSession(const std::vector<std::string>& extra, bool closeWithButton,
                                const std::function<void(const std::string&)>& whileConnected,
                                const std::string& hostDisplay) {
    test::Xvfb x("1280x800x24");
    ASSERT_TRUE(x.Started());
    const std::string host = std::string(ORVANE_BIN_DIR) +
                             "/orvane-host --engine " ORVANE_ENGINE_DIR
                             " --id 123456789 --viewer-id viewer --events " +
                             (tmp.path() / "host-events.jsonl").string() +
                             (hostDisplay.empty() ? "" : " --display " + hostDisplay);
    const std::string shot = (tmp.path() / "session.png").string();
    std::vector<std::string> args = {"--host", host, "--screenshot", shot};
    args.insert(args.end(), extra.begin(), extra.end());
    auto parent = StartParent(args, x.Display());
    ASSERT_TRUE(parent->started());
    // Signalling relayed both ways, then the first picture: the viewer is connected.
    ASSERT_TRUE(ViewerLogged(ui_lines::kConnected))
        << test::ReadFile(tmp.path() / "parent-stderr.txt");
    ASSERT_TRUE(test::WaitFor(
        [&] { return Out().find("\"command\":\"CONTOHOST\"") != std::string::npos; }));
    // The host's answer to the rights request reaches the parent as RIGHTS.
    EXPECT_TRUE(test::WaitFor([&] {
        return Out().find(
                   R"({"command":"RIGHTS","id":"123456789","AllowControl":"1","AllowFileSharing":"1",)") !=
               std::string::npos;
    }));
    const std::string out = Out();
    for (const char* command : {"WAKEUPME", "createsuccess", "candidate", "CRECHAT", "CONTOHOST"})
        EXPECT_NE(out.find(std::string("\"command\":\"") + command + "\""), std::string::npos)
            << command;
    EXPECT_NE(out.find("\"type\":\"answer\""), std::string::npos);

    // The viewer's window shows the host's test desktop (its first monitor's colour).
    ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(shot); }, seconds(30)));
    QImage picture;
    ASSERT_TRUE(test::WaitFor([&] { return picture.load(QString::fromStdString(shot)); }));
    int matching = hostDisplay.empty() ? 0 : 3;  // a captured display has no test colours
    for (const QPoint p : {QPoint(1000, 400), QPoint(700, 500), QPoint(850, 300)}) {
        if (!hostDisplay.empty())
            break;
        const QColor c = picture.pixelColor(p);
        if (std::abs(c.red() - 24) < 20 && std::abs(c.green() - 64) < 20 &&
            std::abs(c.blue() - 112) < 20)
            ++matching;
    }
    EXPECT_GE(matching, 2) << "the screenshot does not show the host's desktop: " << shot;

    if (whileConnected)
        whileConnected(x.Display());

    if (closeWithButton) {
        // The window's close button, as the window manager sends it; the title is the host's id.
        ASSERT_TRUE(
            test::WaitFor([&] { return test::CloseWindowNamed(x.Display(), "123 456 789"); }));
    } else {
        ASSERT_TRUE(parent->WriteStdin("{\"command\":\"DISEXT\"}\n"));
    }
    EXPECT_EQ(parent->Wait(seconds(30)), 0);
    EXPECT_NE(Out().find("\"command\":\"DISTOHOST\""), std::string::npos);
}

TEST_F(ParentLink, ParentHostAndViewerReachALiveSession) {
    RunLiveSession({});
    // With debug on, each component that took part has its own numbered log in the log folder.
    struct {
        const char* stem;
        std::string line;
    } logs[] = {
        {"VRTC_WView", viewer_lines::kFirstFrame},
        {"VRTC_WView", std::string(viewer_lines::kStatusChange) + "Connected"},
        {"VRTC_D2D", "[Paint] CreateBitmap "},
        {"VRTC_DControl", "[TVRTCDesktopControl.Connect] "},
    };
    for (const auto& l : logs) {
        const std::string text = ComponentLog(l.stem);
        EXPECT_EQ(text.rfind("\xEF\xBB\xBF[1] ", 0), 0u) << l.stem;
        EXPECT_NE(text.find(l.line), std::string::npos) << l.stem << ": " << l.line;
    }
}

TEST_F(ParentLink, TheCloseButtonEndsTheSession) {
    RunLiveSession({}, true);
}

TEST_F(ParentLink, TheMouseOverThePictureReachesTheHost) {
    RunLiveSession({}, false, [&](const std::string& display) {
        const std::string title = "123 456 789";
        // Left of the middle, then right of it with a click: moves, a press and a release arrive,
        // in that order, in the host's picture pixels.
        ASSERT_TRUE(test::PointerOnWindow(display, title, 0.35, 0.5));
        ASSERT_TRUE(
            test::WaitFor([&] { return HostEvents().find("|Mouse|Move|") != std::string::npos; }));
        ASSERT_TRUE(test::PointerOnWindow(display, title, 0.65, 0.5, 1));
        ASSERT_TRUE(test::WaitFor([&] {
            return HostEvents().find("|Mouse|Up|") != std::string::npos;
        })) << HostEvents();
        const std::string events = HostEvents();
        const size_t down = events.find("|Mouse|Down|");
        ASSERT_NE(down, std::string::npos);
        EXPECT_LT(events.rfind("|Mouse|Move|", down), down) << "the move before the press";
        EXPECT_LT(down, events.find("|Mouse|Up|"));
        // "|Mouse|Down|x|y|Left|W|H|0|0|0": the point lies on the picture, right of the first move.
        const auto fields = [&](size_t at) {
            std::vector<std::string> f;
            std::string cur;
            for (size_t i = at + 1; i < events.size() && events[i] != '"'; ++i) {
                if (events[i] == '|')
                    f.push_back(cur), cur.clear();
                else
                    cur += events[i];
            }
            f.push_back(cur);
            return f;
        };
        const auto press = fields(down);
        ASSERT_EQ(press.size(), 10u) << events.substr(down, 60);
        EXPECT_EQ(press[4], "Left");
        EXPECT_EQ(std::vector<std::string>(press.end() - 3, press.end()),
                  std::vector<std::string>({"0", "0", "0"}));
        const int x = std::stoi(press[2]), y = std::stoi(press[3]), w = std::stoi(press[5]),
                  h = std::stoi(press[6]);
        EXPECT_GT(w, 0);
        EXPECT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << x << "," << y;
        const auto move = fields(events.find("|Mouse|Move|"));
        EXPECT_LT(std::stoi(move[2]), x);
    });
}

TEST_F(ParentLink, TypingOnAFrenchKeyboardTypesOnTheHostsDisplay) {
    // The host's own display, with a window that has its keyboard focus.
    test::Xvfb hostX("800x600x24");
    ASSERT_TRUE(hostX.Started());
    test::XKeyRecorder typed(hostX.Display());
    ASSERT_TRUE(typed.Opened());
    RunLiveSession(
        {}, false,
        [&](const std::string& display) {
            // The operator's keyboard is French (AZERTY).
            test::ChildProcess setxkbmap("/usr/bin/setxkbmap", {"-display", display, "fr"});
            ASSERT_EQ(setxkbmap.Wait(seconds(30)), 0);
            ASSERT_TRUE(test::FocusWindowNamed(display, "123 456 789"));
            ASSERT_TRUE(ViewerLogged(std::string(ui_lines::kKeyboardLayout) + "fr (0000040C, FR)"));
            ASSERT_TRUE(ViewerLogged(ui_lines::kKeyboardHeld));
            // X key codes are Linux key codes + 8.
            const unsigned circumflex = 34, e = 26, q = 24, six = 15, altGr = 108, shift = 50,
                           space = 65, ctrl = 37, c = 54;
            ASSERT_TRUE(test::PressKeys(
                display,
                {{circumflex, true}, {circumflex, false}, {e, true},    {e, false},        // ê
                 {q, true},          {q, false},                                           // a
                 {altGr, true},      {e, true},           {e, false},   {altGr, false},    // €
                 {altGr, true},      {six, true},         {six, false}, {altGr, false},    // |
                 {shift, true},      {q, true},           {q, false},   {shift, false},    // A
                 {space, true},      {space, false},                                       // ' '
                 {ctrl, true},       {c, true},           {c, false},   {ctrl, false}}));  // Ctrl+C
            EXPECT_TRUE(test::WaitFor([&] { return typed.Text() == "êa€|A ^c"; }))
                << typed.Text() << "\n"
                << HostEvents() << test::ReadFile(tmp.path() / "parent-stderr.txt");
            const std::string events = HostEvents();
            EXPECT_NE(events.find("|KeySTD|Down|69|ê|0000040C|2"), std::string::npos) << events;
            EXPECT_NE(events.find("|KeySTD|Down|69|€|0000040C|1"), std::string::npos);
            EXPECT_NE(events.find("|PipeDown|54|0000040C"), std::string::npos);
            EXPECT_NE(events.find("|KeySTD|Down|67|c|0000040C|0"), std::string::npos);

            // The pointer of the host's display follows the mouse over the picture.
            ASSERT_TRUE(test::PointerOnWindow(display, "123 456 789", 0.5, 0.5));
            ASSERT_TRUE(test::WaitFor(
                [&] { return HostEvents().find("|Mouse|Move|") != std::string::npos; }));
            Display* d = XOpenDisplay(hostX.Display().c_str());
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(test::WaitFor([&] {
                Window root, child;
                int rx = 0, ry = 0, wx = 0, wy = 0;
                unsigned mask = 0;
                XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
                return rx > 200 && rx < 600 && ry > 150 && ry < 450;
            }));
            XCloseDisplay(d);
        },
        hostX.Display());
}

class KeyboardLayouts : public ParentLink, public ::testing::WithParamInterface<int> {};

// Each layout in a session of its own: the viewer reads the keymap when it gets the keyboard.
TEST_P(KeyboardLayouts, TypeTheirOwnCharactersOnTheHost) {
    const auto& l = kLayouts[GetParam()];
    test::Xvfb hostX("800x600x24");
    ASSERT_TRUE(hostX.Started());
    test::XKeyRecorder typed(hostX.Display());
    ASSERT_TRUE(typed.Opened());
    RunLiveSession(
        {}, false,
        [&](const std::string& display) {
            test::ChildProcess setxkbmap("/usr/bin/setxkbmap", {"-display", display, l.layout});
            ASSERT_EQ(setxkbmap.Wait(seconds(30)), 0);
            ASSERT_TRUE(test::TakeFocus(display, "123 456 789"));
            ASSERT_TRUE(ViewerLogged(std::string(ui_lines::kKeyboardHook) + l.logged));
            ASSERT_TRUE(ViewerLogged(ui_lines::kKeyboardHeld));
            ASSERT_TRUE(test::PressKeys(display, l.keys));
            EXPECT_TRUE(test::WaitFor([&] { return typed.Text() == l.text; }))
                << typed.Text() << "\n"
                << HostEvents();
            const std::string events = HostEvents();
            for (const auto& frame : l.frames)
                EXPECT_NE(events.find(frame), std::string::npos) << frame << "\n" << events;
        },
        hostX.Display());
}

INSTANTIATE_TEST_SUITE_P(BelgianPolishTurkish, KeyboardLayouts, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(kLayouts[info.param].layout); });

TEST_F(ParentLink, TheOpenGlPanelShowsThePictureUnderTheMenuButtonAndTakesTheMouseAndTheKeyboard) {
    // The OpenGL panel draws in a window of its own inside the viewer's: the buttons over the
    // picture must stay above it, and clicks, keys and the menu button must still work.
    RunLiveSession({"--set", "Rendering=RenderOpenGL"}, false, [&](const std::string& display) {
        const std::string title = "123 456 789";
        ASSERT_TRUE(ViewerLogged(viewer_lines::kRenderModeSwitched)) << "no OpenGL under Xvfb";
        // The menu button (34x34, 4 pixels in from the picture's top right corner, below the
        // 36-pixel title bar) over the host's picture (its first monitor's blue).
        const int width = test::WindowSize(display, title).first;
        const QPoint button(width - 4 - 17, 36 + 4 + 17),
            buttonFace(width - 4 - 34 + 3, button.y()), picture(width / 2, 400);
        QImage shown;
        const auto light = [](QColor c) {
            return c.red() > 200 && c.green() > 200 && c.blue() > 200;
        };
        const auto blue = [](QColor c) {
            return std::abs(c.red() - 24) < 20 && std::abs(c.green() - 64) < 20 &&
                   std::abs(c.blue() - 112) < 20;
        };
        EXPECT_TRUE(test::WaitFor([&] {
            shown = test::WindowImage(display, title);
            return !shown.isNull() && light(shown.pixelColor(buttonFace)) &&
                   blue(shown.pixelColor(picture));
        })) << "menu button "
            << shown.pixelColor(buttonFace).name().toStdString() << ", picture "
            << shown.pixelColor(picture).name().toStdString();

        ASSERT_TRUE(test::PointerOnWindow(display, title, 0.5, 0.5, 1));
        EXPECT_TRUE(test::WaitFor([&] {
            return HostEvents().find("|Mouse|Up|") != std::string::npos;
        })) << HostEvents();
        // The menu opens, and closes again with a click on the picture; the keyboard stays
        // with the picture.
        ASSERT_TRUE(test::FocusWindowNamed(display, title));
        ASSERT_TRUE(test::ClickAt(display, title, button.x(), button.y()));
        ASSERT_TRUE(ViewerLogged(ui_lines::kMenuExpand));
        ASSERT_TRUE(test::PointerOnWindow(display, title, 0.3, 0.5, 1));
        ASSERT_TRUE(ViewerLogged(ui_lines::kMenuCollapse));
        ASSERT_TRUE(ViewerLogged(ui_lines::kKeyboardHeld));
        const unsigned q = 24;  // X key code of the US layout's "q"
        ASSERT_TRUE(test::PressKeys(display, {{q, true}, {q, false}}));
        EXPECT_TRUE(test::WaitFor([&] {
            return HostEvents().find("|KeySTD|Down|") != std::string::npos;
        })) << HostEvents();
    });
    const std::string log = ComponentLog("VRTC_OpenGL");
    EXPECT_NE(log.find(viewer_lines::kOpenGLReady), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(viewer_lines::kOpenGLPanelSize) + "0x0 -> "), std::string::npos)
        << log;
}

}  // namespace
}  // namespace orvane
