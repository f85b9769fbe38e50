/*
 * Maps the host's cursor names to local pointers and pictures. StandardCursors is the fixed table
 * that StandardCursorIndex searches, and every lookup by name falls back to row 0. StandardPicture
 * builds each row's picture once and caches it with its PNG bytes, which StandardCursorImage and
 * StandardCursorRecord hand out. Custom cursors from the host go through DecodeCursorPng, which
 * checks the size in the header before decoding. CursorFromRecord then turns a record and its
 * picture into a QCursor.
 */
#include "viewer/cursors.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <mutex>

#include "viewer/cursor_theme.h"

namespace orvane {

const std::vector<TStandardCursor>& StandardCursors() {
    static const std::vector<TStandardCursor> table = {
        {"OCR_NORMAL", Qt::ArrowCursor},       {"OCR_IBEAM", Qt::IBeamCursor},
        {"OCR_WAIT", Qt::WaitCursor},          {"OCR_CROSS", Qt::CrossCursor},
        {"OCR_UP", Qt::UpArrowCursor},         {"OCR_SIZENWSE", Qt::SizeFDiagCursor},
        {"OCR_SIZENESW", Qt::SizeBDiagCursor}, {"OCR_SIZEWE", Qt::SizeHorCursor},
        {"OCR_SIZENS", Qt::SizeVerCursor},     {"OCR_SIZEALL", Qt::SizeAllCursor},
        {"OCR_NO", Qt::ForbiddenCursor},       {"OCR_HAND", Qt::PointingHandCursor},
        {"OCR_APPSTARTING", Qt::BusyCursor},   {"OCR_HELP", Qt::WhatsThisCursor},
        {"OCR_ARROW", Qt::ArrowCursor},
    };
    return table;
}

int StandardCursorIndex(const std::string& name) {
    const auto& t = StandardCursors();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (name == t[i].Name)
            return static_cast<int>(i);
    // Unknown and empty names fall to row 0, so a bad name shows the normal arrow rather than
    // failing.
    return 0;
}

Qt::CursorShape LocalShapeFor(const std::string& name) {
    return StandardCursors()[StandardCursorIndex(name)].Shape;
}

QImage CreateCustomIBeamCursorImage(int width, int height) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // A side under 4 gives a fully transparent picture.
    if (width < 4 || height < 4)
        return img;
    // m is the stem's right column (the stem fills m-1 and m), c is the stem's height, t is the
    // top margin that centres it, and s is the serifs' half-width; for 32x32 this gives m=16,
    // c=24, t=4 and s=6, so the serifs span x 10..22 on rows 4, 5, 26 and 27.
    const int m = width / 2;
    const int c = height * 3 / 4;
    const int t = (height - c) / 2;
    const int s = width * 3 >= 32 ? width * 3 / 16 : 2;
    std::vector<bool> shape(static_cast<std::size_t>(width * height), false);
    auto set = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            shape[static_cast<std::size_t>(y * width + x)] = true;
    };
    for (int y = t; y < t + c; ++y) {
        set(m - 1, y);
        set(m, y);
    }
    for (int x = m - s; x <= m + s; ++x)
        for (int y : {t, t + 1, t + c - 2, t + c - 1})
            set(x, y);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (shape[static_cast<std::size_t>(y * width + x)]) {
                img.setPixel(x, y, qRgba(0, 0, 0, 255));
                continue;
            }
            // Every pixel outside the shape that touches it, diagonals included, turns white,
            // which makes the one-pixel outline; the bounds checks keep border pixels from reading
            // outside the mask.
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    edge = (dx || dy) && nx >= 0 && nx < width && ny >= 0 && ny < height &&
                           shape[static_cast<std::size_t>(ny * width + nx)];
                }
            if (edge)
                img.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    return img;
}

