// The viewer's side of recording without a window: the library binding loaded
// from a folder, the names on disk, the picture fitting, and the recording
// thread feeding the real recorder library.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/video_decode.h"
#include "tests/support/wait.h"
#include "viewer/record_thread.h"
#include "viewer/video_rec_client.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {
namespace {

// A picture of one colour (blue, green, red, unused) the thread may hold.
TRecPicture Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto bytes = std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(w) * h * 4]);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        bytes[i * 4] = b, bytes[i * 4 + 1] = g, bytes[i * 4 + 2] = r, bytes[i * 4 + 3] = 0;
    return TRecPicture{std::shared_ptr<const uint8_t>(bytes, bytes.get()), w, h, w * 4};
}

TEST(RecordingNames, FolderAndFileFollowTheHostAndTheStartTime) {
    const LocalTime t{2025, 3, 5, 14, 7, 9, 412};
    struct {
        const char* root;
        const char* folder;
    } cases[] = {
        {"/rec/", "/rec/123456789/2025-03/"},
        {"/rec", "/rec/123456789/2025-03/"},  // the separator the root lacks is added
        {"/home/u/Videos//", "/home/u/Videos/123456789/2025-03/"},
    };
    for (const auto& c : cases) {
        const std::string folder = RecordingFolder(c.root, "123456789", t);
        EXPECT_EQ(folder, c.folder) << c.root;
        EXPECT_EQ(RecordingFileName(folder, t, ".wmv"), std::string(c.folder) + "05-14_07_09.wmv");
    }
    // Two starts in the same second give the same name.
    EXPECT_EQ(RecordingFileName("/r/", t, ".wmv"),
              RecordingFileName("/r/", LocalTime{2025, 3, 5, 14, 7, 9, 999}, ".wmv"));

    struct {
        const char* id;
        bool usable;
    } ids[] = {{"123456789", true}, {"host-1_a.b", true}, {"", false},    {".", false},
               {"..", false},       {"../etc", false},    {"a/b", false}, {"a\nb", false}};
    for (const auto& c : ids)
        EXPECT_EQ(HostIdFitsAFolderName(c.id), c.usable) << c.id;
    EXPECT_FALSE(HostIdFitsAFolderName(std::string(200, '1')));
}

TEST(RecordingNames, TheFormatSettingPicksTheExtension) {
    struct {
        const char* value;
        const char* ext;
    } cases[] = {{nullptr, ".wmv"}, {"mp4", ".mp4"}, {"mkv", ".mkv"}, {"avi", ".wmv"}};
    for (const auto& c : cases) {
        if (c.value)
            setenv(kRecordingFormatVariable, c.value, 1);
        else
            unsetenv(kRecordingFormatVariable);
        EXPECT_EQ(RecordingExtension(), c.ext) << (c.value ? c.value : "unset");
    }
    unsetenv(kRecordingFormatVariable);
}

TEST(FitPicture, SameSizeIsCopiedAndOtherSizesFitOnBlack) {
    std::vector<uint8_t> out;
    FitPicture(Solid(8, 4, 10, 20, 30), 8, 4, out);
    ASSERT_EQ(out.size(), 8u * 4 * 4);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[out.size() - 2], 10);

    // A 4:3 picture into 16:9: bars left and right, the picture in the middle.
    FitPicture(Solid(400, 300, 200, 0, 0), 160, 90, out);
    ASSERT_EQ(out.size(), 160u * 90 * 4);
    const auto red = [&](int x, int y) { return out[(static_cast<size_t>(y) * 160 + x) * 4 + 2]; };
    EXPECT_EQ(red(5, 45), 0);
    EXPECT_EQ(red(154, 45), 0);
    EXPECT_EQ(red(80, 0), 200);
    EXPECT_EQ(red(80, 89), 200);
    // A larger picture with a row gap is read through its stride.
    TRecPicture wide = Solid(64, 8, 0, 250, 0);
    wide.width = 60;
    FitPicture(wide, 30, 4, out);
    EXPECT_EQ(out[(2 * 30 + 15) * 4 + 1], 250);
}

class RecorderBinding : public ::testing::Test {
  protected:
    test::TempDir tmp;
};

TEST_F(RecorderBinding, LoadingFailsWithTheReasonThenLoadsTheBuiltLibrary) {
    std::string msg;
    EXPECT_FALSE(TVideoRecClass::InitializeWrapper(tmp.dir(), msg));
    EXPECT_EQ(
        msg.rfind(
            viewer_lines::kRecorderNotLoaded + tmp.dir() + "libKESTVideoRec.so MSG:  Codice: ", 0),
        0u)
        << msg;
    EXPECT_FALSE(TVideoRecClass::Loaded());

    // A real library that lacks the entry points.
    const std::filesystem::path other = tmp.path() / "other";
    std::filesystem::create_directories(other);
    std::filesystem::create_symlink("/lib/x86_64-linux-gnu/libz.so.1",
                                    other / "libKESTVideoRec.so");
    EXPECT_FALSE(TVideoRecClass::InitializeWrapper(other.string(), msg));
    EXPECT_EQ(msg, "Initialize : Load Initialize failed!");

    // A recorder object without the library does not crash and answers failure.
    {
        TVideoRecClass rec(tmp.dir(), false);
        EXPECT_NE(rec.StartRecordingVideo(tmp.dir() + "x.wmv", 64, 48, 15, 500000), 0);
        EXPECT_NE(rec.AppendFrame(nullptr), 0);
    }

    EXPECT_TRUE(TVideoRecClass::InitializeWrapper(ORVANE_RECORDER_DIR, msg)) << msg;
    EXPECT_TRUE(msg.empty());
    EXPECT_TRUE(TVideoRecClass::Loaded());
    // Unloaded at the end, and usable again when loaded again.
    TVideoRecClass::FinalizeWrapper();
    EXPECT_FALSE(TVideoRecClass::Loaded());
    EXPECT_TRUE(TVideoRecClass::InitializeWrapper(ORVANE_RECORDER_DIR, msg)) << msg;
}

