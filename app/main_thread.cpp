/*
 * Holds the process-wide main-thread binding in an atomic pointer and implements TEventLoop, a
 * queue of calls guarded by one mutex and one condition variable. post appends a call and wakes
 * any waiter; invoke posts and then blocks on a promise unless it is already on the owning thread.
 * RunUntil, RunFor and RunPending drain the queue through RunOne, which releases the lock while
 * each call runs so that calls may post further calls.
 */
#include "app/main_thread.h"

#include <atomic>
#include <future>

namespace orvane {

namespace {
std::atomic<IMainThread*> g_binding{nullptr};
}

IMainThread* MainThread() {
    return g_binding.load();
}
void SetMainThread(IMainThread* binding) {
    g_binding.store(binding);
}

// With no binding the call runs at once on the caller's thread, so this also works before main
// binds Qt's loop.
void PostToMain(std::function<void()> fn) {
    if (IMainThread* m = MainThread())
        m->post(std::move(fn));
    else
        fn();
}

TEventLoop::TEventLoop() : _owner(std::this_thread::get_id()) {}

void TEventLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(_mutex);
        _calls.push_back(std::move(fn));
    }
    _cv.notify_all();
}

void TEventLoop::invoke(std::function<void()> fn) {
    if (isMainThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    post([&] {
        fn();
        done.set_value();
    });
    finished.wait();
}

bool TEventLoop::isMainThread() const {
    return std::this_thread::get_id() == _owner;
}

bool TEventLoop::RunOne(std::unique_lock<std::mutex>& lock) {
    if (_calls.empty())
        return false;
    auto fn = std::move(_calls.front());
    _calls.pop_front();
    // Unlocked during the call, so `fn` can post without deadlocking on the non-recursive mutex.
    lock.unlock();
    fn();
    lock.lock();
    return true;
}

bool TEventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(_mutex);
    for (;;) {
        while (RunOne(lock)) {
        }
        lock.unlock();
        const bool ok = done();
        lock.lock();
        if (ok)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Woken by a post, or every 5 ms to test `done` again.
        _cv.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void TEventLoop::RunFor(std::chrono::milliseconds duration) {
    RunUntil([] { return false; }, duration);
}

void TEventLoop::RunPending() {
    std::unique_lock lock(_mutex);
    while (RunOne(lock)) {
    }
}

}  // namespace orvane
