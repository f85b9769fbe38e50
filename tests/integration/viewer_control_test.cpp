// The real viewer control against orvane-host: frames become its picture,
// its requests change the host's monitor and privacy screen, and the picture
// follows the monitor's size.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvane
