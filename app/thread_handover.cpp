#include "app/thread_handover.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace orvane {

namespace {

struct THandedOver {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
};

class THandOvers {
  public:
    ~THandOvers() {
        // The program ends: every thread handed over is past its owner and only
        // finishing; wait for each.
        std::list<THandedOver> all;
        {
            std::lock_guard lock(_mutex);
            all.swap(_threads);
        }
        for (auto& t : all)
            if (t.thread.joinable() && t.thread.get_id() != std::this_thread::get_id())
                t.thread.join();
    }

    void Add(std::thread self, std::shared_ptr<std::atomic<bool>> ended) {
        std::lock_guard lock(_mutex);
        _threads.push_back({std::move(self), std::move(ended)});
    }

    void JoinEnded() {
        std::list<THandedOver> ended;
        {
            std::lock_guard lock(_mutex);
            for (auto it = _threads.begin(); it != _threads.end();) {
                auto next = std::next(it);
                if (it->ended->load(std::memory_order_acquire) &&
                    it->thread.get_id() != std::this_thread::get_id())
                    ended.splice(ended.end(), _threads, it);
                it = next;
            }
        }
        // Each has left its last code: the joins return at once.
        for (auto& t : ended)
            t.thread.join();
    }

    std::size_t Count() {
        std::lock_guard lock(_mutex);
        return _threads.size();
    }

  private:
    std::mutex _mutex;
    std::list<THandedOver> _threads;
};

THandOvers& HandOvers() {
    static THandOvers handOvers;
    return handOvers;
}

// Marks a handed-over thread as ended when the thread itself ends.
struct TEndMark {
    std::shared_ptr<std::atomic<bool>> ended;
    ~TEndMark() {
        if (ended)
            ended->store(true, std::memory_order_release);
    }
};
thread_local TEndMark t_endMark;

// Made before any thread can be handed over, so it is destroyed after every
// static owner of threads.
const bool g_handOversMade = (HandOvers(), true);

}  // namespace

void HandOverThread(std::thread self) {
    if (!self.joinable())
        return;
    if (self.get_id() != std::this_thread::get_id()) {
        self.join();  // another thread may simply wait
        return;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    t_endMark.ended = ended;
    HandOvers().Add(std::move(self), std::move(ended));
}

void JoinEndedThreads() {
    HandOvers().JoinEnded();
}

std::size_t HandedOverThreads() {
    return HandOvers().Count();
}

}  // namespace orvane
