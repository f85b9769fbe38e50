#pragma once
// Threads for the engine's short jobs (a file's request, streaming sender,
// finaliser) that wait for the next job instead of ending: starting a thread
// for every step cost a small file more than its bytes on a loaded machine.
//
// A job runs at once: on an idle thread when there is one, else on a new
// thread, so a long job (the sender of a large file) never holds up another.
// A thread that stays idle for `idleLimit` ends, and at most `maxIdle` wait.
// The threads are detached and share the pool's state, so a job that
// outlives the pool (and the pool's owner) still ends cleanly.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane {

class TWorkerPool {
  public:
    explicit TWorkerPool(std::chrono::milliseconds idleLimit = std::chrono::seconds(5),
                         std::size_t maxIdle = 4);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    void Run(std::function<void()> job);
    // Idle threads end now; running jobs finish on their own. Later jobs
    // still run, each on a thread of its own.
    void Stop();
    // Threads alive (running or idle) and idle now; for tests.
    std::size_t Threads() const;
    std::size_t Idle() const;

  private:
    struct TState {
        mutable std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> jobs;
        std::size_t idle = 0, threads = 0;
        bool stop = false;
    };
    static void Loop(std::shared_ptr<TState> s, std::function<void()> first,
                     std::chrono::milliseconds idleLimit, std::size_t maxIdle);
    const std::chrono::milliseconds _idleLimit;
    const std::size_t _maxIdle;
    std::shared_ptr<TState> _s;
};

}  // namespace orvane
