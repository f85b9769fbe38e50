#pragma once
// Back-pressure of the streaming sender: keep the channel's queue below a
// high-water mark so that it neither starves nor overflows, backing off
// 3, 6, 12, 24, 48, 50, 50 ... ms while it is full, and give up after a stall.

#include <chrono>
#include <cstdint>
#include <functional>

#include "transfer/transfer_types.h"

namespace orvane {

struct TWaterMarks {
    int64_t high = 0;
    int64_t low = 0;
};
// max(2 x chunk length, 128 KiB), and never above the channel's largest send
// queue less 8 KiB when that is known (above 0).
TWaterMarks WaterMarks(int chunkLength, int64_t maxSendQueue);

enum class TRoomResult { Ready, Stopped, Stalled };

struct TPacerClock {
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<void(std::chrono::milliseconds)> sleep;  // default: real sleep
};

// Waits until `buffered()` is below `high`, polling `stopped()` every 5 ms.
// `waitedMs` receives how long it waited.
TRoomResult WaitForRoom(const std::function<int64_t()>& buffered,
                        const std::function<bool()>& stopped, int64_t high,
                        const TPacerClock& clock, int stallLimitMs = StallLimitMs,
                        int64_t* waitedMs = nullptr);

}  // namespace orvane
