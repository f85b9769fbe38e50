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
                        const TPacerClock& clock, int stallLimitMs, int64_t* waitedMs) {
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
    while (true) {
        if (stopped())
            return done(TRoomResult::Stopped);
        const int64_t b = buffered();
        // A closed channel reports a negative amount: sending will fail and say so.
        if (b < high)
            return done(TRoomResult::Ready);
        if (duration_cast<milliseconds>(clock.now() - start).count() >= stallLimitMs)
            return done(TRoomResult::Stalled);
        for (int slept = 0; slept < backoff; slept += 5) {
            sleep(milliseconds(std::min(5, backoff - slept)));
            if (stopped())
                return done(TRoomResult::Stopped);
        }
        backoff = std::min(backoff * 2, 50);
    }
}

}  // namespace orvane
