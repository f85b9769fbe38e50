// The real viewer control against orvane-host: frames become its picture,
// its requests change the host's monitor and privacy screen, and the picture
// follows the monitor's size.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/host_relay.h"
#include "tests/support/qt_pump.h"
#include "tests/support/temp_dir.h"
#include "ui/qt_main_thread.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {
namespace {

using test::Pump;

// orvane-host and an 800 x 450 viewer control on the viewer side of a session.
class ViewerControl : public ::testing::Test {
  protected:
    void SetUp() override { SetMainThread(&mainThread); }
    void TearDown() override {
        if (control && host) {
            control->CloseViewerCall("host1", true);
            EXPECT_TRUE(host->Wait(std::chrono::seconds(30)).has_value()) << test::ReadFile(out);
        }
        if (viewer)
            viewer->Disconnect();
        SetMainThread(nullptr);
    }

    // Starts the host (with `hostArgs` besides its ids) and the viewer side; the viewer
    // is shown and not yet connected, so that a test can set its events first.
    void Start(std::vector<std::string> hostArgs = {}) {
        std::vector<std::string> args = {"--engine", ORVANE_ENGINE_DIR, "--id",
                                         "host1",    "--viewer-id",     "viewer"};
        args.insert(args.end(), hostArgs.begin(), hostArgs.end());
        host =
            std::make_unique<test::ChildProcess>(std::string(ORVANE_BIN_DIR) + "/orvane-host", args,
                                                 std::map<std::string, std::string>{}, out, true);
        ASSERT_TRUE(host->started());
        auto side = test::StartViewerSide(ORVANE_ENGINE_DIR);
        ASSERT_TRUE(side.control) << side.error;
        client = side.client;
        control = side.control;
        viewer = std::make_shared<TVRTCWinViewer>();
        viewer->resize(800, 450);
        viewer->show();
    }

    // Relays the signalling until the viewer shows `frames` pictures.
    bool Connect(int frames) {
        relay = std::make_unique<test::HostRelay>(*host, out, client, control, "host1");
        relay->OnPeerCreated = [this] {
            viewer->SetPeer(control->GetPeer("host1"));
            viewer->Connect("host1", Connecting);
            control->AddDViewer("host1", viewer);
        };
        return Pump(
            [&] { return viewer->Status() == Connected && viewer->FramesShown() >= frames; });
    }

