/*
 * Shares the viewer's current picture, status, cursor, viewport and timing between threads through
 * one locked store, and turns it into pixels on screen. Writers put a new picture in the store,
 * then the proxy's PictureChanged either wakes the scaling thread, whose callback asks for a
 * repaint, or asks for one directly; PostRepaint merges these requests and runs one repaint on the
 * main thread. The 2D panel's paint reads the store once, lays the picture out in device pixels
 * with PictureTarget and draws bars, picture, host cursor, privacy mark and overlay. Going the
 * other way, the proxy filters the panel's mouse and drop events and maps widget positions back to
 * host picture pixels with the same target rectangle. Switching between the 2D and OpenGL panel
 * destroys the old panel before building the new one.
 */
#include "viewer/render_panels.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QUrl>
#include <QWheelEvent>

#include "app/main_thread.h"
#include "app/txtlog.h"
#include "viewer/diagnostics_overlay.h"
#include "viewer/opengl_panel.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {

// Only the exact text "RenderOpenGL" selects OpenGL; any other text, empty or misspelled, gives
// Direct2D.
TRenderingMode RenderingModeFromText(const std::string& text) {
    return text == "RenderOpenGL" ? rmOpenGL : rmDirect2D;
}

const char* RenderingModeName(TRenderingMode mode) {
    return mode == rmOpenGL ? "OpenGL" : "Direct2D";
}

// Wraps the picture's bytes in a QImage without copying them. A missing picture, one not at 4
// bytes per pixel, one with no pixels or with a non-positive size gives a null image. Format_RGB32
// ignores the fourth byte of each pixel.
QImage SharedPictureImage(TPicturePtr picture) {
    if (!picture || picture->bpp != 4 || picture->width <= 0 || picture->height <= 0 ||
        !picture->Pixels())
        return {};
    // These values are read before the move below empties `picture`.
    const uchar* bits = picture->Pixels();
    const int width = picture->width, height = picture->height, stride = picture->stride;
    // The image keeps the picture alive; const bits make any writer detach first.
    auto* hold = new TPicturePtr(std::move(picture));
    return QImage(
        bits, width, height, stride, QImage::Format_RGB32,
        [](void* p) { delete static_cast<TPicturePtr*>(p); }, hold);
}

