// The engine's sink converts again only the blocks of a picture that differ
// from the previous one: what it keeps must always equal a whole conversion.

#include "engine/frame_delta.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A picture with rows wider than the picture (the padding holds noise).
struct Picture {
    int width, height, strideY, strideC;
    std::vector<uint8_t> y, u, v;
    Picture(int w, int h, std::mt19937& rng)
        : width(w),
          height(h),
          strideY(w + 7),
          strideC((w + 1) / 2 + 5),
          y(static_cast<size_t>(strideY) * h),
          u(static_cast<size_t>(strideC) * ((h + 1) / 2)),
          v(u.size()) {
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane)
                b = static_cast<uint8_t>(rng());
    }
    kest::I420View View() const {
        return {y.data(), u.data(), v.data(), strideY, strideC, strideC, width, height};
    }
    // A stand-in for the colour conversion with the same reach: a pixel is made
    // from its own luma sample and the chroma samples of its 2x2 square.
    void Convert(const kest::DeltaRect& r, std::vector<uint32_t>& out) const {
        for (int j = r.y; j < r.y + r.height; ++j)
            for (int i = r.x; i < r.x + r.width; ++i)
                out[static_cast<size_t>(j) * width + i] =
                    y[static_cast<size_t>(j) * strideY + i] |
                    u[static_cast<size_t>(j / 2) * strideC + i / 2] << 8 |
                    static_cast<uint32_t>(v[static_cast<size_t>(j / 2) * strideC + i / 2]) << 16;
    }
};

struct Change {
    char plane;  // 'y', 'u', 'v', or 'p' for padding only
    int x, y;    // in that plane's samples
};

struct Case {
    int width, height;
    std::vector<Change> changes;
    int blocks;  // changed blocks expected
};

void CheckCases();
void CheckSequence();

// Each loop the processor has (the widest is the one used) runs every case.
class FrameDeltaLoops : public ::testing::Test {
  protected:
    template <typename F>
    void ForEachLoop(F&& run) {
        int ran = 0;
        for (auto [kind, name] : {std::pair{kest::DeltaCompare::Plain, "plain"},
                                  std::pair{kest::DeltaCompare::Sse2, "128-bit"},
                                  std::pair{kest::DeltaCompare::Avx2, "256-bit"}}) {
            if (!kest::UseDeltaCompare(kind))
                continue;
            SCOPED_TRACE(name);
            ++ran;
            run();
        }
        EXPECT_GE(ran, 1);
    }
    // The widest again, as the engine uses it.
    void TearDown() override {
        if (!kest::UseDeltaCompare(kest::DeltaCompare::Avx2))
            kest::UseDeltaCompare(kest::DeltaCompare::Sse2);
    }
};

TEST_F(FrameDeltaLoops, KeepTheWholeConversionAndConvertOnlyChangedBlocks) {
    ForEachLoop([] { CheckCases(); });
}

TEST_F(FrameDeltaLoops, ASequenceOfPicturesNeverDrifts) {
    ForEachLoop([] { CheckSequence(); });
}

void CheckCases() {
    const std::vector<Case> cases = {
        {1920, 1080, {}, 0},
        {1920, 1080, {{'p', 0, 5}}, 0},  // a change in the rows' padding only
        {1920, 1080, {{'y', 0, 0}}, 1},
        {1920, 1080, {{'y', 1919, 1079}}, 1},  // the last pixel
        {1920, 1080, {{'u', 31, 7}}, 1},       // chroma only, last sample of block 0
        {1920, 1080, {{'v', 32, 8}}, 1},       // chroma only, first sample of block (1, 1)
        {1920, 1080, {{'y', 64, 0}, {'y', 128, 0}}, 2},  // neighbours: one run of two
        {1920, 1080, {{'y', 10, 0}, {'y', 10, 1079}, {'u', 959, 539}}, 3},
        // a block already found changed in its first row: the rows and planes after it too
        {1920, 1080, {{'y', 1, 0}, {'y', 62, 15}, {'u', 0, 0}, {'v', 31, 7}}, 1},
        {1, 1, {{'u', 0, 0}}, 1},
        {63, 17, {{'y', 62, 16}}, 1},  // the last row is a band of its own
        {65, 33, {{'v', 32, 16}}, 1},  // odd sizes: the rounded-up chroma sample
        {130, 31, {{'y', 129, 0}, {'u', 64, 15}}, 2},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Picture before(c.width, c.height, rng);
        Picture after = before;
        for (const Change& ch : c.changes) {
            auto& plane = ch.plane == 'y' || ch.plane == 'p' ? after.y
                          : ch.plane == 'u'                  ? after.u
                                                             : after.v;
            const int stride = ch.plane == 'y' || ch.plane == 'p' ? after.strideY : after.strideC;
            const int x = ch.plane == 'p' ? c.width + 3 : ch.x;
            plane[static_cast<size_t>(ch.y) * stride + x] ^= 0x5A;
        }
        std::vector<uint32_t> kept(static_cast<size_t>(c.width) * c.height);
        before.Convert({0, 0, c.width, c.height}, kept);
        int blocks = 0;
        kest::ForEachChangedRun(before.View(), after.View(), [&](const kest::DeltaRect& r) {
            EXPECT_EQ(r.x % 2, 0);
            EXPECT_EQ(r.y % kest::kDeltaBlockHeight, 0);
            EXPECT_GT(r.width, 0);
            EXPECT_LE(r.x + r.width, c.width);
            EXPECT_LE(r.y + r.height, c.height);
            blocks += (r.width + kest::kDeltaBlockWidth - 1) / kest::kDeltaBlockWidth;
            after.Convert(r, kept);
        });
        std::vector<uint32_t> whole(kept.size());
        after.Convert({0, 0, c.width, c.height}, whole);
        EXPECT_EQ(kept, whole);
        EXPECT_EQ(blocks, c.blocks);
    }
}

// Many pictures in a row, each a few random changes away from the last, as a
// moving window or a typed line gives: the kept conversion never drifts.
void CheckSequence() {
    std::mt19937 rng(11);
    Picture current(333, 211, rng);
    std::vector<uint32_t> kept(static_cast<size_t>(333) * 211);
    current.Convert({0, 0, 333, 211}, kept);
    for (int frame = 0; frame < 200; ++frame) {
        Picture next = current;
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
            auto& plane = rng() % 3 == 0 ? next.y : rng() % 2 ? next.u : next.v;
            plane[rng() % plane.size()] = static_cast<uint8_t>(rng());
        }
        kest::ForEachChangedRun(current.View(), next.View(),
                                [&](const kest::DeltaRect& r) { next.Convert(r, kept); });
        current = next;
    }
    std::vector<uint32_t> whole(kept.size());
    current.Convert({0, 0, 333, 211}, whole);
    EXPECT_EQ(kept, whole);
}

}  // namespace
