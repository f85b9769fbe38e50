#pragma once
// The host's cursor: a record of its name, position and (for a custom
// cursor) PNG image with hot spot; the table of standard cursors with their
// local pointer shapes and pictures; and the I-beam picture drawn by rule.

#include <QCursor>
#include <QImage>
#include <QPoint>

#include <string>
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

// The standard record of a name (with its picture as PNG), or the default one.
TScreenInfoIcon StandardCursorRecord(const std::string& name);

// The I-beam drawn by rule: a black stem and serifs with a white outline.
QImage CreateCustomIBeamCursorImage(int width, int height);

// The picture of a standard cursor shape (32x32, with alpha).
QImage StandardCursorImage(const std::string& name);

// A local pointer made from a custom record (its PNG and hot spot); the
// default arrow when the PNG does not decode.
QCursor CursorFromRecord(const TScreenInfoIcon& record);

}  // namespace orvane