namespace {
// Only differences of these values are used (arrival to paint), so the steady clock's epoch does
// not matter.
int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Arrival is timed only while an overlay is set; -1 means no arrival is waiting for a paint. Image
// and picture are swapped under one lock, so Image(picture) always returns a matching pair.
void TFrameStore::SetImage(QImage image, TPicturePtr picture) {
    const int64_t arrived = _timing ? NowUs() : -1;
    {
        std::lock_guard lock(_mutex);
        _image = std::move(image);
        _picture = std::move(picture);
        _arrivedUs = arrived;
    }
    ++_frames;
}
// Each arrival adds at most one wait: the first paint after it adds the gap and resets the mark to
// -1, so repaints of the same picture add nothing. Example: arrival at 1000 µs and paint at 17000
// µs add 16000 to the sum and 1 to the count.
void TFrameStore::CountPaint() {
    ++Painted;
    if (!_timing)
        return;
    const int64_t now = NowUs();
    std::lock_guard lock(_mutex);
    if (_arrivedUs >= 0 && now >= _arrivedUs) {
        _waitedUs += now - _arrivedUs;
        ++_waits;
    }
    _arrivedUs = -1;
}
// Running totals since the store was made; the mean wait is sumUs / count when count is not zero.
void TFrameStore::ArrivalToPaint(int64_t& sumUs, int64_t& count) const {
    std::lock_guard lock(_mutex);
    sumUs = _waitedUs;
    count = _waits;
}
// A non-null overlay turns arrival timing on and a null one turns it off; totals already gathered
// are kept.
void TFrameStore::SetOverlay(QImage image) {
    std::lock_guard lock(_mutex);
    _timing = !image.isNull();
    _overlay = std::move(image);
}
QImage TFrameStore::Overlay() const {
    std::lock_guard lock(_mutex);
    return _overlay;
}
// Drops only the picture; status, cursor, overlay and counters stay.
void TFrameStore::Clear() {
    std::lock_guard lock(_mutex);
    _image = QImage();
    _picture.reset();
}
QImage TFrameStore::Image() const {
    std::lock_guard lock(_mutex);
    return _image;  // shares the bytes; the writer replaces, never edits, an image
}
QImage TFrameStore::Image(TPicturePtr& picture) const {
    std::lock_guard lock(_mutex);
    picture = _picture;
    return _image;
}
void TFrameStore::SetStatus(ViewerStatus status, std::string text, std::string under) {
    std::lock_guard lock(_mutex);
    _status = status;
    _statusText = std::move(text);
    _statusUnder = std::move(under);
}
std::string TFrameStore::StatusUnderText() const {
    std::lock_guard lock(_mutex);
    return _statusUnder;
}
void TFrameStore::SetStatusScreen(TStatusScreenOptions options) {
    std::lock_guard lock(_mutex);
    _statusScreen = std::move(options);
}
TStatusScreenOptions TFrameStore::StatusScreen() const {
    std::lock_guard lock(_mutex);
    return _statusScreen;
}
ViewerStatus TFrameStore::Status() const {
    std::lock_guard lock(_mutex);
    return _status;
}
std::string TFrameStore::StatusText() const {
    std::lock_guard lock(_mutex);
    return _statusText;
}
void TFrameStore::SetPrivacy(bool on) {
    std::lock_guard lock(_mutex);
    _privacy = on;
}
bool TFrameStore::Privacy() const {
    std::lock_guard lock(_mutex);
    return _privacy;
}

// False when the new picture cannot be decoded (why is passed to the decoder), and the previous
// cursor then stays. The serial goes up when name, custom flag or picture changes, but not for a
// move alone, so ApplyLocalPointer rebuilds the local host pointer only when its shape may differ.
bool TFrameStore::SetCursor(const TScreenInfoIcon& record, std::string* why) {
    {
        // Most calls only move the pointer: its picture is decoded once, when it changes.
        std::lock_guard lock(_mutex);
        if (record.Img == _cursor.Img) {
            if (record.Name != _cursor.Name || record.Custom != _cursor.Custom)
                ++_cursorSerial;
            _cursor = record;
            return true;
        }
    }
    // Decoding runs without the lock, so painting threads are not held while a PNG is decoded.
    const QImage image = DecodeCursorPng(record.Img, why);
    if (image.isNull())
        return false;  // the previous cursor stays
    std::lock_guard lock(_mutex);
    // Compared again: another call may have replaced _cursor while the lock was released.
    if (record.Name != _cursor.Name || record.Custom != _cursor.Custom || record.Img != _cursor.Img)
        ++_cursorSerial;
    _cursor = record;
    _cursorImage = image;
    return true;
}
TScreenInfoIcon TFrameStore::Cursor() const {
    std::lock_guard lock(_mutex);
    return _cursor;
}
QImage TFrameStore::CursorImage() const {
    std::lock_guard lock(_mutex);
    return _cursorImage;
}
// Built under the lock, so the record and its decoded picture belong together.
QCursor TFrameStore::LocalCursor() const {
    std::lock_guard lock(_mutex);
    return CursorFromRecord(_cursor, _cursorImage, _alphaCursor);
}

// An invalid status-screen colour, such as a default-built QColor, falls back to black.
QColor PanelBackground(const TFrameStore& store) {
    const QColor c = store.StatusScreen().background;
    return c.isValid() ? c : QColor(Qt::black);
}

// Skipped when the store says not to draw it, while the local mouse is moving (the local pointer
// wears the host shape then) and for an empty picture. One scale serves both axes because the
// target keeps the picture's proportions. Example: picture 1920 wide in a 960-wide target gives
// 0.5; position (100,50) with hotspot (4,4) draws at target.left()+48, target.top()+23, at half
// size.
void DrawHostCursor(QPainter& p, const TFrameStore& store, const QRect& target, QSize picture) {
    if (!store.DrawHostCursor() || store.MouseMoving || picture.isEmpty())
        return;
    const TScreenInfoIcon c = store.Cursor();
    const QImage image = store.CursorImage();
    if (c.hidden || image.isNull())
        return;
    const double scale = static_cast<double>(target.width()) / picture.width();
    const QPointF at(target.left() + (c.Position.x() - c.HotSpot.x()) * scale,
                     target.top() + (c.Position.y() - c.HotSpot.y()) * scale);
    p.drawImage(QRectF(at, QSizeF(image.width() * scale, image.height() * scale)), image);
}

// A zoom of zero or less becomes 1.0, so PictureTarget never gets a zero or negative size from it.
void TFrameStore::SetViewport(bool on, double zoom, int panX, int panY) {
    std::lock_guard lock(_mutex);
    _viewport = on;
    _viewportZoom = zoom > 0 ? zoom : 1.0;
    _panX = panX;
    _panY = panY;
}

bool TFrameStore::ViewportOn() const {
    std::lock_guard lock(_mutex);
    return _viewport;
}

// Without a viewport the picture is fitted and centred. With one, it is scaled by the zoom and
// shifted by the pan, which is turned into device pixels. Example: pan (100,40), ratio 1.5, zoom
// 2, picture 800x600 gives QRect(-150,-60,1600,1200). The max keeps the size at least 1x1.
QRect TFrameStore::PictureTarget(QSize picture, QSize panel) const {
    std::lock_guard lock(_mutex);
    if (!_viewport || picture.isEmpty())
        return FitRect(picture, panel);
    const double ratio = _deviceRatio;
    return QRect(-qRound(_panX * ratio), -qRound(_panY * ratio),
                 std::max(1, qRound(picture.width() * _viewportZoom)),
                 std::max(1, qRound(picture.height() * _viewportZoom)));
}

// An empty picture or panel gives an empty rectangle, which PanelToPicture refuses. Example:
// picture 1920x1080 in panel 1000x800 scales to 1000x562 (integer division), placed at (0,119).
QRect FitRect(QSize picture, QSize panel) {
    if (picture.isEmpty() || panel.isEmpty())
        return {};
    const QSize size = picture.scaled(panel, Qt::KeepAspectRatio);
    return QRect((panel.width() - size.width()) / 2, (panel.height() - size.height()) / 2,
                 size.width(), size.height());
}

void DrawStatusText(QPainter& p, const QRect& area, const TFrameStore& store) {
    DrawStatusScreen(p, area, store.StatusScreen(), store.StatusText(), store.StatusUnderText());
}

// The privacy mark: an eye crossed out, in the picture's top-left corner,
// sized for a 1920-pixel-wide screen.
void DrawPrivacyMark(QPainter& p, const QRect& target, QSize picture) {
    // The two factors cancel to target.width() / 1920. Example: a 960-wide target gives 0.5, so a
    // 15x10 eye 5 pixels in from the target's corner; in a panned viewport the mark moves with the
    // picture.
    const double scale =
        static_cast<double>(target.width()) / picture.width() * picture.width() / 1920.0;
    const double w = 30 * scale, h = 20 * scale;
    const QPointF o(target.left() + 10 * scale, target.top() + 10 * scale);
    QPainterPath eye;
    eye.moveTo(o.x(), o.y() + h / 2);
    // Upper and lower lids: two curves whose control points sit 0.75 * h / 2 above and below the
    // middle line.
    eye.cubicTo(o.x() + w / 4, o.y() + h / 2 - 0.75 * h / 2, o.x() + 3 * w / 4,
                o.y() + h / 2 - 0.75 * h / 2, o.x() + w, o.y() + h / 2);
    eye.cubicTo(o.x() + 3 * w / 4, o.y() + h / 2 + 0.75 * h / 2, o.x() + w / 4,
                o.y() + h / 2 + 0.75 * h / 2, o.x(), o.y() + h / 2);
    const QColor red(244, 67, 12);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(red, 2 * scale));
    p.setBrush(Qt::NoBrush);
    p.drawPath(eye);
    p.setBrush(red);
    p.drawEllipse(QPointF(o.x() + w / 2, o.y() + h / 2), 0.12 * w, 0.12 * w);
    // The stroke crosses the eye from bottom-left to top-right.
    p.drawLine(QPointF(o.x() + 0.1 * w, o.y() + 0.9 * h),
               QPointF(o.x() + 0.9 * w, o.y() + 0.1 * h));
}

