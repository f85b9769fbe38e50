#pragma once
// Which parts of a decoded picture changed since the previous one. A remote
// screen mostly stands still: the sink keeps the previous picture's colour
// conversion and converts again only the blocks whose Y, U or V bytes differ.
// Blocks are 64 x 16 pixels (32 x 8 of the half-size chroma planes), on even
// coordinates, so a block converts exactly as it does within the whole picture.

#include <algorithm>
#include <cstdint>

namespace kest {

struct I420View {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int strideY = 0, strideU = 0, strideV = 0;
    int width = 0, height = 0;
};

constexpr int kDeltaBlockWidth = 64, kDeltaBlockHeight = 16;

// A run of changed blocks in one band of blocks, in pixels of the picture.
struct DeltaRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Calls `changed(rect)` for each run of neighbouring changed blocks, band by
// band, top to bottom. Both pictures must have the same positive size.
template <typename F>
void ForEachChangedRun(const I420View& before, const I420View& after, F&& changed);

// Compares one band of blocks; `flags` (one per block across) ends up set for
// each block that differs. Blocks already set are not read again.
void CompareBand(const I420View& before, const I420View& after, int band, uint8_t* flags);

// The loops that compare: the widest the processor has is used. Each finds the
// same blocks; a test runs them all. False (and no change) when the processor
// lacks the one asked for.
enum class DeltaCompare { Avx2, Sse2, Plain };
bool UseDeltaCompare(DeltaCompare kind);

template <typename F>
void ForEachChangedRun(const I420View& before, const I420View& after, F&& changed) {
    const int across = (after.width + kDeltaBlockWidth - 1) / kDeltaBlockWidth;
    const int bands = (after.height + kDeltaBlockHeight - 1) / kDeltaBlockHeight;
    // Enough for a 16384-pixel-wide picture on the stack; wider ones are never decoded.
    constexpr int kMaxAcross = 256;
    if (across > kMaxAcross) {
        for (int band = 0; band < bands; ++band) {
            const int y = band * kDeltaBlockHeight;
            changed(DeltaRect{0, y, after.width, std::min(kDeltaBlockHeight, after.height - y)});
        }
        return;
    }
    uint8_t flags[kMaxAcross];
    for (int band = 0; band < bands; ++band) {
        for (int t = 0; t < across; ++t)
            flags[t] = 0;
        CompareBand(before, after, band, flags);
        const int y = band * kDeltaBlockHeight;
        const int height = std::min(kDeltaBlockHeight, after.height - y);
        for (int t = 0; t < across;) {
            if (!flags[t]) {
                ++t;
                continue;
            }
            int end = t;
            while (end < across && flags[end])
                ++end;
            const int x = t * kDeltaBlockWidth;
            changed(DeltaRect{x, y, std::min(end * kDeltaBlockWidth, after.width) - x, height});
            t = end;
        }
    }
}

}  // namespace kest
