// The local pointer over the picture panel, the host's standard cursor
// pictures and the status screen's layout.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>

#include <set>

#include <QApplication>

#include "tests/support/qt_pump.h"
#include "viewer/cursor_theme.h"
#include "viewer/render_panels.h"
#include "viewer/viewer_state.h"

namespace orvane {
namespace {

Qt::CursorShape PanelPointer(TRenderPanelProxy& proxy) {
    QWidget* panel = proxy.findChild<QWidget*>("RenderD2D");
    return panel ? panel->cursor().shape() : Qt::CustomCursor;
}

bool PointerBecomes(TRenderPanelProxy& proxy, Qt::CursorShape shape) {
    return test::Pump([&] { return PanelPointer(proxy) == shape; }, 10000);
}

// Through a whole session with a PC host: hidden over the picture while the
// mouse rests, the host's shape while it moves, the status table's pointer on
// every status screen after that (never the hidden one), the "no" shape when
// only viewing, and the pan hand on the panel itself while panning.
TEST(PanelPointer, FollowsTheSessionAfterTheFirstConnectedPeriod) {
    TRenderPanelProxy proxy;
    proxy.resize(320, 200);
    TFrameStore& store = proxy.Store();
    store.SetDrawHostCursor(true);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    store.SetStatus(Connecting, "Connection in progress...");
    EXPECT_TRUE(PointerBecomes(proxy, Qt::WaitCursor));
    store.SetImage(image);
    store.SetStatus(Connected, "");
    ASSERT_TRUE(store.SetCursor(StandardCursorRecord("OCR_IBEAM")));
    EXPECT_TRUE(PointerBecomes(proxy, Qt::BlankCursor));
    store.MouseMoved = true;  // the panel's own move handling sets it
    EXPECT_TRUE(PointerBecomes(proxy, Qt::IBeamCursor));
    EXPECT_TRUE(PointerBecomes(proxy, Qt::BlankCursor));  // at rest again

    struct Step {
        ViewerStatus status;
        Qt::CursorShape shape;
    } steps[] = {
        {TryToReconnect, Qt::WaitCursor},      {Disconnecting, Qt::WaitCursor},
        {Connected, Qt::BlankCursor},          {Disconnecting, Qt::ArrowCursor},
        {DisconnectedByHost, Qt::ArrowCursor}, {Connected, Qt::BlankCursor},
        {WinLocked, Qt::ArrowCursor},          {Freezed, Qt::WaitCursor},
        {Connected, Qt::BlankCursor},          {AutoConnectionFailed, Qt::ArrowCursor},
    };
    for (const Step& s : steps) {
        store.SetStatus(s.status, s.status == Connected ? "" : StatusText(s.status));
        EXPECT_TRUE(PointerBecomes(proxy, s.shape)) << s.status << " " << PanelPointer(proxy);
    }

    store.SetStatus(Connected, "");
    store.OnlyViewing = true;
    EXPECT_TRUE(PointerBecomes(proxy, Qt::ForbiddenCursor));
    // A view-only move does not make the host's shape appear over a PC host's picture.
    QWidget* panel = proxy.findChild<QWidget*>("RenderD2D");
    ASSERT_NE(panel, nullptr);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &move);
    EXPECT_FALSE(store.MouseMoved);

    proxy.SetPanCursor(true);
    EXPECT_EQ(PanelPointer(proxy), Qt::PointingHandCursor);
    store.OnlyViewing = false;
    EXPECT_FALSE(test::Pump([&] { return PanelPointer(proxy) != Qt::PointingHandCursor; }, 800));
    proxy.SetPanCursor(false);
    EXPECT_EQ(PanelPointer(proxy), Qt::BlankCursor);
}

// Each standard cursor of the table has a picture of its own shape (the
// desktop theme's; the I-beam by rule), its hot spot inside it.
TEST(Cursors, EachStandardShapeHasItsOwnPicture) {
    std::set<QByteArray> pictures;
    for (int row = 0; row < 14; ++row) {  // row 14, OCR_ARROW, is the arrow of row 0
        const std::string name = StandardCursors()[static_cast<std::size_t>(row)].Name;
        const TScreenInfoIcon record = StandardCursorRecord(name);
        const QImage image = DecodeCursorPng(record.Img);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_TRUE(image.rect().contains(record.HotSpot)) << name;
        EXPECT_LE(image.width(), kMaxCursorSide);
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(pictures
                        .insert(QByteArray(reinterpret_cast<const char*>(argb.constBits()),
                                           static_cast<int>(argb.sizeInBytes())))
                        .second)
            << name << " is drawn as another shape";
    }
    EXPECT_EQ(StandardCursorRecord("OCR_ARROW").Img, StandardCursorRecord("OCR_NORMAL").Img);
    EXPECT_EQ(StandardCursorImage("OCR_IBEAM"), CreateCustomIBeamCursorImage(32, 32));
}

// A custom picture that does not decode leaves the previous cursor in place,
// picture and local pointer alike.
TEST(Cursors, AFailedCustomPictureKeepsThePreviousCursor) {
    TFrameStore store;
    ASSERT_TRUE(store.SetCursor(StandardCursorRecord("OCR_HAND")));
    const QImage before = store.CursorImage();
    const uint64_t serial = store.CursorSerial();
    TScreenInfoIcon custom = store.Cursor();
    custom.Name = "CUSTOM";
    custom.Custom = true;
    custom.Img = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');
    EXPECT_FALSE(store.SetCursor(custom));
    EXPECT_EQ(store.Cursor().Name, "OCR_HAND");
    EXPECT_EQ(store.CursorImage(), before);
    EXPECT_EQ(store.CursorSerial(), serial);
    EXPECT_EQ(store.LocalCursor().shape(), Qt::PointingHandCursor);
}

// The rows holding pixels of the text colour, within `columns`.
std::vector<int> InkRows(const QImage& image, QColor ink, int fromX, int toX) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            if (image.pixelColor(x, y) == ink) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// The status text is centred in the whole panel in the options' colours; the
// countdown is on a line of its own, centred in the lower half.
TEST(StatusScreen, TextCentredAndTheCountdownInTheLowerHalf) {
    TStatusScreenOptions o;
    o.background = QColor(240, 240, 240);
    o.text = Qt::black;
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter p(&image);
        DrawStatusScreen(p, image.rect(), o, "Reconnection in progress...", "");
    }
    EXPECT_EQ(image.pixelColor(0, 0), o.background);
    EXPECT_EQ(image.pixelColor(799, 599), o.background);
    std::vector<int> rows = InkRows(image, o.text, 0, 800);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR((rows.front() + rows.back()) / 2.0, 300, 12);
    EXPECT_LT(rows.back() - rows.front(), 45);  // one line of 30 pixels

    image.fill(Qt::red);
    {
        QPainter p(&image);
        DrawStatusScreen(p, image.rect(), o, "", "27");
    }
    rows = InkRows(image, o.text, 0, 800);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR((rows.front() + rows.back()) / 2.0, 450, 12);  // the middle of the lower half
    int left = 800, right = 0;
    for (int y : rows)
        for (int x = 0; x < 800; ++x)
            if (image.pixelColor(x, y) == o.text) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_NEAR((left + right) / 2.0, 400, 12);

    const TStatusScreenOptions d = DefaultStatusScreenOptions();
    EXPECT_EQ(d.fontFamily, "Open sans");
    EXPECT_EQ(d.pixelSize, 30);
    EXPECT_EQ(d.background, QApplication::palette().color(QPalette::Button));
}

}  // namespace
}  // namespace orvane
