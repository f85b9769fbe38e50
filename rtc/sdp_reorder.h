#pragma once
// Rewrites the payload-type list of every m=video line of an SDP so that the
// codecs come in the preferred order, the richest variant of a codec first.
// Nothing else in the text changes.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

enum class TVideoCodec { VP8, VP9, H264, AV1, H265 };

using TCodecOrder = std::array<std::string, 4>;

// The preference list for the client's video codec.
TCodecOrder CodecOrderFor(TVideoCodec codec);

// Payload types on one m=video line beyond which it is left as it came (RTP
// has 128 of them; a longer line is not an offer to honour).
inline constexpr std::size_t kMaxVideoPayloadTypes = 1024;

// How a line's payload types are ordered: `Auto` in O(n log n), `Insertion`
// with the element-by-element rule the result is defined by (quadratic and
// without the bound above; kept so that tests can hold the two side by side).
enum class TSortPath { Auto, Insertion };

// CR LF or LF in, CR LF out.
std::string ReorderVideoCodecs(std::string_view sdp, const TCodecOrder& order,
                               TSortPath path = TSortPath::Auto);

}  // namespace orvane
