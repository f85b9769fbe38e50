/*
 * Scales a picture of 4 bytes per pixel in two passes for each output row. The first pass blends
 * the source rows that row needs into one row, and the second blends that row across into each
 * output pixel. TScaleTaps::Build works out the source runs and weights for one axis, and
 * TScalePlan::Build pairs two axes and lays the horizontal weights out for SSE2. ScaleWithPlan can
 * draw any part of the plan's area, so one plan serves several partial redraws. The caller's
 * `work` buffer holds the vertically blended row between the two passes.
 */
#include "viewer/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
        // t is the shown pixel's place counted from the target's start, so shown pixels outside
        // the target still get a run.
        const double t = from + o - targetStart;
        int start = 0;
        w.clear();
        // Shrinking averages the covered area. With a source of 4 over a target of 2 the scale is
        // 2, and t=0 covers [0, 2), so it takes source pixels 0 and 1 at weight 1 each, which
        // later become 128 and 128.
        if (scale > 1.0) {
            // The area [a, b) of the source under this shown pixel.
            const double a = std::clamp(t * scale, 0.0, static_cast<double>(source));
            const double b = std::clamp((t + 1) * scale, 0.0, static_cast<double>(source));
            start = std::min(static_cast<int>(a), source - 1);
            for (int i = start; i < source && i < b; ++i)
                w.push_back(std::min(b, i + 1.0) - std::max(a, static_cast<double>(i)));
            // Left of the target both a and b clamp to 0, nothing is covered, and source pixel 0
            // is taken whole.
            if (w.empty())
                w.push_back(1.0);
        } else {
            // Linear between the two source pixels around this pixel's centre.
            const double c = (t + 0.5) * scale - 0.5;
            const double base = std::floor(c);
            const double f = c - base;
            start = std::clamp(static_cast<int>(base), 0, source - 1);
            const int next = std::clamp(static_cast<int>(base) + 1, 0, source - 1);
            // For t=0, c=-0.25 and base=-1, so start and next both clamp to 0 and the edge pixel
            // is taken whole.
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
            // Three equal weights each round to 85, for a total of 255. The strict > keeps the
            // first weight as the largest, so it gets the missing 1 and becomes 86.
            const int q = static_cast<int>(std::lround(w[k] / sum * 256.0));
            weights.push_back(static_cast<uint16_t>(q));
            total += q;
            if (w[k] > w[largest])
                largest = k;
        }
        // An exact total of 256 keeps every blended byte at 255 or less after the +128, >>8
        // rounding, which clamps nothing.
        weights[at + largest] = static_cast<uint16_t>(weights[at + largest] + 256 - total);
        first[o] = start;
        count[o] = static_cast<int>(w.size());
        offset[o] = static_cast<int>(at);
        // lowest and highest span every source pixel any run touches.
        lowest = std::min(lowest, start);
        highest = std::max(highest, start + count[o] - 1);
    }
}

namespace {

// The four bytes of a pixel spread into four 16-bit lanes, and back.
inline uint64_t Spread(uint32_t p) {
    // Bytes 0 and 2 land in lanes 0 and 1, and bytes 1 and 3 (shifted by 24) in lanes 2 and 3.
    // Because the weights sum to 256, a lane holds at most 255*256+128, so it never carries into
    // its neighbour.
    return (static_cast<uint64_t>(p) | (static_cast<uint64_t>(p) << 24)) & 0x00FF00FF00FF00FFull;
}
inline uint32_t Gather(uint64_t lanes) {
    // Adds 128 to each lane for rounding, shifts right by 8, then folds lanes 2 and 3 back into
    // bytes 1 and 3.
    lanes = ((lanes + 0x0080008000800080ull) >> 8) & 0x00FF00FF00FF00FFull;
    return static_cast<uint32_t>(lanes | (lanes >> 24));
}

// One row blended from `n` source rows starting at `row0`, bytes [from, to).
void BlendRows(const TConstPixels& s, int row0, const uint16_t* w, int n, int from, int to,
               uint8_t* out) {
    // There is room for eight row pointers only; runs longer than eight rows take the scalar loop
    // in ScaleWithPlan instead.
    const uint8_t* r[8];
    for (int k = 0; k < n; ++k)
        r[k] = s.data + static_cast<std::size_t>(row0 + k) * s.stride;
    int i = from;
#if defined(__SSE2__)
    // Each step works on 16 bytes widened to 16-bit lanes. The sums fit unsigned 16 bits for the
    // reason given at Spread, and the logical shift leaves them at 0..255, so the saturating pack
    // never clips.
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
    // Two and three rows get straight-line loops with no inner loop over the rows.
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
    // Bytes after the last whole 16, or all bytes when SSE2 is absent, take the same rounding sum
    // one at a time.
    for (; i < to; ++i) {
        unsigned sum = 128;
        for (int k = 0; k < n; ++k)
            sum += r[k][i] * w[k];
        out[i] = static_cast<uint8_t>(sum >> 8);
    }
}

// One shown pixel from up to any number of horizontal taps, four bytes at a time.
inline uint32_t BlendPixels(const uint8_t* p, const uint16_t* w, int m) {
    // Unlike the SSE2 path, this handles any number of taps m, including more than four.
    uint64_t lanes = 0;
    for (int k = 0; k < m; ++k) {
        uint32_t px;
        std::memcpy(&px, p + k * 4, 4);
        lanes += Spread(px) * w[k];
    }
    return Gather(lanes);
}

}  // namespace

