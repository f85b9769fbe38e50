// The viewer control as a scroll box around the render panel: applies what
// TPictureLayout computes and routes the right-button gestures.

#include <cmath>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyle>
#include <QThread>

#include "app/cmdline.h"
#include "app/lang.h"
#include "app/txtlog.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

namespace {

// "Viewport" of section "Rendering" in sConf.ini beside the program: on unless
// the file says a number that is 0.
bool ViewportSetting() {
    const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/sConf.ini";
    const std::optional<std::string> value = GF_IniValue(path, "Rendering", "Viewport");
    return !value || StrToIntDef(*value, 1) != 0;
}

}  // namespace

void TVRTCWinViewer::SetUpLayout() {
    _layout = std::make_unique<TPictureLayout>(ViewportSetting());
    _hBar = new QScrollBar(Qt::Horizontal, this);
    _vBar = new QScrollBar(Qt::Vertical, this);
    StackAbovePicture(_hBar);
    StackAbovePicture(_vBar);
    _hBar->hide();
    _vBar->hide();
    // The operator scrolled: the layout takes the positions and the panel follows.
    const auto scrolled = [this] {
        if (_applyingLayout)
            return;
        _layout->Pan(_hBar->value(), _vBar->value());
        _layout->EndLivePan();
        CalculateAndRepaintPanel();
    };
    connect(_hBar, &QScrollBar::valueChanged, this, scrolled);
    connect(_vBar, &QScrollBar::valueChanged, this, scrolled);

    TRightButtonHooks h;
    h.rightHeld = [] { return (QGuiApplication::mouseButtons() & Qt::RightButton) != 0; };
    h.mouseScreen = [](int& x, int& y) {
        const QPoint p = QCursor::pos();
        x = p.x();
        y = p.y();
    };
    h.mouseClient = [this](int& x, int& y) {
        const QPoint p = mapFromGlobal(QCursor::pos());
        x = p.x();
        y = p.y();
    };
    h.sendButton = [this](bool, bool down, int fx, int fy) {
        if (down)
            _mouse->SendMouseDown(TMouseButton::Right, fx, fy);
        else
            _mouse->SendMouseUp(TMouseButton::Right, fx, fy);
    };
    // On the panel itself: a pointer set on the proxy is hidden by the panel's own.
    h.panCursor = [this](bool on) { _proxy->SetPanCursor(on); };
    h.dragW = h.dragH = QApplication::startDragDistance();
    _gestures = std::make_unique<TRightButtonGestures>(*_layout, std::move(h));
    _proxy->OnDeviceRatioChanged = [this] { CalculateAndRepaintPanel(); };
}

int TVRTCWinViewer::LogicalPixels(int hostPixels) const {
    // The layout works in widget pixels; on a high-density screen one host pixel is one
    // device pixel at 1:1, a fraction of a widget pixel.
    const double ratio = devicePixelRatioF();
    if (hostPixels <= 0 || ratio <= 0 || ratio == 1.0)
        return hostPixels;
    return std::max(1, static_cast<int>(std::lround(hostPixels / ratio)));
}

TLayoutInput TVRTCWinViewer::LayoutInput() const {
    TLayoutInput in;
    const ViewerStatus status = _state.Status();
    in.connected = status == Connected;
    in.changingScreen = status == ChangingScreen;
    in.hasPanel = true;
    in.panelOpenGL = _proxy->RenderingMode() == rmOpenGL;
    const int rw = LogicalPixels(DesktopHostWidth()), rh = LogicalPixels(DesktopHostHeight());
    if ((in.connected || in.changingScreen) && rw > 0 && rh > 0) {
        in.pictureW = rw;
        in.pictureH = rh;
    } else {
        in.pictureW = width();
        in.pictureH = height();
    }
    in.vScrollBarW = _vBar->isVisible() ? _vBar->sizeHint().width() : 0;
    in.hScrollBarH = _hBar->isVisible() ? _hBar->sizeHint().height() : 0;
    in.areaW = width() - in.vScrollBarW;
    in.areaH = height() - in.hScrollBarH;
    in.controlH = height();
    return in;
}

void TVRTCWinViewer::CalculateAndRepaintPanel() {
    if (QThread::currentThread() != thread()) {
        // Queued on the widget: dropped with it when it is gone.
        QMetaObject::invokeMethod(
            this, [this] { CalculateAndRepaintPanel(); }, Qt::QueuedConnection);
        return;
    }
    try {
        _layout->Calculate(LayoutInput());
        ApplyLayout();
    } catch (const std::exception& e) {
        WriteLog(std::string("[CalculateAndRepaintPanel] EX ") + e.what(), true);
    }
    _proxy->SafeInvalidate();
}

