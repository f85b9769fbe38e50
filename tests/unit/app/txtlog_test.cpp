/*
 * Tests TTxtFileLog, the text log writer, built from a base name, an extension, a flag for a date
 * in the file name, a Variant choosing the line layout and an injected clock. The fixture pins TZ
 * to UTC and fixes the process id, session, user names and version that Program lines print, and
 * its clock reads the atomic now, so tests can move time. Flush waits, up to a timeout, until
 * queued lines are written, and only then is the file read back. New files start with a byte-order
 * mark, and lines end in CR LF.
 */
#include "app/txtlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "app/settings.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono;

// The UTF-8 byte-order mark each new file starts with.
const std::string kBom = "\xEF\xBB\xBF";

// 2025-01-31 23:59:58.123 UTC
constexpr int64_t kBeforeMidnightMs = 1738367998123;

class TxtFileLog : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // tzset makes the new TZ take effect, so times print as UTC and match the dates and hours
        // the checks expect.
        tzset();
        GV_ProcessId = 4312;
        GV_SessionId = 1;
        GV_UserName = GV_UserName2 = "anna";
        // Cleared first so Minor and Build are 0: the line shows 1.0.2.0.
        GV_ProgramVersion = {};
        GV_ProgramVersion.Major = 1;
        GV_ProgramVersion.Release = 2;
        GV_Debug = false;
        now = kBeforeMidnightMs;
    }
    void TearDown() override { GV_Debug = false; }

    LogClock Clock() {
        // now is read at every call, so changing it moves the time of the next logged line.
        return [this] { return system_clock::time_point(milliseconds(now.load())); };
    }
    std::string Base() const { return tmp.dir() + "RAZUvovuv123456789"; }

    test::TempDir tmp;
    std::atomic<int64_t> now{0};
};

TEST_F(TxtFileLog, ProgramLineFormatAndDebugGate) {
    {
        // The date in the name gives Base_20250131.log; Program lines without debug keep only
        // errors, and GV_Debug is read for each line, not at construction.
        TTxtFileLog log(Base(), ".log", true, TTxtFileLog::Variant::Program, Clock());
        log.SetPrefix("PROGRAM");
        log.Log("informational, dropped without debug");
        log.Log("an error", true);
        GV_Debug = true;
        log.Log("informational, kept in debug");
        ASSERT_TRUE(log.Flush(seconds(10)));
    }
    // The log was destroyed at the end of the block. Layout: <prefix>
    // [pid|session|user|user2]version - HH:MM.SS.mmm - text.
    EXPECT_EQ(test::ReadFile(Base() + "_20250131.log"),
              kBom +
                  "<PROGRAM> [4312|1|anna|anna]1.0.2.0 - 23:59.58.123 - an error\r\n"
                  "<PROGRAM> [4312|1|anna|anna]1.0.2.0 - 23:59.58.123 - informational, kept in "
                  "debug\r\n");
}

TEST_F(TxtFileLog, EmptyPrefixAndNoDateInName) {
    // No date in the name: the file is Base plus the extension, and with no prefix set the line
    // starts with <>.
    TTxtFileLog log(Base(), ".txt", false, TTxtFileLog::Variant::Program, Clock());
    log.Log("x", true);
    ASSERT_TRUE(log.Flush(seconds(10)));
    EXPECT_EQ(test::ReadFile(Base() + ".txt"),
              kBom + "<> [4312|1|anna|anna]1.0.2.0 - 23:59.58.123 - x\r\n");
}

