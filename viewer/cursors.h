#pragma once
// The host's cursor: a record of its name, position and (for a custom
// cursor) PNG image with hot spot; the table of standard cursors with their
// local pointer shapes and pictures; and the I-beam picture drawn by rule.

#include <QCursor>
#include <QImage>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

struct TScreenInfoIcon {
    std::string Name = "OCR_NORMAL";
    QPoint HotSpot{0, 0};
    QPoint Position{0, 0};
    std::string Img;  // PNG bytes
    bool Custom = false;
    bool IconChanged = false;
    bool Changed = false;
    bool hidden = false;
    int idx = 0;
};

struct TStandardCursor {
    const char* Name;
    Qt::CursorShape Shape;
};

// The fifteen standard cursors, in table order.
const std::vector<TStandardCursor>& StandardCursors();

// The row of `name`, or the default row (0, "OCR_NORMAL").
int StandardCursorIndex(const std::string& name);
Qt::CursorShape LocalShapeFor(const std::string& name);

// The standard record of a name (with its picture as PNG and the picture's
// hot spot), or the default one.
TScreenInfoIcon StandardCursorRecord(const std::string& name);

// The I-beam drawn by rule: a black stem and serifs with a white outline.
QImage CreateCustomIBeamCursorImage(int width, int height);

// The picture of a standard cursor shape (about 32x32, with alpha): the
// desktop theme's picture of that shape; the I-beam drawn by rule.
QImage StandardCursorImage(const std::string& name);

// What a cursor picture from the host may be: larger ones are refused before
// they are decoded (a 6000x6000 PNG is 144 MB of pixels, for a pointer).
inline constexpr int kMaxCursorSide = 256;
inline constexpr std::size_t kMaxCursorPngBytes = 1u << 20;

// Width and height from a PNG's header (signature and IHDR), without
// decoding it; nullopt when the bytes do not start as a PNG does.
std::optional<std::pair<uint32_t, uint32_t>> PngDimensions(std::string_view png);

// The picture of a cursor PNG, decoded once; a null image and the reason in
// `why` when it is not a PNG, is larger than a cursor can be or does not decode.
QImage DecodeCursorPng(std::string_view png, std::string* why = nullptr);

// A custom cursor's picture for a host that does not blend cursors: each pixel
// is either fully shown (alpha of 128 and more) or not at all, as a cursor
// with a one-bit mask is drawn.
QImage TwoLevelCursorImage(const QImage& image);

// A local pointer from a record and its decoded picture: the standard shape
// for a standard cursor, the picture with its hot spot for a custom one (its
// alpha blended when the host says it blends cursors, else two-level), the
// default arrow when there is no picture.
QCursor CursorFromRecord(const TScreenInfoIcon& record, const QImage& image, bool alphaCursor);

}  // namespace orvane
