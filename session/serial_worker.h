#pragma once
// One thread that runs queued work strictly in the order it was queued. Its
// owner stops it in its destructor: queued work is dropped, the work in hand
// finishes, and the thread is joined. When the stop runs on the worker itself
// (the owner's last reference was released by the work in hand), the thread
// is handed over to be joined as soon as it ends (app/thread_handover.h).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {

class TSerialWorker {
  public:
    // `limit`: at most this many items wait or run (0: no limit).
    explicit TSerialWorker(std::size_t limit = 0);
    ~TSerialWorker();
    TSerialWorker(const TSerialWorker&) = delete;
    TSerialWorker& operator=(const TSerialWorker&) = delete;

    enum class TPush { Queued, Full, Stopped };
    TPush Push(std::function<void()> work);
    // Waits until everything queued has run, at most `timeout`.
    bool WaitIdle(std::chrono::milliseconds timeout);
    void Stop();
    bool OnWorker() const { return std::this_thread::get_id() == _id; }
    std::size_t Waiting() const;

  private:
    // Shared with the thread: a worker handed over still uses it after its
    // owner (and this object) are gone.
    struct TState {
        std::mutex mutex;
        std::condition_variable wake, idle;
        std::deque<std::function<void()>> items;
        bool busy = false, stop = false;
    };
    static void Loop(const std::shared_ptr<TState>& s);

    const std::size_t _limit;
    std::shared_ptr<TState> _s;
    std::thread _thread;
    std::thread::id _id;
};

}  // namespace orvane
