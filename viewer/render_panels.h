#pragma once
// The panels that draw the remote picture, behind one proxy that can swap
// them at run time: a 2D panel painting with QPainter, and an OpenGL panel
// that uploads one texture into a window of its own. Frames arrive on worker
// threads into a store; panels paint from it on the GUI thread.

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/component_log.h"
#include "rtc/peer.h"
#include "session/win_viewer.h"
#include "viewer/cursors.h"
#include "viewer/interpolation.h"
#include "viewer/local_pointer.h"
#include "viewer/mouse_input.h"
#include "viewer/panel_scaler.h"
#include "viewer/status_screen.h"

class QMimeData;

namespace orvane {

enum TRenderingMode { rmDirect2D, rmOpenGL };

// "RenderD2D" / "RenderOpenGL"; anything else reads as the 2D panel.
TRenderingMode RenderingModeFromText(const std::string& text);
const char* RenderingModeName(TRenderingMode mode);

// The peer's picture as a read-only image sharing its bytes (no copy); null
// when there is no picture or it is not 4 bytes a pixel.
QImage SharedPictureImage(TPicturePtr picture);

// Where frames are handed over from worker threads to the painting thread.
class TFrameStore {
  public:
    // `picture`, when given, is what `image` shows: its changes let panels
    // redraw only what changed.
    void SetImage(QImage image, TPicturePtr picture = nullptr);
    void Clear();
    QImage Image() const;
    // The image with the peer's picture behind it (null for an image set alone).
    QImage Image(TPicturePtr& picture) const;
    // `under`: what shows under the status text (a countdown's seconds, the
    // reconnection attempt), on a line of its own in the lower half.
    void SetStatus(ViewerStatus status, std::string text, std::string under = {});
    ViewerStatus Status() const;
    std::string StatusText() const;
    std::string StatusUnderText() const;
    // The status screen's colours and font (the panels' options).
    void SetStatusScreen(TStatusScreenOptions options);
    TStatusScreenOptions StatusScreen() const;
    // How a picture shown at another size is resampled (sConf.ini); set before any paint.
    TInterpolation Interpolation;
    // Whether a picture of `picture` size drawn into `target` is smoothed.
    bool Smooth(QSize picture, const QRect& target) const {
        return picture.width() <= 0 ||
               SmoothScaling(Interpolation, static_cast<double>(target.width()) / picture.width());
    }
    // The panels' own logs ("VRTC_D2D", "VRTC_OpenGL"), switched on with the viewer's.
    TComponentLog Log2D{logstem::kPanel2D};
    TComponentLog LogOpenGL{logstem::kPanelOpenGL};
    void SetPrivacy(bool on);
    bool Privacy() const;
    // Frames since the last call (for the frames-per-second figure).
    int TakeFrameCount() { return _frames.exchange(0); }
    // The host's cursor, drawn on the picture while the local mouse rests.
    // The host's cursor and its picture (the PNG in `record`, decoded only when
    // it differs from the current one). A picture that is not a PNG, is larger
    // than a cursor can be or does not decode is refused: false, the reason in
    // `why`, and the current cursor stays.
    bool SetCursor(const TScreenInfoIcon& record, std::string* why = nullptr);
    // The local pointer for the current cursor (main thread: it makes a pixmap).
    QCursor LocalCursor() const;
    TScreenInfoIcon Cursor() const;
    QImage CursorImage() const;
    // Whether the host blends its cursors: a custom cursor's picture then becomes the
    // local pointer with its alpha, else with every pixel fully shown or not at all.
    void SetAlphaCursor(bool on) {
        if (_alphaCursor.exchange(on) != on)
            ++_cursorSerial;
    }
    bool AlphaCursor() const { return _alphaCursor; }
    // Changes whenever the cursor's name, picture or blending does (the local pointer follows it).
    uint64_t CursorSerial() const { return _cursorSerial; }
    // Whether the host draws its cursor in the picture (THostProfile::DrawsCursorInPicture) rather
    // than only the local pointer being shaped.
    void SetDrawHostCursor(bool draw) { _drawHostCursor = draw; }
    bool DrawHostCursor() const { return _drawHostCursor; }
    // Pictures painted so far (for the frames actually shown per second).
    std::atomic<int64_t> Painted{0};
    // A panel painted the store's picture: counts it and, while the diagnostics
    // overlay is shown, the time since the picture arrived (its first paint only).
    void CountPaint();
    // Running totals of those waits, in microseconds, and how many there were.
    void ArrivalToPaint(int64_t& sumUs, int64_t& count) const;
    // The diagnostics overlay's picture, drawn over everything by both panels;
    // a null image hides it.
    void SetOverlay(QImage image);
    QImage Overlay() const;
    std::atomic<bool> MouseMoved{false};
    std::atomic<bool> MouseMoving{false};
    // A view-only session (the pointer shows "no" over a PC host's picture) and
    // a pan of the picture in progress (the pointer is the hand).
    std::atomic<bool> OnlyViewing{false};
    std::atomic<bool> Panning{false};
    // Drawing only the visible part of a zoomed picture: the factor and the
    // picture's offset (zoomed pixels) at the panel's top-left corner.
    void SetViewport(bool on, double zoom, int panX, int panY);
    bool ViewportOn() const;
    // Where the whole picture lies in a panel of `panel` size: fitted, or zoomed and panned.
    // Both in device pixels: on a high-density screen the picture is laid out and drawn on
    // the screen's own pixels (the pan, in widget pixels, is scaled by the ratio).
    QRect PictureTarget(QSize picture, QSize panel) const;
    // Device pixels per widget pixel of the panel's screen (2 on a doubled screen).
    void SetDeviceRatio(double ratio) { _deviceRatio = ratio > 0 ? ratio : 1.0; }
    double DeviceRatio() const { return _deviceRatio; }

