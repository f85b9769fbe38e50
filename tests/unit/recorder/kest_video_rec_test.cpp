// libKESTVideoRec.so through its C interface: recordings of generated pictures
// read back with FFmpeg, instances side by side, and every bad argument.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "recorder/kest_video_rec.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_decode.h"

namespace orvane {
namespace {

// A picture in the recorder's layout (blue, green, red, unused): one colour, with a
// white square whose place moves with `n` so that consecutive pictures differ.
std::vector<uint8_t> Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b, int n = 0) {
    // Four bytes per pixel, so a 320x240 picture is 307200 bytes.
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 4];
            // The square starts at column (n*7) modulo half the width and spans an eighth of each
            // side from the middle row down. For 320x240 and n=3 it covers columns 21 to 60 and
            // rows 120 to 149, so any pixel in the top half shows the base colour.
            const bool square = x >= (n * 7) % (w / 2) && x < (n * 7) % (w / 2) + w / 8 &&
                                y >= h / 2 && y < h / 2 + h / 8;
            px[0] = square ? 255 : b, px[1] = square ? 255 : g, px[2] = square ? 255 : r;
            px[3] = 0;
        }
    return p;
}

class VideoRec : public ::testing::Test {
  protected:
    // Each test starts with the library initialized, and TearDown's Finalize must succeed, so
    // tests that call Finalize themselves initialize again before ending.
    void SetUp() override { ASSERT_EQ(Initialize(), KVR_OK); }
    void TearDown() override { EXPECT_EQ(Finalize(), KVR_OK); }

    // Appends `count` pictures paced at `fps` (the recorder times them by the clock).
    static void Feed(int32_t index, int w, int h, int fps, int count, uint8_t r, uint8_t g,
                     uint8_t b) {
        // Paces against an absolute schedule, so sleep_until keeps small delays from adding up; at
        // 15 fps each slot is 1000000/15 = 66666 microseconds.
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            const auto picture = Picture(w, h, r, g, b, i);
            EXPECT_EQ(VideoRecAppendFrame(index, picture.data()), KVR_OK);
            next += std::chrono::microseconds(1'000'000 / fps);
            std::this_thread::sleep_until(next);
        }
    }

    test::TempDir tmp;
};

