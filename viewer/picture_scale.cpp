#include "viewer/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

void TScaleTaps::Build(int source, int targetStart, int targetSize, int from, int shown) {
    first.assign(shown, 0);
    count.assign(shown, 0);
    offset.assign(shown, 0);
    weights.clear();
    lowest = source;
    highest = -1;
    const double scale = static_cast<double>(source) / targetSize;  // source pixels per shown pixel
    std::vector<double> w;
    for (int o = 0; o < shown; ++o) {
        const double t = from + o - targetStart;
        int start = 0;
        w.clear();
        if (scale > 1.0) {
            // The area [a, b) of the source under this shown pixel.
            const double a = std::clamp(t * scale, 0.0, static_cast<double>(source));
            const double b = std::clamp((t + 1) * scale, 0.0, static_cast<double>(source));
            start = std::min(static_cast<int>(a), source - 1);
            for (int i = start; i < source && i < b; ++i)
                w.push_back(std::min(b, i + 1.0) - std::max(a, static_cast<double>(i)));
            if (w.empty())
                w.push_back(1.0);
        } else {
            // Linear between the two source pixels around this pixel's centre.
            const double c = (t + 0.5) * scale - 0.5;
            const double base = std::floor(c);
            const double f = c - base;
            start = std::clamp(static_cast<int>(base), 0, source - 1);
            const int next = std::clamp(static_cast<int>(base) + 1, 0, source - 1);
            if (next == start || f <= 0.0) {
                w.push_back(1.0);
            } else {
                w.push_back(1.0 - f);
                w.push_back(f);
            }
        }
        // Weights in 256ths that add up to exactly 256: the rounding rest goes to the largest.
        double sum = 0;
        for (double v : w)
            sum += v;
        int total = 0;
        std::size_t largest = 0;
        const std::size_t at = weights.size();
        for (std::size_t k = 0; k < w.size(); ++k) {
            const int q = static_cast<int>(std::lround(w[k] / sum * 256.0));
            weights.push_back(static_cast<uint16_t>(q));
            total += q;
            if (w[k] > w[largest])
                largest = k;
        }
        weights[at + largest] = static_cast<uint16_t>(weights[at + largest] + 256 - total);
        first[o] = start;
        count[o] = static_cast<int>(w.size());
        offset[o] = static_cast<int>(at);
        lowest = std::min(lowest, start);
        highest = std::max(highest, start + count[o] - 1);
    }
}

namespace {

// The four bytes of a pixel spread into four 16-bit lanes, and back.
inline uint64_t Spread(uint32_t p) {
    return (static_cast<uint64_t>(p) | (static_cast<uint64_t>(p) << 24)) & 0x00FF00FF00FF00FFull;
}
inline uint32_t Gather(uint64_t lanes) {
    lanes = ((lanes + 0x0080008000800080ull) >> 8) & 0x00FF00FF00FF00FFull;
    return static_cast<uint32_t>(lanes | (lanes >> 24));
}

// One row blended from `n` source rows starting at `row0`, bytes [from, to).
void BlendRows(const TConstPixels& s, int row0, const uint16_t* w, int n, int from, int to,
               uint8_t* out) {
    const uint8_t* r[8];
    for (int k = 0; k < n; ++k)
        r[k] = s.data + static_cast<std::size_t>(row0 + k) * s.stride;
    int i = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    __m128i wk[8];
    for (int k = 0; k < n; ++k)
        wk[k] = _mm_set1_epi16(static_cast<short>(w[k]));
    const auto add = [&](__m128i& lo, __m128i& hi, const uint8_t* row, const __m128i& weight) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight));
        hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight));
    };
    const auto store = [&](const __m128i& lo, const __m128i& hi) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    };
    if (n == 2) {
        for (; i + 16 <= to; i += 16) {
            __m128i lo = half, hi = half;
            add(lo, hi, r[0], wk[0]);
            add(lo, hi, r[1], wk[1]);
            store(lo, hi);
        }
    } else if (n == 3) {
        for (; i + 16 <= to; i += 16) {
            __m128i lo = half, hi = half;
            add(lo, hi, r[0], wk[0]);
            add(lo, hi, r[1], wk[1]);
            add(lo, hi, r[2], wk[2]);
            store(lo, hi);
        }
    } else {
        for (; i + 16 <= to; i += 16) {
            __m128i lo = half, hi = half;
            for (int k = 0; k < n; ++k)
                add(lo, hi, r[k], wk[k]);
            store(lo, hi);
        }
    }