    TQtMainThread mainThread;
    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    std::unique_ptr<test::ChildProcess> host;
    std::shared_ptr<TWebRtcClientVcl> client;
    std::shared_ptr<TVRTCDesktopControl> control;
    std::shared_ptr<TVRTCWinViewer> viewer;
    std::unique_ptr<test::HostRelay> relay;
};

TEST_F(ViewerControl, ShowsTheHostAndFollowsItsMonitorAndPrivacyScreen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::atomic<bool> privacy{false};
    viewer->OnPrivateModeEvent = [&](bool on) { privacy = on; };
    ASSERT_TRUE(Connect(3)) << test::ReadFile(out);
    EXPECT_EQ(viewer->DesktopHostWidth(), 1280);
    EXPECT_EQ(viewer->Picture().size(), QSize(1280, 720));
    // The host's first monitor is blue (24, 64, 112) away from its text and bar.
    const QColor c = viewer->Picture().pixelColor(1200, 650);
    EXPECT_NEAR(c.blue(), 112, 20);

    viewer->RequestMonitorResolutions();
    ASSERT_TRUE(Pump([&] { return viewer->ScreenSettings().size() == 3; }));

    viewer->RequestChangetActiveMonitor(1);
    ASSERT_TRUE(
        Pump([&] { return viewer->DesktopHostWidth() == 1024 && viewer->Status() == Connected; }));
    EXPECT_TRUE(Pump([&] { return viewer->Picture().size() == QSize(1024, 768); }));
    EXPECT_EQ(viewer->ActiveMonitor(), 1);

    viewer->SetPrivacyMode(true, "Maintenance", "Orvane");
    EXPECT_TRUE(Pump([&] { return privacy.load(); }));
    viewer->SetPrivacyMode(false, "", "");
    EXPECT_TRUE(Pump([&] { return !privacy.load(); }));
}

// Original size on a window smaller than the host's screen: scroll bars, the panel draws the
// visible part, and a click lands on the host's pixel under the pointer wherever it is scrolled.
TEST_F(ViewerControl, ZoomedPictureScrollsAndClicksLandOnThePixelUnderThePointer) {
    const std::string events = (tmp.path() / "events.jsonl").string();
    ASSERT_NO_FATAL_FAILURE(Start({"--events", events}));
    int zoomEvents = 0;
    viewer->OnZoomChanged = [&] { ++zoomEvents; };
    ASSERT_TRUE(Connect(1)) << test::ReadFile(out);
    ASSERT_EQ(viewer->DesktopHostWidth(), 1280);
    EXPECT_NE(viewer->ZoomPercent(), 100) << "fitted into 800 x 450";

    viewer->SetLock1To1MAX(true);
    Pump([] { return false; }, 100);
    EXPECT_EQ(viewer->ZoomPercent(), 100);
    EXPECT_GT(zoomEvents, 0);
    QScrollBar* bars[2] = {};
    int n = 0;
    for (auto* b : viewer->findChildren<QScrollBar*>())
        bars[n++] = b;
    ASSERT_EQ(n, 2);
    QScrollBar* h = bars[0]->orientation() == Qt::Horizontal ? bars[0] : bars[1];
    EXPECT_TRUE(h->isVisible());
    EXPECT_GT(h->value(), 0) << "entered centred";
    // The panel keeps the window's size: only the visible part is drawn.
    auto* panel = viewer->RenderPanel().findChild<QWidget*>("RenderD2D");
    ASSERT_NE(panel, nullptr);
    EXPECT_LE(viewer->RenderPanel().width(), 800);

    const auto clickAt = [&](QPoint p) {
        QMouseEvent press(QEvent::MouseButtonPress, p, panel->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, panel->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &release);
    };
    const auto pressedAt = [&](int x, int y) {
        const std::string frame =
            "|Mouse|Down|" + std::to_string(x) + "|" + std::to_string(y) + "|Left|1280|720|0|0|0";
        return Pump([&] { return test::ReadFile(events).find(frame) != std::string::npos; });
    };
    const int scrolledX = h->value();
    clickAt(QPoint(10, 20));
    EXPECT_TRUE(
        pressedAt(scrolledX + 10, bars[0] == h ? bars[1]->value() + 20 : bars[0]->value() + 20))
        << test::ReadFile(events);
    h->setValue(0);
    clickAt(QPoint(30, 20));
    EXPECT_TRUE(pressedAt(30, (bars[0] == h ? bars[1] : bars[0])->value() + 20))
        << test::ReadFile(events);

    viewer->ZoomIn();
    EXPECT_EQ(viewer->ZoomPercent(), 110);
    viewer->SetLock1To1MAX(false);
    Pump([] { return false; }, 100);
    EXPECT_FALSE(h->isVisible());
    EXPECT_LT(viewer->ZoomPercent(), 100);
}

// What the host says on command ("send ...", "chat ..." on its standard input) reaches the
// real viewer and its answers reach the host.
TEST_F(ViewerControl, HandlesWhatTheHostSaysOnCommand) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::mutex mutex;
    std::vector<std::string> seen;
    auto saw = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        return std::find(seen.begin(), seen.end(), what) != seen.end();
    };
    auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        seen.push_back(what);
    };
    viewer->OnReceiveMonitorsInfo = [&](int count, int active, int, int) {
        note("monitors " + std::to_string(count) + " " + std::to_string(active));
    };
    viewer->OnChangeVideoQuality = [&](TVRTCVideoQualty q) {
        note("quality " + VideoQualityName(q));
    };
    ASSERT_TRUE(Connect(3)) << test::ReadFile(out);
    control->OnReceiveChatMessage = [&](const std::string& peer, const std::string& text) {
        note("chat " + peer + " " + text);
    };
    control->OnReceiveClipboard = [&](const IPeerPtr&, const std::string& format,
                                      const std::string&) { note("clipboard " + format); };
    auto hostSays = [&](const std::string& line) { ASSERT_TRUE(host->WriteStdin(line + "\n")); };

    hostSays("send ARUAL");  // the viewer answers that it is alive
    EXPECT_TRUE(Pump([&] {
        return test::ReadFile(out).find(R"("peerevent":0)") != std::string::npos;
    })) << test::ReadFile(out);
    hostSays("send MonCHA 3 2");  // no list, no final "|"
    EXPECT_TRUE(Pump([&] { return saw("monitors 3 2"); }));
    hostSays("send MonCHA 2 0 0:1280x720<1:800x600<");
    EXPECT_TRUE(Pump([&] { return saw("monitors 2 0") && viewer->ScreenSettings().size() == 2; }));
    hostSays("send ACSPEPASTE");
    EXPECT_TRUE(Pump([&] { return saw("clipboard ACSPEPASTE"); }));
    hostSays("send CHQUALITY VQ_Poor");
    EXPECT_TRUE(Pump([&] { return saw("quality VQ_Poor"); }));
    hostSays("send CHQUALITY VQ_Unheard");  // an unknown preset is ignored
    hostSays("chat ciao è");
    EXPECT_TRUE(Pump([&] { return saw("chat host1 ciao è"); }));
    EXPECT_FALSE(saw("quality VQ_Unheard"));

    // The viewer's chat and monitor power reach the host.
    viewer->SendChatText("hello host");
    EXPECT_TRUE(Pump([&] {
        return test::ReadFile(out).find(R"("chat":"hello host")") != std::string::npos;
    })) << test::ReadFile(out);
    control->PowerOffPeerMonitor("host1", true);
    EXPECT_TRUE(
        Pump([&] { return test::ReadFile(out).find(R"("value":"off")") != std::string::npos; }));
    control->PowerOffPeerMonitor("host1", false);
    EXPECT_TRUE(
        Pump([&] { return test::ReadFile(out).find(R"("value":"on")") != std::string::npos; }));
}

