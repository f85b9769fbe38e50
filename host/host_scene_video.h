#pragma once
// A scene for the generated desktop that changes everywhere in every frame,
// as a video played full screen would: the worst case of the frame path,
// where no part of a picture can be kept from the one before.

#include <QImage>

#include <cstdint>

namespace orvane {

// Fills `image` (Format_RGB32) with frame number `frame` of a moving colour
// field: every pixel differs from the same pixel of the frame before.
void PaintVideoScene(QImage& image, uint64_t frame);

}  // namespace orvane