// Example: 801x601 at ratio 1.25 rounds 1001.25 and 751.25 to 1001x751.
QSize DeviceSize(QSize widget, double ratio) {
    return QSize(qRound(widget.width() * ratio), qRound(widget.height() * ratio));
}

// Example at ratio 1.5: a device rectangle from x 3 to 7 becomes widget x floor(2) = 2 to
// ceil(4.67) = 5, three pixels wide.
QRegion ToWidgetPixels(const QRegion& device, double ratio) {
    if (ratio == 1.0)
        return device;
    QRegion widget;
    for (const QRect& r : device) {
        // Outwards to whole widget pixels: a device pixel on the border is repainted too.
        const int left = static_cast<int>(std::floor(r.left() / ratio));
        const int top = static_cast<int>(std::floor(r.top() / ratio));
        const int right = static_cast<int>(std::ceil((r.left() + r.width()) / ratio));
        const int bottom = static_cast<int>(std::ceil((r.top() + r.height()) / ratio));
        widget += QRect(left, top, right - left, bottom - top);
    }
    return widget;
}

// True only for a positive ratio that differs from the stored one; callers then rescale or
// repaint. Each change is logged.
bool FollowDeviceRatio(TFrameStore& store, double ratio) {
    if (ratio <= 0 || ratio == store.DeviceRatio())
        return false;
    GF_Log("[TRenderPanelProxy] device pixel ratio " + std::to_string(ratio));
    store.SetDeviceRatio(ratio);
    return true;
}

