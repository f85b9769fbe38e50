/*
 * Places the remote picture in the viewer's area, keeps its zoom and scroll state, and turns
 * right-button drags and wheel turns into pans, zoom steps or a click for the remote. Fit mode
 * scales the picture to the control's height, capped by the area width, and centres it. Locked
 * zoom (`lock1To1Max_` with `zoom_`) lets it overhang, either by moving the panel to negative
 * offsets with scroll state or, in viewport mode, by keeping the panel clipped to the area and
 * passing zoom and pan to SetViewport. Calculate rebuilds all of this from a TLayoutInput, and
 * SetLock1To1Max and ZoomStep change the zoom state and call it. A drag's Pan changes only the
 * viewport until EndLivePan copies it into the scroll state; Calculate and each gesture call
 * EndLivePan first. TRightButtonGestures holds a right press back until it proves to be a pan, a
 * zoom or a button for the remote, and acts through its hooks.
 */
#include "viewer/picture_layout.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// The scroll box's range and position for one direction: the content scrolls only when it is
// larger than the area.
void SetScroll(TScrollState& s, int content, int area, int pos) {
    // Equal sizes count as fitting; the state then goes back to its defaults.
    if (content > area) {
        s.range = content;
        s.position = pos;
    } else {
        s = {};
    }
}

}  // namespace

// Turning the lock on means 1:1, centred once by this Calculate; turning it off returns to fit
// through the same call.
void TPictureLayout::SetLock1To1Max(bool value, const TLayoutInput& in) {
    lock1To1Max_ = value;
    zoomHasAnchor_ = false;
    zoomCenterPending_ = value;
    if (value)
        zoom_ = 1.0;
    Calculate(in);
}

// `panelMoves_` counts only calls that change the rect.
void TPictureLayout::MovePanel(const TLayoutRect& r) {
    if (panel_ == r)
        return;
    panel_ = r;
    ++panelMoves_;
}

void TPictureLayout::Calculate(const TLayoutInput& in) {
    // Any live pan is committed first, so the scroll positions read below are the ones on screen.
    EndLivePan();
    const bool connected = in.connected;
    if (!connected) {
        lastImgW_ = lastImgH_ = 0;
        // Only a screen change while disconnected leaves zoom mode; a plain disconnect keeps the
        // lock.
        if (lock1To1Max_ && in.changingScreen)
            lock1To1Max_ = false;
    }
    bool zoomed = connected && lock1To1Max_;
    if (!zoomed && in.hasPanel) {
        hScroll_ = {};
        vScroll_ = {};
    }
    const int areaW = in.areaW, areaH = in.areaH;
    const int picW = in.pictureW, picH = in.pictureH;
    // Without a picture size nothing more is laid out and the panel keeps its last rect.
    if (picW < 1 || picH < 1)
        return;

    // Only a change in the remote's size resets zoom; the same size keeps zoom and scroll.
    if (connected && (picW != lastImgW_ || picH != lastImgH_)) {
        lastImgW_ = picW;
        lastImgH_ = picH;
        if (zoomed && (areaW < picW || areaH < picH)) {
            // A new remote size that does not fit at 1:1 falls back to fit mode.
            lock1To1Max_ = false;
            zoomed = false;
            hScroll_ = {};
            vScroll_ = {};
        } else if (zoomed) {
            zoom_ = 1.0;
            zoomCenterPending_ = true;
            zoomHasAnchor_ = false;
        }
    }

    int w, h;
    if (!connected) {
        w = areaW;
        h = areaH;
    } else if (zoomed) {
        w = std::max(1, Round(picW * zoom_));
        h = std::max(1, Round(picH * zoom_));
    } else {
        // E.g. 1920x1080 with controlH 600 gives w 1067; in an 800-wide area that becomes 800x450.
        h = in.controlH;
        w = Round(static_cast<double>(h) * picW / picH);
        if (w > areaW) {
            w = areaW;
            h = Round(static_cast<double>(areaW) * picH / picW);
        }
    }

    int tx = 0, ty = 0;
    if (zoomed) {
        // Priority: a pending centre, then the anchor ZoomStep left, then the current scroll
        // positions.
        if (zoomCenterPending_) {
            tx = (w - areaW) / 2;
            ty = (h - areaH) / 2;
        } else if (zoomHasAnchor_) {
            tx = zoomAnchorTX_;
            ty = zoomAnchorTY_;
        } else {
            tx = hScroll_.position;
            ty = vScroll_.position;
        }
        // The offset stays within the overhang; e.g. w 2000 in an 800-wide area allows 0..1200.
        tx = std::max(0, std::min(tx, w - areaW));
        ty = std::max(0, std::min(ty, h - areaH));
        if (w <= areaW)
            tx = 0;
        if (h <= areaH)
            ty = 0;
    }

    // An overhanging axis shifts by the offset, and an axis that fits is centred.
    int left = (zoomed && w > areaW) ? -tx : (areaW - w) / 2;
    int top = (zoomed && h > areaH) ? -ty : (areaH - h) / 2;
    if (!connected)
        left = top = 0;

    // Viewport mode needs the option, a panel, and zoomed content larger than the area in either
    // direction; otherwise the panel rect itself is the content rect.
    const bool viewport = zoomed && in.hasPanel && useViewport_ && (w > areaW || h > areaH);
    if (!viewport && virtMode_) {
        virtMode_ = false;
        // Leaving viewport mode resets it to zoom 1 with no pan.
        SetViewport(false, 1, 0, 0);
    }

    if (viewport) {
        SetScroll(hScroll_, w, areaW, tx);
        SetScroll(vScroll_, h, areaH, ty);
        const int panX = w > areaW ? tx : 0;
        const int panY = h > areaH ? ty : 0;
        TLayoutRect r;
        // The panel covers only the shown part: the whole area along an overhanging axis, the
        // centred content along one that fits. The viewport's zoom and pan draw the rest.
        r.left = w > areaW ? 0 : (areaW - w) / 2;
        r.width = w > areaW ? areaW : w;
        r.top = h > areaH ? 0 : (areaH - h) / 2;
        r.height = h > areaH ? areaH : h;
        virtMode_ = true;
        virtW_ = w;
        virtH_ = h;
        virtPW_ = r.width;
        virtPH_ = r.height;
        virtActLeft_ = r.left;
        virtActTop_ = r.top;
        virtAreaW_ = areaW;
        virtAreaH_ = areaH;
        // This is the scale after rounding, not `zoom_`; e.g. 1366 at 0.33 rounds to 451, giving
        // 0.3302.
        virtZoom_ = static_cast<double>(w) / picW;
        virtLeft_ = w > areaW ? -panX : r.left;
        virtTop_ = h > areaH ? -panY : r.top;
        MovePanel(r);
        SetViewport(true, virtZoom_, panX, panY);
    } else {
        MovePanel({left, top, w, h});
        if (zoomed) {
            SetScroll(hScroll_, w, areaW, tx);
            SetScroll(vScroll_, h, areaH, ty);
        }
    }
    // Centre and anchor apply once; later calls keep the scroll position.
    if (zoomed)
        zoomCenterPending_ = zoomHasAnchor_ = false;
}

