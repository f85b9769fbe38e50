// The viewer control's recording: the conditions under which a start fails,
// and a recording of orvane-host's desktop that starts by itself with the
// first picture, goes on across a monitor switch and reads back with FFmpeg.

#include <gtest/gtest.h>

#include <QBuffer>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/host_relay.h"
#include "tests/support/qt_pump.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_decode.h"
#include "ui/qt_main_thread.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {
namespace {

using test::Pump;

class ViewerRecording : public ::testing::Test {
  protected:
    void SetUp() override { SetMainThread(&mainThread); }
    void TearDown() override {
        if (control && host) {
            control->CloseViewerCall("host1", true);
            EXPECT_TRUE(host->Wait(std::chrono::seconds(30)).has_value());
        }
        if (viewer)
            viewer->Disconnect();
        SetMainThread(nullptr);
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

TEST_F(ViewerRecording, AStartFailsWithoutPathLibraryOrFolder) {
    viewer = std::make_shared<TVRTCWinViewer>();
    viewer->Connect("host1", Connecting);
    viewer->SetDesktop(640, 360);
    // A file where a folder would have to be made.
    test::WriteFile(tmp.path() / "file", "x");
    struct {
        const char* what;
        std::string path;
        bool loadLibrary;
    } cases[] = {
        {"library missing", tmp.dir() + "rec", false},
        {"no recording path", "", true},
        {"folder cannot be made", tmp.dir() + "file/rec", true},
    };
    for (const auto& c : cases) {
        std::string msg;
        if (c.loadLibrary) {
            ASSERT_TRUE(TVideoRecClass::InitializeWrapper(ORVANE_RECORDER_DIR, msg)) << msg;
        }
        viewer->SetRecordingPath(c.path);
        EXPECT_FALSE(viewer->StartRecording()) << c.what;
        EXPECT_FALSE(viewer->IsRecording()) << c.what;
        EXPECT_EQ(viewer->GetRecordingTime(), 0) << c.what;
        EXPECT_EQ(viewer->StopRecording(), "") << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "rec"));

    // With all three, it records (the picture size known, no picture yet) and stops.
    viewer->SetRecordingPath(tmp.dir() + "rec/");
    ASSERT_TRUE(viewer->StartRecording());
    EXPECT_TRUE(viewer->IsRecording());
    const std::string folder = viewer->StopRecording();
    EXPECT_EQ(folder.rfind(tmp.dir() + "rec/host1/", 0), 0u) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(viewer->IsRecording());
    EXPECT_TRUE(test::DecodeVideo(viewer->RecordingFileName()).opened);
}

TEST_F(ViewerRecording, AutoStartRecordsTheHostAcrossAMonitorSwitch) {
    std::string msg;
    ASSERT_TRUE(TVideoRecClass::InitializeWrapper(ORVANE_RECORDER_DIR, msg)) << msg;
    host = std::make_unique<test::ChildProcess>(
        std::string(ORVANE_BIN_DIR) + "/orvane-host",
        std::vector<std::string>{"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id",
                                 "viewer"},
        std::map<std::string, std::string>{}, out, true);
    ASSERT_TRUE(host->started());
    auto side = test::StartViewerSide(ORVANE_ENGINE_DIR);
    ASSERT_TRUE(side.control) << side.error;
    client = side.client;
    control = side.control;
    viewer = std::make_shared<TVRTCWinViewer>();
    viewer->resize(800, 450);
    viewer->show();
    viewer->SetRecordingPath(tmp.dir());
    viewer->SetAutoStartRecording(true);
    int autoStarts = 0;
    viewer->OnAutoStartRecording = [&] { ++autoStarts; };

    relay = std::make_unique<test::HostRelay>(*host, out, client, control, "host1");
    relay->OnPeerCreated = [this] {
        viewer->SetPeer(control->GetPeer("host1"));
        viewer->Connect("host1", Connecting);
        control->AddDViewer("host1", viewer);
    };
    ASSERT_TRUE(Pump([&] { return viewer->IsRecording(); })) << test::ReadFile(out);
    EXPECT_FALSE(viewer->AutoStartRecording());
    ASSERT_TRUE(Pump([&] { return autoStarts == 1; }));
    ASSERT_EQ(viewer->DesktopHostWidth(), 1280);
    ASSERT_TRUE(Pump([&] { return viewer->GetRecordingTime() >= 2; }));

    // The host switches to its 1024 x 768 monitor: the recording goes on in its own size.
    viewer->RequestChangetActiveMonitor(1);
    ASSERT_TRUE(
        Pump([&] { return viewer->DesktopHostWidth() == 1024 && viewer->Status() == Connected; }));
    const int framesAfterSwitch = viewer->FramesShown();
    ASSERT_TRUE(Pump([&] { return viewer->FramesShown() >= framesAfterSwitch + 15; }));

    const std::string folder = viewer->StopRecording();
    const std::string file = viewer->RecordingFileName();
    EXPECT_EQ(viewer->GetRecordingTime(), 0);
    EXPECT_FALSE(viewer->IsRecording());
    const LocalTime now = ToLocalTime(std::chrono::system_clock::now());
    EXPECT_EQ(folder, RecordingFolder(tmp.dir(), "host1", now));
    EXPECT_EQ(file.rfind(folder, 0), 0u);
    // Later pictures do not start it again.
    const int shown = viewer->FramesShown();
    ASSERT_TRUE(Pump([&] { return viewer->FramesShown() >= shown + 5; }));
    EXPECT_FALSE(viewer->IsRecording());
    EXPECT_EQ(autoStarts, 1);

    const test::TDecodedVideo v = test::DecodeVideo(file, {0, 100000});
    ASSERT_TRUE(v.opened) << file;
    EXPECT_EQ(v.codec, "wmv2");
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.height, 720);
    EXPECT_GE(v.frames, 20);
    ASSERT_EQ(v.pictures.size(), 2u);
    // The host's first monitor is blue (24, 64, 112) away from its text and bar.
    int r, g, b;
    v.Pixel(0, 1200, 650, r, g, b);
    EXPECT_NEAR(r, 24, 24);
    EXPECT_NEAR(g, 64, 24);
    EXPECT_NEAR(b, 112, 24);
    // The last picture is the 4:3 monitor fitted between black bars.
    v.Pixel(1, 40, 360, r, g, b);
    EXPECT_LT(r + g + b, 60);
}

TEST_F(ViewerRecording, AOnePixelChangeReachesThePictureTheScreenshotAndTheRecording) {
    // The engine reports what changed and the viewer copies nothing else: a
    // one-pixel change must still reach every reader, also one in a frame the
    // viewer did not copy (its frame lock was busy) while the frames after it
    // report no change.
    constexpr int W = 640, H = 360;
    std::string msg;
    ASSERT_TRUE(TVideoRecClass::InitializeWrapper(ORVANE_RECORDER_DIR, msg)) << msg;
    client = TWebRtcClientVcl::Create("/nonexistent/");  // frames are handed in below
    auto ownControl = TVRTCDesktopControl::Create();
    ownControl->SetClientWebRTC(client);
    viewer = std::make_shared<TVRTCWinViewer>();
    viewer->resize(W, H);
    viewer->show();
    IPeerPtr peer = client->AddPeer("host1", 0, false, TPeerValues{});
    ownControl->AddDViewer("host1", viewer);
    viewer->SetPeer(peer);
    viewer->Connect("host1", Connecting);

    std::vector<uint8_t> frame(static_cast<std::size_t>(W) * H * 4, 0);
    for (std::size_t i = 3; i < frame.size(); i += 4)
        frame[i] = 255;
    std::mutex frameMutex;
    std::vector<int32_t> rects;  // the next frame's report
    bool whole = true, miss = false;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread engine([&] {
        std::vector<uint8_t> out;
        std::vector<int32_t> report;
        while (!stop) {
            bool first = false, missed = false;
            {
                std::lock_guard lock(frameMutex);
                out = frame;
                report.swap(rects);
                rects.clear();
                std::swap(first, whole);
                std::swap(missed, miss);
            }
            if (missed) {
                // What the client does when the frame lock is busy: no copy, and the
                // peer knows the next report does not relate to its picture.
                dynamic_cast<TPeer&>(*peer).FrameMissed();
            } else {
                client->RenderRemoteFrameDelta(peer, out.data(), W, H, 0, report.data(),
                                               first ? -1 : static_cast<int>(report.size() / 4));
            }
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    auto deliveredSince = [&](int before) { return Pump([&] { return sent >= before + 5; }); };
    auto setPixel = [&](int x, int y, uint8_t value) {
        uint8_t* p = &frame[(static_cast<std::size_t>(y) * W + x) * 4];
        p[0] = p[1] = p[2] = value;
    };
    ASSERT_TRUE(
        Pump([&] { return viewer->DesktopHostWidth() == W && !viewer->Picture().isNull(); }));
    viewer->SetRecordingPath(tmp.dir());
    ASSERT_TRUE(viewer->StartRecording());

    // A change the engine reports: one pixel, its 64x16 block.
    {
        std::lock_guard lock(frameMutex);
        setPixel(333, 201, 255);
        rects = {320, 192, 64, 16};
    }
    ASSERT_TRUE(deliveredSince(sent));
    // A change in a frame the viewer does not copy: later frames report nothing.
    {
        std::lock_guard lock(frameMutex);
        setPixel(100, 50, 255);
        rects = {64, 48, 64, 16};
        miss = true;
    }
    ASSERT_TRUE(deliveredSince(sent));
    ASSERT_TRUE(Pump([&] { return viewer->GetRecordingTime() >= 2; }));

    const QImage picture = viewer->Picture();
    ASSERT_EQ(picture.size(), QSize(W, H));
    QByteArray bytes;  // the screenshot, as the snapshot command saves it
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    QImage screenshot;
    ASSERT_TRUE(screenshot.loadFromData(bytes, "BMP"));
    for (const QImage* image : std::vector<const QImage*>{&picture, &screenshot}) {
        EXPECT_EQ(image->pixel(333, 201) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(image->pixel(100, 50) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(image->pixel(334, 201) & 0xFFFFFF, 0u);
    }

    viewer->StopRecording();
    stop = true;
    engine.join();
    const test::TDecodedVideo v = test::DecodeVideo(viewer->RecordingFileName(), {100000});
    ASSERT_TRUE(v.opened);
    ASSERT_EQ(v.pictures.size(), 1u);
    ASSERT_EQ(v.width, W);
    // Lossy, but a white pixel on black stands out from its surroundings.
    auto brightness = [&](int x, int y) {
        int r, g, b;
        v.Pixel(0, x, y, r, g, b);
        return r + g + b;
    };
    EXPECT_GT(brightness(333, 201), brightness(333, 240) + 60);
    EXPECT_GT(brightness(100, 50), brightness(100, 90) + 60);
    ownControl->CloseViewerCall("host1", false);
}

}  // namespace
}  // namespace orvane
