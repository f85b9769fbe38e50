#include "host/host_scene_video.h"

namespace orvane {

void PaintVideoScene(QImage& image, uint64_t frame) {
    const int w = image.width(), h = image.height();
    // Smooth ramps keep it a picture an encoder can follow; the red ramp
    // moves by 4 each frame, so no pixel repeats from one frame to the next.
    const uint32_t red = static_cast<uint32_t>(frame * 4), green = static_cast<uint32_t>(frame * 3),
                   blue = static_cast<uint32_t>(frame * 5);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        const uint32_t g = ((static_cast<uint32_t>(y) + green) & 0xFF) << 8;
        for (int x = 0; x < w; ++x) {
            const uint32_t r = (static_cast<uint32_t>(x) + red) & 0xFF;
            const uint32_t b = (static_cast<uint32_t>((x + y) / 2) + blue) & 0xFF;
            row[x] = 0xFF000000u | (r << 16) | g | b;
        }
    }
}

}  // namespace orvane
