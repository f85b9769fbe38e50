#include "viewer/status_screen.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace orvane {

TStatusScreenOptions DefaultStatusScreenOptions() {
    TStatusScreenOptions o;
    // Without an application (a tool that only keeps pictures) the usual light button face.
    const QPalette palette =
        QCoreApplication::instance() ? QApplication::palette() : QPalette(QColor(240, 240, 240));
    o.background = palette.color(QPalette::Button);
    // Black on the usual light button face; a dark desktop theme's own button
    // text keeps the status readable.
    o.text =
        o.background.lightness() >= 128 ? QColor(Qt::black) : palette.color(QPalette::ButtonText);
    return o;
}

QRect StatusTextArea(const QRect& area) {
    return area;
}

QRect StatusUnderArea(const QRect& area) {
    const int half = area.height() / 2;
    return QRect(area.left(), area.top() + half, area.width(), area.height() - half);
}

void DrawStatusScreen(QPainter& p, const QRect& area, const TStatusScreenOptions& options,
                      const std::string& text, const std::string& under) {
    p.fillRect(area, options.background);
    QFont font(options.fontFamily);
    font.setPixelSize(options.pixelSize);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    p.setFont(font);
    p.setPen(options.text);
    if (!text.empty())
        p.drawText(StatusTextArea(area), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(text));
    if (!under.empty())
        p.drawText(StatusUnderArea(area), Qt::AlignCenter | Qt::TextSingleLine,
                   QString::fromStdString(under));
}

}  // namespace orvane
