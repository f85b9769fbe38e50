// The library's built-in sound factories bring only G.711, G.722 and L16:
// an Opus offer would get G.722 at 16 kHz mono, an Opus-only offer no
// answer at all. These factories put Opus first.
//
// Receiving, Opus is announced with "stereo=1": the host may then send both
// channels of its sound, and the decoder always decodes to two (a mono
// stream comes out as the same signal on both), which is what the playout
// device takes anyway.

#include "engine/kest_audio_codecs.h"

#include "absl/strings/match.h"
#include "api/audio_codecs/L16/audio_decoder_L16.h"
#include "api/audio_codecs/L16/audio_encoder_L16.h"
#include "api/audio_codecs/audio_decoder_factory_template.h"
#include "api/audio_codecs/audio_encoder_factory_template.h"
#include "api/audio_codecs/g711/audio_decoder_g711.h"
#include "api/audio_codecs/g711/audio_encoder_g711.h"
#include "api/audio_codecs/g722/audio_decoder_g722.h"
#include "api/audio_codecs/g722/audio_encoder_g722.h"
#include "api/audio_codecs/opus/audio_decoder_opus.h"
#include "api/audio_codecs/opus/audio_encoder_opus.h"

namespace kest {

namespace {

struct StereoOpusDecoder {
    using Config = webrtc::AudioDecoderOpus::Config;

    static absl::optional<Config> SdpToConfig(const webrtc::SdpAudioFormat& format) {
        if (!absl::EqualsIgnoreCase(format.name, "opus"))
            return absl::nullopt;
        auto config = webrtc::AudioDecoderOpus::SdpToConfig(format);
        if (!config)
            return absl::nullopt;
        // Only an explicit "stereo=0" keeps one channel.
        const auto stereo = format.parameters.find("stereo");
        if (stereo == format.parameters.end() || stereo->second != "0")
            config->num_channels = 2;
        return config;
    }

    static void AppendSupportedDecoders(std::vector<webrtc::AudioCodecSpec>* specs) {
        const size_t first = specs->size();
        webrtc::AudioDecoderOpus::AppendSupportedDecoders(specs);
        for (size_t i = first; i < specs->size(); ++i)
            if (absl::EqualsIgnoreCase((*specs)[i].format.name, "opus"))
                (*specs)[i].format.parameters.insert_or_assign("stereo", std::string("1"));
    }

    static std::unique_ptr<webrtc::AudioDecoder> MakeAudioDecoder(
        Config config, absl::optional<webrtc::AudioCodecPairId> pair = absl::nullopt) {
        return webrtc::AudioDecoderOpus::MakeAudioDecoder(config, pair);
    }
};

}  // namespace

rtc::scoped_refptr<webrtc::AudioEncoderFactory> CreateAudioEncoders() {
    return webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus, webrtc::AudioEncoderG722,
                                             webrtc::AudioEncoderG711, webrtc::AudioEncoderL16>();
}

rtc::scoped_refptr<webrtc::AudioDecoderFactory> CreateAudioDecoders() {
    return webrtc::CreateAudioDecoderFactory<StereoOpusDecoder, webrtc::AudioDecoderG722,
                                             webrtc::AudioDecoderG711, webrtc::AudioDecoderL16>();
}

}  // namespace kest
