/*
 * Lays out the overlay lines in a fixed-pitch font and paints them into an image, which
 * DrawDiagnosticsOverlay copies from the frame store at a fixed margin.
 */
#include "viewer/diagnostics_overlay.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>

#include "viewer/render_panels.h"

namespace orvane {

namespace {
constexpr int kMargin = 8;   // from the panel's corner
constexpr int kPadding = 6;  // inside the box
}  // namespace

QImage RenderDiagnosticsOverlay(const std::vector<std::string>& lines, qreal devicePixelRatio) {
    if (lines.empty())
        return {};
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    const QFontMetrics metrics(font);
    int width = 0;
    for (const auto& line : lines)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(line)));
    // The box is as wide as the widest line plus padding, and one line height tall per line; for
    // example, 3 lines of height 14 give 42+12=54.
    const QSize size(width + 2 * kPadding,
                     metrics.height() * static_cast<int>(lines.size()) + 2 * kPadding);
    // A zero or negative ratio counts as 1; the image is allocated in device pixels but painted in
    // logical ones.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0, 0, 0, 215));
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor(235, 235, 235));
    // Text is drawn at its baseline, so the first line sits one ascent below the padding.
    int y = kPadding + metrics.ascent();
    for (const auto& line : lines) {
        p.drawText(kPadding, y, QString::fromStdString(line));
        y += metrics.height();
    }
    return image;
}

void DrawDiagnosticsOverlay(QPainter& p, const TFrameStore& store) {
    const QImage overlay = store.Overlay();
    if (!overlay.isNull())
        p.drawImage(QPoint(kMargin, kMargin), overlay);
}

}  // namespace orvane
