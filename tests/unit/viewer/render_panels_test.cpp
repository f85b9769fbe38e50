/*
 * Unit tests for the viewer's panel helpers: how a picture is fitted and zoomed into a panel and
 * how panel points map back to picture pixels, how the render panel proxy switches modes while
 * keeping one frame store, and how cursors are built. Cursors come from a standard name table, a
 * drawn I-beam, or a host PNG whose size is checked from its header before decoding. The last test
 * shows how the host's alpha flag changes the local pointer's pixels and its serial number.
 */
#include "viewer/render_panels.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace orvane {
namespace {

// The picture keeps its proportions at the largest scale the panel allows, enlarging as well as
// shrinking, and is centred on the spare axis. For 1280x720 in 1024x640 the scale is min(0.8,
// 0.889) = 0.8, giving 1024x576 at y = (640 - 576) / 2 = 32. For 1024x768 in 1024x576 the scale is
// 0.75, giving 768x576 at x = 128. A zero-sized picture or panel gives an empty rectangle.
TEST(FitRect, KeepsProportionsAndCentres) {
    struct {
        QSize picture, panel;
        QRect expected;
    } cases[] = {
        {{1280, 720}, {1024, 576}, {0, 0, 1024, 576}},
        {{1280, 720}, {1024, 640}, {0, 32, 1024, 576}},
        {{1024, 768}, {1024, 576}, {128, 0, 768, 576}},
        {{640, 360}, {1280, 720}, {0, 0, 1280, 720}},
        {{0, 0}, {100, 100}, {}},
        {{100, 100}, {0, 0}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitRect(c.picture, c.panel), c.expected) << c.picture.width();
}

// 1280x720 in an 800x450 panel is an exact 0.625 fit, so with the viewport off the target equals
// FitRect.
TEST(FrameStore, AViewportDrawsAndMapsTheVisiblePartOfAZoomedPicture) {
    TFrameStore store;
    const QSize picture(1280, 720), panel(800, 450);
    EXPECT_EQ(store.PictureTarget(picture, panel), FitRect(picture, panel));
    // With the viewport on at zoom 2.0 and offset (100, 50), the target is the picture doubled in
    // size (2560x1440) and moved back by the offset.
    store.SetViewport(true, 2.0, 100, 50);
    const QRect target = store.PictureTarget(picture, panel);
    EXPECT_EQ(target, QRect(-100, -50, 2560, 1440));
    struct {
        QPoint at;
        int x, y;
    } cases[] = {{{0, 0}, 50, 25}, {{10, 10}, 55, 30}, {{799, 449}, 449, 249}};
    // Each expected pixel is the panel point plus the offset, halved and rounded down. (10, 10)
    // gives 110/2 = 55 and 60/2 = 30. (799, 449) gives 899/2 = 449.5 and 499/2 = 249.5, which land
    // on 449 and 249.
    for (const auto& c : cases) {
        int x = -1, y = -1;
        ASSERT_TRUE(PanelToPicture(c.at, picture, target, x, y));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // Turning the viewport off brings back the plain fit whatever zoom was set before.
    store.SetViewport(false, 1.0, 0, 0);
    EXPECT_EQ(store.PictureTarget(picture, panel), FitRect(picture, panel));
}

// The image and status written through Store() before the switches are still there afterwards, so
// each mode's panel shares one store. RenderingModeFromText falls back to the 2D mode for any text
// other than the two known names.
TEST(RenderPanelProxy, StartsWithTheTwoDPanelAndKeepsTheStoreAcrossSwitches) {
    TRenderPanelProxy proxy;
    EXPECT_EQ(proxy.RenderingMode(), rmDirect2D);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    proxy.Store().SetImage(image);
    proxy.Store().SetStatus(Connected, "");
    proxy.SwitchRenderMode(rmDirect2D);  // already there: nothing happens
    proxy.SwitchRenderMode(rmOpenGL);    // OpenGL, or the 2D panel when it cannot start
    EXPECT_EQ(proxy.Store().Image().pixelColor(1, 1), QColor(Qt::red));
    proxy.SwitchRenderMode(rmDirect2D);
    EXPECT_EQ(proxy.RenderingMode(), rmDirect2D);
    EXPECT_EQ(proxy.Store().Status(), Connected);
    EXPECT_EQ(RenderingModeFromText("RenderOpenGL"), rmOpenGL);
    EXPECT_EQ(RenderingModeFromText("RenderD2D"), rmDirect2D);
    EXPECT_EQ(RenderingModeFromText("anything"), rmDirect2D);
}

// The 32x32 I-beam has a two-pixel black stem in columns 15 and 16 over rows 4 to 27, and two-row
// black bars across x 10 to 22 at the top and bottom. White pixels border the black, and the rest
// is fully transparent.
TEST(Cursors, IBeamIsDrawnByRule) {
    const QImage img = CreateCustomIBeamCursorImage(32, 32);
    const auto black = [&](int x, int y) { return img.pixel(x, y) == qRgba(0, 0, 0, 255); };
    const auto white = [&](int x, int y) { return img.pixel(x, y) == qRgba(255, 255, 255, 255); };
    for (int y = 4; y <= 27; ++y) {
        EXPECT_TRUE(black(15, y) && black(16, y)) << y;
    }
    for (int x = 10; x <= 22; ++x)
        for (int y : {4, 5, 26, 27})
            EXPECT_TRUE(black(x, y)) << x << "," << y;
    EXPECT_FALSE(black(9, 4));
    EXPECT_FALSE(black(23, 4));
    EXPECT_TRUE(white(9, 4));  // the outline
    EXPECT_TRUE(white(14, 10));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // the rest is transparent
    EXPECT_EQ(qAlpha(img.pixel(30, 16)), 0);
}

// The standard table has 15 names. An unknown name maps to index 0, whose record is OCR_NORMAL
// with a non-empty picture, and to the arrow shape. A custom record whose picture does not decode
// also ends up as the arrow cursor.
TEST(Cursors, NamesOutsideTheTableTakeTheDefault) {
    EXPECT_EQ(StandardCursors().size(), 15u);
    EXPECT_EQ(StandardCursorIndex("OCR_HAND"), 11);
    EXPECT_EQ(StandardCursorIndex("SOMETHING"), 0);
    EXPECT_EQ(LocalShapeFor("OCR_IBEAM"), Qt::IBeamCursor);
    EXPECT_EQ(LocalShapeFor("SOMETHING"), Qt::ArrowCursor);
    const TScreenInfoIcon r = StandardCursorRecord("SOMETHING");
    EXPECT_EQ(r.Name, "OCR_NORMAL");
    EXPECT_FALSE(r.Img.empty());
    TScreenInfoIcon custom;
    custom.Custom = true;
    custom.Img = "not a png";
    EXPECT_EQ(CursorFromRecord(custom, DecodeCursorPng(custom.Img), true).shape(), Qt::ArrowCursor);
}

// Builds a solid ARGB picture of the given size and encodes it as PNG into memory through a
// QBuffer, so tests get real PNG bytes.
std::string Png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The same PNG with other dimensions in its header (and so a bad checksum).
std::string WithHeaderSize(std::string png, uint32_t width, uint32_t height) {
    // PNG bytes 0 to 7 are the signature and 8 to 15 the IHDR length and type, so width and height
    // sit big-endian at 16 and 20. They are written most significant byte first.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    return png;
}

// A host's cursor picture is measured from its header before it is decoded:
// what a cursor cannot be is refused without a decode, and the store keeps the
// cursor it had.
TEST(Cursors, HostPicturesAreBoundedBeforeTheyAreDecoded) {
    const std::string good = Png(32, 32);
    struct {
        const char* what;
        std::string png;
        const char* why;  // null: accepted
    } cases[] = {
        {"a cursor", good, nullptr},
        {"the largest", Png(256, 256), nullptr},
        {"6000x6000 in the header", WithHeaderSize(good, 6000, 6000),
         "a picture of 6000x6000 (at most 256x256)"},
        {"too wide", Png(257, 1), "a picture of 257x1"},
        {"empty", WithHeaderSize(good, 0, 32), "a picture of 0x32"},
        {"not a PNG", "GIF89a and then some more bytes", "not a PNG"},
        {"a header that lies", WithHeaderSize(good, 16, 16), "a PNG that does not decode"},
        {"too many bytes", good + std::string(kMaxCursorPngBytes, 'x'), "a PNG of "},
    };
    for (const auto& c : cases) {
        std::string why;
        const QImage image = DecodeCursorPng(c.png, &why);
        EXPECT_EQ(image.isNull(), c.why != nullptr) << c.what;
        // Each reason is checked as a prefix, since the full text can carry more detail, such as
        // the limit after the size.
        if (c.why)
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.what << ": " << why;
    }

    // A rejected picture leaves the store's current cursor untouched: both the stored record and
    // the decoded 32x32 image stay those of the last accepted one.
    TFrameStore store;
    TScreenInfoIcon cursor;
    cursor.Custom = true;
    cursor.Img = good;
    ASSERT_TRUE(store.SetCursor(cursor));
    TScreenInfoIcon huge = cursor;
    huge.Img = WithHeaderSize(good, 6000, 6000);
    std::string why;
    EXPECT_FALSE(store.SetCursor(huge, &why));
    EXPECT_EQ(store.CursorImage().size(), QSize(32, 32));
    EXPECT_EQ(store.Cursor().Img, good);
    cursor.Position = QPoint(40, 50);  // a pointer report: same picture, new place
    // Resending the same picture with only a new position is accepted and keeps the decoded image
    // size.
    EXPECT_TRUE(store.SetCursor(cursor));
    EXPECT_EQ(store.Cursor().Position, QPoint(40, 50));
    EXPECT_EQ(store.CursorImage().size(), QSize(32, 32));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// A custom cursor with a soft shadow: the host's alpha flag decides whether the local pointer
// blends it or shows each pixel fully or not at all, and a change of the flag makes the
// panel build its pointer again.
TEST(Cursors, TheHostsAlphaFlagDecidesHowACustomPointerIsBlended) {
    // The three top-left pixels test the alpha threshold: 100 is under half, 160 over it, and 0
    // fully clear. The rest of the picture is opaque red.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 0, 0, 255));
    picture.setPixel(0, 0, qRgba(0, 0, 0, 100));  // shadow, under half
    picture.setPixel(1, 0, qRgba(0, 0, 0, 160));  // shadow, over half
    picture.setPixel(2, 0, qRgba(0, 0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    TScreenInfoIcon custom;
    custom.Custom = true;
    custom.Img = std::string(png.constData(), static_cast<std::size_t>(png.size()));
    custom.HotSpot = QPoint(3, 4);

    TFrameStore store;
    ASSERT_TRUE(store.SetCursor(custom));
    const auto alphaOf = [&](int x) {
        return qAlpha(store.LocalCursor()
                          .pixmap()
                          .toImage()
                          .convertToFormat(QImage::Format_ARGB32)
                          .pixel(x, 0));
    };
    // Without the flag each pixel becomes fully opaque or fully clear: 100 rounds to 0 and 160 to
    // 255. The hot spot passes through unchanged.
    EXPECT_FALSE(store.AlphaCursor());
    EXPECT_EQ(alphaOf(0), 0);
    EXPECT_EQ(alphaOf(1), 255);
    EXPECT_EQ(alphaOf(2), 0);
    EXPECT_EQ(alphaOf(3), 255);
    EXPECT_EQ(store.LocalCursor().hotSpot(), QPoint(3, 4));

    const uint64_t serial = store.CursorSerial();
    // Turning the flag on rebuilds the pointer, shown by a new serial, and keeps the partial alpha
    // values to within one step.
    store.SetAlphaCursor(true);
    EXPECT_NE(store.CursorSerial(), serial);
    EXPECT_NEAR(alphaOf(0), 100, 1);
    EXPECT_NEAR(alphaOf(1), 160, 1);
    EXPECT_EQ(alphaOf(3), 255);
    const uint64_t blended = store.CursorSerial();
    store.SetAlphaCursor(true);  // every pointer report repeats it: nothing to build again
    EXPECT_EQ(store.CursorSerial(), blended);
}

}  // namespace
}  // namespace orvane
