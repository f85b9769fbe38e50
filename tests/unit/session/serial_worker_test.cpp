// The one-thread worker every component of the session uses for work that must
// keep its order: it keeps the order, bounds what waits, and its owner's stop
// waits for the work in hand and leaves no thread behind, also when the stop
// runs on the worker itself.

#include "session/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "app/thread_handover.h"
#include "tests/support/thread_count.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using namespace std::chrono;

TEST(SerialWorker, RunsInOrderOnOneThreadAndBoundsWhatWaits) {
    TSerialWorker worker(3);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inHand{false};
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    ASSERT_EQ(worker.Push([&] {
        inHand = true;
        released.wait();
    }),
              TSerialWorker::TPush::Queued);
    ASSERT_TRUE(test::WaitFor([&] { return inHand.load(); }));
    // The work in hand counts: two more wait, the next is refused.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(worker.Push([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }),
                  TSerialWorker::TPush::Queued);
    EXPECT_EQ(worker.Push([] {}), TSerialWorker::TPush::Full);
    EXPECT_FALSE(worker.WaitIdle(milliseconds(0)));
    release.set_value();
    ASSERT_TRUE(worker.WaitIdle(seconds(20)));
    for (int i = 2; i < 50; ++i) {
        ASSERT_EQ(worker.Push([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            if (i == 20)
                throw std::runtime_error("a failing item does not stop the worker");
        }),
                  TSerialWorker::TPush::Queued);
        if (i % 2 == 0)  // stay under the bound
            ASSERT_TRUE(worker.WaitIdle(seconds(20)));
    }
    ASSERT_TRUE(worker.WaitIdle(seconds(20)));
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    for (const auto& id : threads)
        EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialWorker, StopWaitsForTheWorkInHandDropsTheRestAndLeavesNoThread) {
    const std::size_t before = test::ProcessThreads();
    auto worker = std::make_unique<TSerialWorker>();
    std::atomic<bool> inHand{false}, release{false}, finished{false};
    std::atomic<int> ranAfter{0};
    worker->Push([&] {
        inHand = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    });
    for (int i = 0; i < 10; ++i)
        worker->Push([&] { ++ranAfter; });
    ASSERT_TRUE(test::WaitFor([&] { return inHand.load(); }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        worker.reset();
        stopped = true;
    });
    // The owner's stop waits for the work in hand.
    EXPECT_FALSE(test::WaitFor([&] { return stopped.load(); }, milliseconds(300)));
    release = true;
    stopper.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(ranAfter, 0);
    EXPECT_TRUE(test::WaitFor([&] { return test::ProcessThreads() == before; }));
}

// The work in hand may hold the last reference to the worker's owner: the
// owner's destructor then stops the worker on the worker itself. The thread is
// handed over and joined once it has ended; nothing is left behind.
TEST(SerialWorker, AnOwnerReleasedByItsOwnWorkLeavesNoThreadBehind) {
    struct TOwner {
        TSerialWorker worker;
        std::atomic<bool>* destroyedOnWorker;
        ~TOwner() {
            *destroyedOnWorker = worker.OnWorker();
            worker.Stop();
        }
    };
    const std::size_t before = test::ProcessThreads();
    std::atomic<bool> destroyedOnWorker{false};
    auto owner = std::make_shared<TOwner>();
    owner->destroyedOnWorker = &destroyedOnWorker;
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    owner->worker.Push([keep = owner, started]() mutable {
        started.wait();
        keep.reset();  // the last reference: the owner goes on this thread
    });
    owner.reset();
    go.set_value();
    ASSERT_TRUE(test::WaitFor([&] { return destroyedOnWorker.load(); }));
    EXPECT_TRUE(test::WaitFor([&] {
        JoinEndedThreads();
        return HandedOverThreads() == 0 && test::ProcessThreads() == before;
    }));
}

}  // namespace
}  // namespace orvane
