// What each panel puts on a real X screen: a picture shown at another size comes
// from the scaling thread's copy, which the OpenGL panel uploads and copies into
// its window's framebuffer upside down in OpenGL's terms. The picture must come
// out the right way up, in its place, and follow a change, with both panels alike.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <sstream>

#include "tests/support/qt_pump.h"
#include "tests/support/recording_client.h"
#include "tests/support/xvfb.h"
#include "ui/qt_main_thread.h"
#include "viewer/diagnostics_overlay.h"
#include "viewer/render_panels.h"

// After Qt's headers: Xlib's macros clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvane {
namespace {

std::string g_display;

// The colour of a screen pixel, as 0xRRGGBB.
unsigned ScreenPixel(int x, int y) {
    Display* d = XOpenDisplay(g_display.c_str());
    if (!d)
        return 0xFFFFFFFF;
    unsigned rgb = 0xFFFFFFFF;
    if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
        rgb = static_cast<unsigned>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return rgb;
}

// A 1280x720 picture: red, green, blue and white quadrants.
QImage Quadrants(QColor topLeft = Qt::red) {
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 640, 360, topLeft);
    p.fillRect(640, 0, 640, 360, Qt::green);
    p.fillRect(0, 360, 640, 360, Qt::blue);
    p.fillRect(640, 360, 640, 360, Qt::white);
    return image;
}

TEST(PanelPixels, BothPanelsShowAFittedPictureTheRightWayUpAndFollowAChange) {
    for (const TRenderingMode mode : {rmDirect2D, rmOpenGL}) {
        SCOPED_TRACE(RenderingModeName(mode));
        TRenderPanelProxy proxy;
        proxy.setWindowFlags(Qt::FramelessWindowHint);
        proxy.setGeometry(0, 0, 640, 400);  // the picture fits as 640x360 from row 20
        proxy.SwitchRenderMode(mode);
        ASSERT_EQ(proxy.RenderingMode(), mode) << "no OpenGL context under Xvfb";
        // The bars above and below the fitted picture are the panel's background colour.
        TStatusScreenOptions options = proxy.Store().StatusScreen();
        options.background = QColor(0x20, 0x40, 0x60);
        proxy.Store().SetStatusScreen(options);
        proxy.show();
        proxy.Store().SetStatus(Connected, "");
        proxy.Store().SetImage(Quadrants());
        proxy.PictureChanged();
        const QPoint origin = proxy.mapToGlobal(QPoint(0, 0));
        const auto at = [&](int x, int y) { return ScreenPixel(origin.x() + x, origin.y() + y); };
        const auto shows = [&](unsigned topLeft) {
            return at(160, 110) == topLeft && at(480, 110) == 0x00FF00 &&
                   at(160, 290) == 0x0000FF && at(480, 290) == 0xFFFFFF &&
                   at(320, 10) == 0x204060 && at(320, 390) == 0x204060;
        };
        const auto colours = [&] {
            std::ostringstream out;
            out << std::hex << at(160, 110) << " " << at(480, 110) << " " << at(160, 290) << " "
                << at(480, 290) << " " << at(320, 10) << " " << at(320, 390);
            return out.str();
        };
        EXPECT_TRUE(test::Pump([&] { return shows(0xFF0000); }, 20000)) << colours();
        // Painted again once the scaling thread's copy is ready: what is drawn then is that copy.
        for (int k = 0; k < 3; ++k) {
            const int64_t before = proxy.Store().Painted;
            proxy.SafeInvalidate();
            EXPECT_TRUE(test::Pump([&] { return proxy.Store().Painted > before; }, 20000));
        }
        EXPECT_TRUE(test::Pump([&] { return shows(0xFF0000); }, 20000)) << colours();
        proxy.Store().SetImage(Quadrants(Qt::yellow));
        proxy.PictureChanged();
        EXPECT_TRUE(test::Pump([&] { return shows(0xFFFF00); }, 20000)) << colours();

        // Pictures from a peer carry which tiles changed: only those are scaled again,
        // and the OpenGL panel uploads only that part of the scaled copy.
        auto peer =
            TPeer::Create(std::make_shared<test::RecordingClient>(), "h1", 0, "PC", TPType_Host);
        for (const QColor c :
             {QColor(Qt::red), QColor(Qt::cyan), QColor(Qt::magenta), QColor(Qt::red)}) {
            const QImage frame = Quadrants(c);
            {
                std::lock_guard lock(FrameLock());
                ASSERT_TRUE(peer->SetFrame(frame.constBits(), 1280, 720, 4, 0));
            }
            const TPicturePtr picture = peer->GetPicture();
            proxy.Store().SetImage(SharedPictureImage(picture), picture);
            proxy.PictureChanged();
            EXPECT_TRUE(test::Pump([&] { return shows(c.rgb() & 0xFFFFFF); }, 20000))
                << c.name().toStdString() << ": " << colours();
        }
        // A small mark inside one tile, then gone again: each picture shows the latest state.
        for (const bool mark : {true, false, true, false}) {
            QImage frame = Quadrants();
            if (mark)
                QPainter(&frame).fillRect(900, 100, 16, 16, Qt::yellow);  // shown at 450,70 (8x8)
            {
                std::lock_guard lock(FrameLock());
                ASSERT_TRUE(peer->SetFrame(frame.constBits(), 1280, 720, 4, 0));
            }
            const TPicturePtr picture = peer->GetPicture();
            proxy.Store().SetImage(SharedPictureImage(picture), picture);
            proxy.PictureChanged();
            EXPECT_TRUE(test::Pump(
                [&] { return at(454, 74) == (mark ? 0xFFFF00u : 0x00FF00u) && shows(0xFF0000); },
                20000))
                << mark << ": " << std::hex << at(454, 74);
        }
    }
}