TEST_F(VideoRec, ARecordingReadsBackWithItsSizeFramesAndColours) {
    struct Case {
        const char* name;
        const char* format;  // as FFmpeg's demuxer names it
        const char* codec;
    } cases[] = {{"rec.wmv", "asf", "wmv2"}, {"rec.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t index = 0;
        ASSERT_EQ(CreateVideoRec(&index), KVR_OK);
        const std::string file = tmp.dir() + c.name;
        ASSERT_EQ(VideoRecStartRecordingVideo(index, file.c_str(), 320, 240, 15, 1'000'000),
                  KVR_OK);
        // 30 pictures at 15 fps.
        Feed(index, 320, 240, 15, 30, 200, 40, 30);  // 2 s of a red picture
        ASSERT_EQ(VideoRecStopRecordingVideo(index), KVR_OK);
        // Stopped before it is destroyed, so the file is complete when decoded.
        EXPECT_EQ(DestroyVideoRec(index), KVR_OK);

        const test::TDecodedVideo v = test::DecodeVideo(file);
        ASSERT_TRUE(v.opened);
        EXPECT_EQ(v.format, c.format);
        EXPECT_EQ(v.codec, c.codec);
        EXPECT_EQ(v.width, 320);
        EXPECT_EQ(v.height, 240);
        // One frame per picture, less the few a late wake-up may merge into one slot.
        EXPECT_GE(v.frames, 24);
        EXPECT_LE(v.frames, 30);
        // 30 pictures span 29 intervals of 1/15 s, about 1.93 s, with 0.5 s allowed for timing.
        EXPECT_NEAR(v.seconds, 29.0 / 15, 0.5);
        ASSERT_EQ(v.pictures.size(), 1u);
        int r, g, b;
        // Row 20 is in the top half, away from the white square, so this reads the base colour; 16
        // allows for compression drift.
        v.Pixel(0, 20, 20, r, g, b);
        EXPECT_NEAR(r, 200, 16);
        EXPECT_NEAR(g, 40, 16);
        EXPECT_NEAR(b, 30, 16);
    }
}

TEST_F(VideoRec, AnOddSizeAndAStopWithoutPicturesStillGiveAPlayableFile) {
    int32_t index = 0;
    ASSERT_EQ(CreateVideoRec(&index), KVR_OK);
    const std::string odd = tmp.dir() + "odd.wmv";
    // Both sides are odd.
    ASSERT_EQ(VideoRecStartRecordingVideo(index, odd.c_str(), 161, 99, 15, 500'000), KVR_OK);
    Feed(index, 161, 99, 15, 5, 10, 180, 20);
    ASSERT_EQ(VideoRecStopRecordingVideo(index), KVR_OK);
    const test::TDecodedVideo v = test::DecodeVideo(odd);
    ASSERT_TRUE(v.opened);
    EXPECT_EQ(v.width, 162);  // 4:2:0 needs even sides
    EXPECT_EQ(v.height, 100);
    // Only 3 of the 5 appended pictures are required, which leaves room for merged slots.
    EXPECT_GE(v.frames, 3);

    // The same instance records again; this time nothing is appended.
    const std::string empty = tmp.dir() + "empty.wmv";
    ASSERT_EQ(VideoRecStartRecordingVideo(index, empty.c_str(), 64, 48, 15, 500'000), KVR_OK);
    // Stopping right after starting, with nothing appended, must still succeed and leave a file
    // that opens with zero frames.
    ASSERT_EQ(VideoRecStopRecordingVideo(index), KVR_OK);
    const test::TDecodedVideo e = test::DecodeVideo(empty);
    EXPECT_TRUE(e.opened);
    EXPECT_EQ(e.frames, 0);
    EXPECT_EQ(DestroyVideoRec(index), KVR_OK);
}

TEST_F(VideoRec, TwoInstancesRecordAtTheSameTimeIntoTheirOwnFiles) {
    int32_t a = 0, b = 0;
    ASSERT_EQ(CreateVideoRec(&a), KVR_OK);
    ASSERT_EQ(CreateVideoRec(&b), KVR_OK);
    // Two creates give two distinct indices.
    EXPECT_NE(a, b);
    const std::string fa = tmp.dir() + "a.wmv", fb = tmp.dir() + "b.wmv";
    ASSERT_EQ(VideoRecStartRecordingVideo(a, fa.c_str(), 320, 240, 15, 800'000), KVR_OK);
    // The instances differ in size, rate and colour, so a mix-up shows in the decoded files.
    ASSERT_EQ(VideoRecStartRecordingVideo(b, fb.c_str(), 256, 144, 10, 800'000), KVR_OK);
    // Each instance is fed from its own thread, so appends to the two run at the same time.
    std::thread ta([&] { Feed(a, 320, 240, 15, 20, 220, 20, 20); });
    std::thread tb([&] { Feed(b, 256, 144, 10, 12, 20, 20, 220); });
    ta.join();
    tb.join();
    // Destroying a recording instance finishes its file.
    ASSERT_EQ(VideoRecStopRecordingVideo(a), KVR_OK);
    // b is never stopped, only destroyed, and its file must still decode.
    ASSERT_EQ(DestroyVideoRec(b), KVR_OK);
    ASSERT_EQ(DestroyVideoRec(a), KVR_OK);

    const test::TDecodedVideo va = test::DecodeVideo(fa), vb = test::DecodeVideo(fb);
    ASSERT_TRUE(va.opened);
    ASSERT_TRUE(vb.opened);
    EXPECT_EQ(va.width, 320);
    EXPECT_EQ(vb.width, 256);
    // 20 and 12 pictures were fed, so 15 and 9 frames leave room for merged slots.
    EXPECT_GE(va.frames, 15);
    EXPECT_GE(vb.frames, 9);
    int r, g, bl;
    va.Pixel(0, 10, 10, r, g, bl);
    // a was fed red and b blue, so the channels must not cross between the files.
    EXPECT_GT(r, 180);
    EXPECT_LT(bl, 60);
    vb.Pixel(0, 10, 10, r, g, bl);
    EXPECT_GT(bl, 180);
    EXPECT_LT(r, 60);
}

TEST_F(VideoRec, EveryBadArgumentIsRefusedWithACode) {
    const std::vector<uint8_t> picture = Picture(64, 48, 1, 2, 3);
    const std::string file = tmp.dir() + "x.wmv";
    int32_t index = 0;
    ASSERT_EQ(CreateVideoRec(&index), KVR_OK);
    // A null out-pointer is refused with a code.
    EXPECT_EQ(CreateVideoRec(nullptr), KVR_BAD_ARGUMENT);

    struct Start {
        const char* what;
        int32_t index;
        const char* file;
        int32_t w, h, fps, bitrate;
        int32_t expected;
    } starts[] = {
        {"unknown instance", index + 100, file.c_str(), 64, 48, 15, 500'000, KVR_UNKNOWN_INSTANCE},
        {"null name", index, nullptr, 64, 48, 15, 500'000, KVR_BAD_ARGUMENT},
        {"empty name", index, "", 64, 48, 15, 500'000, KVR_BAD_ARGUMENT},
        {"width 0", index, file.c_str(), 0, 48, 15, 500'000, KVR_BAD_ARGUMENT},
        {"height 0", index, file.c_str(), 64, 0, 15, 500'000, KVR_BAD_ARGUMENT},
        {"negative width", index, file.c_str(), -64, 48, 15, 500'000, KVR_BAD_ARGUMENT},
        {"too wide", index, file.c_str(), KVR_MAX_SIDE + 2, 48, 15, 500'000, KVR_BAD_ARGUMENT},
        {"fps 0", index, file.c_str(), 64, 48, 0, 500'000, KVR_BAD_ARGUMENT},
        {"bit rate 0", index, file.c_str(), 64, 48, 15, 0, KVR_BAD_ARGUMENT},
        {"missing folder", index, "/nonexistent-folder/x.wmv", 64, 48, 15, 500'000,
         KVR_OPEN_FAILED},
    };
    // Each refused start must leave the instance idle, which the checks below depend on.
    for (const Start& s : starts)
        EXPECT_EQ(VideoRecStartRecordingVideo(s.index, s.file, s.w, s.h, s.fps, s.bitrate),
                  s.expected)
            << s.what;

    // Not recording yet: appends and stops are refused, and nothing was written.
    EXPECT_EQ(VideoRecAppendFrame(index, picture.data()), KVR_WRONG_STATE);
    EXPECT_EQ(VideoRecStopRecordingVideo(index), KVR_WRONG_STATE);
    // The refused starts that used this name created nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(file));

    ASSERT_EQ(VideoRecStartRecordingVideo(index, file.c_str(), 64, 48, 15, 500'000), KVR_OK);
    // A second start on a recording instance is refused, and the first recording must carry on.
    EXPECT_EQ(VideoRecStartRecordingVideo(index, file.c_str(), 64, 48, 15, 500'000),
              KVR_WRONG_STATE);
    EXPECT_EQ(VideoRecAppendFrame(index, nullptr), KVR_BAD_ARGUMENT);
    EXPECT_EQ(VideoRecAppendFrame(index + 100, picture.data()), KVR_UNKNOWN_INSTANCE);
    EXPECT_EQ(VideoRecStopRecordingVideo(index + 100), KVR_UNKNOWN_INSTANCE);
    EXPECT_EQ(DestroyVideoRec(index + 100), KVR_UNKNOWN_INSTANCE);
    // The refusals did not disturb the recording.
    EXPECT_EQ(VideoRecAppendFrame(index, picture.data()), KVR_OK);
    EXPECT_EQ(VideoRecStopRecordingVideo(index), KVR_OK);
    EXPECT_TRUE(test::DecodeVideo(file).opened);
    EXPECT_EQ(DestroyVideoRec(index), KVR_OK);
    // A destroyed index is unknown afterwards, so a second destroy gives a code.
    EXPECT_EQ(DestroyVideoRec(index), KVR_UNKNOWN_INSTANCE);

    // After Finalize nothing is served until Initialize.
    ASSERT_EQ(CreateVideoRec(&index), KVR_OK);
    // Finalize runs while an instance is still alive.
    ASSERT_EQ(Finalize(), KVR_OK);
    int32_t other = 0;
    EXPECT_EQ(CreateVideoRec(&other), KVR_NOT_INITIALIZED);
    EXPECT_EQ(VideoRecAppendFrame(index, picture.data()), KVR_NOT_INITIALIZED);
    ASSERT_EQ(Initialize(), KVR_OK);
    // Initialize does not bring back the index created before Finalize.
    EXPECT_EQ(DestroyVideoRec(index), KVR_UNKNOWN_INSTANCE);
}

TEST_F(VideoRec, FinalizeFinishesARecordingLeftOpen) {
    int32_t index = 0;
    ASSERT_EQ(CreateVideoRec(&index), KVR_OK);
    const std::string file = tmp.dir() + "left.wmv";
    ASSERT_EQ(VideoRecStartRecordingVideo(index, file.c_str(), 128, 96, 15, 500'000), KVR_OK);
    // 8 pictures, about half a second, with no stop.
    Feed(index, 128, 96, 15, 8, 90, 90, 90);
    // Finalize alone must finish the file, and Initialize follows at once so TearDown's Finalize
    // succeeds.
    ASSERT_EQ(Finalize(), KVR_OK);
    ASSERT_EQ(Initialize(), KVR_OK);
    const test::TDecodedVideo v = test::DecodeVideo(file);
    ASSERT_TRUE(v.opened);
    // At least 6 of the 8 pictures must be in the file.
    EXPECT_GE(v.frames, 6);
}

}  // namespace
}  // namespace orvane
