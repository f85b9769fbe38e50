/*
 * Tests the thread object that keeps a host's history row current with the connection duration and
 * a one-time screenshot. A fake viewer supplies the figures, and an injected clock moves only when
 * the test advances it, so the 21-second spacing is checked without waiting. The test drives the
 * steps by hand through StatisticsStep and FinalDuration. It reads the stored duration back from
 * the encrypted file using the store's key.
 */
#include "store/duration_thread.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/settings.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// Supplies the figures the thread reads. Tests set seconds, fps and picture directly between
// steps.
class FakeViewer : public IViewerFigures {
  public:
    int64_t EffectiveConnectionSeconds() override { return seconds; }
    double FramesPerSecond() override { return fps; }
    std::optional<TThumbnail> Thumbnail() override {
        if (!picture)
            return std::nullopt;
        return TThumbnail{"BM-thumbnail", 1280, 720};
    }
    void UpdateConnectionInfos() override {}
    int64_t seconds = 0;
    double fps = 0;
    bool picture = true;
};

// Returns -1 when the row for "h" is missing or cannot be read, so a missing row is told apart
// from a duration of 0.
int64_t Duration(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string pw = TDBUser::Password();
    sqlite3_key(db, pw.data(), static_cast<int>(pw.size()));
    sqlite3_stmt* s = nullptr;
    int64_t d = -1;
    if (sqlite3_prepare_v2(db, "SELECT Last_connection_duration FROM History WHERE Host_id='h'", -1,
                           &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        d = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close_v2(db);
    return d;
}

TEST(DurationThread, ScreenshotOnceThenTheDurationEvery21Seconds) {
    test::TempDir tmp;
    auto viewer = std::make_shared<FakeViewer>();
    auto now = std::chrono::steady_clock::time_point{};
    // The clock lambda returns the test's `now`, which advances only by the explicit additions
    // below.
    TTHAggiornaDurConDb thread(
        tmp.dir(), viewer, "h", [&] { return now; }, false);
    ASSERT_TRUE(thread.HasDatabase());
    const std::string file = tmp.dir() + TDBUser::kFileName;

    // No frames yet, then no history row yet: nothing is stored.
    thread.StatisticsStep();
    viewer->seconds = 3;
    viewer->fps = 15;
    thread.StatisticsStep();
    EXPECT_FALSE(thread.ScreenshotStored());

    THistoryRow row;
    row.HostId = "h";
    thread.InsertHistory(row);
    // Once the row exists and frames have arrived, one step stores the screenshot and a duration
    // of 3.
    thread.StatisticsStep();
    EXPECT_TRUE(thread.ScreenshotStored());
    EXPECT_EQ(Duration(file), 3);

    // Not within 21 s of the screenshot...
    viewer->seconds = 20;
    now += std::chrono::seconds(20);
    // 20 s after the screenshot is under 21, so the duration stays 3. At 22 s it becomes 22.
    thread.StatisticsStep();
    EXPECT_EQ(Duration(file), 3);
    // ...but from then on.
    viewer->seconds = 22;
    now += std::chrono::seconds(2);
    thread.StatisticsStep();
    EXPECT_EQ(Duration(file), 22);
    // At the end the last seconds are stored too, whatever the time since the last step.
    viewer->seconds = 30;
    thread.FinalDuration();
    EXPECT_EQ(Duration(file), 30);

    thread.UpdateRemoteBrowserLastDirectiory("/home/it's");
    thread.StorePendingFolders();
    EXPECT_EQ(thread.GetRemoteBrowserLastDirectiory(), "/home/it's");
}

TEST(DurationThread, WithoutAFolderItRunsWithoutADatabase) {
    auto viewer = std::make_shared<FakeViewer>();
    // An empty folder gives a thread with no database. Its calls do nothing, and the getter
    // returns "".
    TTHAggiornaDurConDb thread("", viewer, "h");
    EXPECT_FALSE(thread.HasDatabase());
    thread.InsertHistory({});
    EXPECT_EQ(thread.GetRemoteBrowserLastDirectiory(), "");
    thread.KillThread();  // ends within about 100 ms; the destructor joins
}

}  // namespace
}  // namespace orvane