  private:
    mutable std::mutex _mutex;
    QImage _image;
    TPicturePtr _picture;
    ViewerStatus _status = Disconnected;
    std::string _statusText;
    std::string _statusUnder;
    TStatusScreenOptions _statusScreen = DefaultStatusScreenOptions();
    std::atomic<uint64_t> _cursorSerial{0};
    bool _privacy = false;
    std::atomic<int> _frames{0};
    QImage _overlay;
    std::atomic<bool> _timing{false};  // arrival-to-paint is measured (the overlay is shown)
    int64_t _arrivedUs = -1;           // the current picture's arrival, -1 once painted
    int64_t _waitedUs = 0, _waits = 0;
    TScreenInfoIcon _cursor;
    QImage _cursorImage;
    std::atomic<bool> _drawHostCursor{true};
    std::atomic<bool> _alphaCursor{false};
    bool _viewport = false;
    double _viewportZoom = 1.0;
    int _panX = 0, _panY = 0;
    std::atomic<double> _deviceRatio{1.0};
};

// Draws the host's cursor over a picture drawn into `target`.
// The panels' background (the status screen's, black when it has none): around a
// picture of another shape and wherever no panel draws.
QColor PanelBackground(const TFrameStore& store);
void DrawHostCursor(QPainter& p, const TFrameStore& store, const QRect& target, QSize picture);

// The picture's place in a panel: scaled to fit with its proportions, centred.
QRect FitRect(QSize picture, QSize panel);
// A widget's size in device pixels.
QSize DeviceSize(QSize widget, double ratio);
// Device-pixel areas as the widget pixels that cover them.
QRegion ToWidgetPixels(const QRegion& device, double ratio);
// Takes a panel's current device pixel ratio into the store (the window may have moved to a
// screen of another density); true when it changed.
bool FollowDeviceRatio(TFrameStore& store, double ratio);
// Drawn by both panels: the status text (centred, white) when there is no
// picture, and the privacy mark in the picture's top-left corner.
void DrawStatusText(QPainter& p, const QRect& area, const TFrameStore& store);
void DrawPrivacyMark(QPainter& p, const QRect& target, QSize picture);

// A mouse action on a panel, in remote-picture pixels.
struct TPanelMouse {
    enum Kind { Move, Down, Up, DoubleClick, Wheel } kind = Move;
    TMouseButton button = TMouseButton::Left;
    int x = 0, y = 0;
    int delta = 0;  // wheel
};

// Maps a panel position to the picture's pixels (clamped to the picture) for a fitted picture.
bool PanelToPicture(QPoint pos, QSize picture, QSize panel, int& x, int& y);
// The same for a picture drawn at `target` (see TFrameStore::PictureTarget).
bool PanelToPicture(QPoint pos, QSize picture, const QRect& target, int& x, int& y);

// For a widget drawn over the picture (menus, buttons, scroll bars): the
// OpenGL panel draws in a window of its own, which covers whatever the main
// window draws there; such a widget needs its own window above it.
void StackAbovePicture(QWidget* overlay);

// The local files of a drag or drop; empty when anything else is dragged (text, remote URLs).
std::vector<std::string> DroppedLocalFiles(const QMimeData* data);

class IRenderPanel {
  public:
    virtual ~IRenderPanel() = default;
    virtual QWidget* Widget() = 0;
    virtual TRenderingMode Mode() const = 0;
    // Paints `region` of the panel again, or all of it when empty.
    virtual void Repaint(const QRegion& region) = 0;
};

class TRenderPanelProxy : public QWidget {
    Q_OBJECT
  public:
    explicit TRenderPanelProxy(QWidget* parent = nullptr);
    ~TRenderPanelProxy() override;