namespace {

// The 2D panel: QPainter from the store's image. A picture shown at another
// size is drawn from the scaling thread's copy of the visible part at the
// shown size, pixel for pixel; until that copy is ready (a new size, zoom
// or pan) the picture is scaled while painting.
class T2DPanel : public QWidget, public IRenderPanel {
  public:
    // The paint always covers every pixel (bars and picture, or the status screen), so Qt need not
    // clear first. Mouse tracking lets moves without a pressed button reach the event filter and
    // mouseMoveEvent.
    T2DPanel(std::shared_ptr<TFrameStore> store, TPanelScaler* scaler, QWidget* parent)
        : QWidget(parent), _store(std::move(store)), _scaler(scaler) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName("RenderD2D");
        setMouseTracking(true);
    }
    QWidget* Widget() override { return this; }
    TRenderingMode Mode() const override { return rmDirect2D; }
    // An empty region repaints the whole panel; any other region is in device pixels and is
    // widened to widget pixels.
    void Repaint(const QRegion& region) override {
        if (region.isEmpty())
            update();
        else
            update(ToWidgetPixels(region, _store->DeviceRatio()));
    }

  protected:
    // The image is read once, so the whole paint uses one picture even if a new one arrives
    // meanwhile.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QImage image = _store->Image();
        // The scaling thread's copy was made for the old device size, so a ratio change wakes it.
        if (FollowDeviceRatio(*_store, devicePixelRatioF()))
            if (_scaler)
                _scaler->Wake();
        const ViewerStatus status = _store->Status();
        // Logged once per stretch without a picture while connected; the flag clears when a
        // picture is painted again.
        if (status == Connected && image.isNull() && !_missingLogged) {
            _missingLogged = true;
            _store->Log2D.WriteLog("[Paint] _IMGBuffer NULL " + std::to_string(width()) + "x" +
                                       std::to_string(height()),
                                   true);
        }
        if (status == Connected && !image.isNull()) {
            _missingLogged = false;
            LogPictureSize(image.size());
            // The picture is laid out and drawn on the screen's own pixels: 1:1 is one
            // host pixel on one device pixel, and a fitted picture is scaled once, to the
            // device size, rather than to the widget's size and then again by the screen.
            const double ratio = _store->DeviceRatio();
            const QSize panel = DeviceSize(size(), ratio);
            p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
            const QRect target = _store->PictureTarget(image.size(), panel);
            // The bars around a picture of another shape are the panel's background.
            const QColor bars = PanelBackground(*_store);
            // In a panned viewport the target can cover the whole panel, and then no bar is
            // filled.
            for (const QRect& r : QRegion(QRect(QPoint(), panel)).subtracted(QRegion(target)))
                p.fillRect(r, bars);
            // Also for the cursor; pictures drawn pixel for pixel are not affected.
            const bool smooth = _store->Smooth(image.size(), target);
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            TScaledPicture scaled;
            // Same size: drawn unscaled. Not smooth: scaled here by nearest neighbour. Smooth with
            // a copy from the scaler: that copy is drawn at its own position. Otherwise it is
            // scaled here and the scaler is woken so a later paint can use its copy.
            if (target.size() == image.size()) {
                p.drawImage(target.topLeft(), image);
            } else if (!smooth) {
                p.drawImage(target, image);  // nearest neighbour: the scaling thread smooths
            } else if (_scaler && _scaler->Take(image, target, panel, scaled)) {
                p.drawImage(scaled.at, scaled.image);
            } else {
                p.drawImage(target, image);
                if (_scaler)
                    _scaler->Wake();
            }
            // Counted after the picture and before the cursor and overlays; status screens are not
            // counted.
            _store->CountPaint();
            DrawHostCursor(p, *_store, target, image.size());
            if (_store->Privacy())
                DrawPrivacyMark(p, target, image.size());
            DrawDiagnosticsOverlay(p, *_store);
            return;
        }
        // No transform is set on this path, so the status screen is laid out in widget pixels over
        // the whole widget.
        DrawStatusText(p, rect(), *_store);
        DrawDiagnosticsOverlay(p, *_store);
    }

    // A view-only session's moves do not count: over a PC host's picture the
    // pointer stays the "no" shape.
    void mouseMoveEvent(QMouseEvent*) override {
        if (!_store->OnlyViewing)
            _store->MouseMoved = true;
    }

  private:
    // A picture of a new size is, for support, a new desktop and a new bitmap.
    void LogPictureSize(QSize size) {
        // Three lines per size change; the first change is logged as from 0x0.
        if (size == _loggedSize)
            return;
        const auto wh = [](QSize s) {
            return std::to_string(s.width()) + "x" + std::to_string(s.height());
        };
        TComponentLog& log = _store->Log2D;
        log.WriteLog("[TFD2DPaintPanel.SetDesktop] from  " + wh(_loggedSize) + " to " + wh(size));
        log.WriteLog("[Paint] Try CreateBitmap " + wh(size));
        log.WriteLog("[Paint] CreateBitmap " + wh(size));
        _loggedSize = size;
    }

    std::shared_ptr<TFrameStore> _store;
    TPanelScaler* _scaler;
    QSize _loggedSize{0, 0};
    bool _missingLogged = false;
};

}  // namespace