double TPictureLayout::FitFactor(const TLayoutInput& in) {
    if (in.pictureW <= 0 || in.pictureH <= 0)
        return 1.0;
    // Scroll bar sizes are added back so fit is judged without them; e.g. (783+17)/1600 = 0.5 and
    // 600/900 ≈ 0.67 give 0.5.
    const double f = std::min(static_cast<double>(in.areaW + in.vScrollBarW) / in.pictureW,
                              static_cast<double>(in.areaH + in.hScrollBarH) / in.pictureH);
    return f > 0 ? f : 1.0;
}

TLayoutRect TPictureLayout::Content() const {
    // In viewport mode the panel rect is only the shown part, so the full content rect comes from
    // the stored size and pan.
    if (virtMode_)
        return {virtLeft_, virtTop_, virtW_, virtH_};
    return panel_;
}

bool TPictureLayout::ZoomStep(int direction, int ax, int ay, const TLayoutInput& in) {
    if (!in.hasPanel || !in.connected || in.pictureW <= 0 || in.pictureH <= 0)
        return false;
    const TLayoutRect content = Content();
    if (content.width <= 0 || content.height <= 0)
        return false;

    const double fit = FitFactor(in);
    // `cur` is the scale shown now; the step starts from the stored zoom when zoom is locked.
    const double cur = static_cast<double>(content.width) / in.pictureW;
    const double u0 = lock1To1Max_ ? zoom_ : cur;
    // Zooming out stops at fit, or at 1:1 when the picture already fits at its own size.
    const double minZ = std::min(fit, 1.0);
    // Each content side is held to `limit` pixels and zoom to 3; e.g. a 3840-wide picture without
    // viewport or OpenGL stops at 8192/3840 ≈ 2.13.
    const double limit = (useViewport_ || in.panelOpenGL) ? 16000.0 : 8192.0;
    const double maxZ = std::min({3.0, limit / in.pictureW, limit / in.pictureH});

    double next;
    // The 0.001 margins skip a level equal to the current zoom; with no level beyond it, the step
    // goes to the bound.
    if (direction > 0) {
        next = maxZ;
        for (double z : kZoomLevels)
            if (z > u0 + 0.001) {
                next = z;
                break;
            }
    } else {
        next = minZ;
        for (double z : kZoomLevels)
            if (z < u0 - 0.001)
                next = z;
    }
    next = std::min(std::max(next, minZ), maxZ);
    if (std::fabs(next - u0) < 0.0005)
        return false;

    // The remote point under the anchor stays under it.
    const double px = std::clamp((ax - content.left) / cur, 0.0, static_cast<double>(in.pictureW));
    const double py = std::clamp((ay - content.top) / cur, 0.0, static_cast<double>(in.pictureH));
    lock1To1Max_ = true;
    zoom_ = next;
    zoomAnchorTX_ = Round(px * zoom_ - ax);
    zoomAnchorTY_ = Round(py * zoom_ - ay);
    zoomHasAnchor_ = true;
    zoomCenterPending_ = false;
    // A step that lands on fit leaves zoom mode, so the picture follows the area again.
    if (std::fabs(next - fit) <= 0.005) {
        lock1To1Max_ = false;
        zoomHasAnchor_ = false;
    }
    Calculate(in);
    return true;
}

