#include "transfer/worker_pool.h"

#include "app/thread_handover.h"

namespace orvane {

TWorkerPool::TWorkerPool(std::chrono::milliseconds idleLimit, std::size_t maxIdle)
    : _idleLimit(idleLimit), _maxIdle(maxIdle), _s(std::make_shared<TState>()) {}

TWorkerPool::~TWorkerPool() {
    Stop();
}

std::list<TWorkerPool::TThread> TWorkerPool::TakeEnded(TState& s) {
    std::list<TThread> ended;
    for (auto it = s.threads.begin(); it != s.threads.end();) {
        auto next = std::next(it);
        if (it->ended)
            ended.splice(ended.end(), s.threads, it);
        it = next;
    }
    return ended;
}

void TWorkerPool::Run(std::function<void()> job) {
    std::list<TThread> ended;
    {
        std::lock_guard lock(_s->mutex);
        ended = TakeEnded(*_s);
        // Only as many jobs wait as there are idle threads to take them.
        if (!_s->stop && _s->idle > _s->jobs.size()) {
            _s->jobs.push_back(std::move(job));
            _s->cv.notify_one();
        } else {
            ++_s->running;
            TThread& t = _s->threads.emplace_back();
            // Started under the lock, so no stop can take the entry before
            // its thread is in it.
            t.thread = std::thread(Loop, _s, &t, std::move(job), _idleLimit,
                                   _s->stop ? std::size_t{0} : _maxIdle);
        }
    }
    for (auto& t : ended)
        if (t.thread.joinable())  // a handed-over thread's entry is empty
            t.thread.join();      // its loop has returned
    JoinEndedThreads();
}

void TWorkerPool::Loop(std::shared_ptr<TState> s, TThread* self, std::function<void()> job,
                       std::chrono::milliseconds idleLimit, std::size_t maxIdle) {
    for (;;) {
        try {
            job();
        } catch (...) {
            // A job catches its own errors; nothing may end the thread here.
        }
        // What the job held goes here; it may be the last reference to the
        // pool's owner, whose destructor then stops the pool on this thread.
        job = nullptr;
        std::unique_lock lock(s->mutex);
        if (s->stop || s->idle >= maxIdle)
            break;
        ++s->idle;
        const bool got =
            s->cv.wait_for(lock, idleLimit, [&] { return s->stop || !s->jobs.empty(); });
        --s->idle;
        // A job queued for an idle thread runs, also when the pool stops now.
        if (!got || s->jobs.empty())
            break;
        job = std::move(s->jobs.front());
        s->jobs.pop_front();
    }
    std::lock_guard lock(s->mutex);
    --s->running;
    self->ended = true;
}

void TWorkerPool::Stop() {
    const auto me = std::this_thread::get_id();
    // A job finishing now may still start one: rounds until none is left.
    for (;;) {
        std::list<TThread> all;
        {
            std::lock_guard lock(_s->mutex);
            _s->stop = true;
            for (auto it = _s->threads.begin(); it != _s->threads.end();) {
                auto next = std::next(it);
                if (it->thread.joinable())
                    all.splice(all.end(), _s->threads, it);
                it = next;
            }
        }
        if (all.empty())
            break;
        _s->cv.notify_all();
        for (auto it = all.begin(); it != all.end();) {
            auto next = std::next(it);
            if (it->thread.get_id() == me) {
                HandOverThread(std::move(it->thread));
                // Its loop still marks its entry when it returns: the entry
                // stays with the state, which that loop holds.
                std::lock_guard lock(_s->mutex);
                _s->threads.splice(_s->threads.end(), all, it);
            } else {
                it->thread.join();
            }
            it = next;
        }
    }
    JoinEndedThreads();
}

std::size_t TWorkerPool::Threads() const {
    std::lock_guard lock(_s->mutex);
    return _s->running;
}

std::size_t TWorkerPool::Idle() const {
    std::lock_guard lock(_s->mutex);
    return _s->idle;
}

}  // namespace orvane
