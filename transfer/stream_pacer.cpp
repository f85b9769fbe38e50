#include "transfer/stream_pacer.h"

#include <algorithm>
#include <thread>

namespace orvane {

TWaterMarks WaterMarks(int chunkLength, int64_t maxSendQueue) {
    TWaterMarks w;
    w.high = std::max<int64_t>(2LL * chunkLength, HighWaterFloor);
    if (maxSendQueue > 0)
        w.high = std::min<int64_t>(w.high, maxSendQueue - 8192);
    w.low = w.high / 2;
    return w;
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
        if (duration_cast<milliseconds>(clock.now() - drained).count() >= stallLimitMs &&
            !(alive && alive()))
            return done(TRoomResult::Stalled);
        for (int slept = 0; slept < backoff; slept += 5) {
            sleep(milliseconds(std::min(5, backoff - slept)));
            if (stopped())
                return done(TRoomResult::Stopped);
        }
        backoff = std::min(backoff * 2, 50);
    }
}

TLiveness TransferLiveness(const TTransferPeer& peer, uint64_t startedOn, int64_t idleMs,
                           int stallLimitMs) {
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
