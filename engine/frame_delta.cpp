#include "engine/frame_delta.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kest {

namespace {

// Whether the `kBlock` bytes at `a` and `b` differ; no early exit: in a picture
// that mostly stands still nearly every block is read to its end anyway, and
// a branch per 16 bytes would cost more than it saves.
template <int kBlock>
inline bool Differs(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
    static_assert(kBlock % 16 == 0);
    __m128i diff = _mm_setzero_si128();
    for (int i = 0; i < kBlock; i += 16)
        diff = _mm_or_si128(
            diff, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) != 0xFFFF;
#else
    return std::memcmp(a, b, kBlock) != 0;
#endif
}

// Rows [rowFrom, rowTo) of one plane `width` bytes wide, in blocks of `kBlock` bytes.
template <int kBlock>
void ComparePlane(const uint8_t* before, int strideBefore, const uint8_t* after, int strideAfter,
                  int width, int rowFrom, int rowTo, uint8_t* flags) {
    const int whole = width / kBlock, rest = width - whole * kBlock;
    for (int row = rowFrom; row < rowTo; ++row) {
        const uint8_t* a = before + static_cast<int64_t>(row) * strideBefore;
        const uint8_t* b = after + static_cast<int64_t>(row) * strideAfter;
        for (int t = 0; t < whole; ++t)
            flags[t] |= Differs<kBlock>(a + t * kBlock, b + t * kBlock);
        if (rest && !flags[whole])
            flags[whole] =
                std::memcmp(a + whole * kBlock, b + whole * kBlock, static_cast<size_t>(rest)) != 0;
    }
}

}  // namespace

void CompareBand(const I420View& before, const I420View& after, int band, uint8_t* flags) {
    const int width = after.width, height = after.height;
    const int top = band * kDeltaBlockHeight, bottom = std::min(top + kDeltaBlockHeight, height);
    ComparePlane<kDeltaBlockWidth>(before.y, before.strideY, after.y, after.strideY, width, top,
                                   bottom, flags);
    // The chroma planes are half the size, rounded up; their blocks line up with the luma blocks.
    const int chromaWidth = (width + 1) / 2;
    const int chromaTop = top / 2, chromaBottom = (bottom + 1) / 2;
    ComparePlane<kDeltaBlockWidth / 2>(before.u, before.strideU, after.u, after.strideU,
                                       chromaWidth, chromaTop, chromaBottom, flags);
    ComparePlane<kDeltaBlockWidth / 2>(before.v, before.strideV, after.v, after.strideV,
                                       chromaWidth, chromaTop, chromaBottom, flags);
}

}  // namespace kest