// The request runs on the scaling thread, so it uses the cached panel size rather than asking the
// widget. It comes back empty while not connected or hidden, and the panel size is turned into
// device pixels as in the paint. The callback takes the all-panel flag with exchange, so one
// SafeInvalidate leads to at most one full repaint.
TRenderPanelProxy::TRenderPanelProxy(QWidget* parent) : QWidget(parent) {
    setObjectName("RenderPanelProxy");
    _scaler = std::make_unique<TPanelScaler>(
        [this] {
            TPanelScaler::Request r;
            if (_store->Status() != Connected || !_shown)
                return r;
            r.source = _store->Image(r.picture);
            r.panel = DeviceSize(QSize(_panelWidth, _panelHeight), _store->DeviceRatio());
            r.target = _store->PictureTarget(r.source.size(), r.panel);
            return r;
        },
        [this](const QRegion& changed, bool all) {
            // A picture change repaints what changed; anything else all of the panel.
            PostRepaint(changed, _invalidateAll.exchange(false) || all);
        });
    // Read from sConf.ini next to the executable.
    _store->Interpolation =
        ReadInterpolation(QCoreApplication::applicationDirPath().toStdString() + "/sConf.ini");
    _panel = CreatePanel(rmDirect2D);
    // Frames per second, read once a second: the 2D panel counts frames as they
    // arrive, the OpenGL panel the frames it drew.
    connect(&_statsTimer, &QTimer::timeout, this, [this] {
        // Frames received and frames painted both come from the store, and the painted count is a
        // running total, so the difference since the last tick is taken.
        const int received = _store->TakeFrameCount();
        const int64_t painted = _store->Painted.load();
        const int drawn = static_cast<int>(painted - _paintedAtLastTurn);
        _paintedAtLastTurn = painted;
        _fps = _mode == rmOpenGL ? drawn : received;
    });
    _statsTimer.start(1000);
    // The local mouse counts as moving for 350 ms after a move: meanwhile the
    // local pointer takes the host cursor's shape instead of the drawn one.
    connect(&_mouseTimer, &QTimer::timeout, this, [this] {
        // MouseMoved is cleared each tick, so a move counts for one or two ticks: a move just
        // before a tick is seen at once, and the next tick without moves ends it, 350 to 700 ms
        // after the move.
        const bool moving = _store->MouseMoved.exchange(false) && _store->Status() == Connected;
        if (moving != _store->MouseMoving) {
            _store->MouseMoving = moving;
            if (_panel)
                _panel->Repaint(QRegion());  // the drawn host cursor comes or goes
        }
        // Also after a status, view-only or cursor change.
        ApplyLocalPointer();
    });
    _mouseTimer.start(350);
}

