/*
 * Measures how much processor time video decoding itself takes, apart from the time decoded frames
 * spend in the callbacks that receive them. The factory wraps each decoder from the builtin
 * factory, and each wrapped decoder wraps the completion callback registered on it, so every frame
 * passed on is counted and its callback time is added to a per-thread tally. Each decoding call
 * subtracts the growth of that tally during the call from its own thread processor time and adds
 * the rest to a process-wide total. rtc_get_decode_statistics reads both totals, which cover all
 * decoders and are never reset.
 */
#include "engine/kest_decode_timing.h"

#include <time.h>

#include <atomic>

#include "api/video/video_frame.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/video_decoder.h"
#include "engine/kest_api.h"

namespace kest {

namespace {

// Shared by every decoder in the process; relaxed ordering suffices because only the running
// totals are read, so frames and time may be read at slightly different moments.
std::atomic<int64_t> g_frames{0}, g_cpuNs{0};
// Processor time the renderers took inside the decoding call now running on this thread.
thread_local int64_t t_inCallbacksNs = 0;

// Counts only processor time of the calling thread, so time spent waiting is excluded; 2 s and 500
// ns give 2000000500.
int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Passes each decoded frame on, timing how long that takes.
class TimedCallback : public webrtc::DecodedImageCallback {
  public:
    explicit TimedCallback(webrtc::DecodedImageCallback* inner) : _inner(inner) {}

    // Each overload builds its Timer before forwarding and ends it after, so the whole inner
    // callback is counted as callback time.
    int32_t Decoded(webrtc::VideoFrame& frame) override {
        const Timer t;
        return _inner->Decoded(frame);
    }
    int32_t Decoded(webrtc::VideoFrame& frame, int64_t decodeTimeMs) override {
        const Timer t;
        return _inner->Decoded(frame, decodeTimeMs);
    }
    void Decoded(webrtc::VideoFrame& frame, absl::optional<int32_t> decodeTimeMs,
                 absl::optional<uint8_t> qp) override {
        const Timer t;
        _inner->Decoded(frame, decodeTimeMs, qp);
    }

  private:
    struct Timer {
        // A frame is counted when it is passed on, so a decoding call that yields no frame adds
        // time but no frame.
        Timer() : start(ThreadCpuNs()) { g_frames.fetch_add(1, std::memory_order_relaxed); }
        ~Timer() { t_inCallbacksNs += ThreadCpuNs() - start; }
        int64_t start;
    };
    webrtc::DecodedImageCallback* _inner;
};

class TimedDecoder : public webrtc::VideoDecoder {
  public:
    explicit TimedDecoder(std::unique_ptr<webrtc::VideoDecoder> inner) : _inner(std::move(inner)) {}

    bool Configure(const Settings& settings) override { return _inner->Configure(settings); }
    int32_t Decode(const webrtc::EncodedImage& image, bool missingFrames,
                   int64_t renderTimeMs) override {
        const int64_t before = t_inCallbacksNs;
        const int64_t start = ThreadCpuNs();
        const int32_t result = _inner->Decode(image, missingFrames, renderTimeMs);
        // With 5000000 ns in the call and 3000000 ns spent in callbacks on this thread, 2000000 ns
        // are added; callbacks run on another thread leave the tally unchanged, and a negative
        // result counts as 0.
        const int64_t spent = ThreadCpuNs() - start - (t_inCallbacksNs - before);
        g_cpuNs.fetch_add(spent > 0 ? spent : 0, std::memory_order_relaxed);
        return result;
    }
    int32_t RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) override {
        // The wrapper is owned here and replaced on each registration; a null callback is passed
        // on as null.
        _callback = callback ? std::make_unique<TimedCallback>(callback) : nullptr;
        return _inner->RegisterDecodeCompleteCallback(_callback.get());
    }
    int32_t Release() override { return _inner->Release(); }
    DecoderInfo GetDecoderInfo() const override { return _inner->GetDecoderInfo(); }
    const char* ImplementationName() const override { return _inner->ImplementationName(); }

  private:
    std::unique_ptr<webrtc::VideoDecoder> _inner;
    std::unique_ptr<TimedCallback> _callback;
};

class TimedFactory : public webrtc::VideoDecoderFactory {
  public:
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
        return _inner->GetSupportedFormats();
    }
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                   bool referenceScaling) const override {
        return _inner->QueryCodecSupport(format, referenceScaling);
    }
    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(
        const webrtc::SdpVideoFormat& format) override {
        auto decoder = _inner->CreateVideoDecoder(format);
        // A format the builtin factory cannot decode gives null, passed on unwrapped.
        if (!decoder)
            return nullptr;
        return std::make_unique<TimedDecoder>(std::move(decoder));
    }

  private:
    std::unique_ptr<webrtc::VideoDecoderFactory> _inner =
        webrtc::CreateBuiltinVideoDecoderFactory();
};

}  // namespace

std::unique_ptr<webrtc::VideoDecoderFactory> CreateTimedVideoDecoderFactory() {
    return std::make_unique<TimedFactory>();
}

void DecodeStatistics(int64_t& frames, int64_t& cpuNs) {
    frames = g_frames.load(std::memory_order_relaxed);
    cpuNs = g_cpuNs.load(std::memory_order_relaxed);
}

}  // namespace kest

extern "C" int rtc_get_decode_statistics(int64_t* frames, int64_t* cpu_ns) {
    // Both pointers are required; with either null nothing is read and the result is 0.
    if (!frames || !cpu_ns)
        return 0;
    kest::DecodeStatistics(*frames, *cpu_ns);
    return 1;
}
