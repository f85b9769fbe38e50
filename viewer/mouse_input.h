#pragma once
// The operator's mouse as desktop-event frames. Moves are coalesced to at most one frame per
// interval (8 ms, or none when QX_INPUT_OPT is "0"): the first move after a pause leaves at once,
// later ones wait for the timer and only the newest position is kept; a button or wheel frame
// first flushes the held move so it never overtakes the position it happened at. Qt-free: the
// clock, the timer and the sending are the control's.
#include <cstdint>
#include <functional>
#include <string>

namespace orvane {

enum class TMouseButton { Left, Right, Middle };

struct TMouseInputHooks {
    std::function<int64_t()> nowMs;                   // a monotonic clock
    std::function<void()> startTimer;                 // one tick after the interval
    std::function<bool(const std::string&)> send;     // one desktop-event frame
    std::function<bool()> peerConnected;              // frames are dropped without one
    std::function<bool()> onlyViewing;                // view-only: nothing is sent
    std::function<void(int& w, int& h)> desktopSize;  // the remote picture's size, as shown
    // How far (0, 90, 180, 270 degrees clockwise) the shown picture was turned
    // from the host's own; unset: 0.
    std::function<int()> rotation;
};

// A point on the picture as shown (`w` x `h`) onto the host's own picture,
// which was turned `rotation` degrees clockwise to be shown upright; `w` and
// `h` become the host picture's size. Other rotations leave all as it is.
void UnrotatePoint(int rotation, int& x, int& y, int& w, int& h);

class TMouseInput {
  public:
    // The interval from the environment: 0 when QX_INPUT_OPT is exactly "0", else 8.
    static int MinIntervalFromEnvironment();
    static std::string ButtonName(TMouseButton b);

    TMouseInput(TMouseInputHooks hooks, int minIntervalMs);

    void SendMouseMove(int x, int y);
    void SendMouseDown(TMouseButton b, int x, int y) { Button("Down", b, x, y); }
    void SendMouseUp(TMouseButton b, int x, int y) { Button("Up", b, x, y); }
    void SendMouseWheel(int x, int y, int delta);
    void SendDoubleClick();
    void TimerTick();  // the timer fired: send the held move

  private:
    void Button(const char* action, TMouseButton b, int x, int y);
    void Flush();
    std::string Tail() const;  // "|W|H|alt|ctrl|shift"; the key paths keep the modifiers at 0
    std::string Where(int x, int y) const;  // "x|y" on the host's own picture

    TMouseInputHooks _h;
    int _minMs;
    bool _pending = false, _timerPending = false;
    int _x = 0, _y = 0;
    int64_t _lastSentMs;
};

}  // namespace orvane
