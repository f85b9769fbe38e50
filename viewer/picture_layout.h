#pragma once
// Where the render panel sits for the remote picture: fitted to the window, at 1:1, or zoomed in
// steps with scroll bars; when a zoomed picture is larger than the window the panel keeps the
// window's size and draws only the visible part (the viewport). Also the right-button gestures,
// which hold a right press back until it is clear whether it is a click, a drag on the host or a
// pan of the zoomed picture. Qt-free: the widget feeds sizes and mouse facts in and applies the
// results, so all of it runs in unit tests.
#include <functional>

namespace orvane {

struct TLayoutRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TLayoutRect&) const = default;
};

struct TScrollState {
    int range = 0;  // 0: no scrolling in this direction
    int position = 0;
};

// What the panel is told to draw (its SetViewport call).
struct TPanelViewport {
    bool on = false;
    double zoom = 1.0;
    int panX = 0, panY = 0;
    bool operator==(const TPanelViewport&) const = default;
};

// The facts of one layout pass, read from the control.
struct TLayoutInput {
    bool connected = false;
    bool changingScreen = false;  // a monitor change is running
    bool hasPanel = true;
    bool panelOpenGL = false;
    int pictureW = 0, pictureH = 0;  // remote size (or the control's own size when unknown)
    int areaW = 0, areaH = 0;        // client area
    int controlH = 0;                // the control's height
    int vScrollBarW = 0;             // width of the vertical scroll bar while it is shown, else 0
    int hScrollBarH = 0;  // height of the horizontal scroll bar while it is shown, else 0
};

class TPictureLayout {
  public:
    // The zoom levels a step moves between.
    static constexpr double kZoomLevels[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0,
                                             1.1,  1.25, 1.5, 1.75, 2.0,  2.5, 3.0};

    explicit TPictureLayout(bool viewportSetting) : useViewport_(viewportSetting) {}

    // Zoom mode (true) or fit mode (false). Entering it starts at 1:1, centred.
    void SetLock1To1Max(bool value, const TLayoutInput& in);
    bool Lock1To1Max() const { return lock1To1Max_; }
    double Zoom() const { return zoom_; }

    // Lays the panel out for the picture (the control then repaints).
    void Calculate(const TLayoutInput& in);

    // One step up (+1) or down (-1) anchored at a client point; false when nothing changed.
    bool ZoomStep(int direction, int ax, int ay, const TLayoutInput& in);
    void ZoomIn(const TLayoutInput& in) { ZoomStep(+1, in.areaW / 2, in.areaH / 2, in); }
    void ZoomOut(const TLayoutInput& in) { ZoomStep(-1, in.areaW / 2, in.areaH / 2, in); }
    static double FitFactor(const TLayoutInput& in);

    // Scroll to (x, y) in content pixels; in viewport mode a live pan that touches only the
    // panel's viewport until it ends.
    void Pan(int x, int y);
    void EndLivePan();
    // After the scroll positions changed (a scroll message).
    void ReapplyViewport();

    int ZoomPercent(int remoteW) const;
    bool ZoomInfoVisible(bool connected, int remoteW, int remoteH) const;
    // True (once) when percent, info visibility or the mode changed since the last check.
    bool ZoomChangedCheck(bool connected, int remoteW, int remoteH);

    // The results the widget applies.
    const TLayoutRect& Panel() const { return panel_; }
    const TScrollState& HScroll() const { return hScroll_; }
    const TScrollState& VScroll() const { return vScroll_; }
    const TPanelViewport& Viewport() const { return viewport_; }
    bool ViewportMode() const { return virtMode_; }
    bool PanLive() const { return panLive_; }
    // The content's place in client coordinates and its size (for mapping mouse positions).
    TLayoutRect Content() const;
    int PanelMoves() const { return panelMoves_; }  // how often the panel really moved

  private:
    void MovePanel(const TLayoutRect& r);
    void SetViewport(bool on, double zoom, int x, int y) { viewport_ = {on, zoom, x, y}; }

    bool useViewport_;
    bool lock1To1Max_ = false;
    double zoom_ = 1.0;
    bool zoomCenterPending_ = false, zoomHasAnchor_ = false;
    int zoomAnchorTX_ = 0, zoomAnchorTY_ = 0;
    int lastImgW_ = 0, lastImgH_ = 0;
    int lastZoomPct_ = 100;
    bool lastZoomInfo_ = false, lastZoomLock_ = false;

    bool virtMode_ = false;
    int virtW_ = 0, virtH_ = 0, virtLeft_ = 0, virtTop_ = 0;
    int virtPW_ = 0, virtPH_ = 0, virtActLeft_ = 0, virtActTop_ = 0;
    int virtAreaW_ = 0, virtAreaH_ = 0;
    double virtZoom_ = 1.0;
    bool panLive_ = false;
    int panLiveX_ = 0, panLiveY_ = 0;

    TLayoutRect panel_;
    TScrollState hScroll_, vScroll_;
    TPanelViewport viewport_;
    int panelMoves_ = 0;
};

enum class TVRTCRightBtnState { rbIdle, rbDeferred, rbSent, rbZoom };

// What the right-button gestures need from the control around them.
struct TRightButtonHooks {
    std::function<bool()> rightHeld;                  // the right button (swaps honoured) is down
    std::function<void(int& x, int& y)> mouseScreen;  // the mouse's screen position
    std::function<void(int& x, int& y)> mouseClient;  // the mouse in client coordinates
    std::function<void(bool right, bool down, int fx, int fy)> sendButton;  // right press/release
    std::function<void(bool on)> panCursor;  // show the hand / restore the cursor
    int dragW = 4, dragH = 4;                // the system's drag threshold
};

class TRightButtonGestures {
  public:
    TRightButtonGestures(TPictureLayout& layout, TRightButtonHooks hooks)
        : layout_(layout), hooks_(std::move(hooks)) {}

    // Each returns true when it consumed the action (the panel must not send it).
    bool MouseDown(bool rightButton, int fx, int fy, const TLayoutInput& in);
    bool MouseMove(int fx, int fy, const TLayoutInput& in);
    bool MouseUp(bool rightButton, int fx, int fy);
    bool MouseWheel(int delta, const TLayoutInput& in);

    TVRTCRightBtnState State() const { return state_; }

  private:
    void ShowPanCursor();
    void RestoreCursor();
    void RememberStart();

    TPictureLayout& layout_;
    TRightButtonHooks hooks_;
    TVRTCRightBtnState state_ = TVRTCRightBtnState::rbIdle;
    int fx_ = 0, fy_ = 0;
    int startScrX_ = 0, startScrY_ = 0, startPosX_ = 0, startPosY_ = 0;
    bool panCursorOn_ = false;
};

}  // namespace orvane
