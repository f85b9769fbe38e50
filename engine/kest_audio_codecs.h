// The sound codecs of the engine's factories: Opus first (a host sends its
// system sound as Opus, 48 kHz, stereo), then the narrow-band fallbacks.
#pragma once

#include <string>
#include <vector>

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/scoped_refptr.h"

namespace kest {

rtc::scoped_refptr<webrtc::AudioEncoderFactory> CreateAudioEncoders();
rtc::scoped_refptr<webrtc::AudioDecoderFactory> CreateAudioDecoders();

}  // namespace kest
