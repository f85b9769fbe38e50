/*
 * A small fixed-size frame holding a "-" button, a percentage label and a "+" button, whose
 * visibility and text are decided by a TZoomBarClock fed every 200 ms with the Source callbacks'
 * zoom state and whether the mouse is near. The buttons only emit zoomOut and zoomIn; the owner
 * changes the zoom and positions the bar through Place.
 */
#include "ui/zoom_bar.h"

#include <QCursor>

#include "app/txtlog.h"

namespace orvane {

TZoomBar::TZoomBar(QWidget* parent, TZoomBarSettings settings, Source source)
    : QFrame(parent), _clock(settings), _source(std::move(source)) {
    setObjectName("ZoomBar");
    setFixedSize(124, 30);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral(
        "#ZoomBar { background: #303030; border-radius: 4px; }"
        "QLabel { color: white; font-weight: bold; }"
        "QToolButton { color: white; font-weight: bold; background: #454545; border: none;"
        " border-radius: 3px; }"
        "QToolButton:hover { background: #5a5a5a; }"));
    const auto button = [this](const char* name, const char* text, int x) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setGeometry(x, 2, 32, 26);
        // The buttons take no focus, so clicking them leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto* minus = button("ZoomMinusBtn", "-", 2);
    auto* plus = button("ZoomPlusBtn", "+", 90);
    _text = new QLabel("100%", this);
    _text->setObjectName("ZoomText");
    _text->setAlignment(Qt::AlignCenter);
    _text->setGeometry(34, 2, 56, 26);
    connect(minus, &QToolButton::clicked, this, &TZoomBar::zoomOut);
    connect(plus, &QToolButton::clicked, this, &TZoomBar::zoomIn);
    // Starts hidden; Refresh shows it once the clock says so.
    hide();
    connect(&_timer, &QTimer::timeout, this, &TZoomBar::Refresh);
    _timer.start(200);
}

void TZoomBar::Place(const QRect& viewerRect, int verticalScrollWidth, int horizontalScrollHeight) {
    // Example: right edge 799, vertical scroll bar 16, width 124, so x = 800 - 12 - 16 - 124 =
    // 648; y is worked out the same way from the bottom.
    move(viewerRect.right() + 1 - 12 - verticalScrollWidth - width(),
         viewerRect.bottom() + 1 - 12 - horizontalScrollHeight - height());
    raise();
}

void TZoomBar::Refresh() {
    try {
        const QPoint mouse = mapFromGlobal(QCursor::pos());
        // The mouse counts as near within 40 pixels of the bar on any side, in the bar's own
        // coordinates.
        const bool near = rect().adjusted(-40, -40, 40, 40).contains(mouse);
        const bool visible = _clock.Tick(TZoomBarClock::Clock::now(), _source.zoomInfoVisible(),
                                         _source.percent(), near);
        _text->setText(QString::fromStdString(_clock.Text()));
        // Visibility is set only on a change; a shown bar is raised on each tick so it stays above
        // its siblings.
        if (visible != isVisible())
            setVisible(visible);
        if (visible)
            raise();
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.ZoomBarTimer] EX ") + e.what(), true);
    }
}

}  // namespace orvane