namespace {

// The arrow drawn when no cursor theme has a shape.
QImage DrawnArrow() {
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

struct TStandardPicture {
    QImage image;
    QPoint hotSpot;
    std::string png;
};

// The picture of each row, made once: the I-beam by rule, every other shape
// from the desktop's cursor theme, the drawn arrow when the theme lacks it.
const TStandardPicture& StandardPicture(int row) {
    static std::mutex mutex;
    // There is one optional slot per table row, filled on first use. The mutex makes the check and
    // fill one step across threads, and the returned references stay valid because the vector is
    // never resized.
    static std::vector<std::optional<TStandardPicture>> made(StandardCursors().size());
    std::lock_guard lock(mutex);
    // Callers pass a row from StandardCursorIndex, which is always within the table.
    auto& slot = made[static_cast<std::size_t>(row)];
    if (!slot) {
        TStandardPicture pic;
        // Row 1 (OCR_IBEAM) is drawn by rule rather than taken from a theme, with its hot spot at
        // the centre of the 32x32 picture.
        if (row == 1) {
            pic.image = CreateCustomIBeamCursorImage(32, 32);
            pic.hotSpot = QPoint(16, 16);
        } else {
            pic.image = ThemeCursorImage(row, 32, pic.hotSpot);
            if (pic.image.isNull()) {
                pic.image = DrawnArrow();
                pic.hotSpot = QPoint(1, 1);
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // If encoding fails, png stays empty, so the record carries no picture bytes while image
        // is still set.
        if (pic.image.save(&buffer, "PNG"))
            pic.png.assign(png.constData(), static_cast<size_t>(png.size()));
        slot = std::move(pic);
    }
    return *slot;
}

}  // namespace

QImage StandardCursorImage(const std::string& name) {
    return StandardPicture(StandardCursorIndex(name)).image;
}

TScreenInfoIcon StandardCursorRecord(const std::string& name) {
    const int i = StandardCursorIndex(name);
    const TStandardPicture& pic = StandardPicture(i);
    TScreenInfoIcon r;
    r.Name = StandardCursors()[static_cast<std::size_t>(i)].Name;
    r.idx = i;
    r.Changed = r.IconChanged = true;
    r.HotSpot = pic.hotSpot;
    r.Img = pic.png;
    return r;
}

std::optional<std::pair<uint32_t, uint32_t>> PngDimensions(std::string_view png) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // Signature, then the first chunk: length (13), "IHDR", width, height.
    if (png.size() < 24 || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR")
        return std::nullopt;
    const auto be32 = [&](std::size_t at) {
        const auto b = [&](std::size_t i) {
            return static_cast<uint32_t>(static_cast<unsigned char>(png[at + i]));
        };
        // The two fields are read big-endian: bytes 16..19 give the width and bytes 20..23 the
        // height; for example, 00 00 01 00 reads as 256.
        return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    };
    return std::make_pair(be32(16), be32(20));
}

QImage DecodeCursorPng(std::string_view png, std::string* why) {
    const auto fail = [&](std::string reason) {
        if (why)
            *why = std::move(reason);
        return QImage();
    };
    // The byte limit and the header's size are checked before any decoding, so an oversized PNG
    // costs no pixel memory.
    if (png.size() > kMaxCursorPngBytes)
        return fail("a PNG of " + std::to_string(png.size()) + " bytes");
    const auto size = PngDimensions(png);
    if (!size)
        return fail("not a PNG");
    if (size->first == 0 || size->second == 0 || size->first > kMaxCursorSide ||
        size->second > kMaxCursorSide)
        return fail("a picture of " + std::to_string(size->first) + "x" +
                    std::to_string(size->second) + " (at most " + std::to_string(kMaxCursorSide) +
                    "x" + std::to_string(kMaxCursorSide) + ")");
    QImage image;
    // The decoded size must also match the header's; a mismatch is refused as well.
    if (!image.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                            static_cast<int>(png.size()), "PNG") ||
        image.width() != static_cast<int>(size->first) ||
        image.height() != static_cast<int>(size->second))
        return fail("a PNG that does not decode");
    return image;
}

QImage TwoLevelCursorImage(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = qAlpha(row[x]) < 128 ? qRgba(0, 0, 0, 0) : (row[x] | 0xFF000000u);
    }
    return out;
}

QCursor CursorFromRecord(const TScreenInfoIcon& record, const QImage& image, bool alphaCursor) {
    // Standard cursors ignore image and use the local shape for their name.
    if (!record.Custom)
        return QCursor(LocalShapeFor(record.Name));
    // A custom record whose picture is null falls back to the arrow.
    if (image.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(alphaCursor ? image : TwoLevelCursorImage(image)),
                   record.HotSpot.x(), record.HotSpot.y());
}

}  // namespace orvane