TEST(PanelPixels, BothPanelsDrawTheDiagnosticsOverlayAndLeaveNothingWhenItGoes) {
    for (const TRenderingMode mode : {rmDirect2D, rmOpenGL}) {
        SCOPED_TRACE(RenderingModeName(mode));
        TRenderPanelProxy proxy;
        proxy.setWindowFlags(Qt::FramelessWindowHint);
        proxy.setGeometry(0, 0, 640, 400);  // the picture fits as 640x360 from row 20
        proxy.SwitchRenderMode(mode);
        ASSERT_EQ(proxy.RenderingMode(), mode) << "no OpenGL context under Xvfb";
        proxy.show();
        proxy.Store().SetStatus(Connected, "");
        proxy.Store().SetImage(Quadrants());
        proxy.PictureChanged();
        const QPoint origin = proxy.mapToGlobal(QPoint(0, 0));
        // Inside the box's padding, over the red quadrant.
        const auto corner = [&] { return ScreenPixel(origin.x() + 10, origin.y() + 30); };
        ASSERT_TRUE(test::Pump([&] { return corner() == 0xFF0000; }, 20000))
            << std::hex << corner();
        proxy.Store().SetOverlay(
            RenderDiagnosticsOverlay({"Video       H264 1280x720", "Frames/s    in 30"}, 1.0));
        proxy.RepaintAll();
        // The box darkens what is under it.
        EXPECT_TRUE(
            test::Pump([&] { return corner() != 0xFF0000 && (corner() >> 16) < 0x50; }, 20000))
            << std::hex << corner();
        proxy.Store().SetOverlay(QImage());
        proxy.RepaintAll();
        EXPECT_TRUE(test::Pump([&] { return corner() == 0xFF0000; }, 20000))
            << std::hex << corner();
    }
}

// The frames-per-second figure: the 2D panel counts the frames it receives, the
// OpenGL panel the frames it draws. A panel nobody sees draws nothing.
TEST(PanelPixels, TheOpenGlPanelCountsTheFramesItDraws) {
    struct Case {
        TRenderingMode mode;
        bool shown, counted;
    } cases[] = {{rmDirect2D, false, true}, {rmOpenGL, false, false}, {rmOpenGL, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(RenderingModeName(c.mode)) + (c.shown ? " shown" : " hidden"));
        TRenderPanelProxy proxy;
        proxy.setWindowFlags(Qt::FramelessWindowHint);
        proxy.setGeometry(0, 0, 640, 400);
        proxy.SwitchRenderMode(c.mode);
        ASSERT_EQ(proxy.RenderingMode(), c.mode) << "no OpenGL context under Xvfb";
        if (c.shown)
            proxy.show();
        proxy.Store().SetStatus(Connected, "");
        // Frames for three stats turns; the highest figure seen.
        int highest = 0;
        QElapsedTimer t;
        t.start();
        int k = 0;
        test::Pump(
            [&] {
                proxy.Store().SetImage(Quadrants(++k % 2 ? Qt::red : Qt::yellow));
                proxy.PictureChanged();
                highest = std::max(highest, proxy.FPS());
                return t.elapsed() > 3200;
            },
            20000);
        if (c.counted)
            EXPECT_GT(highest, 0);
        else
            EXPECT_EQ(highest, 0);
    }
}

}  // namespace
}  // namespace orvane

// A private X server first: the OpenGL panel needs a real GLX context.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    orvane::test::Xvfb x("800x600x24");
    if (!x.Started()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    orvane::g_display = x.Display();
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    orvane::TQtMainThread mainThread;
    orvane::SetMainThread(&mainThread);
    const int code = RUN_ALL_TESTS();
    orvane::SetMainThread(nullptr);
    return code;
}
