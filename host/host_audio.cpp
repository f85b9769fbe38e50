/*
 * Produces the host's system sound as 48 kHz 16-bit interleaved samples and plays it out in real
 * time. MakeTone builds a mono tone, and ReadWav loads a file whose bytes ParseWav checks, walks
 * chunk by chunk and resamples. THostAudio owns the finished samples. Between Start and Stop it
 * runs a thread that loops over them and hands 10 ms blocks to the push callback, pacing itself
 * against a steady clock.
 */
#include "host/host_audio.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>

namespace orvane {

namespace {

// 480 frames at 48 kHz, and Run pushes one such block per 10 ms tick.
constexpr int kBlockFrames = kHostAudioRate / 100;  // 10 ms

// Reads little-endian; the top byte is widened to unsigned first so that shifting it by 24 cannot
// overflow a signed int.
uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Every failure returns an empty sound, which THostAudio::Start refuses to play; the reason is
// stored only when a pointer was given.
THostSound Fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return {};
}

}  // namespace

THostSound MakeTone(double frequency, double seconds, int clickEveryMs) {
    THostSound s;
    const int frames = static_cast<int>(seconds * kHostAudioRate);
    s.samples.resize(frames);
    // The click period is counted in frames, 48 per millisecond, so clickEveryMs 500 gives 24000
    // frames, of which only the first 240 (the burst) sound.
    const int period = clickEveryMs > 0 ? kHostAudioRate / 1000 * clickEveryMs : 0;
    const int burst = kHostAudioRate / 200;  // 5 ms
    for (int i = 0; i < frames; ++i) {
        const double v = std::sin(2 * M_PI * frequency * i / kHostAudioRate);
        if (period == 0)
            s.samples[i] = static_cast<int16_t>(v * 8000);  // about -12 dBFS
        else
            s.samples[i] = (i % period) < burst ? static_cast<int16_t>(v * 30000) : 0;
    }
    return s;
}

THostSound ParseWav(const std::vector<uint8_t>& b, std::string* error) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return Fail(error, "not a WAV file");
    int channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t pos = 12; pos + 8 <= b.size();) {
        const uint32_t size = Le32(&b[pos + 4]);
        const std::size_t body = pos + 8;
        // Compared against the bytes left rather than by adding pos and size, so a huge declared
        // size cannot wrap around.
        if (size > b.size() - body)
            return Fail(error, "a chunk runs past the end of the file");
        // A later fmt or data chunk overwrites the values of an earlier one, and chunks with other
        // tags are skipped.
        if (std::memcmp(&b[pos], "fmt ", 4) == 0 && size >= 16) {
            if (Le16(&b[body]) != 1)
                return Fail(error, "not PCM");
            channels = Le16(&b[body + 2]);
            rate = Le32(&b[body + 4]);
            bits = Le16(&b[body + 14]);
        } else if (std::memcmp(&b[pos], "data", 4) == 0) {
            data = &b[body];
            dataSize = size;
        }
        // RIFF pads odd-sized chunks to an even length, so a 7-byte chunk at pos moves pos on by 8
        // + 8.
        pos = body + size + (size & 1);
    }
    if (channels < 1 || channels > 2 || bits != 16 || rate < 8000 || rate > 192000)
        return Fail(error, "only 16-bit PCM with 1 or 2 channels at 8 to 192 kHz is played");
    // Bytes of a trailing partial frame are dropped, and with no data chunk there are no frames.
    const std::size_t frames = data ? dataSize / (2 * channels) : 0;
    if (frames == 0)
        return Fail(error, "no samples");
    THostSound s;
    s.channels = channels;
    // Linear interpolation to 48 kHz.
    const double step = static_cast<double>(rate) / kHostAudioRate;
    // For 44100 Hz, step is 0.91875, so one second (44100 frames) becomes 48000 output frames.
    const std::size_t outFrames = static_cast<std::size_t>(frames / step);
    s.samples.resize(outFrames * channels);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double at = i * step;
        const std::size_t a = static_cast<std::size_t>(at);
        // The right-hand neighbour is clamped to the last input frame, so the final outputs never
        // read past the data.
        const std::size_t c = std::min(a + 1, frames - 1);
        const double f = at - a;
        for (int ch = 0; ch < channels; ++ch) {
            const int16_t x = static_cast<int16_t>(Le16(data + (a * channels + ch) * 2));
            const int16_t y = static_cast<int16_t>(Le16(data + (c * channels + ch) * 2));
            s.samples[i * channels + ch] = static_cast<int16_t>(std::lround(x + (y - x) * f));
        }
    }
    // A very short file at a high rate can still give no output: 1 frame at 192 kHz has step 4,
    // and 1 / 4 truncates to 0.
    if (s.samples.empty())
        return Fail(error, "no samples");
    return s;
}

THostSound ReadWav(const std::string& path, std::string* error) {
    // Opened at the end so that tellg reports the file size before anything is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return Fail(error, "cannot read " + path);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > kMaxWavBytes)
        return Fail(error, path + " is larger than 64 MiB");
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return Fail(error, "cannot read " + path);
    return ParseWav(bytes, error);
}

THostAudio::THostAudio(THostSound sound, PushFn push)
    : _sound(std::move(sound)), _push(std::move(push)) {}

THostAudio::~THostAudio() {
    Stop();
}

void THostAudio::Start() {
    // Does nothing while a thread is running, or when there is nothing to play or nowhere to push
    // it. Once Stop has joined, Start can run again.
    if (_thread.joinable() || _sound.samples.empty() || !_push)
        return;
    // Cleared before the thread starts, so a flag left set by an earlier Stop does not end the new
    // run at once.
    _stop = false;
    _thread = std::thread([this] { Run(); });
}

// The destructor calls this too, so the thread is joined before _sound and _push are destroyed.
void THostAudio::Stop() {
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}

void THostAudio::Run() {
    const int ch = _sound.channels;
    const std::size_t total = _sound.samples.size() / ch;
    std::vector<int16_t> block(kBlockFrames * ch);
    std::size_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (!_stop) {
        for (int i = 0; i < kBlockFrames; ++i) {
            std::memcpy(&block[i * ch], &_sound.samples[at * ch], ch * sizeof(int16_t));
            // Wraps to frame 0 at the end, so the sound loops for as long as the thread runs.
            at = (at + 1) % total;
        }
        _push(block.data(), kBlockFrames, ch);
        // Each deadline advances from the previous deadline, not from now, so the time spent
        // pushing does not add up as drift.
        next += std::chrono::milliseconds(10);
        const auto now = std::chrono::steady_clock::now();
        // After a long stall start afresh instead of pushing a burst.
        if (now - next > std::chrono::milliseconds(200))
            next = now;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace orvane
