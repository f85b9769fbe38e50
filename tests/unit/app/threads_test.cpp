/*
 * Tests the threading helpers: TThreadQueue as a first-in first-out queue that Finalize closes,
 * TThreadPool with its one worker, TEventLoop running posted work on the loop's own thread, and
 * TWatchdog calling back when its condition is not met by the deadline. Waits are bounded by
 * WaitFor or by timeouts; fixed sleeps appear only where a test must show that something did not
 * happen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/main_thread.h"
#include "app/process.h"
#include "app/thread_queue.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(ThreadQueue, FirstInFirstOutUntilFinalized) {
    TThreadQueue<int> q;
    std::vector<int> got;
    std::thread consumer([&] {
        // Pop blocks until an item arrives and returns an empty optional once the queue is
        // finalized and empty, which ends this loop.
        while (auto v = q.Pop())
            got.push_back(*v);
    });
    for (int i = 0; i < 1000; ++i)
        q.Push(i);
    // Waiting until the consumer has taken all items keeps the count of 1000 independent of what
    // Finalize does with queued items.
    ASSERT_TRUE(test::WaitFor([&] { return q.Size() == 0; }));
    q.Finalize();
    consumer.join();
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(got[i], i);

    try {
        q.Push(1);
        FAIL() << "push after finalize must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stack is finalized");
    }
}

TEST(ThreadPool, OneWorkerKeepsOrderAndSurvivesThrowingItems) {
    std::vector<int> seen;
    // Every tenth item throws: 10 of the 100 are lost and 90 are seen, in order, so the worker
    // carries on after an exception.
    TThreadPool<int> pool([&](int& v) {
        if (v % 10 == 0)
            throw std::runtime_error("bad item");
        seen.push_back(v);
    });
    for (int i = 1; i <= 100; ++i)
        pool.Push(i);
    ASSERT_TRUE(pool.WaitIdle(20s));
    ASSERT_EQ(seen.size(), 90u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(ThreadPool, StopDropsWhatIsStillQueued) {
    std::atomic<bool> release{false};
    std::atomic<int> handled{0};
    // The handler spins until release, so the first item stays in hand while Stop runs.
    TThreadPool<int> pool([&](int&) {
        while (!release)
            std::this_thread::yield();
        ++handled;
    });
    for (int i = 0; i < 50; ++i)
        pool.Push(i);
    std::thread stopper([&] { pool.Stop(); });
    // Stop finalizes first, then waits for the item in hand.
    ASSERT_TRUE(test::WaitFor([&] {
        try {
            pool.Push(0);
            return false;
        } catch (const std::runtime_error&) {
            return true;
        }
    }));
    release = true;
    stopper.join();
    // The 50 items, plus any probe pushes accepted before Finalize, were queued, yet at most two
    // are handled: the rest are dropped.
    EXPECT_LE(handled.load(), 2);
}

TEST(EventLoop, PostsFromOtherThreadsRunOnTheLoopInOrder) {
    TEventLoop loop;
    std::vector<int> order;
    std::atomic<bool> offMain{false}, invoked{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&, i] {
                if (!loop.isMainThread())
                    offMain = true;
                order.push_back(i);
            });
        int answer = 0;
        // invoke returns only after its closure has run on the loop, so answer is already 42 on
        // the next line.
        loop.invoke([&] { answer = 42; });
        EXPECT_EQ(answer, 42);
        invoked = true;
    });
    // RunUntil runs the loop on this thread; the posts were queued before invoke, so all 100 have
    // run by the time invoked is set.
    ASSERT_TRUE(loop.RunUntil([&] { return invoked.load(); }, 20s));
    worker.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_FALSE(offMain);
}

TEST(Watchdog, FiresWhenNotSatisfiedInTime) {
    std::atomic<bool> fired{false};
    TWatchdog w(
        50ms, [] { return false; }, [&] { fired = true; });
    w.Start();
    EXPECT_TRUE(test::WaitFor([&] { return fired.load(); }));
}

TEST(Watchdog, StaysQuietOnceSatisfiedOrStopped) {
    std::atomic<bool> hello{false}, fired{false};
    {
        TWatchdog w(
            200ms, [&] { return hello.load(); }, [&] { fired = true; });
        w.Start();
        // The condition holds long before the 200 ms deadline, so the callback must stay quiet
        // even after the deadline passes.
        hello = true;
        std::this_thread::sleep_for(400ms);  // past the deadline: nothing may fire
    }
    {
        TWatchdog w(
            200ms, [] { return false; }, [&] { fired = true; });
        w.Start();
        // Stop before the deadline: this watchdog must not fire although its condition never
        // holds.
        w.Stop();
        std::this_thread::sleep_for(400ms);
    }
    EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace orvane