void TPictureLayout::Pan(int x, int y) {
    // Outside viewport mode only the stored positions change; Calculate reads them on its next
    // call.
    if (!virtMode_) {
        if (hScroll_.range > 0)
            hScroll_.position = x;
        if (vScroll_.range > 0)
            vScroll_.position = y;
        return;
    }
    // A live pan is kept apart from the scroll state until EndLivePan; a move to the same offset
    // does nothing.
    x = std::clamp(x, 0, std::max(0, virtW_ - virtAreaW_));
    y = std::clamp(y, 0, std::max(0, virtH_ - virtAreaH_));
    const int panX = virtW_ > virtAreaW_ ? x : 0;
    const int panY = virtH_ > virtAreaH_ ? y : 0;
    if (panLive_ && panLiveX_ == panX && panLiveY_ == panY)
        return;
    panLive_ = true;
    panLiveX_ = panX;
    panLiveY_ = panY;
    if (virtW_ > virtAreaW_)
        virtLeft_ = -panX;
    if (virtH_ > virtAreaH_)
        virtTop_ = -panY;
    // Only the viewport changes while the pan is live: no child window scrolls per mouse move.
    SetViewport(true, virtZoom_, panX, panY);
}

void TPictureLayout::EndLivePan() {
    if (!panLive_)
        return;
    panLive_ = false;
    if (!virtMode_)
        return;
    if (virtW_ > virtAreaW_)
        hScroll_.position = panLiveX_;
    if (virtH_ > virtAreaH_)
        vScroll_.position = panLiveY_;
    ReapplyViewport();
}

void TPictureLayout::ReapplyViewport() {
    if (!virtMode_)
        return;
    // Only overhanging axes take an offset; an axis that fits stays at its centred place.
    const int panX = virtW_ > virtAreaW_ ? hScroll_.position : 0;
    const int panY = virtH_ > virtAreaH_ ? vScroll_.position : 0;
    virtLeft_ = virtW_ > virtAreaW_ ? -panX : virtActLeft_;
    virtTop_ = virtH_ > virtAreaH_ ? -panY : virtActTop_;
    MovePanel({virtActLeft_, virtActTop_, virtPW_, virtPH_});
    SetViewport(true, virtZoom_, panX, panY);
}

int TPictureLayout::ZoomPercent(int remoteW) const {
    const int contentW = virtMode_ ? virtW_ : panel_.width;
    if (remoteW <= 0 || contentW <= 0)
        return 100;
    // E.g. 2880 shown for 1920 gives 150.
    return Round(contentW * 100.0 / remoteW);
}

bool TPictureLayout::ZoomInfoVisible(bool connected, int remoteW, int remoteH) const {
    return connected && remoteW > 0 && remoteH > 0 && ZoomPercent(remoteW) != 100;
}

bool TPictureLayout::ZoomChangedCheck(bool connected, int remoteW, int remoteH) {
    const int pct = ZoomPercent(remoteW);
    const bool info = ZoomInfoVisible(connected, remoteW, remoteH);
    // True once per change of percent, info visibility or lock, which are remembered for the next
    // check.
    if (pct == lastZoomPct_ && info == lastZoomInfo_ && lock1To1Max_ == lastZoomLock_)
        return false;
    lastZoomPct_ = pct;
    lastZoomInfo_ = info;
    lastZoomLock_ = lock1To1Max_;
    return true;
}

// ---- right-button gestures -------------------------------------------------------------------

void TRightButtonGestures::ShowPanCursor() {
    // The hook is optional and is called only on a change of state.
    if (panCursorOn_)
        return;
    panCursorOn_ = true;
    if (hooks_.panCursor)
        hooks_.panCursor(true);
}

void TRightButtonGestures::RestoreCursor() {
    if (!panCursorOn_)
        return;
    panCursorOn_ = false;
    if (hooks_.panCursor)
        hooks_.panCursor(false);
}

