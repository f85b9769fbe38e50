/*
 * Tests the scaler that resizes a four-byte-per-pixel picture into a target rectangle. The Picture
 * helper owns a tightly packed buffer (stride width*4) and hands out read or write views; Pattern
 * fills it with bytes that differ from pixel to pixel so that any misplaced pixel shows.
 * ScalePicture writes the part of the scaled picture that falls inside an output buffer placed at
 * a given origin in target space, while TScalePlan with ScaleWithPlan fixes that mapping once and
 * then redraws only chosen rectangles. The cases check exact colour keeping, 2x2 averaging on
 * halving, plain copying at equal size, agreement between partial and whole results, and refusal
 * of an empty target.
 */
#include "viewer/picture_scale.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvane {
namespace {

struct Picture {
    // The vector starts zeroed, which the patched-parts check below relies on to spot pixels that
    // were never written.
    Picture(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(w) * h * 4) {}
    int width, height;
    std::vector<uint8_t> bytes;
    uint8_t* at(int x, int y) {
        return bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    TConstPixels in() const { return {bytes.data(), width, height, width * 4}; }
    TPixels out() { return {bytes.data(), width, height, width * 4}; }
};

// The byte values wrap through the uint8_t cast; alpha is always 255.
Picture Pattern(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = static_cast<uint8_t>(x * 7 + y);
            px[1] = static_cast<uint8_t>(x * y);
            px[2] = static_cast<uint8_t>(255 - x);
            px[3] = 255;
        }
    return p;
}

// Down-scaling, up-scaling, uneven ratios, a 7x5 picture stretched to 1000x3 and a single row lost
// must all leave one fixed pixel value unchanged, with no rounding drift.
TEST(PictureScale, OneColourStaysExactlyThatColourAtAnySize) {
    struct {
        int sw, sh, tw, th;
    } cases[] = {{1920, 1080, 1280, 720}, {3840, 2160, 1280, 720}, {1024, 768, 1280, 960},
                 {1920, 1080, 333, 187},  {7, 5, 1000, 3},         {1280, 720, 1280, 719}};
    // One work buffer is passed to every call, so earlier calls leave it with leftover contents.
    std::vector<uint8_t> work;
    for (const auto& c : cases) {
        Picture src(c.sw, c.sh);
        for (int i = 0; i < c.sw * c.sh; ++i)
            std::memcpy(src.bytes.data() + i * 4, "\x1E\xB4\x5A\xFF", 4);
        Picture dst(c.tw, c.th);
        ASSERT_TRUE(ScalePicture(src.in(), {0, 0, c.tw, c.th}, dst.out(), 0, 0, work));
        for (int i = 0; i < c.tw * c.th; ++i)
            ASSERT_EQ(std::memcmp(dst.bytes.data() + i * 4, "\x1E\xB4\x5A\xFF", 4), 0)
                << c.sw << "->" << c.tw << " pixel " << i;
    }
}

TEST(PictureScale, HalvingAveragesEachTwoByTwoBlockAndTheSameSizeCopies) {
    Picture src = Pattern(64, 36);
    std::vector<uint8_t> work;
    Picture half(32, 18);
    ASSERT_TRUE(ScalePicture(src.in(), {0, 0, 32, 18}, half.out(), 0, 0, work));
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c) {
                const int sum = src.at(2 * x, 2 * y)[c] + src.at(2 * x + 1, 2 * y)[c] +
                                src.at(2 * x, 2 * y + 1)[c] + src.at(2 * x + 1, 2 * y + 1)[c];
                // Halving 64x36 to 32x18 must give each byte the mean of its 2x2 block, within 1
                // for rounding.
                ASSERT_NEAR(half.at(x, y)[c], sum / 4.0, 1.0) << x << "," << y << " byte " << c;
            }
    Picture same(64, 36);
    ASSERT_TRUE(ScalePicture(src.in(), {0, 0, 64, 36}, same.out(), 0, 0, work));
    EXPECT_EQ(same.bytes, src.bytes);
}

TEST(PictureScale, TheVisiblePartIsTheSameAsThatPartOfTheWholePicture) {
    // A zoomed, panned picture: only what the panel shows is computed, and it
    // matches the whole picture scaled and then cut.
    Picture src = Pattern(300, 200);
    std::vector<uint8_t> work;
    // Targets may start at negative coordinates and be larger than the source, as a zoomed, panned
    // picture is.
    for (const TPixelRect target :
         {TPixelRect{-50, -30, 750, 500}, TPixelRect{-10, -20, 200, 133}}) {
        Picture whole(target.width, target.height);
        ASSERT_TRUE(ScalePicture(src.in(), target, whole.out(), target.left, target.top, work));
        Picture part(120, 80);
        const int left = 40, top = 25;
        // The 120x80 part is placed at (40,25) in target space, so its first row equals the whole
        // picture's row 25+30 = 55 from column 40+50 = 90.
        ASSERT_TRUE(ScalePicture(src.in(), target, part.out(), left, top, work));
        for (int y = 0; y < 80; ++y)
            ASSERT_EQ(std::memcmp(part.at(0, y), whole.at(left - target.left, top - target.top + y),
                                  120 * 4),
                      0)
                << "row " << y << " of target width " << target.width;
    }
    // Parts redrawn with one plan (as changed tiles are) match the whole too.
    const TPixelRect target{-50, -30, 750, 500};
    Picture whole(400, 300), patched(400, 300);
    ASSERT_TRUE(ScalePicture(src.in(), target, whole.out(), 0, 0, work));
    TScalePlan plan;
    // The plan maps the 300x200 source onto the target for a 400x300 output placed at (0,0); the
    // two calls then write only their own rectangles.
    ASSERT_TRUE(plan.Build(300, 200, target, 0, 0, 400, 300));
    ScaleWithPlan(src.in(), plan, patched.out(), {17, 40, 60, 9}, work);
    // This rectangle runs past the output, so only columns 390 to 399 and rows 290 to 299 are
    // written.
    ScaleWithPlan(src.in(), plan, patched.out(), {390, 290, 50, 50}, work);  // cut at the edge
    const uint8_t untouched[4] = {0, 0, 0, 0};
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool inPart = (x >= 17 && x < 77 && y >= 40 && y < 49) || (x >= 390 && y >= 290);
            ASSERT_EQ(std::memcmp(patched.at(x, y), inPart ? whole.at(x, y) : untouched, 4), 0)
                << x << "," << y;
        }

    Picture none(4, 4);
    // A target of zero width cannot be scaled, and the call reports that by returning false.
    EXPECT_FALSE(ScalePicture(src.in(), {0, 0, 0, 10}, none.out(), 0, 0, work));
}

}  // namespace
}  // namespace orvane
