#include "viewer/cursors.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orvane {

const std::vector<TStandardCursor>& StandardCursors() {
    static const std::vector<TStandardCursor> table = {
        {"OCR_NORMAL", Qt::ArrowCursor},      {"OCR_IBEAM", Qt::IBeamCursor},
        {"OCR_WAIT", Qt::WaitCursor},         {"OCR_CROSS", Qt::CrossCursor},
        {"OCR_UP", Qt::UpArrowCursor},        {"OCR_SIZENWSE", Qt::SizeFDiagCursor},
        {"OCR_SIZENESW", Qt::SizeBDiagCursor}, {"OCR_SIZEWE", Qt::SizeHorCursor},
        {"OCR_SIZENS", Qt::SizeVerCursor},    {"OCR_SIZEALL", Qt::SizeAllCursor},
        {"OCR_NO", Qt::ForbiddenCursor},      {"OCR_HAND", Qt::PointingHandCursor},
        {"OCR_APPSTARTING", Qt::BusyCursor},  {"OCR_HELP", Qt::WhatsThisCursor},
        {"OCR_ARROW", Qt::ArrowCursor},
    };
    return table;
}

int StandardCursorIndex(const std::string& name) {
    const auto& t = StandardCursors();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (name == t[i].Name) return static_cast<int>(i);
    return 0;
}

Qt::CursorShape LocalShapeFor(const std::string& name) { return StandardCursors()[StandardCursorIndex(name)].Shape; }

QImage CreateCustomIBeamCursorImage(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    if (width < 4 || height < 4) return img;
    const int m = width / 2;
    const int c = height * 3 / 4;
    const int t = (height - c) / 2;
    const int s = width * 3 >= 32 ? width * 3 / 16 : 2;
    std::vector<bool> shape(static_cast<std::size_t>(width * height), false);
    auto set = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height) shape[static_cast<std::size_t>(y * width + x)] = true;
    };
    for (int y = t; y < t + c; ++y) {
        set(m - 1, y);
        set(m, y);
    }
    for (int x = m - s; x <= m + s; ++x)
        for (int y : {t, t + 1, t + c - 2, t + c - 1}) set(x, y);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (shape[static_cast<std::size_t>(y * width + x)]) {
                img.setPixel(x, y, qRgba(0, 0, 0, 255));
                continue;
            }
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    edge = (dx || dy) && nx >= 0 && nx < width && ny >= 0 && ny < height &&
                           shape[static_cast<std::size_t>(ny * width + nx)];
                }
            if (edge) img.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    return img;
}

QImage StandardCursorImage(const std::string& name) {
    if (StandardCursorIndex(name) == 1) return CreateCustomIBeamCursorImage(32, 32);
    // A plain arrow for every other shape: the picture only shows where the
    // host's pointer is while the local mouse rests.
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 22);
    arrow.lineTo(6, 17);
    arrow.lineTo(10, 26);
    arrow.lineTo(13, 25);
    arrow.lineTo(9, 16);
    arrow.lineTo(16, 16);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
    return img;
}

TScreenInfoIcon StandardCursorRecord(const std::string& name) {
    const int i = StandardCursorIndex(name);
    TScreenInfoIcon r;
    r.Name = StandardCursors()[i].Name;
    r.idx = i;
    r.Changed = r.IconChanged = true;
    r.HotSpot = i == 1 ? QPoint(16, 16) : QPoint(1, 1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (StandardCursorImage(r.Name).save(&buffer, "PNG")) r.Img.assign(png.constData(), static_cast<size_t>(png.size()));
    return r;
}

QCursor CursorFromRecord(const TScreenInfoIcon& record) {
    if (!record.Custom) return QCursor(LocalShapeFor(record.Name));
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(record.Img.data()), static_cast<int>(record.Img.size()),
                            "PNG"))
        return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(image), record.HotSpot.x(), record.HotSpot.y());
}

}  // namespace orvane
