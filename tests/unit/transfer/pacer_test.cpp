// The streaming sender's back-pressure against a channel whose queue drains
// at a rate the test sets, on a simulated clock.

#include <gtest/gtest.h>

#include "transfer/stream_pacer.h"

namespace orvane {
namespace {

using namespace std::chrono;

struct FakeChannel {
    steady_clock::time_point now{};
    int64_t buffered = 0;
    int64_t drainPerMs = 0;
    std::vector<int> sleeps;
    TPacerClock Clock() {
        TPacerClock c;
        c.now = [this] { return now; };
        c.sleep = [this](milliseconds d) {
            sleeps.push_back(static_cast<int>(d.count()));
            now += d;
            buffered = std::max<int64_t>(0, buffered - drainPerMs * d.count());
        };
        return c;
    }
};

TEST(StreamPacer, WaterMarks) {
    EXPECT_EQ(WaterMarks(60000, 0).high, 131072);
    EXPECT_EQ(WaterMarks(60000, 0).low, 65536);
    EXPECT_EQ(WaterMarks(100000, 0).high, 200000);
    EXPECT_EQ(WaterMarks(100000, 16 << 20).high, 200000);
    EXPECT_EQ(WaterMarks(100000, 100000).high, 100000 - 8192);
}

TEST(StreamPacer, ReadyAtOnceBelowTheMark) {
    FakeChannel ch;
    ch.buffered = 1000;
    EXPECT_EQ(WaitForRoom([&] { return ch.buffered; }, [] { return false; }, 131072, ch.Clock()),
              TRoomResult::Ready);
    EXPECT_TRUE(ch.sleeps.empty());
}

TEST(StreamPacer, BacksOffWhileFullThenGoesOn) {
    FakeChannel ch;
    ch.buffered = 200000;
    ch.drainPerMs = 1000;  // below the mark after 69 ms
    int64_t waited = 0;
    EXPECT_EQ(WaitForRoom([&] { return ch.buffered; }, [] { return false; }, 131072, ch.Clock(),
                          30000, &waited),
              TRoomResult::Ready);
    // 3, 6, 12, 24, 48 ms rounds, each slept in steps of at most 5 ms.
    int total = 0;
    for (int s : ch.sleeps) {
        EXPECT_LE(s, 5);
        total += s;
    }
    EXPECT_EQ(total, waited);
    EXPECT_GE(waited, 69);
    EXPECT_LE(waited, 3 + 6 + 12 + 24 + 48);
}

TEST(StreamPacer, GivesUpAfterTheStallLimitAndStopsWhenAsked) {
    FakeChannel ch;
    ch.buffered = 1 << 20;  // never drains
    int64_t waited = 0;
    EXPECT_EQ(WaitForRoom([&] { return ch.buffered; }, [] { return false; }, 131072, ch.Clock(),
                          30000, &waited),
              TRoomResult::Stalled);
    EXPECT_GE(waited, 30000);
    EXPECT_LT(waited, 30000 + 50);
    // The back-off never grows past 50 ms a round.
    FakeChannel stop;
    stop.buffered = 1 << 20;
    int polls = 0;
    EXPECT_EQ(WaitForRoom([&] { return stop.buffered; }, [&] { return ++polls > 10; }, 131072,
                          stop.Clock()),
              TRoomResult::Stopped);
}

}  // namespace
}  // namespace orvane
