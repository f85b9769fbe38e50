#pragma once
// Process lifetime: every way out ends with exit code 0.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace orvane {

// Ends the process at once with exit code 0, without running destructors.
// The program log gets up to half a second to write what it has queued.
[[noreturn]] void GF_HaltProcess();

// Limits the allocator to two heaps for all threads. Called first thing in main, before
// any thread starts; an arena limit from the environment wins.
void GF_LimitAllocatorArenas();

// Hands the memory that the allocator keeps in its free lists back to the system. A call
// that ends frees its picture buffers (megabytes each) on several threads, and the
// allocator would keep most of them for good; one pass after a reconnection is cheap.
void GF_ReturnFreedMemory();

// Ends the process (through `onExpire`, GF_HaltProcess by default) unless
// `satisfied` holds within `timeout`. Polls every 10 ms on a thread of its
// own. Serves the 15 s wait for the parent's HELLO and the 3 s close guard.
class TWatchdog {
  public:
    TWatchdog(
        std::chrono::milliseconds timeout, std::function<bool()> satisfied,
        std::function<void()> onExpire = [] { GF_HaltProcess(); });
    ~TWatchdog();

    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

    void Start();
    // Stops watching; the process goes on.
    void Stop();
    bool Running() const { return _thread.joinable() && !_stop; }

  private:
    void Loop();

    const std::chrono::milliseconds _timeout;
    std::function<bool()> _satisfied;
    std::function<void()> _onExpire;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

constexpr std::chrono::milliseconds kStartupWatchdogTimeout{15000};
constexpr std::chrono::milliseconds kCloseWatchdogTimeout{3000};

}  // namespace orvane
