#pragma once
// Scaling a remote picture (4 bytes a pixel) to the size it is shown at, once
// per picture, so that the panel only copies pixels when it paints. Shrinking
// averages the area of the source that each shown pixel covers (no pixel is
// skipped, fine text and lines stay even); enlarging interpolates linearly
// between the nearest source pixels. Each pass works on whole rows and on the
// four bytes of a pixel at once.

#include <cstdint>
#include <vector>

namespace orvane {

struct TPixelRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Rows `stride` bytes apart, 4 bytes a pixel.
struct TConstPixels {
    const uint8_t* data = nullptr;
    int width = 0, height = 0, stride = 0;
};
struct TPixels {
    uint8_t* data = nullptr;
    int width = 0, height = 0, stride = 0;
};

// The weights one axis needs: for each shown pixel, the run of source pixels
// it takes and their weights (in 256ths, summing to 256).
struct TScaleTaps {
    std::vector<int> first;   // first source pixel, per shown pixel
    std::vector<int> count;   // source pixels taken
    std::vector<int> offset;  // into `weights`
    std::vector<uint16_t> weights;
    int lowest = 0, highest = -1;  // the source pixels used at all
    // `shown` pixels from `from` of the display, where the `source` pixels
    // cover display pixels [targetStart, targetStart + targetSize).
    void Build(int source, int targetStart, int targetSize, int from, int shown);
};

// The weights for drawing a source of one size over `target`, for the shown
// pixels of an area (`outWidth` x `outHeight` from display pixel outLeft, outTop).
struct TScalePlan {
    TScaleTaps h, v;
    std::vector<uint16_t> wide;  // the horizontal weights laid out for four bytes at once
    bool sameWidth = false, tallTaps = false;
    bool Build(int sourceWidth, int sourceHeight, const TPixelRect& target, int outLeft, int outTop,
               int outWidth, int outHeight);
};

// Draws the part `part` (in the plan's area, from its first pixel) of the
// scaled source into `out`, whose first pixel is the area's first pixel.
void ScaleWithPlan(const TConstPixels& source, const TScalePlan& plan, const TPixels& out,
                   const TPixelRect& part, std::vector<uint8_t>& work);

// Draws `source`, scaled over `target` (display pixels, possibly larger than
// the display), into `out`, whose first pixel is display pixel (outLeft, outTop).
// `work` is scratch space kept between calls to spare allocations.
// False when a size is not positive.
bool ScalePicture(const TConstPixels& source, const TPixelRect& target, const TPixels& out,
                  int outLeft, int outTop, std::vector<uint8_t>& work);

}  // namespace orvane