// The thread with the real library behind it.
class RecordThread : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string msg;
        ASSERT_TRUE(TVideoRecClass::InitializeWrapper(ORVANE_RECORDER_DIR, msg)) << msg;
    }
    std::unique_ptr<TTHRecordVideo> Make(const std::string& host = "123456789") {
        auto t = std::make_unique<TTHRecordVideo>([this](const std::string& text, bool error) {
            std::lock_guard lock(logMutex);
            log += (error ? "E " : "I ") + text + "\n";
        });
        t->SetIdRemoteHost(host);
        t->SetLogPath(tmp.dir());
        t->SetLogActive(true);
        t->SetRecordingPath(tmp.dir() + "rec");
        return t;
    }
    std::string Log() {
        std::lock_guard lock(logMutex);
        return log;
    }
    test::TempDir tmp;
    std::mutex logMutex;
    std::string log;
};

TEST_F(RecordThread, OnlyNewPicturesAreAppendedAndAResizeIsScaledIntoTheFile) {
    auto t = Make();
    ASSERT_TRUE(t->StartRecording(320, 180, 15, 1000000));
    EXPECT_NE(Log().find("I [TTHRecordVideo.StartRecording] :StartRecordingVideo 320x180  fps:15  "
                         "Bitrate:1000000\nI " +
                         std::string(viewer_lines::kRecordingStarted) + "\n"),
              std::string::npos)
        << Log();
    const LocalTime now = ToLocalTime(std::chrono::system_clock::now());
    const std::string folder = RecordingFolder(tmp.dir() + "rec", "123456789", now);
    EXPECT_EQ(t->FileName().rfind(folder, 0), 0u);
    EXPECT_EQ(t->FileName().substr(t->FileName().size() - 4), ".wmv");
    t->Start();

    // No picture handed in: nothing is appended.
    ASSERT_FALSE(test::WaitFor([&] { return t->Appended() > 0; }, std::chrono::milliseconds(100)));
    // Pictures faster than the thread takes them: only the latest is kept.
    for (int i = 0; i < 5; ++i)
        t->AppendFrame(Solid(320, 180, 220, 30, 30));
    ASSERT_TRUE(test::WaitFor([&] { return t->Appended() >= 1 && !t->Busy(); }));
    EXPECT_LE(t->Appended(), 5);
    const int before = t->Appended();
    ASSERT_FALSE(
        test::WaitFor([&] { return t->Appended() > before; }, std::chrono::milliseconds(100)));

    // The remote screen grows to 4:3 mid-recording: the picture is fitted into the recording.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the next frame slot
    t->AppendFrame(Solid(400, 300, 30, 30, 220));
    ASSERT_TRUE(test::WaitFor([&] { return t->Scaled() == 1; }));
    EXPECT_GT(t->RecordingTime(), 0);

    EXPECT_EQ(t->StopRecording(), folder);
    EXPECT_EQ(t->RecordingTime(), 0);
    // After the stop nothing more reaches the recorder.
    const int appended = t->Appended();
    t->AppendFrame(Solid(320, 180, 0, 0, 0));
    const std::string file = t->FileName();
    t.reset();
    EXPECT_EQ(appended, before + 1);
    const std::string log = Log();
    EXPECT_LT(log.find(viewer_lines::kRecorderStopped), log.find(viewer_lines::kRecordingPathSet));

    const test::TDecodedVideo v = test::DecodeVideo(file, {0, 100});
    ASSERT_TRUE(v.opened);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 180);
    // Pictures that land in a frame slot already taken are left out by the recorder.
    EXPECT_GE(v.frames, 2);
    EXPECT_LE(v.frames, before + 1);
    ASSERT_EQ(v.pictures.size(), 2u);
    int r, g, b;
    v.Pixel(0, 10, 90, r, g, b);
    EXPECT_GT(r, 180);
    v.Pixel(1, 160, 90, r, g, b);  // the blue picture in the middle
    EXPECT_GT(b, 180);
    v.Pixel(1, 10, 90, r, g, b);  // on the black bar at the left
    EXPECT_LT(r + g + b, 60);
}

TEST_F(RecordThread, AStartThatCannotRecordFails) {
    struct {
        const char* what;
        std::string host;
        int w, h;
    } cases[] = {
        {"no host id", "", 320, 180},
        {"a host id that is a path", "../../outside", 320, 180},
        {"no picture size yet", "123456789", 0, 0},
        {"a size beyond the recorder's bound", "123456789", 100000, 720},
    };
    for (const auto& c : cases) {
        auto t = Make(c.host);
        EXPECT_FALSE(t->StartRecording(c.w, c.h, 15, 2000000)) << c.what;
        EXPECT_EQ(t->StopRecording(), "") << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "outside"));
    EXPECT_NE(Log().find("E [TTHRecordVideo.StartRecording] StartRecordingVideo failed -2"),
              std::string::npos)
        << Log();
}

}  // namespace
}  // namespace orvane