// The session's states hold against what still arrives: a minimised window takes no frames,
// a desktop report changes the status at once, and nothing revives a closed session.
TEST_F(ViewerControl, LateFramesAndReportsKeepTheSessionsState) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Connect(3)) << test::ReadFile(out);

    // The host's own pointer reports (with a desktop) may come in between: the change is
    // caught as it is made.
    std::atomic<bool> minimised{false};
    viewer->State().OnStatusChanging = [&](ViewerStatus, ViewerStatus next, bool&) {
        if (next == RDPMinimized)
            minimised = true;
    };
    viewer->SetDesktopShown(false);  // "NoGUI", or a pointer report without a desktop
    EXPECT_TRUE(minimised.load()) << "minimised at once, not at the watchdog's next tick";
    viewer->SetDesktopShown(true);
    EXPECT_TRUE(Pump([&] { return viewer->Status() == Connected; }));

    // A status set again still has its side effects: connected after a reconnection asks the
    // host for its display modes, even when the status already read Connected.
    std::atomic<int> modeLists{0};
    viewer->OnReceiveMonitorResolution = [&](const std::vector<TVRTCScreenResolution>&) {
        ++modeLists;
    };
    viewer->HostStartsNewCall();
    viewer->SetStatus(Connected);
    EXPECT_TRUE(Pump([&] { return modeLists > 0; }));

    viewer->SetActive(false);
    const int shown = viewer->FramesShown();
    // The host sends 15 frames a second: two seconds without one taken is the rule, not luck.
    EXPECT_FALSE(Pump([&] { return viewer->FramesShown() > shown; }, 2000));
    viewer->SetActive(true);
    EXPECT_TRUE(Pump([&] { return viewer->FramesShown() > shown; }));

    viewer->SetStatus(Disconnecting);  // the window closes the session; the call still runs
    const int atClose = viewer->FramesShown();
    EXPECT_FALSE(
        Pump([&] { return viewer->Status() != Disconnecting || viewer->FramesShown() > atClose; },
             2000));
    viewer->SetDesktopShown(true);
    viewer->SetStatus(Connected);
    EXPECT_EQ(viewer->Status(), Disconnecting);
}

}  // namespace
}  // namespace orvane
