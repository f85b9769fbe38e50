#pragma once
// The one way code outside the user interface reaches the main thread. The
// program binds it to Qt's event loop; tests bind it to TEventLoop below.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

class IMainThread {
  public:
    virtual ~IMainThread() = default;
    // Queues `fn` to the main thread and returns at once. Calls posted from
    // one thread run in the order they were posted.
    virtual void post(std::function<void()> fn) = 0;
    // Runs `fn` on the main thread and waits for it (at once when called there).
    virtual void invoke(std::function<void()> fn) = 0;
    virtual bool isMainThread() const = 0;
};

// The binding in force; null before the program or a test sets one.
IMainThread* MainThread();
void SetMainThread(IMainThread* binding);

// Convenience: post to the bound main thread; runs inline when none is bound.
void PostToMain(std::function<void()> fn);

// A plain event loop: the thread that creates it is its main thread.
class TEventLoop : public IMainThread {
  public:
    TEventLoop();
    void post(std::function<void()> fn) override;
    void invoke(std::function<void()> fn) override;
    bool isMainThread() const override;

    // Runs queued calls until `done` holds or `timeout` passes; true when done.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs queued calls for `duration`.
    void RunFor(std::chrono::milliseconds duration);
    // Runs what is queued now, without waiting.
    void RunPending();

  private:
    bool RunOne(std::unique_lock<std::mutex>& lock);

    std::thread::id _owner;
    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _calls;
};

}  // namespace orvane