// The previous pointer goes into LocalPointerFor. setCursor is skipped when the same kind is
// already applied, except for the host shape, whose serial change forces a rebuild from the new
// cursor picture.
void TRenderPanelProxy::ApplyLocalPointer() {
    if (!_panel)
        return;
    TPointerFacts facts;
    facts.status = _store->Status();
    facts.picture = !_store->Image().isNull();
    facts.pcHost = _store->DrawHostCursor();
    facts.mouseMoving = _store->MouseMoving;
    facts.onlyViewing = _store->OnlyViewing;
    facts.panning = _store->Panning;
    const TLocalPointer next = LocalPointerFor(facts, _pointer);
    const uint64_t serial = _store->CursorSerial();
    if (_pointerApplied && next == _pointer &&
        (next != TLocalPointer::Host || serial == _pointerCursorSerial))
        return;
    _pointerApplied = true;
    _pointer = next;
    _pointerCursorSerial = serial;
    QCursor cursor;
    switch (next) {
        case TLocalPointer::Blank:
            cursor = QCursor(Qt::BlankCursor);
            break;
        case TLocalPointer::Forbidden:
            cursor = QCursor(Qt::ForbiddenCursor);
            break;
        case TLocalPointer::Host:
            cursor = _store->LocalCursor();
            break;
        case TLocalPointer::Arrow:
            cursor = QCursor(Qt::ArrowCursor);
            break;
        case TLocalPointer::Busy:
            cursor = QCursor(Qt::WaitCursor);
            break;
        case TLocalPointer::PanHand:
            cursor = QCursor(Qt::PointingHandCursor);
            break;
    }
    _panel->Widget()->setCursor(cursor);
}

// Applied at once, without waiting for the mouse timer.
void TRenderPanelProxy::SetPanCursor(bool on) {
    _store->Panning = on;
    ApplyLocalPointer();
}

void TRenderPanelProxy::SetLogActive(const std::string& logPath, bool active, bool debugOn) {
    _store->Log2D.SetLogActive(logPath, active, debugOn);
    _store->LogOpenGL.SetLogActive(logPath, active, debugOn);
}

// Marked dead first, so repaints already posted to the main thread do nothing. The scaler is
// destroyed before the other members.
TRenderPanelProxy::~TRenderPanelProxy() {
    *_alive = false;
    _scaler.reset();  // its thread reads the store and the panel size
}

// The application-wide attribute holds for every widget made after this call.
void StackAbovePicture(QWidget* overlay) {
    // A window of its own, beside the OpenGL panel's in the main window. It
    // still paints in the main window's picture (the 2D panel sees no change),
    // and a click on it activates the main window, whose keys go to the host.
    // Its parents and their other children stay without windows: those would
    // cover the panel's window.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    overlay->setAttribute(Qt::WA_DontCreateNativeAncestors);
    overlay->setAttribute(Qt::WA_NativeWindow);
}

bool PanelToPicture(QPoint pos, QSize picture, QSize panel, int& x, int& y) {
    return PanelToPicture(pos, picture, FitRect(picture, panel), x, y);
}

// Positions outside the target are clamped to the nearest edge pixel, so a point on the bars still
// maps to a picture pixel. The 64-bit product cannot overflow. Example: target x 100, width 500,
// picture 1000 wide: x 350 maps to 250 * 1000 / 500 = 500; x 99 gives -2, clamped to 0.
bool PanelToPicture(QPoint pos, QSize picture, const QRect& target, int& x, int& y) {
    if (target.width() <= 0 || target.height() <= 0)
        return false;
    const auto map = [](int p, int origin, int span, int size) {
        const int v = static_cast<int>(static_cast<int64_t>(p - origin) * size / span);
        return std::clamp(v, 0, size - 1);
    };
    x = map(pos.x(), target.x(), target.width(), picture.width());
    y = map(pos.y(), target.y(), target.height(), picture.height());
    return true;
}

// Example at ratio 1.5: widget x 10.7 becomes 16.05, so device pixel 16.
bool TRenderPanelProxy::PictureAt(QPointF pos, int& x, int& y) const {
    const QImage image = _store->Image();
    if (image.isNull() || !_panel)
        return false;
    // The device pixel under the pointer: on a scaled screen a widget pixel covers several,
    // and the pointer's fraction says which.
    const double ratio = _store->DeviceRatio();
    const QPoint device(static_cast<int>(std::floor(pos.x() * ratio)),
                        static_cast<int>(std::floor(pos.y() * ratio)));
    return PanelToPicture(
        device, image.size(),
        _store->PictureTarget(image.size(), DeviceSize(_panel->Widget()->size(), ratio)), x, y);
}

// All or nothing: one non-local URL makes the whole list empty.
std::vector<std::string> DroppedLocalFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

