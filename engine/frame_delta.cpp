#include "engine/frame_delta.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KEST_DELTA_X86 1
#endif

namespace kest {

namespace {

// The comparison reads both pictures whole (a still screen leaves nearly every
// block to be read to its end), about 6 MB at 1920x1080, so the loop must do
// little per byte: one block of one row is tested at a time, with no early exit
// inside it, and a block found changed is not read again in the rows below (a
// picture that changes everywhere then costs one row per block).

template <int kBlock>
struct PlainDiffers {
    bool operator()(const uint8_t* a, const uint8_t* b) const {
        return std::memcmp(a, b, kBlock) != 0;
    }
};

#if defined(KEST_DELTA_X86)
template <int kBlock>
struct Sse2Differs {
    static_assert(kBlock % 16 == 0);
    bool operator()(const uint8_t* a, const uint8_t* b) const {
        __m128i diff = _mm_setzero_si128();
        for (int i = 0; i < kBlock; i += 16)
            diff = _mm_or_si128(
                diff, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) != 0xFFFF;
    }
};

template <int kBlock>
struct Avx2Differs {
    static_assert(kBlock % 32 == 0);
    __attribute__((target("avx2"))) bool operator()(const uint8_t* a, const uint8_t* b) const {
        __m256i diff = _mm256_setzero_si256();
        for (int i = 0; i < kBlock; i += 32)
            diff = _mm256_or_si256(
                diff,
                _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
        return !_mm256_testz_si256(diff, diff);
    }
};
#endif

// Rows [rowFrom, rowTo) of one plane `width` bytes wide, in blocks of `kBlock` bytes.
template <int kBlock, template <int> class Differs>
inline void ComparePlane(const uint8_t* before, int strideBefore, const uint8_t* after,
                         int strideAfter, int width, int rowFrom, int rowTo, uint8_t* flags) {
    const Differs<kBlock> differs;
    const int whole = width / kBlock, rest = width - whole * kBlock;
    for (int row = rowFrom; row < rowTo; ++row) {
        const uint8_t* a = before + static_cast<int64_t>(row) * strideBefore;
        const uint8_t* b = after + static_cast<int64_t>(row) * strideAfter;
        for (int t = 0; t < whole; ++t)
            if (!flags[t])
                flags[t] = differs(a + t * kBlock, b + t * kBlock);
        if (rest && !flags[whole])
            flags[whole] =
                std::memcmp(a + whole * kBlock, b + whole * kBlock, static_cast<size_t>(rest)) != 0;
    }
}

template <template <int> class Differs>
inline void CompareBandWith(const I420View& before, const I420View& after, int band,
                            uint8_t* flags) {
    const int width = after.width, height = after.height;
    const int top = band * kDeltaBlockHeight, bottom = std::min(top + kDeltaBlockHeight, height);
    ComparePlane<kDeltaBlockWidth, Differs>(before.y, before.strideY, after.y, after.strideY, width,
                                            top, bottom, flags);
    // The chroma planes are half the size, rounded up; their blocks line up with the luma blocks.
    const int chromaWidth = (width + 1) / 2;
    const int chromaTop = top / 2, chromaBottom = (bottom + 1) / 2;
    ComparePlane<kDeltaBlockWidth / 2, Differs>(before.u, before.strideU, after.u, after.strideU,
                                                chromaWidth, chromaTop, chromaBottom, flags);
    ComparePlane<kDeltaBlockWidth / 2, Differs>(before.v, before.strideV, after.v, after.strideV,
                                                chromaWidth, chromaTop, chromaBottom, flags);
}

// Each loop is whole in its own function (flatten): the 256-bit one is built for
// processors that have it and chosen only on those.
__attribute__((flatten)) void CompareBandPlain(const I420View& before, const I420View& after,
                                               int band, uint8_t* flags) {
    CompareBandWith<PlainDiffers>(before, after, band, flags);
}

#if defined(KEST_DELTA_X86)
__attribute__((flatten)) void CompareBandSse2(const I420View& before, const I420View& after,
                                              int band, uint8_t* flags) {
    CompareBandWith<Sse2Differs>(before, after, band, flags);
}

__attribute__((flatten, target("avx2"))) void CompareBandAvx2(const I420View& before,
                                                              const I420View& after, int band,
                                                              uint8_t* flags) {
    CompareBandWith<Avx2Differs>(before, after, band, flags);
}
#endif

using BandFn = void (*)(const I420View&, const I420View&, int, uint8_t*);

BandFn BandFor(DeltaCompare kind) {
    switch (kind) {
#if defined(KEST_DELTA_X86)
        case DeltaCompare::Avx2:
            return __builtin_cpu_supports("avx2") ? &CompareBandAvx2 : nullptr;
        case DeltaCompare::Sse2:
            return &CompareBandSse2;
#else
        case DeltaCompare::Avx2:
        case DeltaCompare::Sse2:
            return nullptr;
#endif
        case DeltaCompare::Plain:
            return &CompareBandPlain;
    }
    return nullptr;
}

std::atomic<BandFn>& Current() {
    static std::atomic<BandFn> current{[] {
        for (DeltaCompare kind : {DeltaCompare::Avx2, DeltaCompare::Sse2})
            if (BandFn f = BandFor(kind))
                return f;
        return &CompareBandPlain;
    }()};
    return current;
}

}  // namespace

bool UseDeltaCompare(DeltaCompare kind) {
    const BandFn f = BandFor(kind);
    if (f)
        Current().store(f, std::memory_order_relaxed);
    return f != nullptr;
}

void CompareBand(const I420View& before, const I420View& after, int band, uint8_t* flags) {
    Current().load(std::memory_order_relaxed)(before, after, band, flags);
}

}  // namespace kest
