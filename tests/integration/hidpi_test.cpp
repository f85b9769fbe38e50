// Both panels on a screen of two device pixels per widget pixel (QT_SCALE_FACTOR=2
// on a real X server): at original size one host pixel lands on one device pixel,
// a fitted picture is drawn at the device's resolution (its finest detail
// survives), the host's cursor is as sharp as the picture, and a click lands on
// the host pixel under the pointer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>

#include <sstream>

#include "tests/support/qt_pump.h"
#include "tests/support/xvfb.h"
#include "ui/qt_main_thread.h"
#include "viewer/render_panels.h"

// After Qt's headers: Xlib's macros clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace orvane {
namespace {

std::string g_display;

// A block of the screen in device pixels, as 0xRRGGBB values row by row.
std::vector<unsigned> ScreenPixels(int x, int y, int w, int h) {
    std::vector<unsigned> out;
    Display* d = XOpenDisplay(g_display.c_str());
    if (!d)
        return out;
    if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap)) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                out.push_back(static_cast<unsigned>(XGetPixel(image, i, j)) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return out;
}

// The pointer off the panel: a resting pointer lets the panel draw the host's cursor.
void MovePointerAway() {
    Display* d = XOpenDisplay(g_display.c_str());
    if (!d)
        return;
    XTestFakeMotionEvent(d, -1, 1270, 1010, CurrentTime);
    XFlush(d);
    XCloseDisplay(d);
}

void ClickScreen(int x, int y) {
    Display* d = XOpenDisplay(g_display.c_str());
    ASSERT_NE(d, nullptr);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    XCloseDisplay(d);
}

// Clicks until the panel reports a press (a click that lands while a new window is still
// settling under the pointer can be lost); false when none came.
bool ClickUntil(int x, int y, const int& clickedX) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        ClickScreen(x, y);
        if (test::Pump([&] { return clickedX >= 0; }, 7000))
            return true;
    }
    return false;
}

// Host pictures whose finest detail is one pixel: (x + y) odd is white, else black,
// so any resampling turns it grey.
QImage Checkerboard(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
    return image;
}

// Columns two pixels wide, alternately white and black: halved, one device column each.
QImage Columns(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x / 2) % 2 ? 0xFF000000 : 0xFFFFFFFF);
    return image;
}

bool Light(unsigned rgb) {
    return (rgb & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 200;
}
bool Dark(unsigned rgb) {
    return (rgb & 0xFF) < 55 && ((rgb >> 8) & 0xFF) < 55;
}

std::string Hex(const std::vector<unsigned>& v, size_t n = 16) {
    std::ostringstream out;
    out << std::hex;
    for (size_t i = 0; i < v.size() && i < n; ++i)
        out << v[i] << " ";
    return out.str();
}

class HighDensity : public ::testing::TestWithParam<TRenderingMode> {
  protected:
    void SetUp() override {
        ratio = qApp->devicePixelRatio();
        MovePointerAway();
        proxy = std::make_unique<TRenderPanelProxy>();
        proxy->setWindowFlags(Qt::FramelessWindowHint);
        proxy->setGeometry(0, 0, 400, 225);  // 800x450 device pixels
        proxy->SwitchRenderMode(GetParam());
        ASSERT_EQ(proxy->RenderingMode(), GetParam()) << "no OpenGL context under Xvfb";
        proxy->show();
        proxy->Store().SetStatus(Connected, "");
        ASSERT_TRUE(test::Pump([&] { return proxy->Store().DeviceRatio() == ratio; }, 20000));
        const QPoint o = proxy->mapToGlobal(QPoint(0, 0));
        origin = QPoint(o.x() * ratio, o.y() * ratio);  // the screen's own pixels
    }
    void Show(const QImage& image) {
        proxy->Store().SetImage(image);
        proxy->PictureChanged();
    }
    // Waits until a block of the panel (device pixels from its corner) passes `check`.
    bool ShowsAt(int x, int y, int w, int h,
                 const std::function<bool(const std::vector<unsigned>&)>& check,
                 std::vector<unsigned>& last) {
        return test::Pump(
            [&] {
                last = ScreenPixels(origin.x() + x, origin.y() + y, w, h);
                return last.size() == static_cast<size_t>(w * h) && check(last);
            },
            20000);
    }

    std::unique_ptr<TRenderPanelProxy> proxy;
    QPoint origin;
    double ratio = 1;
};

TEST_P(HighDensity, OriginalSizeIsOneHostPixelOnOneDevicePixel) {
    const QImage host = Checkerboard(1600, 900);
    proxy->Store().SetViewport(true, 1.0, 0, 0);
    Show(host);
    // The pattern itself, pixel for pixel, from the corner and further in.
    const auto exact = [&](int hx, int hy) {
        return [&host, hx, hy](const std::vector<unsigned>& got) {
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i)
                    if (got[j * 8 + i] != (host.pixel(hx + i, hy + j) & 0xFFFFFF))
                        return false;
            return true;
        };
    };
    std::vector<unsigned> got;
    EXPECT_TRUE(ShowsAt(0, 0, 8, 8, exact(0, 0), got)) << Hex(got);
    EXPECT_TRUE(ShowsAt(401, 201, 8, 8, exact(401, 201), got)) << Hex(got);

    // Panned by 10x5 widget pixels: 20x10 host pixels move out at the top left, and a
    // click lands on the host pixel under the pointer. (Qt's X11 platform hands widgets
    // whole widget pixels: the clicks go to even device pixels, which those are.)
    proxy->Store().SetViewport(true, 1.0, 10, 5);
    proxy->SafeInvalidate();
    QImage marked = host;
    marked.setPixel(20 + 300, 10 + 150, 0xFFFF0000);  // one red host pixel
    Show(marked);
    EXPECT_TRUE(ShowsAt(
        300, 150, 1, 1, [](const std::vector<unsigned>& v) { return v[0] == 0xFF0000; }, got))
        << Hex(got);
    int clickedX = -1, clickedY = -1;
    proxy->OnMouse = [&](const TPanelMouse& m) {
        if (m.kind == TPanelMouse::Down) {
            clickedX = m.x;
            clickedY = m.y;
        }
    };
    ASSERT_TRUE(ClickUntil(origin.x() + 300, origin.y() + 150, clickedX));
    EXPECT_EQ(clickedX, 20 + 300);
    EXPECT_EQ(clickedY, 10 + 150);
}

