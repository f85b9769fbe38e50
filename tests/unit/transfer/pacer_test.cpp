// The streaming sender's back-pressure against a channel whose queue drains
// at a rate the test sets, on a simulated clock, and the verdict that ends a
// transfer that does not move.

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

TEST(StreamPacer, ASlowQueueIsWaitedForWhileTheConnectionLives) {
    // On a lossy link the transport's queue can sit still for longer than the
    // stall limit; the sender waits as long as the connection is alive.
    FakeChannel ch;
    ch.buffered = 1 << 20;
    bool connectionAlive = true;
    int64_t waited = 0;
    int asked = 0;
    const auto alive = [&] {
        ++asked;
        // The queue starts to drain after 45 s.
        if (ch.now >= steady_clock::time_point{} + seconds(45))
            ch.drainPerMs = 1000;
        return connectionAlive;
    };
    EXPECT_EQ(WaitForRoom([&] { return ch.buffered; }, [] { return false; }, 131072, ch.Clock(),
                          30000, &waited, alive),
              TRoomResult::Ready);
    EXPECT_GT(waited, 45000);
    EXPECT_GT(asked, 0);

    // The same queue on a connection that is gone: given up at the stall limit.
    FakeChannel dead;
    dead.buffered = 1 << 20;
    connectionAlive = false;
    EXPECT_EQ(WaitForRoom([&] { return dead.buffered; }, [] { return false; }, 131072, dead.Clock(),
                          30000, &waited, [&] { return connectionAlive; }),
              TRoomResult::Stalled);
    EXPECT_GE(waited, 30000);
    EXPECT_LT(waited, 30000 + 50);

    // A queue that goes down now and then is not stalled, even without a
    // connection to ask: the stall is counted from the last time it went down.
    FakeChannel slow;
    slow.buffered = 1 << 20;
    int polls = 0;
    EXPECT_EQ(WaitForRoom(
                  [&] {
                      // 1000 bytes less every 20 s of polling.
                      if (++polls % 400 == 0)
                          slow.buffered -= 1000;
                      return slow.buffered;
                  },
                  [&] { return slow.now >= steady_clock::time_point{} + minutes(3); }, 131072,
                  slow.Clock(), 30000, &waited),
              TRoomResult::Stopped);
    EXPECT_GE(waited, 180000);
}

TEST(StreamPacer, ATransferEndsOnlyWhenItHasNoWayLeftToFinish) {
    TTransferPeer up;
    up.known = up.connected = true;
    up.connection = 5;
    TTransferPeer lost = up;
    lost.connected = false;
    lost.lost = true;
    TTransferPeer unknown;
    TTransferPeer replaced = up;
    replaced.connection = 9;
    TTransferPeer closed = up;
    closed.channelsOpen = false;
    TTransferPeer checking = up;  // neither connected nor lost
    checking.connected = false;
    const struct {
        const char* what;
        TTransferPeer peer;
        uint64_t startedOn;
        int64_t idleMs;
        TLiveness expected;
    } cases[] = {
        {"up, idle for ten minutes", up, 5, 600000, TLiveness::Alive},
        {"up, not noted yet", up, 0, 600000, TLiveness::Alive},
        {"lost", lost, 5, 0, TLiveness::PeerGone},
        {"unknown", unknown, 5, 0, TLiveness::PeerGone},
        {"reconnected on another connection", replaced, 5, 0, TLiveness::ConnectionReplaced},
        {"channels closed", closed, 5, 0, TLiveness::ChannelsClosed},
        {"checking, briefly", checking, 5, 29999, TLiveness::Alive},
        {"checking for the stall limit", checking, 5, 30000, TLiveness::NeverConnected},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferLiveness(c.peer, c.startedOn, c.idleMs), c.expected) << c.what;
}

// A sender that hands 60 KB packs to a channel draining `bytesPerMs`, time
// passing only in the pacer's sleeps; the share of the channel's capacity used.
double Utilisation(int64_t bytesPerMs, bool adaptive, int64_t* highOut = nullptr,
                   int* pollsOut = nullptr) {
    FakeChannel ch;
    ch.drainPerMs = bytesPerMs;
    const auto start = ch.now;
    const int64_t pack = 60048;
    int64_t handed = 0;
    TStreamPacer pacer(
        60000, 16 << 20, [&] { return ch.buffered; }, ch.Clock());
    for (int i = 0; i < 20000; ++i) {
        if (adaptive) {
            EXPECT_EQ(pacer.Acquire(
                          pack, [] { return false; }, nullptr, nullptr),
                      TRoomResult::Ready);
            pacer.Handed(pack);
        } else {
            EXPECT_EQ(WaitForRoom([&] { return ch.buffered; }, [] { return false; },
                                  WaterMarks(60000, 16 << 20).high, ch.Clock()),
                      TRoomResult::Ready);
        }
        ch.buffered += pack;
        handed += pack;
    }
    const int64_t ms = duration_cast<milliseconds>(ch.now - start).count();
    if (highOut)
        *highOut = pacer.High();
    if (pollsOut)
        *pollsOut = pacer.Polls();
    const int64_t drained = handed - ch.buffered;
    return ms > 0 ? static_cast<double>(drained) / static_cast<double>(ms * bytesPerMs) : 1.0;
}

TEST(StreamPacer, AFastChannelIsNeverLeftEmptyBetweenPolls) {
    // 200 MB/s: the plain mark (128 KiB) lasts well under the shortest
    // back-off (3 ms), so the channel stood empty most of the time.
    EXPECT_LT(Utilisation(200000, false), 0.5);
    int64_t high = 0;
    int polls = 0;
    EXPECT_GT(Utilisation(200000, true, &high, &polls), 0.95);
    EXPECT_GT(high, 3 * 200000);         // at least the 3 ms back-off's worth
    EXPECT_LE(high, (16 << 20) - 8192);  // never above the channel's limit
    EXPECT_LT(polls, 20000 / 2);         // asked once the room is used up, not for every chunk
}

TEST(StreamPacer, ASlowLinkKeepsAShortQueue) {
    // 100 Mbit/s: the queue stays near the plain mark (no bloat in front of a
    // slow link), and the link is still kept busy.
    int64_t high = 0;
    EXPECT_GT(Utilisation(12500, true, &high), 0.95);
    EXPECT_LE(high, 2 * WaterMarks(60000, 16 << 20).high);
}

TEST(StreamPacer, AdaptiveMarkStaysWithinItsBounds) {
    const TWaterMarks base = WaterMarks(60000, 0);
    EXPECT_EQ(AdaptiveHighWater(base, 0, 0), base.high);
    EXPECT_EQ(AdaptiveHighWater(base, 1e6, 0), base.high);  // 12 KB of cover < the floor
    EXPECT_EQ(AdaptiveHighWater(base, 1e9, 0), 4 << 20);    // unknown limit: 4 MiB
    EXPECT_EQ(AdaptiveHighWater(base, 1e9, 1 << 20), (1 << 20) - 8192);
    EXPECT_EQ(AdaptiveHighWater(base, 1e8, 16 << 20), 1200000);
}

}  // namespace
}  // namespace orvane
