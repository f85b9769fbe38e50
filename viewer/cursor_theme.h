#pragma once
// The pictures of the host's standard cursors, taken from the desktop's
// cursor theme (the operator sees the shapes the local desktop uses).

#include <QImage>
#include <QPoint>

#include <string>
#include <vector>

namespace orvane {

// The theme's cursor names for one row of the standard table, most specific first.
const std::vector<const char*>& ThemeCursorNames(int row);

// The picture of the row's shape at about `size` pixels from the first theme
// that has it (the one named in XCURSOR_THEME, the desktop's default, then
// Adwaita), with its hot spot; a null image when no theme has it. Pictures
// larger than a cursor can be are refused.
QImage ThemeCursorImage(int row, int size, QPoint& hotSpot);

}  // namespace orvane
