#pragma once
// The zoom bar over the bottom right of the picture: "-", the zoom as a
// percentage and "+". It shows while the picture is zoomed and hides after a
// quiet while unless the mouse is near it.

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "ui/session_rules.h"

namespace orvane {

class TZoomBar : public QFrame {
    Q_OBJECT
  public:
    struct Source {
        std::function<bool()> zoomInfoVisible;
        std::function<int()> percent;
    };
    TZoomBar(QWidget* parent, TZoomBarSettings settings, Source source);

    // Bottom right of `viewerRect` (in the parent's coordinates), 12 pixels in,
    // clear of the scroll bars.
    void Place(const QRect& viewerRect, int verticalScrollWidth, int horizontalScrollHeight);
    // One step of the 200 ms timer (also called when the zoom changes).
    void Refresh();

  signals:
    void zoomIn();
    void zoomOut();

  private:
    TZoomBarClock _clock;
    Source _source;
    QLabel* _text = nullptr;
    QTimer _timer;
};

}  // namespace orvane