// Always returns true, so the panel never sees drag events itself. Drops without a handler, off
// the picture or without local files are refused. A drop hands over the files and the picture
// pixel; enter and move events are accepted and sent as mouse moves, so the host pointer follows
// the drag.
bool TRenderPanelProxy::DragEvent(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    int x = 0, y = 0;
    const bool onPicture = PictureAt(drop->position(), x, y);
    if (!OnFilesDropped || !onPicture || DroppedLocalFiles(drop->mimeData()).empty()) {
        drop->ignore();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        drop->acceptProposedAction();
        OnFilesDropped(DroppedLocalFiles(drop->mimeData()), x, y);
        return true;
    }
    drop->acceptProposedAction();
    if (OnMouse) {
        TPanelMouse m;
        m.kind = TPanelMouse::Move;
        m.x = x;
        m.y = y;
        OnMouse(m);
    }
    return true;
}

// Moving the window to another screen can change the device ratio, which needs a full rescale and
// repaint.
bool TRenderPanelProxy::event(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal &&
        FollowDeviceRatio(*_store, devicePixelRatioF())) {
        if (OnDeviceRatioChanged)
            OnDeviceRatioChanged();
        SafeInvalidate();
    }
    return QWidget::event(event);
}

// Only the current panel's events are handled. Drag events are swallowed while not connected. A
// mouse event is forwarded only when a picture is shown; it is always passed on as well.
bool TRenderPanelProxy::eventFilter(QObject* watched, QEvent* event) {
    if (!_panel || watched != _panel->Widget())
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        if (_store->Status() != Connected) {
            event->ignore();
            return true;
        }
        return DragEvent(event);
    }
    if (!OnMouse || _store->Status() != Connected)
        return QWidget::eventFilter(watched, event);
    TPanelMouse m;
    QPointF pos;
    switch (event->type()) {
        case QEvent::MouseMove:
            m.kind = TPanelMouse::Move;
            break;
        case QEvent::MouseButtonPress:
            m.kind = TPanelMouse::Down;
            break;
        case QEvent::MouseButtonRelease:
            m.kind = TPanelMouse::Up;
            break;
        case QEvent::MouseButtonDblClick:
            m.kind = TPanelMouse::DoubleClick;
            break;
        case QEvent::Wheel:
            m.kind = TPanelMouse::Wheel;
            break;
        default:
            return QWidget::eventFilter(watched, event);
    }
    // Widgets get positions rounded to whole widget pixels; on a scaled screen the global
    // position keeps the fraction that says which device pixel is under the pointer.
    const auto local = [&](QPointF global) { return _panel->Widget()->mapFromGlobal(global); };
    if (m.kind == TPanelMouse::Wheel) {
        const auto* w = static_cast<QWheelEvent*>(event);
        pos = local(w->globalPosition());
        m.delta = w->angleDelta().y();
    } else {
        const auto* me = static_cast<QMouseEvent*>(event);
        pos = local(me->globalPosition());
        const Qt::MouseButton b = me->button();
        if (m.kind != TPanelMouse::Move) {
            if (b == Qt::LeftButton)
                m.button = TMouseButton::Left;
            else if (b == Qt::RightButton)
                m.button = TMouseButton::Right;
            else if (b == Qt::MiddleButton)
                m.button = TMouseButton::Middle;
            else
                return QWidget::eventFilter(watched, event);  // side buttons are not sent
        }
    }
    if (!PictureAt(pos, m.x, m.y))
        return QWidget::eventFilter(watched, event);
    OnMouse(m);
    return QWidget::eventFilter(watched, event);  // the panel still sees it (local pointer shape)
}

// Hardware OpenGL gets no scaler and _scaling false, so PictureChanged repaints it directly. The
// size is cached for the scaling thread's requests.
std::unique_ptr<IRenderPanel> TRenderPanelProxy::CreatePanel(TRenderingMode mode) {
    std::unique_ptr<IRenderPanel> panel;
    if (mode == rmOpenGL) {
        GF_Log("[CreateOGLPanel] Creating OpenGL panel");
        panel = CreateOpenGLPanel(_store, _softwareOpenGL ? _scaler.get() : nullptr, this);
        GF_Log("[CreateOGLPanel] OpenGL panel created successfully");
    } else {
        GF_Log("[CreateD2DPanel] Creating Direct2D panel");
        panel = std::make_unique<T2DPanel>(_store, _scaler.get(), this);
        GF_Log("[CreateD2DPanel] Direct2D panel created successfully");
    }
    panel->Widget()->setGeometry(rect());
    _panelWidth = width();
    _panelHeight = height();
    _scaling = mode != rmOpenGL || _softwareOpenGL;
    panel->Widget()->installEventFilter(this);
    panel->Widget()->setAcceptDrops(true);
    panel->Widget()->show();
    return panel;
}

