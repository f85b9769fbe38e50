#pragma once
// Threads for the engine's short jobs (a file's request, streaming sender,
// finaliser) that wait for the next job instead of ending: starting a thread
// for every step cost a small file more than its bytes on a loaded machine.
//
// A job runs at once: on an idle thread when there is one, else on a new
// thread, so a long job (the sender of a large file) never holds up another.
// A thread that stays idle for `idleLimit` ends, and at most `maxIdle` wait.
//
// The pool keeps every thread it starts: one that ended is joined by the next
// `Run`, and `Stop` (also run by the destructor) joins them all, waiting for
// running jobs. A job may hold the last reference to the pool's owner, so the
// pool can be stopped and destroyed on one of its own threads: that thread is
// then handed over (app/thread_handover.h) and joined as soon as it has ended.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {

class TWorkerPool {
  public:
    explicit TWorkerPool(std::chrono::milliseconds idleLimit = std::chrono::seconds(5),
                         std::size_t maxIdle = 4);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    void Run(std::function<void()> job);
    // Idle threads end now, running and queued jobs finish, and every thread
    // is joined (but the calling one, when it is one of the pool's). Later
    // jobs still run, each on a thread of its own, joined at the next stop.
    void Stop();
    // Threads alive (running or idle) and idle now; for tests.
    std::size_t Threads() const;
    std::size_t Idle() const;

  private:
    struct TThread {
        std::thread thread;
        bool ended = false;  // its loop has returned: joining it does not wait
    };
    // Shared with the threads: one that stops the pool still uses it after
    // the pool is gone.
    struct TState {
        mutable std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> jobs;
        std::list<TThread> threads;
        std::size_t idle = 0, running = 0;
        bool stop = false;
    };
    static void Loop(std::shared_ptr<TState> s, TThread* self, std::function<void()> first,
                     std::chrono::milliseconds idleLimit, std::size_t maxIdle);
    // Takes the threads that have ended out of the list (under the lock).
    static std::list<TThread> TakeEnded(TState& s);
    const std::chrono::milliseconds _idleLimit;
    const std::size_t _maxIdle;
    std::shared_ptr<TState> _s;
};

}  // namespace orvane
