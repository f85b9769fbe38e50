/*
 * Implements the sender's back-pressure and the liveness verdict. TStreamPacer counts the bytes
 * handed to the channel against a room estimate and asks the channel what it holds only when that
 * room runs out. It then waits in WaitForRoom, samples the drain rate into TDrainRate and raises
 * the high-water mark with AdaptiveHighWater. Room shrinks only through Handed, so each send after
 * Acquire must be reported there. TransferLiveness decides, from a peer snapshot, whether a
 * transfer that does not move still has a way to finish.
 */
#include "transfer/stream_pacer.h"

#include <algorithm>
#include <thread>

namespace orvane {

// Example: with a send queue of 100000 bytes the mark is capped at 91808 whatever the chunk
// length, and low becomes 45904.
TWaterMarks WaterMarks(int chunkLength, int64_t maxSendQueue) {
    TWaterMarks w;
    w.high = std::max<int64_t>(2LL * chunkLength, HighWaterFloor);
    if (maxSendQueue > 0)
        w.high = std::min<int64_t>(w.high, maxSendQueue - 8192);
    w.low = w.high / 2;
    return w;
}

void TDrainRate::Sample(int64_t handed, int64_t buffered,
                        std::chrono::steady_clock::time_point now) {
    using namespace std::chrono;
    if (buffered < 0)
        return;
    // Bytes that have left the queue: 1000000 handed with 200000 still buffered means 800000
    // drained.
    const int64_t drained = handed - buffered;
    if (!_started) {
        _started = true;
        _since = now;
        _drainedSince = drained;
        return;
    }
    const auto elapsed = duration_cast<microseconds>(now - _since).count();
    // Samples inside a window shorter than _windowMs are skipped without moving the window start,
    // so each measured window spans at least that long.
    if (elapsed < _windowMs * 1000LL)
        return;
    // Example: 100000 more bytes drained over 20000 µs gives 5000000 B/s; with a previous rate of
    // 3000000 the blend is 4000000. The first window's rate is taken unblended.
    const double rate =
        static_cast<double>(drained - _drainedSince) * 1e6 / static_cast<double>(elapsed);
    // The newest window counts most: a link's rate moves with its load.
    _rate = _rate <= 0 ? rate : 0.5 * _rate + 0.5 * rate;
    _since = now;
    _drainedSince = drained;
}

int64_t AdaptiveHighWater(const TWaterMarks& base, double bytesPerSecond, int64_t maxSendQueue,
                          int coverMs) {
    // Example: draining at 10000000 B/s with coverMs 12 wants 120000 bytes. That is capped at 4
    // MiB when no queue limit is known, and raised to base.high if smaller.
    const int64_t limit = maxSendQueue > 0 ? maxSendQueue - 8192 : 4LL << 20;
    const auto cover = static_cast<int64_t>(bytesPerSecond * coverMs / 1000.0);
    return std::max(base.high, std::min(cover, limit));
}

TStreamPacer::TStreamPacer(int chunkLength, int64_t maxSendQueue, std::function<int64_t()> buffered,
                           TPacerClock clock)
    : _chunkLength(chunkLength),
      _maxSendQueue(maxSendQueue),
      _marks(WaterMarks(chunkLength, maxSendQueue)),
      _buffered(std::move(buffered)),
      _clock(std::move(clock)),
      _high(_marks.high),
      _room(_marks.high) {}

void TStreamPacer::SetMaxSendQueue(int64_t maxSendQueue) {
    _maxSendQueue = maxSendQueue;
    _marks = WaterMarks(_chunkLength, maxSendQueue);
    _high = AdaptiveHighWater(_marks, _drain.BytesPerSecond(), _maxSendQueue);
}

TRoomResult TStreamPacer::Acquire(int64_t packSize, const std::function<bool()>& stopped,
                                  const std::function<bool()>& alive, int64_t* waitedMs) {
    if (waitedMs)
        *waitedMs = 0;
    // Within the noted room no poll is made: the buffered amount is only read when a pack would
    // overrun it.
    if (packSize <= _room)
        return TRoomResult::Ready;
    const TRoomResult r = WaitForRoom(
        [&] {
            ++_polls;
            _lastBuffered = _buffered();
            _drain.Sample(_handed, _lastBuffered, _clock.now());
            return _lastBuffered;
        },
        stopped, _high, _clock, StallLimitMs, waitedMs, alive);
    // After the wait the mark follows the latest rate, and the room becomes what the mark leaves
    // above the last reading; a negative reading counts as an empty queue.
    _high = AdaptiveHighWater(_marks, _drain.BytesPerSecond(), _maxSendQueue);
    _room = _high - std::max<int64_t>(_lastBuffered, 0);
    return r;
}

void TStreamPacer::Handed(int64_t packSize) {
    // Room may go negative here; the next Acquire then polls.
    _room -= packSize;
    _handed += packSize;
}

TRoomResult WaitForRoom(const std::function<int64_t()>& buffered,
                        const std::function<bool()>& stopped, int64_t high,
                        const TPacerClock& clock, int stallLimitMs, int64_t* waitedMs,
                        const std::function<bool()>& alive) {
    using namespace std::chrono;
    auto sleep = [&](milliseconds d) {
        if (clock.sleep)
            clock.sleep(d);
        else
            std::this_thread::sleep_for(d);
    };
    const auto start = clock.now();
    auto done = [&](TRoomResult r) {
        if (waitedMs)
            *waitedMs = duration_cast<milliseconds>(clock.now() - start).count();
        return r;
    };
    int backoff = 3;
    // The stall is counted from the last time the queue went down.
    auto drained = start;
    // -1 means no reading yet. Each new low restarts the stall clock, so a queue that drains
    // slowly but steadily never stalls.
    int64_t lowest = -1;
    while (true) {
        if (stopped())
            return done(TRoomResult::Stopped);
        const int64_t b = buffered();
        // A closed channel reports a negative amount: sending will fail and say so.
        if (b < high)
            return done(TRoomResult::Ready);
        if (lowest < 0 || b < lowest) {
            lowest = b;
            drained = clock.now();
        }
        // Stalled needs both the stall time and no alive() saying yes; alive is asked anew each
        // round.
        if (duration_cast<milliseconds>(clock.now() - drained).count() >= stallLimitMs &&
            !(alive && alive()))
            return done(TRoomResult::Stalled);
        // Sleeps in slices of at most 5 ms and checks stopped() after each, so a 12 ms back-off is
        // 5, 5 and 2 ms.
        for (int slept = 0; slept < backoff; slept += 5) {
            sleep(milliseconds(std::min(5, backoff - slept)));
            if (stopped())
                return done(TRoomResult::Stopped);
        }
        // The back-off doubles from 3 ms and then stays at 50: 3, 6, 12, 24, 48, 50.
        backoff = std::min(backoff * 2, 50);
    }
}

TLiveness TransferLiveness(const TTransferPeer& peer, uint64_t startedOn, int64_t idleMs,
                           int stallLimitMs) {
    // The checks run in order, so a lost peer reports PeerGone even if its connection also
    // changed. A startedOn or current connection of 0 skips the replacement test.
    if (!peer.known || peer.lost)
        return TLiveness::PeerGone;
    if (startedOn != 0 && peer.connection != 0 && peer.connection != startedOn)
        return TLiveness::ConnectionReplaced;
    if (!peer.channelsOpen)
        return TLiveness::ChannelsClosed;
    if (!peer.connected && idleMs >= stallLimitMs)
        return TLiveness::NeverConnected;
    return TLiveness::Alive;
}

const char* LivenessText(TLiveness l) {
    switch (l) {
        case TLiveness::Alive:
            return "alive";
        case TLiveness::PeerGone:
            return "the peer is gone";
        case TLiveness::ConnectionReplaced:
            return "the connection it ran on was replaced";
        case TLiveness::ChannelsClosed:
            return "the peer's channels closed";
        case TLiveness::NeverConnected:
            return "not connected for 30 s";
    }
    return "";
}

}  // namespace orvane
