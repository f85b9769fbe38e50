#pragma once
// Rewrites the payload-type list of every m=video line of an SDP so that the
// codecs come in the preferred order, the richest variant of a codec first.
// Nothing else in the text changes.

#include <array>
#include <string>
#include <string_view>

namespace orvane {

enum class TVideoCodec { VP8, VP9, H264, AV1, H265 };

using TCodecOrder = std::array<std::string, 4>;

// The preference list for the client's video codec.
TCodecOrder CodecOrderFor(TVideoCodec codec);

// CR LF or LF in, CR LF out.
std::string ReorderVideoCodecs(std::string_view sdp, const TCodecOrder& order);

}  // namespace orvane
