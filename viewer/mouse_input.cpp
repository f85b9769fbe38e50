/*
 * Turns mouse events into desktop-event frames, holding moves back so that at most one leaves per
 * interval. SendMouseMove stores the newest position in `_pending`, `_x` and `_y`; Flush sends it,
 * either at once or when the control calls TimerTick after startTimer. Button and wheel frames
 * call Flush first. Every position is turned back onto the host's own picture through desktopSize
 * and rotation.
 */
#include "viewer/mouse_input.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace orvane {

// Only exactly "0" gives 0; an unset variable or any other text gives 8.
int TMouseInput::MinIntervalFromEnvironment() {
    const char* v = std::getenv("QX_INPUT_OPT");
    return v && std::strcmp(v, "0") == 0 ? 0 : 8;
}

std::string TMouseInput::ButtonName(TMouseButton b) {
    switch (b) {
        case TMouseButton::Right:
            return "Right";
        case TMouseButton::Middle:
            return "Middle";
        default:
            return "Left";
    }
}

// Half the minimum keeps `nowMs() - _lastSentMs` from overflowing while still exceeding any
// interval.
TMouseInput::TMouseInput(TMouseInputHooks hooks, int minIntervalMs)
    : _h(std::move(hooks)),
      _minMs(minIntervalMs),
      // So that the very first move is never held.
      _lastSentMs(std::numeric_limits<int64_t>::min() / 2) {}

// Example: rotation 90, shown 720x1280, point (10,20) gives x=20, y=720-1-10=709 on a 1280x720
// host picture.
void UnrotatePoint(int rotation, int& x, int& y, int& w, int& h) {
    const int sx = x, sy = y, sw = w, sh = h;
    switch (rotation) {
        case 90:  // the host's left edge is shown on top
            x = sy;
            y = sw - 1 - sx;
            w = sh;
            h = sw;
            break;
        case 180:
            x = sw - 1 - sx;
            y = sh - 1 - sy;
            break;
        case 270:  // the host's left edge is shown at the bottom
            x = sh - 1 - sy;
            y = sx;
            w = sh;
            h = sw;
            break;
        default:
            break;
    }
}

// Only the size is unrotated here (the point is a dummy), so 90 and 270 swap width and height.
std::string TMouseInput::Tail() const {
    int w = 0, h = 0, x = 0, y = 0;
    _h.desktopSize(w, h);
    UnrotatePoint(_h.rotation ? _h.rotation() : 0, x, y, w, h);
    return "|" + std::to_string(w) + "|" + std::to_string(h) + "|0|0|0";
}

std::string TMouseInput::Where(int x, int y) const {
    int w = 0, h = 0;
    _h.desktopSize(w, h);
    UnrotatePoint(_h.rotation ? _h.rotation() : 0, x, y, w, h);
    return std::to_string(x) + "|" + std::to_string(y);
}

void TMouseInput::SendMouseMove(int x, int y) {
    if (_h.onlyViewing())
        return;
    _x = x;
    _y = y;
    _pending = true;
    // With a 0 interval every move leaves at once. Inside the interval only one timer is started,
    // however many moves arrive.
    if (_h.nowMs() - _lastSentMs >= _minMs) {
        Flush();
    } else if (!_timerPending) {
        _timerPending = true;
        _h.startTimer();
    }
}

void TMouseInput::TimerTick() {
    _timerPending = false;
    Flush();
}

void TMouseInput::Flush() {
    if (!_pending)
        return;
    _pending = false;
    // The clock is taken even when no peer is connected, so dropped moves still hold back the next
    // one.
    _lastSentMs = _h.nowMs();
    if (_h.peerConnected())
        _h.send("|Mouse|Move|" + Where(_x, _y) + Tail());
}

void TMouseInput::Button(const char* action, TMouseButton b, int x, int y) {
    if (_h.onlyViewing())
        return;
    Flush();
    if (!_h.peerConnected())
        return;
    _h.send(std::string("|Mouse|") + action + "|" + Where(x, y) + "|" + ButtonName(b) + Tail());
}

void TMouseInput::SendMouseWheel(int x, int y, int delta) {
    if (_h.onlyViewing())
        return;
    Flush();
    if (!_h.peerConnected())
        return;
    _h.send("|Mouse|Wheel|" + Where(x, y) + "|" + std::to_string(delta) + Tail());
}

// Carries no position and does not flush a held move.
void TMouseInput::SendDoubleClick() {
    if (_h.onlyViewing())
        return;
    _h.send("|Mouse|DBLClick|");
}

}  // namespace orvane
