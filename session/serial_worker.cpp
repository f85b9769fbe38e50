/*
 * Runs queued callables one at a time on a single thread, in the order Push gave them. Push
 * appends under the mutex and wakes Loop. Loop takes the front item, marks the worker busy and
 * runs the item with the lock released, then signals idle once the queue is empty, which is what
 * WaitIdle waits for. All queue state lives in a TState that the thread also holds. That lets Stop
 * hand the thread over when it runs on the worker itself.
 */
#include "session/serial_worker.h"

#include "app/thread_handover.h"

namespace orvane {

TSerialWorker::TSerialWorker(std::size_t limit) : _limit(limit), _s(std::make_shared<TState>()) {
    JoinEndedThreads();
    // The thread captures its own copy of the shared state, so it can outlive this object after a
    // hand-over.
    _thread = std::thread([s = _s] { Loop(s); });
    _id = _thread.get_id();
}

TSerialWorker::~TSerialWorker() {
    Stop();
}

TSerialWorker::TPush TSerialWorker::Push(std::function<void()> work) {
    {
        std::lock_guard lock(_s->mutex);
        if (_s->stop)
            return TPush::Stopped;
        // The limit counts the item being run as well as those waiting. With limit 2, one item
        // running and one queued, the next Push returns Full.
        if (_limit > 0 && _s->items.size() + (_s->busy ? 1 : 0) >= _limit)
            return TPush::Full;
        _s->items.push_back(std::move(work));
    }
    _s->wake.notify_one();
    return TPush::Queued;
}

bool TSerialWorker::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_s->mutex);
    // Stop also ends this wait and makes it return true, even though the queued work was dropped
    // rather than run.
    return _s->idle.wait_for(lock, timeout,
                             [&] { return _s->stop || (_s->items.empty() && !_s->busy); });
}

std::size_t TSerialWorker::Waiting() const {
    std::lock_guard lock(_s->mutex);
    return _s->items.size();
}

void TSerialWorker::Loop(const std::shared_ptr<TState>& s) {
    std::unique_lock lock(s->mutex);
    for (;;) {
        // The loop leaves on stop even when items remain, because Stop has already taken them out
        // of the queue.
        s->wake.wait(lock, [&] { return s->stop || !s->items.empty(); });
        if (s->stop)
            break;
        std::function<void()> work = std::move(s->items.front());
        s->items.pop_front();
        s->busy = true;
        lock.unlock();
        try {
            work();
        } catch (...) {
            // Work catches its own errors; nothing may end the worker here.
        }
        // What the work held (possibly its owner's last reference) is let go
        // here, before the worker counts as idle.
        work = nullptr;
        lock.lock();
        s->busy = false;
        if (s->items.empty())
            s->idle.notify_all();
    }
}

void TSerialWorker::Stop() {
    // The dropped items are destroyed when this function returns, outside the lock. Anything they
    // capture is therefore released without holding the mutex.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(_s->mutex);
        _s->stop = true;
        dropped.swap(_s->items);
    }
    _s->wake.notify_all();
    _s->idle.notify_all();
    if (_thread.joinable()) {
        // A thread cannot join itself (std::thread::join throws resource_deadlock_would_occur), so
        // a Stop running on the worker hands the thread over instead.
        if (OnWorker())
            HandOverThread(std::move(_thread));
        else
            _thread.join();
    }
    JoinEndedThreads();
}

}  // namespace orvane