#endif
    for (; i < to; ++i) {
        unsigned sum = 128;
        for (int k = 0; k < n; ++k)
            sum += r[k][i] * w[k];
        out[i] = static_cast<uint8_t>(sum >> 8);
    }
}

// One shown pixel from up to any number of horizontal taps, four bytes at a time.
inline uint32_t BlendPixels(const uint8_t* p, const uint16_t* w, int m) {
    uint64_t lanes = 0;
    for (int k = 0; k < m; ++k) {
        uint32_t px;
        std::memcpy(&px, p + k * 4, 4);
        lanes += Spread(px) * w[k];
    }
    return Gather(lanes);
}

}  // namespace

bool ScalePicture(const TConstPixels& source, const TPixelRect& target, const TPixels& out,
                  int outLeft, int outTop, std::vector<uint8_t>& work) {
    if (!source.data || !out.data || source.width <= 0 || source.height <= 0 || target.width <= 0 ||
        target.height <= 0 || out.width <= 0 || out.height <= 0)
        return false;
    TScaleTaps h, v;
    h.Build(source.width, target.left, target.width, outLeft, out.width);
    v.Build(source.height, target.top, target.height, outTop, out.height);
    const int from = h.lowest * 4, to = (h.highest + 1) * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
    // A blended row, with room to read 16 bytes from its last pixel.
    work.resize(rowBytes + 16);
    uint8_t* blended = work.data();
    const bool sameWidth =
        target.width == source.width && outLeft == target.left && out.width == source.width;
    // More than eight rows to a shown row (very strong shrinking): summed one row at a time.
    const bool tallTaps = *std::max_element(v.count.begin(), v.count.end()) > 8;
#if defined(__SSE2__)
    // Per shown pixel, its (up to) four weights, each repeated over a pixel's four bytes.
    std::vector<uint16_t> hw(static_cast<std::size_t>(out.width) * 16, 0);
    for (int x = 0; x < out.width; ++x)
        for (int k = 0; k < std::min(h.count[x], 4); ++k)
            for (int c = 0; c < 4; ++c)
                hw[x * 16 + k * 4 + c] = h.weights[h.offset[x] + k];
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
#endif
    for (int y = 0; y < out.height; ++y) {
        const int n = v.count[y];
        const uint16_t* vw = &v.weights[v.offset[y]];
        const uint8_t* row;
        bool padded = true;
        if (n == 1) {
            row = source.data + static_cast<std::size_t>(v.first[y]) * source.stride;
            padded = false;
        } else if (!tallTaps) {
            BlendRows(source, v.first[y], vw, n, from, to, blended);
            row = blended;
        } else {
            for (int i = from; i < to; ++i) {
                unsigned sum = 128;
                for (int k = 0; k < n; ++k)
                    sum +=
                        source.data[static_cast<std::size_t>(v.first[y] + k) * source.stride + i] *
                        vw[k];
                blended[i] = static_cast<uint8_t>(sum >> 8);
            }
            row = blended;
        }
        uint8_t* dst = out.data + static_cast<std::size_t>(y) * out.stride;
        if (sameWidth) {
            std::memcpy(dst, row, rowBytes);
            continue;
        }
        auto* d = reinterpret_cast<uint32_t*>(dst);
        for (int x = 0; x < out.width; ++x) {
            const int m = h.count[x];
            const std::size_t at = static_cast<std::size_t>(h.first[x]) * 4;
#if defined(__SSE2__)
            if (m <= 4 && (padded || at + 16 <= rowBytes)) {
                const __m128i v4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
                const auto* w = reinterpret_cast<const __m128i*>(&hw[x * 16]);
                __m128i sum = _mm_add_epi16(
                    _mm_mullo_epi16(_mm_unpacklo_epi8(v4, zero), _mm_loadu_si128(w)),
                    _mm_mullo_epi16(_mm_unpackhi_epi8(v4, zero), _mm_loadu_si128(w + 1)));
                sum = _mm_add_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), half);
                d[x] = static_cast<uint32_t>(
                    _mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 8), zero)));
                continue;
            }
#endif
            d[x] = BlendPixels(row + at, &h.weights[h.offset[x]], m);
        }
    }
    return true;
}

}  // namespace orvane