TEST_F(TxtFileLog, MidnightStartsANewFileWithItsOwnMark) {
    TTxtFileLog log(Base(), ".log", true, TTxtFileLog::Variant::Program, Clock());
    log.SetPrefix("P");
    log.Log("before", true);
    ASSERT_TRUE(log.Flush(seconds(10)));
    // 23:59:58.123 plus 2000 ms is 00:00:00.123 the next day, so the line goes to a new dated file
    // with its own mark.
    now += 2000;  // 00:00:00.123 on 1 February
    log.Log("after", true);
    ASSERT_TRUE(log.Flush(seconds(10)));

    EXPECT_EQ(test::ReadFile(Base() + "_20250131.log"),
              kBom + "<P> [4312|1|anna|anna]1.0.2.0 - 23:59.58.123 - before\r\n");
    EXPECT_EQ(test::ReadFile(Base() + "_20250201.log"),
              kBom + "<P> [4312|1|anna|anna]1.0.2.0 - 00:00.00.123 - after\r\n");
}

TEST_F(TxtFileLog, ExistingFileGetsNoSecondMark) {
    test::WriteFile(Base() + "_20250131.log", kBom + "old\r\n");
    // The existing file is appended to without a second mark; Component lines are [row] DD/MM/YYYY
    // time - text, rows start at 1, and they are kept without debug or the error flag.
    TTxtFileLog log(Base(), ".log", true, TTxtFileLog::Variant::Component, Clock());
    log.Log("first");
    log.Log("second");
    ASSERT_TRUE(log.Flush(seconds(10)));
    EXPECT_EQ(test::ReadFile(Base() + "_20250131.log"),
              kBom +
                  "old\r\n"
                  "[1] 31/01/2025 23:59.58.123 - first\r\n"
                  "[2] 31/01/2025 23:59.58.123 - second\r\n");
}

TEST_F(TxtFileLog, MissingFolderLosesLinesQuietly) {
    const std::string base = tmp.dir() + "no/such/folder/VRTC_WView";
    // The missing folder is never created: the lines are dropped, and Flush still succeeds.
    TTxtFileLog log(base, ".log", true, TTxtFileLog::Variant::Component, Clock());
    for (int i = 0; i < 100; ++i)
        log.Log("line " + std::to_string(i));
    ASSERT_TRUE(log.Flush(seconds(10)));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "no"));
}

TEST_F(TxtFileLog, ComponentRowsNeverRepeatAcrossThreads) {
    constexpr int kThreads = 4, kLines = 500;
    {
        TTxtFileLog log(Base(), ".log", false, TTxtFileLog::Variant::Component, Clock());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i)
                    log.Log("t" + std::to_string(t) + " " + std::to_string(i));
            });
        for (auto& th : threads)
            th.join();
        ASSERT_TRUE(log.Flush(seconds(20)));
    }
    // The mark is skipped; getline splits on LF, so each line keeps its CR.
    std::istringstream in(test::ReadFile(Base() + ".log").substr(kBom.size()));
    std::set<int> rows;
    std::vector<int> lastPerThread(kThreads, -1);
    std::string line;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.back(), '\r');
        rows.insert(std::stoi(line.substr(1)));
        // Lines of one thread keep their order.
        const auto dash = line.rfind(" - t");
        const int t = line[dash + 4] - '0';
        const int i = std::stoi(line.substr(dash + 6));
        EXPECT_GT(i, lastPerThread[t]);
        lastPerThread[t] = i;
    }
    // 2000 distinct rows with smallest 1 and largest 2000 means the rows are exactly 1 to 2000,
    // none repeated or skipped.
    EXPECT_EQ(rows.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(*rows.begin(), 1);
    EXPECT_EQ(*rows.rbegin(), kThreads * kLines);
}

TEST_F(TxtFileLog, GlobalRoutineIsSilentWithoutAProgramLog) {
    GV_Log.reset();
    // With no program log, GF_Log does nothing; once GV_Log is set, it writes through it.
    GF_Log("nobody listens", true);  // must not crash
    GV_Log = std::make_unique<TTxtFileLog>(Base(), ".log", false, TTxtFileLog::Variant::Program,
                                           Clock());
    GF_Log("kept", true);
    ASSERT_TRUE(GV_Log->Flush(seconds(10)));
    GV_Log.reset();
    EXPECT_NE(test::ReadFile(Base() + ".log").find(" - kept\r\n"), std::string::npos);
}

}  // namespace
}  // namespace orvane
