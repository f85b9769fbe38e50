#pragma once
// The status screen: what a panel shows in place of the picture (connecting,
// reconnecting, a countdown, ...). Its colours and font are the panel's
// options; the status text is centred in the whole panel, and what goes under
// it (a countdown's seconds, the reconnection attempt) is centred on one line
// in the lower half.

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

#include <string>

namespace orvane {

struct TStatusScreenOptions {
    QColor background;  // the desktop's button face
    QColor text;        // black on a light button face
    QString fontFamily = QStringLiteral("Open sans");
    int pixelSize = 30;
};

// The options a panel starts with: the application palette's button colours.
TStatusScreenOptions DefaultStatusScreenOptions();

// The two places of the status screen in a panel of `area`.
QRect StatusTextArea(const QRect& area);
QRect StatusUnderArea(const QRect& area);

// Fills `area` and draws `text` (word-wrapped, centred both ways) and `under`
// (one line, centred in the lower half). Either may be empty.
void DrawStatusScreen(QPainter& p, const QRect& area, const TStatusScreenOptions& options,
                      const std::string& text, const std::string& under);

}  // namespace orvane
