#pragma once
// What the video decoders themselves cost: the builtin decoders wrapped so
// that each decoding call is timed in processor time of its thread, less the
// time the decoded frame spends on its way to the renderers (which libwebrtc
// may run inside the same call). Read with rtc_get_decode_statistics.

#include <cstdint>
#include <memory>

#include "api/video_codecs/video_decoder_factory.h"

namespace kest {

std::unique_ptr<webrtc::VideoDecoderFactory> CreateTimedVideoDecoderFactory();

// Frames decoded and the nanoseconds of processor time spent decoding them.
void DecodeStatistics(int64_t& frames, int64_t& cpuNs);

}  // namespace kest