TEST_P(HighDensity, AFittedPictureIsDrawnAtTheDevicesResolution) {
    // 1600x900 into 800x450 device pixels: each device column shows two host columns of
    // one colour, so the columns alternate on the screen. Drawn for 400 widget pixels and
    // enlarged, four host columns would meet in each widget pixel: all grey.
    Show(Columns(1600, 900));
    std::vector<unsigned> got;
    EXPECT_TRUE(ShowsAt(
        300, 200, 16, 1,
        [](const std::vector<unsigned>& v) {
            for (size_t i = 0; i < v.size(); ++i)
                if (i % 2 == 0 ? !Light(v[i]) : !Dark(v[i]))
                    return false;
            return true;
        },
        got))
        << Hex(got);
    // A click at device pixel (500, 300) is host pixel (1000, 600).
    int clickedX = -1, clickedY = -1;
    proxy->OnMouse = [&](const TPanelMouse& m) {
        if (m.kind == TPanelMouse::Down) {
            clickedX = m.x;
            clickedY = m.y;
        }
    };
    ASSERT_TRUE(ClickUntil(origin.x() + 500, origin.y() + 300, clickedX));
    EXPECT_EQ(clickedX, 1000);
    EXPECT_EQ(clickedY, 600);
}

TEST_P(HighDensity, TheHostsCursorIsAsSharpAsThePictureAtOriginalSize) {
    QImage arrow = Checkerboard(16, 16);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(arrow.save(&buffer, "PNG"));
    TScreenInfoIcon cursor;
    cursor.Img = png.toStdString();
    cursor.Position = QPoint(100, 60);
    proxy->Store().SetCursor(cursor);
    proxy->Store().SetViewport(true, 1.0, 0, 0);
    QImage host(1600, 900, QImage::Format_RGB32);
    host.fill(0xFF336699);
    Show(host);
    std::vector<unsigned> got;
    EXPECT_TRUE(ShowsAt(
        100, 60, 16, 16,
        [&](const std::vector<unsigned>& v) {
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i)
                    if (v[j * 16 + i] != (arrow.pixel(i, j) & 0xFFFFFF))
                        return false;
            return true;
        },
        got))
        << Hex(got);
}

INSTANTIATE_TEST_SUITE_P(Panels, HighDensity, ::testing::Values(rmDirect2D, rmOpenGL),
                         [](const auto& info) {
                             return std::string(RenderingModeName(info.param));
                         });

}  // namespace
}  // namespace orvane

// A private X server first (the OpenGL panel needs a real GLX context), and the
// doubled scale before Qt starts.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    orvane::test::Xvfb x("1280x1024x24");
    if (!x.Started()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    orvane::g_display = x.Display();
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_SCALE_FACTOR", "2", 0);
    QApplication app(argc, argv);
    orvane::TQtMainThread mainThread;
    orvane::SetMainThread(&mainThread);
    const int code = RUN_ALL_TESTS();
    orvane::SetMainThread(nullptr);
    return code;
}