void TVRTCWinViewer::ApplyLayout(int depth) {
    _applyingLayout = true;
    const TScrollState h = _layout->HScroll(), v = _layout->VScroll();
    const bool showH = h.range > 0, showV = v.range > 0;
    const bool barsChanged = showH != _hBar->isVisible() || showV != _vBar->isVisible();
    const int barW = _vBar->sizeHint().width(), barH = _hBar->sizeHint().height();
    const int areaW = width() - (showV ? barW : 0), areaH = height() - (showH ? barH : 0);
    _hBar->setVisible(showH);
    _vBar->setVisible(showV);
    if (showH) {
        _hBar->setGeometry(0, height() - barH, areaW, barH);
        _hBar->setRange(0, std::max(0, h.range - areaW));
        _hBar->setPageStep(areaW);
        _hBar->setValue(h.position);
        _hBar->raise();
    }
    if (showV) {
        _vBar->setGeometry(width() - barW, 0, barW, areaH);
        _vBar->setRange(0, std::max(0, v.range - areaH));
        _vBar->setPageStep(areaH);
        _vBar->setValue(v.position);
        _vBar->raise();
    }
    const TLayoutRect& r = _layout->Panel();
    if (r.width > 0 && r.height > 0) {
        const QRect bounds(r.left, r.top, r.width, r.height);
        if (_proxy->geometry() != bounds)
            _proxy->setGeometry(bounds);
    }
    const TPanelViewport& vp = _layout->Viewport();
    _proxy->Store().SetViewport(vp.on, vp.zoom, vp.panX, vp.panY);
    _applyingLayout = false;
    // Scroll bars that appeared or went away change the client area: once more.
    if (barsChanged && depth == 0) {
        _layout->Calculate(LayoutInput());
        ApplyLayout(1);
        return;
    }
    ZoomChangedCheck();
}

void TVRTCWinViewer::ZoomChangedCheck() {
    if (_layout->ZoomChangedCheck(_state.Status() == Connected, LogicalPixels(DesktopHostWidth()),
                                  LogicalPixels(DesktopHostHeight())) &&
        OnZoomChanged)
        OnZoomChanged();
}

void TVRTCWinViewer::SetLock1To1MAX(bool value) {
    // The layout first takes in the current picture size, so that a size it has not laid out
    // yet does not count as a new one that throws the new mode back to fit.
    _layout->Calculate(LayoutInput());
    _layout->SetLock1To1Max(value, LayoutInput());
    WriteLog("[setLock1To1Max] CalculateAndRepaintPanel");
    CalculateAndRepaintPanel();
}

void TVRTCWinViewer::ZoomIn() {
    ZoomStepAtCentre(+1);
}

void TVRTCWinViewer::ZoomOut() {
    ZoomStepAtCentre(-1);
}

void TVRTCWinViewer::ZoomStepAtCentre(int direction) {
    const TLayoutInput in = LayoutInput();
    if (_layout->ZoomStep(direction, in.areaW / 2, in.areaH / 2, in))
        ApplyLayout();
    _proxy->SafeInvalidate();
}

bool TVRTCWinViewer::OfferToGestures(const TPanelMouse& m) {
    const TLayoutInput in = LayoutInput();
    const bool right = m.button == TMouseButton::Right;
    bool taken = false;
    switch (m.kind) {
        case TPanelMouse::Down:
        case TPanelMouse::DoubleClick:
            taken = _gestures->MouseDown(right, m.x, m.y, in);
            break;
        case TPanelMouse::Move:
            taken = _gestures->MouseMove(m.x, m.y, in);
            break;
        case TPanelMouse::Up:
            taken = _gestures->MouseUp(right, m.x, m.y);
            break;
        case TPanelMouse::Wheel:
            taken = _gestures->MouseWheel(m.delta, in);
            break;
    }
    if (taken) {
        if (_layout->ViewportMode()) {
            // A live pan moves only what the panel draws and the scroll thumbs.
            const TPanelViewport& vp = _layout->Viewport();
            _proxy->Store().SetViewport(vp.on, vp.zoom, vp.panX, vp.panY);
            _applyingLayout = true;
            if (_hBar->isVisible())
                _hBar->setValue(vp.panX);
            if (_vBar->isVisible())
                _vBar->setValue(vp.panY);
            _applyingLayout = false;
            if (!_layout->PanLive())
                ApplyLayout();
            ZoomChangedCheck();
        } else {
            _layout->Calculate(LayoutInput());
            ApplyLayout();
        }
        _proxy->SafeInvalidate();
    }
    return taken;
}

}  // namespace orvane
