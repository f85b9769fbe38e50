/*
 * Runs the relay's two loopback faces on two threads. ReceiveLoop drains both sockets and passes
 * each datagram to OnPacket, which rejects strangers, learns the peer addresses, applies the cut,
 * hold, loss, bandwidth, delay, jitter and reorder rules, and queues the packet with a due time.
 * SendLoop pops packets as they fall due and sends them out of the opposite face. One mutex guards
 * the profile, the queue, the peers, the cut state and the counters, and the condition variable
 * wakes the sender. Stop, which the destructor also calls, does its work only once.
 */
#include "tests/support/fault_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvane::test {

namespace {

bool IsLoopback(const sockaddr_in& a) {
    return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
}

}  // namespace

TFaultRelay::TFaultRelay(std::uint32_t seed) : _random(seed) {}

TFaultRelay::~TFaultRelay() {
    Stop();
}

// On failure, the descriptors opened so far stay open until Stop closes them, and no thread has
// started yet.
bool TFaultRelay::Start() {
    for (int face = 0; face < 2; ++face) {
        _socket[face] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (_socket[face] < 0) {
            _error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        // Room for bursts of video while the sending thread catches up.
        const int buffer = 8 << 20;
        // SO_RCVBUFFORCE may go past the system limit but needs privilege; without it, SO_RCVBUF
        // asks for the same 8 MiB, which the kernel may cap.
        if (::setsockopt(_socket[face], SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
            ::setsockopt(_socket[face], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        ::setsockopt(_socket[face], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, and getsockname reads back the port it chose.
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (::bind(_socket[face], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(_socket[face], reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            _error = std::string("bind: ") + std::strerror(errno);
            return false;
        }
        _facePort[face] = ntohs(a.sin_port);
    }
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        _error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The threads start only after both sockets and the pipe exist, because both loops use them.
    _receiver = std::thread([this] { ReceiveLoop(); });
    _sender = std::thread([this] { SendLoop(); });
    return true;
}

void TFaultRelay::Stop() {
    // A second call, such as the destructor after an explicit Stop, returns at once.
    if (_stop.exchange(true))
        return;
    if (_wake[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const auto n = ::write(_wake[1], &c, 1);
    }
    {
        // Notifying while holding the mutex means SendLoop either sees _stop before it waits or is
        // already waiting and wakes up, so the stop is never missed.
        std::lock_guard lock(_mutex);
        _queued.notify_all();
    }
    if (_receiver.joinable())
        _receiver.join();
    if (_sender.joinable())
        _sender.join();
    // Descriptors are closed only after both threads have joined, so neither thread uses a closed
    // descriptor.
    for (int* fd : {&_socket[0], &_socket[1], &_wake[0], &_wake[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

std::string TFaultRelay::CandidateRewrite() const {
    return "127.0.0.1:" + std::to_string(_facePort[ToHost]) +
           ",127.0.0.1:" + std::to_string(_facePort[ToViewer]);
}

void TFaultRelay::SetProfile(const TFaultProfile& profile) {
    std::lock_guard lock(_mutex);
    _profile = profile;
}

TFaultProfile TFaultRelay::Profile() const {
    std::lock_guard lock(_mutex);
    return _profile;
}

void TFaultRelay::Cut() {
    std::lock_guard lock(_mutex);
    _cut = true;
}

void TFaultRelay::Restore() {
    std::lock_guard lock(_mutex);
    // _lastRestore moves only when a manual cut was in force.
    if (_cut)
        _lastRestore = Clock::now();
    _cut = false;
}

bool TFaultRelay::IsCut() const {
    std::lock_guard lock(_mutex);
    return CutAt(Clock::now());
}

void TFaultRelay::ScheduleCut(std::chrono::milliseconds from, std::chrono::milliseconds to) {
    std::lock_guard lock(_mutex);
    const auto now = Clock::now();
    // The end is never before the start: from=2000ms, to=1000ms gives an empty window that cuts
    // nothing. A later call replaces the earlier schedule.
    _scheduledCut = std::make_pair(now + from, now + std::max(from, to));
}

std::optional<std::chrono::steady_clock::time_point> TFaultRelay::LastRestore() const {
    std::lock_guard lock(_mutex);
    auto last = _lastRestore;
    // A scheduled cut counts once its end has passed, and only if that end is later than the last
    // Restore. Example: a Restore at 1s and a scheduled end at 3s give 3s when asked at 4s, but 1s
    // when asked at 2s.
    if (_scheduledCut && _scheduledCut->second <= Clock::now() &&
        (!last || *last < _scheduledCut->second))
        last = _scheduledCut->second;
    return last;
}

TFaultRelay::TCounters TFaultRelay::Counters() const {
    std::lock_guard lock(_mutex);
    return _counters;
}

void TFaultRelay::AcceptViewerFromPorts(std::uint16_t low, std::uint16_t high) {
    std::lock_guard lock(_mutex);
    _viewerPortLow = low;
    _viewerPortHigh = high;
}

bool TFaultRelay::CutAt(Clock::time_point t) const {
    // The scheduled window is half-open, so a packet at exactly its end time passes.
    return _cut || (_scheduledCut && t >= _scheduledCut->first && t < _scheduledCut->second);
}

void TFaultRelay::ReceiveLoop() {
    std::vector<std::uint8_t> buffer(65536);
    pollfd fds[3] = {
        {_socket[ToHost], POLLIN, 0}, {_socket[ToViewer], POLLIN, 0}, {_wake[0], POLLIN, 0}};
    while (!_stop) {
        if (::poll(fds, 3, 500) < 0 && errno != EINTR)
            break;
        // Any event on the wake pipe ends the thread, even with packets still waiting.
        if (fds[2].revents)
            break;
        for (int face = 0; face < 2; ++face) {
            if (!(fds[face].revents & POLLIN))
                continue;
            // Everything that is waiting, without blocking.
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n =
                    ::recvfrom(_socket[face], buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &len);
                // Any error, including EAGAIN once the socket is empty, stops draining this face.
                if (n < 0)
                    break;
                OnPacket(static_cast<Direction>(face), from,
                         std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n));
            }
        }
    }
}

void TFaultRelay::OnPacket(Direction d, const sockaddr_in& from, std::vector<std::uint8_t> bytes) {
    const auto now = Clock::now();
    std::lock_guard lock(_mutex);
    const std::uint16_t port = ntohs(from.sin_port);
    // Strangers are rejected before _peer is updated, so they cannot redirect traffic. The port
    // range applies only toward the host, and only when high is nonzero.
    if (!IsLoopback(from) || (d == ToHost && _viewerPortHigh != 0 &&
                              (port < _viewerPortLow || port > _viewerPortHigh))) {
        ++_counters.strangers;
        return;
    }
    // A packet on the host's face comes from the viewer: the viewer's address
    // is where the other direction goes, and the other way round. The latest
    // sender wins, so a new call (new ports) takes over at once.
    _peer[d == ToHost ? ToViewer : ToHost] = from;
    ++_counters.received[d];
    // The peer address is still learned during a cut, so sending resumes to the newest ports after
    // it ends.
    if (CutAt(now)) {
        ++_counters.cut[d];
        return;
    }
    constexpr std::uint8_t kDtlsApplicationData = 23;
    if (_profile.holdDataToHost && d == ToHost && !bytes.empty() &&
        bytes[0] == kDtlsApplicationData) {
        ++_counters.held;
        return;
    }
    std::uniform_real_distribution<double> percent(0.0, 100.0);
    // percent is drawn from [0, 100), so a lossPercent of 5 drops about one packet in twenty.
    if (_profile.lossPercent > 0 && percent(_random) < _profile.lossPercent) {
        ++_counters.lost[d];
        return;
    }
    auto due = now;
    if (_profile.bytesPerSecond > 0) {
        // A link that sends one packet after the other at the capped rate,
        // with a bounded queue in front of it.
        const auto start = std::max(now, _linkFree[d]);
        // Example: at 1,000,000 B/s a 1200-byte packet holds the link for 1.2 ms. With queueMs at
        // 300, a packet is dropped once the link is busy more than 300 ms ahead, which is about
        // 250 such packets back to back.
        if (start - now > std::chrono::milliseconds(_profile.queueMs)) {
            ++_counters.lost[d];
            return;
        }
        _linkFree[d] =
            start + std::chrono::nanoseconds(static_cast<std::int64_t>(
                        bytes.size() * 1e9 / static_cast<double>(_profile.bytesPerSecond)));
        due = _linkFree[d];
    }
    int delay = _profile.delayMs;
    if (_profile.jitterMs > 0)
        delay += std::uniform_int_distribution<int>(-_profile.jitterMs, _profile.jitterMs)(_random);
    if (_profile.reorderPercent > 0 && percent(_random) < _profile.reorderPercent) {
        delay += _profile.reorderMs;
        ++_counters.reordered;
    }
    // A negative total is clamped to zero (delay 5 with jitter -8 gives 0), so a packet is never
    // due before it leaves the link.
    due += std::chrono::milliseconds(std::max(0, delay));
    // _order breaks ties, so packets due at the same time leave in arrival order.
    _queue.push(TPacket{due, _order++, d, std::move(bytes)});
    _queued.notify_one();
}

void TFaultRelay::SendLoop() {
    std::unique_lock lock(_mutex);
    while (!_stop) {
        if (_queue.empty()) {
            _queued.wait(lock);
            continue;
        }
        const auto due = _queue.top().due;
        if (Clock::now() < due) {
            // A new packet also wakes this wait; it may be due sooner and be at the top now.
            _queued.wait_until(lock, due);
            continue;
        }
        TPacket p = _queue.top();
        _queue.pop();
        // A cut also takes what was still on its way.
        if (CutAt(Clock::now())) {
            ++_counters.cut[p.direction];
            continue;
        }
        const std::optional<sockaddr_in> to = _peer[p.direction];
        // Nothing has come from that side yet, so there is no address to send to.
        if (!to) {
            ++_counters.lost[p.direction];
            continue;
        }
        // Out of the other side's face, so that each side sees the relay as its peer.
        const int socket = _socket[p.direction == ToHost ? ToViewer : ToHost];
        // The mutex is released around sendto so OnPacket and the test's calls are not held up. p
        // and to are local copies.
        lock.unlock();
        const ssize_t n = ::sendto(socket, p.bytes.data(), p.bytes.size(), MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&*to), sizeof *to);
        lock.lock();
        if (n >= 0) {
            ++_counters.forwarded[p.direction];
            _counters.bytesForwarded[p.direction] += p.bytes.size();
        } else {
            // With MSG_DONTWAIT, a full send buffer makes the send fail at once, and the packet is
            // counted here as lost.
            ++_counters.lost[p.direction];
        }
    }
}

}  // namespace orvane::test
