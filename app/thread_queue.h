#pragma once
// A blocking first-in first-out queue and a small pool of workers draining it.
// With one worker, items are handled in exactly the order they were pushed.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane {

template <class T>
class TThreadQueue {
  public:
    // Throws std::runtime_error("Stack is finalized") once Finalize was called.
    void Push(T item) {
        bool wasEmpty;
        {
            std::lock_guard lock(_mutex);
            if (_finalized)
                throw std::runtime_error("Stack is finalized");
            wasEmpty = _items.empty();
            _items.push_back(std::move(item));
        }
        // Consumers sleep only on an empty queue: waking them for every item
        // would cost the producer a system call each time.
        if (wasEmpty)
            _cv.notify_one();
    }

    // Waits for the next item; nullopt once the queue is finalized (whatever is
    // still queued then is dropped).
    std::optional<T> Pop() {
        std::unique_lock lock(_mutex);
        _cv.wait(lock, [&] { return _finalized || !_items.empty(); });
        if (_finalized)
            return std::nullopt;
        T item = std::move(_items.front());
        _items.pop_front();
        return item;
    }

    void Finalize() {
        {
            std::lock_guard lock(_mutex);
            _finalized = true;
            _items.clear();
        }
        _cv.notify_all();
    }

    bool Finalized() const {
        std::lock_guard lock(_mutex);
        return _finalized;
    }

    std::size_t Size() const {
        std::lock_guard lock(_mutex);
        return _items.size();
    }

  private:
    mutable std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<T> _items;
    bool _finalized = false;
};

// Workers that pop from one queue and call the handler on each item. The
// handler's exceptions are swallowed: a failing item never stops the pool.
// Destruction finalizes the queue (dropping what is still queued) and joins.
template <class T>
class TThreadPool {
  public:
    explicit TThreadPool(std::function<void(T&)> handler, int workers = 1)
        : _handler(std::move(handler)) {
        for (int i = 0; i < workers; ++i)
            _threads.emplace_back([this] { Loop(); });
    }

    ~TThreadPool() { Stop(); }

    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Throws std::runtime_error("Stack is finalized") after Stop.
    void Push(T item) {
        {
            std::lock_guard lock(_idleMutex);
            ++_pending;
        }
        try {
            _queue.Push(std::move(item));
        } catch (...) {
            Done();
            throw;
        }
    }

    // Waits until every pushed item has been handled, at most `timeout`.
    bool WaitIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(_idleMutex);
        return _idleCv.wait_for(lock, timeout, [&] { return _pending == 0; });
    }

    void Stop() {
        _queue.Finalize();
        for (auto& t : _threads)
            if (t.joinable())
                t.join();
        _threads.clear();
    }

  private:
    void Loop() {
        while (auto item = _queue.Pop()) {
            try {
                _handler(*item);
            } catch (...) {
            }
            Done();
        }
        // Items dropped by Finalize are no longer pending.
        std::lock_guard lock(_idleMutex);
        _pending = 0;
        _idleCv.notify_all();
    }

    void Done() {
        std::lock_guard lock(_idleMutex);
        if (_pending > 0)
            --_pending;
        if (_pending == 0)
            _idleCv.notify_all();
    }

    std::function<void(T&)> _handler;
    TThreadQueue<T> _queue;
    std::vector<std::thread> _threads;
    std::mutex _idleMutex;
    std::condition_variable _idleCv;
    std::size_t _pending = 0;
};

}  // namespace orvane
