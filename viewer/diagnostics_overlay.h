#pragma once
// The diagnostics overlay as both panels show it: its lines are drawn into an
// image once a second, and each paint only copies that image over the picture.

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

namespace orvane {

class TFrameStore;

// The lines in a dark, half-transparent box; a null image for no lines.
QImage RenderDiagnosticsOverlay(const std::vector<std::string>& lines, qreal devicePixelRatio);
// Draws the store's overlay image, when there is one, in the panel's top-left corner.
void DrawDiagnosticsOverlay(QPainter& p, const TFrameStore& store);

}  // namespace orvane
