#pragma once
// A user-space UDP relay between a host and a viewer that applies network
// faults: loss, delay and jitter, reordering, a bandwidth cap and cuts.
//
// Test and benchmark equipment, not part of the product. The relay has two
// faces on 127.0.0.1: the viewer is told (through the parent stand-in's
// candidate rewriting) that the host is at HostFacePort(), the host that the
// viewer is at ViewerFacePort(). A packet that reaches one face from a
// loopback address is sent on from the other face to the last loopback
// address seen on that other face, so each side only ever sees the relay.
// Packets from other addresses are dropped: the session's only path is
// through here.
//
// Receiving and sending run on two threads of the relay's own; nothing a
// test calls blocks on the network. Faults draw from a seeded random source
// on the receiving thread, so a run is repeatable for the same packet order.

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

struct TFaultProfile {
    double lossPercent = 0;     // each packet is dropped with this chance
    int delayMs = 0;            // one-way delay, each direction
    int jitterMs = 0;           // uniform in [-jitter, +jitter] around the delay (never below 0)
    double reorderPercent = 0;  // this share of packets is held back by reorderMs more,
    int reorderMs = 20;         // so that later packets overtake it
    std::int64_t bytesPerSecond = 0;  // bandwidth cap per direction; 0: none
    int queueMs = 300;                // with a cap: packets that would wait longer are dropped
    // A host that stops reading: the viewer's data-channel records (DTLS application data)
    // never reach it, so the viewer's SCTP waits for acknowledgements that never come and its
    // sending buffers fill, while connectivity checks and the picture (SRTP) pass.
    bool holdDataToHost = false;
};

class TFaultRelay {
  public:
    enum Direction { ToHost = 0, ToViewer = 1 };

    struct TCounters {
        std::uint64_t received[2] = {0, 0};
        std::uint64_t forwarded[2] = {0, 0};
        std::uint64_t lost[2] = {0, 0};  // dropped by the loss rate or the queue limit
        std::uint64_t cut[2] = {0, 0};   // dropped during a cut
        std::uint64_t strangers = 0;     // not loopback, or a viewer port not accepted
        std::uint64_t reordered = 0;
        std::uint64_t held = 0;  // data-channel records kept from the host
        std::uint64_t bytesForwarded[2] = {0, 0};
    };

    explicit TFaultRelay(std::uint32_t seed = 1);
    ~TFaultRelay();
    TFaultRelay(const TFaultRelay&) = delete;
    TFaultRelay& operator=(const TFaultRelay&) = delete;

    // Binds both faces on ephemeral loopback ports and starts the threads.
    // False (with Error()) when a socket cannot be made.
    bool Start();
    void Stop();
    const std::string& Error() const { return _error; }

    std::uint16_t HostFacePort() const { return _facePort[ToHost]; }
    std::uint16_t ViewerFacePort() const { return _facePort[ToViewer]; }
    // The value of orvane-parent's --relay-candidates for this relay.
    std::string CandidateRewrite() const;

    // Applies from the next packet on.
    void SetProfile(const TFaultProfile& profile);
    TFaultProfile Profile() const;

    // Drops everything, both ways, until Restore(); queued packets are dropped too.
    void Cut();
    void Restore();
    bool IsCut() const;
    // A cut from `from` to `to` after now, without a further call.
    void ScheduleCut(std::chrono::milliseconds from, std::chrono::milliseconds to);
    // When the last cut ended (a Restore() or the end of a scheduled cut); empty before.
    std::optional<std::chrono::steady_clock::time_point> LastRestore() const;

    TCounters Counters() const;

    // Only packets from these source ports reach the host's face: with a TURN
    // server's relay port range, the viewer reaches the host only through its
    // TURN allocation. 0, 0: any port.
    void AcceptViewerFromPorts(std::uint16_t low, std::uint16_t high);

  private:
    using Clock = std::chrono::steady_clock;
    struct TPacket {
        Clock::time_point due;
        std::uint64_t order;
        Direction direction;
        std::vector<std::uint8_t> bytes;
        bool operator>(const TPacket& o) const {
            return due != o.due ? due > o.due : order > o.order;
        }
    };

    void ReceiveLoop();
    void SendLoop();
    bool CutAt(Clock::time_point t) const;  // with _mutex held
    void OnPacket(Direction d, const sockaddr_in& from, std::vector<std::uint8_t> bytes);

    std::mt19937 _random;
    int _socket[2] = {-1, -1};  // [ToHost]: the host's face (viewer sends here)
    std::uint16_t _facePort[2] = {0, 0};
    int _wake[2] = {-1, -1};  // a pipe that ends the receiving thread's poll
    std::string _error;

    mutable std::mutex _mutex;
    std::condition_variable _queued;
    std::priority_queue<TPacket, std::vector<TPacket>, std::greater<>> _queue;
    TFaultProfile _profile;
    std::optional<sockaddr_in> _peer[2];  // [ToHost]: the host's address, [ToViewer]: the viewer's
    Clock::time_point _linkFree[2];
    bool _cut = false;
    std::optional<std::pair<Clock::time_point, Clock::time_point>> _scheduledCut;
    std::optional<Clock::time_point> _lastRestore;
    std::uint16_t _viewerPortLow = 0, _viewerPortHigh = 0;
    TCounters _counters;
    std::uint64_t _order = 0;

    std::atomic<bool> _stop{false};
    std::thread _receiver, _sender;
};

}  // namespace orvane::test