    TFrameStore& Store() { return *_store; }
    TRenderingMode RenderingMode() const { return _mode; }
    // Swaps the panel; an OpenGL panel that cannot start falls back to the 2D one.
    void SwitchRenderMode(TRenderingMode mode);
    // Any thread: the store changed, paint again.
    void SafeInvalidate();
    // Any thread: a new picture is in the store; only what changed is painted again.
    void PictureChanged();
    // Any thread: all of the panel is painted again (something drawn over the picture changed).
    void RepaintAll() { PostRepaint(); }
    // Frames per second: received by the 2D panel, drawn by the OpenGL panel.
    int FPS() const { return _fps; }
    // The panels' logs, in `logPath` (main thread).
    void SetLogActive(const std::string& logPath, bool active, bool debugOn);
    // The hand while the picture is panned (main thread); it takes the place of
    // whatever pointer the picture shows.
    void SetPanCursor(bool on);
    // Sets the panel's local pointer by the rule of viewer/local_pointer.h (main thread).
    void ApplyLocalPointer();
    // Mouse actions over the picture (main thread); nothing is reported without a picture.
    std::function<void(const TPanelMouse&)> OnMouse;
    // Local files dropped on the picture (main thread), with the drop point in the
    // picture's pixels. While files are dragged over the picture their position is
    // reported as mouse moves, so the host's pointer follows the drag. Without a
    // handler nothing can be dropped.
    std::function<void(const std::vector<std::string>& paths, int x, int y)> OnFilesDropped;
    // The window moved to a screen of another pixel density (main thread): the picture's
    // layout depends on it.
    std::function<void()> OnDeviceRatioChanged;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    std::unique_ptr<IRenderPanel> CreatePanel(TRenderingMode mode);
    // The picture pixel under a panel position (widget pixels, which a scaled screen gives
    // in fractions); false outside the picture or without one.
    bool PictureAt(QPointF pos, int& x, int& y) const;
    bool DragEvent(QEvent* event);
    // Asks the GUI thread for one repaint of `region` of the panel, or all of
    // it; requests made before it runs are one. Nothing for an empty region.
    void PostRepaint(const QRegion& region = QRegion(), bool all = true);

    std::shared_ptr<TFrameStore> _store = std::make_shared<TFrameStore>();
    // The panel's size for the scaling thread (the panel fills the proxy), in widget pixels.
    std::atomic<int> _panelWidth{0}, _panelHeight{0};
    std::atomic<bool> _shown{false};  // nothing is scaled for a panel nobody sees
    std::atomic<bool> _repaintPosted{false};
    std::mutex _repaintMutex;
    QRegion _repaintRegion;  // what the posted repaint covers
    bool _repaintAll = false;
    // Set by SafeInvalidate: the next repaint covers the whole panel.
    std::atomic<bool> _invalidateAll{true};
    // Whether the current panel paints from the scaling thread's pictures.
    std::atomic<bool> _scaling{false};
    // The OpenGL context draws on the processor: its panel paints the scaling thread's pictures
    // too.
    bool _softwareOpenGL = false;
    std::unique_ptr<TPanelScaler> _scaler;
    std::unique_ptr<IRenderPanel> _panel;
    TRenderingMode _mode = rmDirect2D;
    std::mutex _switchLock;
    QTimer _statsTimer;
    QTimer _mouseTimer;
    std::atomic<int> _fps{0};
    int64_t _paintedAtLastTurn = 0;
    TLocalPointer _pointer = TLocalPointer::Arrow;
    uint64_t _pointerCursorSerial = 0;
    bool _pointerApplied = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace orvane
