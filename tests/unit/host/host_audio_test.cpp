// The reference host's sound: WAV files as the operator gives them, hostile
// or not, and the generated tone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/host_audio.h"

namespace orvane {
namespace {

// Appends v as four bytes, least significant first, which is the byte order of every RIFF size and
// rate field; 16 becomes the bytes 0x10, 0, 0, 0.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The two-byte form of Put32; samples are cast to uint16_t before the call, so a negative sample
// keeps its two's-complement bits.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four characters of t with no length check, so every tag passed in must be four
// characters long, such as "fmt " with its trailing space.
void Tag(std::vector<uint8_t>& b, const char* t) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(t[i]));
}

// Header fields for Wav, in the order format, channels, bits, rate; the defaults are 16-bit mono
// PCM at 48000 Hz, which ParseWav returns without resampling.
struct Fmt {
    uint16_t format = 1, channels = 1, bits = 16;
    uint32_t rate = 48000;
};

// A RIFF/WAVE file: optional extra chunk, fmt, data with `samples`.
std::vector<uint8_t> Wav(const Fmt& f, const std::vector<int16_t>& samples, bool oddChunk = false,
                         uint32_t dataSizeOverride = 0) {
    std::vector<uint8_t> b;
    Tag(b, "RIFF");
    // The RIFF size is left at zero; the first test still expects its samples back, so the parser
    // accepts a zero RIFF size here.
    Put32(b, 0);
    Tag(b, "WAVE");
    if (oddChunk) {  // an odd-sized chunk is followed by a pad byte
        Tag(b, "LIST");
        // Declares 3 bytes but writes 4: the fourth is the pad byte, so a reader that skipped only
        // the declared size would land one byte short of the "fmt " tag.
        Put32(b, 3);
        for (uint8_t c : {'a', 'b', 'c', '\0'})
            b.push_back(c);
    }
    Tag(b, "fmt ");
    Put32(b, 16);
    Put16(b, f.format);
    Put16(b, f.channels);
    Put32(b, f.rate);
    // Byte rate is rate × channels × bytes per sample; for the stereo 16 kHz case that is 16000 ×
    // 2 × 2 = 64000.
    Put32(b, f.rate * f.channels * f.bits / 8);
    Put16(b, static_cast<uint16_t>(f.channels * f.bits / 8));
    Put16(b, f.bits);
    Tag(b, "data");
    // A non-zero override makes the chunk claim more data than the file holds; otherwise the size
    // is two bytes per sample, whatever f.bits says.
    Put32(b, dataSizeOverride ? dataSizeOverride : static_cast<uint32_t>(samples.size() * 2));
    for (int16_t s : samples)
        Put16(b, static_cast<uint16_t>(s));
    return b;
}

TEST(HostAudioWav, PcmFilesAreReadAndResampledTo48k) {
    std::string error;
    // Mono 16-bit PCM at 48 kHz behind an odd-sized LIST chunk must come back sample for sample.
    const THostSound same = ParseWav(Wav({}, {1, -2, 3, -4}, true), &error);
    EXPECT_EQ(same.samples, (std::vector<int16_t>{1, -2, 3, -4})) << error;
    EXPECT_EQ(same.channels, 1);

    Fmt stereo16k{1, 2, 16, 16000};
    std::vector<int16_t> in;
    for (int i = 0; i < 1600; ++i) {  // 100 ms: left rises, right is constant
        in.push_back(static_cast<int16_t>(i));
        in.push_back(-7);
    }
    const THostSound up = ParseWav(Wav(stereo16k, in), &error);
    ASSERT_EQ(up.channels, 2) << error;
    // 1600 input frames at 16 kHz become 1600 × 3 = 4800 frames at 48 kHz, each with two
    // interleaved samples.
    ASSERT_EQ(up.samples.size(), 4800u * 2);
    EXPECT_EQ(up.samples[0], 0);
    EXPECT_EQ(up.samples[2 * 3], 1);  // every third output frame is an input frame
    EXPECT_EQ(up.samples[2 * 4], 1);  // in between, interpolated (1 + 1/3 rounds to 1)
    EXPECT_EQ(up.samples[2 * 5], 2);  // (1 + 2/3 rounds to 2)
    EXPECT_EQ(up.samples[1], -7);
    // The right channel is -7 in every input frame, so it must stay -7 up to the last output
    // frame.
    EXPECT_EQ(up.samples[up.samples.size() - 1], -7);
}

TEST(HostAudioWav, FilesThatAreNotPlayableAreRefusedWithAReason) {
    const std::vector<int16_t> some(100, 5);
    std::vector<uint8_t> notRiff = Wav({}, some);
    // Only the container tag is wrong; every chunk after it is intact.
    std::memcpy(notRiff.data(), "RIFX", 4);
    std::vector<uint8_t> truncated = Wav({}, some);
    // Cutting 10 bytes leaves the data chunk declaring 200 bytes with only 190 present.
    truncated.resize(truncated.size() - 10);
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", notRiff},
        {"chunk past the end", truncated},
        {"data size past the end", Wav({}, some, false, 0xFFFFFFF0u)},
        {"not PCM", Wav({3, 1, 16, 48000}, some)},
        {"8-bit", Wav({1, 1, 8, 48000}, some)},
        {"three channels", Wav({1, 3, 16, 48000}, some)},
        {"rate zero", Wav({1, 1, 16, 0}, some)},
        {"no samples", Wav({}, {})},
    };
    for (const auto& c : cases) {
        std::string error;
        const THostSound s = ParseWav(c.bytes, &error);
        // Each refusal must give both no samples and a non-empty reason.
        EXPECT_TRUE(s.samples.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string error;
    // A file that cannot be opened is refused with the "cannot read" reason rather than with a
    // parse reason.
    EXPECT_TRUE(ReadWav("/nonexistent/sound.wav", &error).samples.empty());
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(HostAudioTone, ToneHasItsFrequencyAndBurstsTheirPeriod) {
    // One second of mono tone at 48 kHz is 48000 samples.
    const THostSound tone = MakeTone(440, 1.0);
    ASSERT_EQ(tone.samples.size(), 48000u);
    int crossings = 0;
    for (std::size_t i = 1; i < tone.samples.size(); ++i)
        if ((tone.samples[i - 1] < 0) != (tone.samples[i] < 0))
            ++crossings;
    // A sine changes sign twice per period, so half the sign changes approximates 440; the
    // tolerance of 2 allows for the ends of the buffer.
    EXPECT_NEAR(crossings / 2.0, 440, 2);

    // With a burst period of 250, one second of 1000 Hz tone is expected to hold four separate
    // bursts.
    const THostSound clicks = MakeTone(1000, 1.0, 250);
    int loudStarts = 0;
    // Starts far below zero so the first loud sample always counts as the start of a burst.
    std::ptrdiff_t lastLoud = -100000;
    for (std::size_t i = 0; i < clicks.samples.size(); ++i) {
        // Samples under 1000 in magnitude count as silence.
        if (std::abs(clicks.samples[i]) < 1000)
            continue;
        // A loud sample counts as a new burst only after more than 1000 quiet samples; within one
        // burst the quiet stretches near zero crossings of a 48-sample period are far shorter.
        if (static_cast<std::ptrdiff_t>(i) - lastLoud > 1000)
            ++loudStarts;
        lastLoud = static_cast<std::ptrdiff_t>(i);
    }
    EXPECT_EQ(loudStarts, 4);
}

}  // namespace
}  // namespace orvane