void TRightButtonGestures::RememberStart() {
    // Screen coordinates stay put while the panel moves under the mouse during a pan.
    hooks_.mouseScreen(startScrX_, startScrY_);
    startPosX_ = layout_.HScroll().position;
    startPosY_ = layout_.VScroll().position;
}

bool TRightButtonGestures::MouseDown(bool rightButton, int fx, int fy, const TLayoutInput& in) {
    layout_.EndLivePan();
    // A press while the remote still holds the button from a drag first releases it there.
    if (state_ == TVRTCRightBtnState::rbSent)
        hooks_.sendButton(true, false, fx, fy);
    state_ = TVRTCRightBtnState::rbIdle;
    RestoreCursor();
    if (!rightButton || !in.connected || !in.hasPanel || in.pictureW < 1 || in.pictureH < 1)
        return false;
    // The press is held until a move, a wheel turn or the release shows whether it is a pan, a
    // zoom or a button for the remote.
    state_ = TVRTCRightBtnState::rbDeferred;
    fx_ = fx;
    fy_ = fy;
    RememberStart();
    return true;
}

bool TRightButtonGestures::MouseMove(int fx, int fy, const TLayoutInput& in) {
    if (state_ == TVRTCRightBtnState::rbIdle)
        return false;
    // A release the widget missed ends the gesture as a release would.
    if (!hooks_.rightHeld()) {
        if (state_ == TVRTCRightBtnState::rbSent)
            hooks_.sendButton(true, false, fx, fy);
        layout_.EndLivePan();
        state_ = TVRTCRightBtnState::rbIdle;
        RestoreCursor();
        return false;
    }
    int sx = 0, sy = 0;
    hooks_.mouseScreen(sx, sy);
    switch (state_) {
        case TVRTCRightBtnState::rbDeferred: {
            // Within the drag threshold, measured on screen, the press stays undecided.
            if (std::abs(sx - startScrX_) < hooks_.dragW &&
                std::abs(sy - startScrY_) < hooks_.dragH)
                return false;
            const TLayoutRect content = layout_.Content();
            const bool fits = in.areaW >= content.width && in.areaH >= content.height;
            // Only a locked zoom whose content overhangs the area pans; otherwise the held press
            // goes to the remote where it was made, and later moves are the remote's.
            if (!layout_.Lock1To1Max() || !in.hasPanel || fits) {
                state_ = TVRTCRightBtnState::rbSent;
                hooks_.sendButton(true, true, fx_, fy_);
                return false;
            }
            state_ = TVRTCRightBtnState::rbZoom;
            ShowPanCursor();
            [[fallthrough]];
        }
        case TVRTCRightBtnState::rbZoom:
            // A drag shifts the offset against the mouse; e.g. start offset 300 and the mouse 50
            // px right give 250.
            layout_.Pan(startPosX_ + startScrX_ - sx, startPosY_ + startScrY_ - sy);
            return true;
        default:
            return false;
    }
}

bool TRightButtonGestures::MouseUp(bool rightButton, int fx, int fy) {
    if (!rightButton)
        return false;
    switch (state_) {
        case TVRTCRightBtnState::rbDeferred:
            // A click: the press where it happened, the release where the mouse is now.
            state_ = TVRTCRightBtnState::rbIdle;
            hooks_.sendButton(true, true, fx_, fy_);
            hooks_.sendButton(true, false, fx, fy);
            return true;
        case TVRTCRightBtnState::rbSent:
            state_ = TVRTCRightBtnState::rbIdle;
            // False leaves the release to the caller.
            return false;
        case TVRTCRightBtnState::rbZoom:
            layout_.EndLivePan();
            state_ = TVRTCRightBtnState::rbIdle;
            RestoreCursor();
            return true;
        default:
            return false;
    }
}

bool TRightButtonGestures::MouseWheel(int delta, const TLayoutInput& in) {
    layout_.EndLivePan();
    if (state_ == TVRTCRightBtnState::rbIdle || state_ == TVRTCRightBtnState::rbSent)
        return false;
    if (!hooks_.rightHeld()) {
        state_ = TVRTCRightBtnState::rbIdle;
        RestoreCursor();
        return false;
    }
    // The wheel with the button held zooms even before any move, and the held press is then never
    // sent.
    state_ = TVRTCRightBtnState::rbZoom;
    ShowPanCursor();
    int cx = 0, cy = 0;
    hooks_.mouseClient(cx, cy);
    if (delta != 0)
        layout_.ZoomStep(delta > 0 ? +1 : -1, cx, cy, in);
    // Start is taken again after the zoom so a following drag pans from the new offset instead of
    // jumping back.
    RememberStart();
    return true;
}

}  // namespace orvane
