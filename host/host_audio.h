#pragma once
// The host's system sound for the reference host: a generated tone or a WAV
// file, handed over 10 ms at a time at the pace a sound card would keep.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// 48 kHz, 16-bit, interleaved: the rate the engine's program module takes.
constexpr int kHostAudioRate = 48000;

struct THostSound {
    std::vector<int16_t> samples;  // interleaved, looped
    int channels = 1;
};

// A sine tone (mono). With clickEveryMs > 0 the tone is silent but for a
// full-scale 5 ms burst of that frequency at the start of every period.
THostSound MakeTone(double frequency, double seconds, int clickEveryMs = 0);

// A PCM WAV file (16-bit, 1 or 2 channels, any rate, resampled to 48 kHz),
// at most kMaxWavBytes long. Empty samples and an error text when it is not one.
constexpr std::size_t kMaxWavBytes = 64u << 20;
THostSound ReadWav(const std::string& path, std::string* error);
// The same from bytes already in memory.
THostSound ParseWav(const std::vector<uint8_t>& bytes, std::string* error);

class THostAudio {
  public:
    // push(samples, frames, channels) is called on the audio thread.
    using PushFn = std::function<void(const int16_t*, int, int)>;
    THostAudio(THostSound sound, PushFn push);
    ~THostAudio();
    void Start();
    void Stop();

  private:
    void Run();
    THostSound _sound;
    PushFn _push;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace orvane
