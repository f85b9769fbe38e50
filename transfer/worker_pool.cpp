#include "transfer/worker_pool.h"

#include <thread>

namespace orvane {

TWorkerPool::TWorkerPool(std::chrono::milliseconds idleLimit, std::size_t maxIdle)
    : _idleLimit(idleLimit), _maxIdle(maxIdle), _s(std::make_shared<TState>()) {}

TWorkerPool::~TWorkerPool() {
    Stop();
}

void TWorkerPool::Run(std::function<void()> job) {
    std::size_t maxIdle = 0;
    {
        std::lock_guard lock(_s->mutex);
        // Only as many jobs wait as there are idle threads to take them.
        if (!_s->stop && _s->idle > _s->jobs.size()) {
            _s->jobs.push_back(std::move(job));
            _s->cv.notify_one();
            return;
        }
        ++_s->threads;
        maxIdle = _s->stop ? 0 : _maxIdle;
    }
    std::thread(Loop, _s, std::move(job), _idleLimit, maxIdle).detach();
}

void TWorkerPool::Loop(std::shared_ptr<TState> s, std::function<void()> job,
                       std::chrono::milliseconds idleLimit, std::size_t maxIdle) {
    for (;;) {
        try {
            job();
        } catch (...) {
            // A job catches its own errors; nothing may end the thread here.
        }
        job = nullptr;
        std::unique_lock lock(s->mutex);
        if (s->stop || s->idle >= maxIdle)
            break;
        ++s->idle;
        const bool got =
            s->cv.wait_for(lock, idleLimit, [&] { return s->stop || !s->jobs.empty(); });
        --s->idle;
        if (!got || s->jobs.empty())
            break;
        job = std::move(s->jobs.front());
        s->jobs.pop_front();
    }
    std::unique_lock lock(s->mutex);
    --s->threads;
}

void TWorkerPool::Stop() {
    std::deque<std::function<void()>> orphans;
    {
        std::lock_guard lock(_s->mutex);
        _s->stop = true;
        orphans.swap(_s->jobs);
    }
    _s->cv.notify_all();
    // A job handed over just before the stop still runs.
    for (auto& job : orphans) {
        {
            std::lock_guard lock(_s->mutex);
            ++_s->threads;
        }
        std::thread(Loop, _s, std::move(job), _idleLimit, std::size_t{0}).detach();
    }
}

std::size_t TWorkerPool::Threads() const {
    std::lock_guard lock(_s->mutex);
    return _s->threads;
}

std::size_t TWorkerPool::Idle() const {
    std::lock_guard lock(_s->mutex);
    return _s->idle;
}

}  // namespace orvane