bool TScalePlan::Build(int sourceWidth, int sourceHeight, const TPixelRect& target, int outLeft,
                       int outTop, int outWidth, int outHeight) {
    // Any size that is not positive returns false before either axis is built.
    if (sourceWidth <= 0 || sourceHeight <= 0 || target.width <= 0 || target.height <= 0 ||
        outWidth <= 0 || outHeight <= 0)
        return false;
    h.Build(sourceWidth, target.left, target.width, outLeft, outWidth);
    v.Build(sourceHeight, target.top, target.height, outTop, outHeight);
    // sameWidth means the horizontal pass would be a plain copy: the source is drawn 1:1 across,
    // from the target's left edge, over the source's full width.
    sameWidth = target.width == sourceWidth && outLeft == target.left && outWidth == sourceWidth;
    // Over eight vertical taps exceeds the eight row pointers in BlendRows.
    tallTaps = *std::max_element(v.count.begin(), v.count.end()) > 8;
    // Per shown pixel, its (up to) four weights, each repeated over a pixel's four bytes.
    wide.assign(static_cast<std::size_t>(outWidth) * 16, 0);
    // Unused tap slots stay zero, so loading four whole pixels for a one- to three-tap pixel
    // multiplies the extra pixels by 0. Runs over four taps are not laid out here and go to
    // BlendPixels.
    for (int x = 0; x < outWidth; ++x)
        for (int k = 0; k < std::min(h.count[x], 4); ++k)
            for (int c = 0; c < 4; ++c)
                wide[x * 16 + k * 4 + c] = h.weights[h.offset[x] + k];
    return true;
}

bool ScalePicture(const TConstPixels& source, const TPixelRect& target, const TPixels& out,
                  int outLeft, int outTop, std::vector<uint8_t>& work) {
    TScalePlan plan;
    if (!source.data || !out.data ||
        !plan.Build(source.width, source.height, target, outLeft, outTop, out.width, out.height))
        return false;
    // The part is the whole output, so every shown pixel is drawn.
    ScaleWithPlan(source, plan, out, {0, 0, out.width, out.height}, work);
    return true;
}

void ScaleWithPlan(const TConstPixels& source, const TScalePlan& plan, const TPixels& out,
                   const TPixelRect& part, std::vector<uint8_t>& work) {
    const TScaleTaps& h = plan.h;
    const TScaleTaps& v = plan.v;
    // Clips part to the plan's shown area; an empty result draws nothing.
    const int x0 = std::max(part.left, 0),
              x1 = std::min(part.left + part.width, static_cast<int>(h.first.size()));
    const int y0 = std::max(part.top, 0),
              y1 = std::min(part.top + part.height, static_cast<int>(v.first.size()));
    if (x0 >= x1 || y0 >= y1)
        return;
    // The source columns the shown columns x0..x1 take.
    int last = 0;
    for (int x = x0; x < x1; ++x)
        last = std::max(last, h.first[x] + h.count[x]);
    // The byte span the vertical pass must fill runs from x0's first source column to the end of
    // the furthest run among x0..x1.
    const int from = h.first[x0] * 4, to = last * 4;
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
    // A blended row, with room to read 16 bytes from its last pixel.
    work.resize(rowBytes + 16);
    uint8_t* blended = work.data();
    const bool sameWidth = plan.sameWidth;
    const bool tallTaps = plan.tallTaps;
#if defined(__SSE2__)
    const std::vector<uint16_t>& hw = plan.wide;
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
#endif
    for (int y = y0; y < y1; ++y) {
        const int n = v.count[y];
        const uint16_t* vw = &v.weights[v.offset[y]];
        const uint8_t* row;
        bool padded = true;
        // One tap needs no blending, so the source row is used in place. It has no spare bytes
        // after it, so the SSE2 horizontal read below checks its end.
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
        uint8_t* dst = out.data + static_cast<std::ptrdiff_t>(y) * out.stride;
        // No horizontal scaling is needed, so the row's bytes for x0..x1 are copied at the same
        // offsets.
        if (sameWidth) {
            std::memcpy(dst + x0 * 4, row + x0 * 4, static_cast<std::size_t>(x1 - x0) * 4);
            continue;
        }
        auto* d = reinterpret_cast<uint32_t*>(dst);
        for (int x = x0; x < x1; ++x) {
            const int m = h.count[x];
            const std::size_t at = static_cast<std::size_t>(h.first[x]) * 4;
#if defined(__SSE2__)
            // The load takes four pixels starting at `at`. It stays in bounds in the blended row
            // thanks to its 16 spare bytes, but in an unpadded source row only when four pixels
            // remain.
            if (m <= 4 && (padded || at + 16 <= rowBytes)) {
                const __m128i v4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
                const auto* w = reinterpret_cast<const __m128i*>(&hw[x * 16]);
                __m128i sum = _mm_add_epi16(
                    _mm_mullo_epi16(_mm_unpacklo_epi8(v4, zero), _mm_loadu_si128(w)),
                    _mm_mullo_epi16(_mm_unpackhi_epi8(v4, zero), _mm_loadu_si128(w + 1)));
                // Adding the upper 8 bytes onto the lower folds the products of pixels 1 and 3
                // onto those of pixels 0 and 2, which leaves each byte's full sum in the low four
                // lanes before the rounding.
                sum = _mm_add_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), half);
                d[x] = static_cast<uint32_t>(
                    _mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 8), zero)));
                continue;
            }
#endif
            d[x] = BlendPixels(row + at, &h.weights[h.offset[x]], m);
        }
    }
}

}  // namespace orvane
