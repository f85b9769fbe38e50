#pragma once
// Back-pressure of the streaming sender and the liveness of a transfer.
//
// The sender keeps the channel's queue below a high-water mark so that it
// neither starves nor overflows, backing off 3, 6, 12, 24, 48, 50, 50 ... ms
// while it is full. A lossy link drains slowly (the data transport halves its
// rate at every loss and takes a second or more to repair a lost packet), so
// a queue that does not drain for a while is no reason to give up while the
// connection that carries it lives: only a connection that is gone, replaced
// or never back ends a transfer.

#include <chrono>
#include <cstdint>
#include <functional>

#include "transfer/transfer_link.h"
#include "transfer/transfer_types.h"

namespace orvane {

struct TWaterMarks {
    int64_t high = 0;
    int64_t low = 0;
};
// max(2 x chunk length, 128 KiB), and never above the channel's largest send
// queue less 8 KiB when that is known (above 0).
TWaterMarks WaterMarks(int chunkLength, int64_t maxSendQueue);

// How fast the channel drains, from the bytes handed to it and what it still
// holds, measured over windows of at least `windowMs`.
class TDrainRate {
  public:
    explicit TDrainRate(int windowMs = 20) : _windowMs(windowMs) {}
    void Sample(int64_t handed, int64_t buffered, std::chrono::steady_clock::time_point now);
    double BytesPerSecond() const { return _rate; }

  private:
    const int _windowMs;
    bool _started = false;
    std::chrono::steady_clock::time_point _since{};
    int64_t _drainedSince = 0;
    double _rate = 0;
};

// The high-water mark for a channel that drains at `bytesPerSecond`: the
// queue holds at least `coverMs` of it, so that the shortest back-off (3 ms)
// and the thread's wake-up never leave a fast channel empty, while a slow
// link keeps the plain mark. Never below `base.high`, never above the
// channel's largest send queue less 8 KiB (`maxSendQueue`, 0: unknown, then
// 4 MiB at most).
int64_t AdaptiveHighWater(const TWaterMarks& base, double bytesPerSecond, int64_t maxSendQueue,
                          int coverMs = 12);

enum class TRoomResult { Ready, Stopped, Stalled };

struct TPacerClock {
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<void(std::chrono::milliseconds)> sleep;  // default: real sleep
};

// Waits until `buffered()` is below `high`, polling `stopped()` every 5 ms.
// After `stallLimitMs` without the queue going down it gives up (Stalled),
// unless `alive()` says the connection still carries the transfer: then it
// keeps waiting (and asks again every round). No `alive`: a dead connection.
// `waitedMs` receives how long it waited.
TRoomResult WaitForRoom(const std::function<int64_t()>& buffered,
                        const std::function<bool()>& stopped, int64_t high,
                        const TPacerClock& clock, int stallLimitMs = StallLimitMs,
                        int64_t* waitedMs = nullptr, const std::function<bool()>& alive = nullptr);

// The back-pressure of one file's stream. The channel is asked what it holds
// only when the room noted at the last answer is used up (a file starts on an
// empty channel: a new one, or one whose last file the receiver confirmed
// whole), and the mark follows the rate the channel drains at.
class TStreamPacer {
  public:
    TStreamPacer(int chunkLength, int64_t maxSendQueue, std::function<int64_t()> buffered,
                 TPacerClock clock = {});
    // The channel's limit, once a channel made by the first send is known.
    void SetMaxSendQueue(int64_t maxSendQueue);
    // Waits (WaitForRoom) until `packSize` more bytes may go.
    TRoomResult Acquire(int64_t packSize, const std::function<bool()>& stopped,
                        const std::function<bool()>& alive, int64_t* waitedMs);
    // `packSize` bytes were handed to the channel.
    void Handed(int64_t packSize);
    int64_t High() const { return _high; }
    int64_t LastBuffered() const { return _lastBuffered; }
    int Polls() const { return _polls; }

  private:
    const int _chunkLength;
    int64_t _maxSendQueue;
    TWaterMarks _marks;
    std::function<int64_t()> _buffered;
    TPacerClock _clock;
    TDrainRate _drain;
    int64_t _high, _room, _handed = 0, _lastBuffered = 0;
    int _polls = 0;
};

// Whether a transfer that has not moved for `idleMs` still has a way to
// finish: the peer known and not lost, on the connection the transfer started
// on (`startedOn`, 0: not noted yet), with its channels open. A connection
// that stays short of connected for the whole stall limit counts as gone.
enum class TLiveness { Alive, PeerGone, ConnectionReplaced, ChannelsClosed, NeverConnected };
TLiveness TransferLiveness(const TTransferPeer& peer, uint64_t startedOn, int64_t idleMs,
                           int stallLimitMs = StallLimitMs);
// The log text of a verdict other than Alive.
const char* LivenessText(TLiveness l);

}  // namespace orvane