// The old panel is destroyed before the new one is made, so two panels never exist at once.
// Clearing _pointerApplied forces setCursor on the new widget, which has none set yet.
void TRenderPanelProxy::SwitchRenderMode(TRenderingMode mode) {
    if (mode == _mode && _panel) {
        GF_Log(std::string("[SwitchRenderMode] Already in ") + RenderingModeName(mode) + " mode");
        return;
    }
    GF_Log(std::string("[SwitchRenderMode] Switching from ") + RenderingModeName(_mode) + " to " +
           RenderingModeName(mode));
    std::lock_guard lock(_switchLock);
    GF_Log(std::string("[DestroyCurrentPanel] Destroying ") +
           (_mode == rmOpenGL ? "OpenGL" : "D2D") + " panel");
    _panel.reset();
    // The software flag is filled here, before CreatePanel decides whether the OpenGL panel gets
    // the scaler.
    if (mode == rmOpenGL && !OpenGLAvailable(&_softwareOpenGL)) {
        GF_Log("[SwitchRenderMode] ERROR creating OpenGL panel: no OpenGL context can be created",
               true);
        GF_Log("[SwitchRenderMode] Fallback to Direct2D");
        _mode = rmDirect2D;
        _panel = CreatePanel(rmDirect2D);
        _pointerApplied = false;
        ApplyLocalPointer();
        GF_Log("[SwitchRenderMode] Fallback successful");
        return;
    }
    _mode = mode;
    _panel = CreatePanel(mode);
    _pointerApplied = false;
    ApplyLocalPointer();
    _panel->Repaint(QRegion());
    GF_Log(viewer_lines::kRenderModeSwitched);
}

// The flag is taken in the scaling thread's callback, which turns the next repaint into a full
// one.
void TRenderPanelProxy::SafeInvalidate() {
    _invalidateAll = true;
    PictureChanged();
}

void TRenderPanelProxy::PictureChanged() {
    // A new picture is scaled first; the scaling thread then asks for the repaint.
    if (_scaling && _scaler)
        _scaler->Wake();
    else
        PostRepaint();
}

// Requests are merged under the mutex, and only the first one since the last repaint posts a call.
// The flag is cleared before taking the region, so a request arriving during the repaint posts
// again and is not lost. Without a main-thread object, or when already on the main thread, the
// repaint runs at once.
void TRenderPanelProxy::PostRepaint(const QRegion& region, bool all) {
    if (!all && region.isEmpty())
        return;
    {
        std::lock_guard lock(_repaintMutex);
        if (all)
            _repaintAll = true;
        else
            _repaintRegion += region;
    }
    if (_repaintPosted.exchange(true))
        return;
    std::weak_ptr<bool> alive = _alive;
    auto repaint = [this, alive] {
        if (auto a = alive.lock(); a && *a) {
            _repaintPosted = false;
            QRegion region;
            bool all = false;
            {
                std::lock_guard lock(_repaintMutex);
                std::swap(region, _repaintRegion);
                std::swap(all, _repaintAll);
            }
            if (!_panel)
                return;
            _panel->Repaint(all ? QRegion() : region);
        }
    };
    IMainThread* main = MainThread();
    if (!main || main->isMainThread())
        repaint();
    else
        main->post(repaint);
}

// The size is cached for the scaling thread; the panel always fills the proxy.
void TRenderPanelProxy::resizeEvent(QResizeEvent* event) {
    FollowDeviceRatio(*_store, devicePixelRatioF());
    _panelWidth = event->size().width();
    _panelHeight = event->size().height();
    if (_panel)
        _panel->Widget()->setGeometry(QRect(QPoint(0, 0), event->size()));
    SafeInvalidate();
}

// _shown gates the scaling thread's requests; showing again forces a full rescale and repaint.
void TRenderPanelProxy::showEvent(QShowEvent*) {
    FollowDeviceRatio(*_store, devicePixelRatioF());
    _shown = true;
    SafeInvalidate();
}

void TRenderPanelProxy::hideEvent(QHideEvent*) {
    _shown = false;
}

// Only the proxy's own background; the panel on top covers it.
void TRenderPanelProxy::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), PanelBackground(*_store));
}

}  // namespace orvane
