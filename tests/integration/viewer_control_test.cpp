// The real viewer control against orvane-host: frames become its picture,
// its requests change the host's monitor and privacy screen, and the picture
// follows the monitor's size.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>

#include "tests/support/qt_pump.h"
#include "tests/support/host_relay.h"
#include "tests/support/temp_dir.h"
#include "ui/qt_main_thread.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {
namespace {

using test::Pump;

TEST(ViewerControl, ShowsTheHostAndFollowsItsMonitorAndPrivacyScreen) {
    TQtMainThread mainThread;
    SetMainThread(&mainThread);
    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    test::ChildProcess host(std::string(ORVANE_BIN_DIR) + "/orvane-host",
                            {"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id", "viewer"}, {}, out,
                            true);
    ASSERT_TRUE(host.started());

    auto [client, control, engineError] = test::StartViewerSide(ORVANE_ENGINE_DIR);
    ASSERT_TRUE(control) << engineError;

    auto viewer = std::make_shared<TVRTCWinViewer>();
    viewer->resize(800, 450);
    viewer->show();
    std::atomic<bool> privacy{false};
    viewer->OnPrivateModeEvent = [&](bool on) { privacy = on; };
    test::HostRelay relay(host, out, client, control, "host1");
    relay.OnPeerCreated = [&] {
        viewer->SetPeer(control->GetPeer("host1"));
        viewer->Connect("host1", Connecting);
        control->AddDViewer("host1", viewer);
    };

    ASSERT_TRUE(Pump([&] { return viewer->Status() == Connected && viewer->FramesShown() >= 3; }))
        << test::ReadFile(out);
    EXPECT_EQ(viewer->DesktopHostWidth(), 1280);
    EXPECT_EQ(viewer->Picture().size(), QSize(1280, 720));
    // The host's first monitor is blue (24, 64, 112) away from its text and bar.
    const QColor c = viewer->Picture().pixelColor(1200, 650);
    EXPECT_NEAR(c.blue(), 112, 20);

    viewer->RequestMonitorResolutions();
    ASSERT_TRUE(Pump([&] { return viewer->ScreenSettings().size() == 3; }));

    viewer->RequestChangetActiveMonitor(1);
    ASSERT_TRUE(Pump([&] { return viewer->DesktopHostWidth() == 1024 && viewer->Status() == Connected; }));
    EXPECT_TRUE(Pump([&] { return viewer->Picture().size() == QSize(1024, 768); }));
    EXPECT_EQ(viewer->ActiveMonitor(), 1);

    viewer->SetPrivacyMode(true, "Maintenance", "Orvane");
    EXPECT_TRUE(Pump([&] { return privacy.load(); }));
    viewer->SetPrivacyMode(false, "", "");
    EXPECT_TRUE(Pump([&] { return !privacy.load(); }));

    control->CloseViewerCall("host1", true);
    EXPECT_TRUE(host.Wait(std::chrono::seconds(30)).has_value());
    viewer->Disconnect();
    SetMainThread(nullptr);
}

// Original size on a window smaller than the host's screen: scroll bars, the panel draws the
// visible part, and a click lands on the host's pixel under the pointer wherever it is scrolled.
TEST(ViewerControl, ZoomedPictureScrollsAndClicksLandOnThePixelUnderThePointer) {
    TQtMainThread mainThread;
    SetMainThread(&mainThread);
    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    const std::string events = (tmp.path() / "events.jsonl").string();
    test::ChildProcess host(std::string(ORVANE_BIN_DIR) + "/orvane-host",
                            {"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id",
                             "viewer", "--events", events},
                            {}, out, true);
    ASSERT_TRUE(host.started());
    auto [client, control, engineError] = test::StartViewerSide(ORVANE_ENGINE_DIR);
    ASSERT_TRUE(control) << engineError;
    auto viewer = std::make_shared<TVRTCWinViewer>();
    viewer->resize(800, 450);
    viewer->show();
    int zoomEvents = 0;
    viewer->OnZoomChanged = [&] { ++zoomEvents; };
    test::HostRelay relay(host, out, client, control, "host1");
    relay.OnPeerCreated = [&] {
        viewer->SetPeer(control->GetPeer("host1"));
        viewer->Connect("host1", Connecting);
        control->AddDViewer("host1", viewer);
    };
    ASSERT_TRUE(Pump([&] { return viewer->Status() == Connected && viewer->FramesShown() >= 1; }))
        << test::ReadFile(out);
    ASSERT_EQ(viewer->DesktopHostWidth(), 1280);
    EXPECT_NE(viewer->ZoomPercent(), 100) << "fitted into 800 x 450";

    viewer->SetLock1To1MAX(true);
    Pump([] { return false; }, 100);
    EXPECT_EQ(viewer->ZoomPercent(), 100);
    EXPECT_GT(zoomEvents, 0);
    QScrollBar* bars[2] = {};
    int n = 0;
    for (auto* b : viewer->findChildren<QScrollBar*>()) bars[n++] = b;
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
        const std::string frame = "|Mouse|Down|" + std::to_string(x) + "|" + std::to_string(y) +
                                  "|Left|1280|720|0|0|0";
        return Pump([&] { return test::ReadFile(events).find(frame) != std::string::npos; });
    };
    const int scrolledX = h->value();
    clickAt(QPoint(10, 20));
    EXPECT_TRUE(pressedAt(scrolledX + 10, bars[0] == h ? bars[1]->value() + 20
                                                        : bars[0]->value() + 20))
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

    control->CloseViewerCall("host1", true);
    EXPECT_TRUE(host.Wait(std::chrono::seconds(30)).has_value());
    viewer->Disconnect();
    SetMainThread(nullptr);
}

}  // namespace
}  // namespace orvane
