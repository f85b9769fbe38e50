// The picture the viewer shows is the peer's own copy of the frame, shared
// with every reader: a thumbnail or screenshot taken while the host changes
// its screen size keeps exactly the picture it took.

#include <gtest/gtest.h>

#include <QBuffer>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "session/desktop_control.h"
#include "tests/support/qt_pump.h"
#include "ui/qt_main_thread.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {
namespace {

// One screen size the fake host can send, filled with a single colour, so a picture's size alone
// tells which colour each of its pixels must be.
struct Screen {
    int width, height;
    QRgb colour;  // every pixel
};

// Rows are read as 32-bit QRgb values, so the image must be in a 32-bit format; alpha is forced to
// opaque before comparing, so a stored alpha byte never matters, and an empty image passes.
bool AllPixelsAre(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] | 0xFF000000u) != colour)
                return false;
    }
    return true;
}

TEST(ViewerPicture, AThumbnailOrScreenshotKeepsItsPictureWhileTheHostChangesSize) {
    TQtMainThread mainThread;
    SetMainThread(&mainThread);
    {
        auto client = TWebRtcClientVcl::Create("/nonexistent/");  // frames are handed in below
        auto control = TVRTCDesktopControl::Create();
        control->SetClientWebRTC(client);
        auto viewer = std::make_shared<TVRTCWinViewer>();
        viewer->resize(640, 360);
        viewer->show();
        // The peer is added by hand and the thread below hands frames straight to the client, so
        // no network session takes part.
        IPeerPtr peer = client->AddPeer("h1", 0, false, TPeerValues{});
        control->AddDViewer("h1", viewer);
        viewer->SetPeer(peer);
        viewer->Connect("h1", Connecting);

        // The three sizes differ, so colourFor maps each size to exactly one colour.
        const Screen screens[] = {
            {1920, 1080, 0xFF1EB45Au}, {1280, 720, 0xFFC83214u}, {800, 600, 0xFF102030u}};
        std::vector<std::vector<uint8_t>> pixels;
        for (const Screen& s : screens) {
            // The product is taken in size_t, e.g. 1920 * 1080 * 4 = 8294400 bytes, and each pixel
            // gets the colour's four bytes as they lie in memory.
            std::vector<uint8_t> px(static_cast<std::size_t>(s.width) * s.height * 4);
            for (std::size_t i = 0; i < px.size(); i += 4)
                std::memcpy(&px[i], &s.colour, 4);
            pixels.push_back(std::move(px));
        }
        // The engine's render thread: the host changes size every few frames.
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::thread engine([&] {
            for (int i = 0; !stop; ++i) {
                // Frames 0 to 2 use the first screen, 3 to 5 the second, 6 to 8 the third, then it
                // repeats, so the size changes every third frame.
                const int k = (i / 3) % 3;
                client->RenderRemoteFrame(peer, pixels[k].data(), screens[k].width,
                                          screens[k].height);
                ++sent;
                std::this_thread::yield();
            }
        });
        // No match means a picture whose size none of the screens has.
        auto colourFor = [&](QSize size) -> std::optional<QRgb> {
            for (const Screen& s : screens)
                if (size == QSize(s.width, s.height))
                    return s.colour;
            return std::nullopt;
        };
        int reads = 0;
        ASSERT_TRUE(test::Pump(
            [&] {
                const QImage picture = viewer->Picture();
                // Null until the first frame is shown, so the pump keeps waiting.
                if (picture.isNull())
                    return false;
                const auto colour = colourFor(picture.size());
                EXPECT_TRUE(colour.has_value()) << picture.width() << "x" << picture.height();
                // Ends the pump once the failure is recorded.
                if (!colour)
                    return true;
                // As the duration thread's thumbnail and the snapshot command read it.
                const QImage thumbnail =
                    picture.scaled(QSize(192, 108), Qt::KeepAspectRatio, Qt::SmoothTransformation);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                EXPECT_TRUE(picture.save(&buffer, "BMP"));
                // Meanwhile frames of every size went on arriving: nothing wrote into this one.
                const int before = sent;
                // Six more frames span at least one size change, whatever the phase of the cycle.
                EXPECT_TRUE(test::Pump([&] { return sent >= before + 6; }, 30000));
                EXPECT_TRUE(AllPixelsAre(picture, *colour))
                    << "picture " << picture.width() << "x" << picture.height();
                EXPECT_TRUE(AllPixelsAre(thumbnail, *colour));
                QImage saved;
                EXPECT_TRUE(saved.loadFromData(bytes, "BMP"));
                EXPECT_EQ(saved.size(), picture.size());
                EXPECT_TRUE(AllPixelsAre(saved, *colour));
                // Stops after 30 checked reads, or at the first failure so that it is not repeated
                // for every later picture.
                return ++reads >= 30 || ::testing::Test::HasFailure();
            },
            120000));
        // The thread is stopped and joined before the scope ends, because it uses the client and
        // peer that are destroyed there.
        stop = true;
        engine.join();
        EXPECT_GT(viewer->FramesShown(), 30);
        control->CloseViewerCall("h1", false);
        viewer->Disconnect();
    }
    // Cleared only after the inner scope has destroyed the viewer, control and client.
    SetMainThread(nullptr);
}

}  // namespace
}  // namespace orvane
