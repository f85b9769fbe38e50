// The engine's job threads: a job runs at once, on an idle thread when there
// is one, beside a long job when there is not; idle threads end.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "app/thread_handover.h"
#include "tests/support/thread_count.h"
#include "tests/support/wait.h"
#include "transfer/transfer_timeline.h"
#include "transfer/worker_pool.h"

namespace orvane {
namespace {

using namespace std::chrono;

TEST(WorkerPool, ReusesAnIdleThreadAndRunsBesideABusyOne) {
    TWorkerPool pool(seconds(30), 4);
    std::mutex m;
    std::set<std::thread::id> seen;
    for (int i = 0; i < 20; ++i) {
        std::promise<void> done;
        pool.Run([&] {
            std::lock_guard lock(m);
            seen.insert(std::this_thread::get_id());
            done.set_value();
        });
        done.get_future().wait();
        // The thread is idle again before the next job is handed over.
        ASSERT_TRUE(test::WaitFor([&] { return pool.Idle() == 1; }));
    }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(pool.Threads(), 1u);

    // A job that blocks does not hold up the next one.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> second{false};
    pool.Run([released] { released.wait(); });
    pool.Run([&] { second = true; });
    EXPECT_TRUE(test::WaitFor([&] { return second.load(); }));
    release.set_value();
    EXPECT_TRUE(test::WaitFor([&] { return pool.Idle() == 2; }));
}

TEST(WorkerPool, IdleThreadsEndAfterTheirLimitAndAtStop) {
    TWorkerPool pool(milliseconds(50), 4);
    std::atomic<int> ran{0};
    pool.Run([&] { ++ran; });
    EXPECT_TRUE(test::WaitFor([&] { return ran == 1 && pool.Threads() == 0; }));

    TWorkerPool stopped(seconds(30), 4);
    stopped.Run([&] { ++ran; });
    ASSERT_TRUE(test::WaitFor([&] { return stopped.Idle() == 1; }));
    stopped.Stop();
    EXPECT_TRUE(test::WaitFor([&] { return stopped.Threads() == 0; }));
    // A job after the stop still runs.
    stopped.Run([&] { ++ran; });
    EXPECT_TRUE(test::WaitFor([&] { return ran == 3 && stopped.Threads() == 0; }));
}

// The pool keeps its threads: a stop waits for the running jobs, runs the jobs
// handed to idle threads just before it, and leaves no thread behind.
TEST(WorkerPool, StopJoinsEveryThreadAndRunsWhatWasHandedOver) {
    const std::size_t before = test::ProcessThreads();
    auto pool = std::make_unique<TWorkerPool>(seconds(30), 4);
    std::atomic<bool> release{false};
    std::atomic<int> ran{0}, together{0};
    // Released however the test ends, so that the pool's stop never waits for ever.
    struct TRelease {
        std::atomic<bool>& flag;
        ~TRelease() { flag = true; }
    } releaseAtEnd{release};
    pool->Run([&] {
        while (!release)
            std::this_thread::yield();
        ++ran;
    });
    // Three jobs that wait for one another take three threads of their own, which then idle.
    for (int i = 0; i < 3; ++i)
        pool->Run([&] {
            ++together;
            while (together < 3)
                std::this_thread::yield();
            ++ran;
        });
    ASSERT_TRUE(test::WaitFor([&] { return pool->Idle() == 3; }));
    for (int i = 0; i < 3; ++i)
        pool->Run([&] { ++ran; });  // each waits for an idle thread
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        pool->Stop();
        stopped = true;
    });
    EXPECT_FALSE(test::WaitFor([&] { return stopped.load(); }, milliseconds(300)));
    release = true;
    stopper.join();
    EXPECT_EQ(ran, 7);
    EXPECT_EQ(pool->Threads(), 0u);
    pool.reset();
    EXPECT_TRUE(test::WaitFor([&] { return test::ProcessThreads() == before; }));
}

// A job may hold the last reference to the pool's owner (the transfer engine's
// jobs hold the engine): the pool is then stopped and destroyed on one of its
// own threads. The other threads are joined there; that one is handed over and
// joined once it has ended.
TEST(WorkerPool, AnOwnerReleasedByItsOwnJobLeavesNoThreadBehind) {
    struct TOwner {
        TWorkerPool pool{seconds(30), 4};
    };
    const std::size_t before = test::ProcessThreads();
    auto owner = std::make_shared<TOwner>();
    std::weak_ptr<TOwner> weak = owner;
    std::atomic<int> ran{0}, together{0};
    // Two jobs that wait for each other take two threads, which then idle.
    for (int i = 0; i < 2; ++i)
        owner->pool.Run([&] {
            ++together;
            while (together < 2)
                std::this_thread::yield();
            ++ran;
        });
    ASSERT_TRUE(test::WaitFor([&] { return owner->pool.Idle() == 2; }));
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    owner->pool.Run([keep = owner, started]() mutable {
        started.wait();
        keep.reset();
    });
    owner.reset();
    go.set_value();
    ASSERT_TRUE(test::WaitFor([&] { return weak.expired(); }));
    EXPECT_TRUE(test::WaitFor([&] {
        JoinEndedThreads();
        return HandedOverThreads() == 0 && test::ProcessThreads() == before;
    }));
    EXPECT_EQ(ran, 2);
}

TEST(TransferTimeline, MediansBetweenStepsInTimelineOrder) {
    TTransferTimeline t;
    const auto t0 = steady_clock::now();
    // Three files, recorded out of order (as threads do): a -> b takes 10, 20,
    // 30 us, b -> c 100 us; the files follow each other 5 us apart.
    for (int f = 0; f < 3; ++f) {
        const auto base = t0 + microseconds(1000 * f);
        const std::string id = "F" + std::to_string(f);
        t.Mark(id, "c", base + microseconds(10 * (f + 1) + 100));
        t.Mark(id, "a", base);
        t.Mark(id, "b", base + microseconds(10 * (f + 1)));
    }
    const auto r = t.Report();
    ASSERT_EQ(r.files, 3u);
    ASSERT_EQ(r.steps.size(), 2u);
    EXPECT_EQ(r.steps[0].from, "a");
    EXPECT_EQ(r.steps[0].to, "b");
    EXPECT_NEAR(r.steps[0].medianUs, 20, 0.5);
    EXPECT_EQ(r.steps[1].from, "b");
    EXPECT_NEAR(r.steps[1].medianUs, 100, 0.5);
    EXPECT_NEAR(r.medianTotalUs, 120, 0.5);
    EXPECT_NE(TTransferTimeline::Format(r).find("a"), std::string::npos);

    // Bounded: files past the limit are not kept.
    TTransferTimeline small(2, 2);
    for (int f = 0; f < 5; ++f)
        for (int s = 0; s < 5; ++s)
            small.Mark("F" + std::to_string(f), "s" + std::to_string(s));
    const auto rs = small.Report();
    EXPECT_EQ(rs.files, 2u);
    ASSERT_EQ(rs.steps.size(), 1u);
}

}  // namespace
}  // namespace orvane
