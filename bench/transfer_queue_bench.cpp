// The transfer window's queue with 10 000 files: each is queued, reports
// progress and completes. Prints, per phase and overall, the number of calls,
// their total time and the longest single call: what the main thread would
// stall for while a large tree is queued and transferred.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "transfer/transfer_queue.h"

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

// This thread's processor time in ms: on a shared machine the wall clock
// also counts the time other processes held the processor.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Phase {
    const char* name;
    int calls = 0;
    double totalMs = 0, longestMs = 0;        // wall clock
    double totalCpuMs = 0, longestCpuMs = 0;  // processor time of this thread

    void Time(const std::function<void()>& call) {
        const auto t0 = Clock::now();
        const double c0 = CpuMs();
        call();
        const double cpu = CpuMs() - c0;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        calls++;
        totalMs += ms;
        longestMs = std::max(longestMs, ms);
        totalCpuMs += cpu;
        longestCpuMs = std::max(longestCpuMs, cpu);
    }
};

void Print(const Phase& p) {
    std::printf(
        "%-38s %6d calls  wall: total %8.3f ms longest %7.3f ms  cpu: total %8.3f ms "
        "longest %7.3f ms\n",
        p.name, p.calls, p.totalMs, p.longestMs, p.totalCpuMs, p.longestCpuMs);
}

std::string Id(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%032X", i * 2654435761u);  // ids arrive in no order
    return buf;
}

// A queue whose view notices go to empty handlers, as a model would wire them.
void Wire(TTransferQueue& q) {
    q.OnRowsAboutToBeInserted = q.OnRowsInserted = [](int, int) {};
    q.OnRowAboutToBeMoved = q.OnRowMoved = [](int, int) {};
    q.OnRowChanged = [](int) {};
    q.OnAboutToReset = q.OnReset = q.OnCountersChanged = [] {};
}

}  // namespace

int main() {
    constexpr int N = 10000;
    constexpr int64_t Size = 1000000;
    const auto identity = [](const std::string& s) { return s; };

    // Batch: everything queued, then all in progress at once (the poller sees
    // 10 000 entries in one step), then all completed.
    TTransferQueue q({}, identity);
    Wire(q);
    Phase add{"queue 10000 files"}, progress{"progress, 2 reports per file"},
        pollAll{"poll step, 10000 entries in progress"}, complete{"complete 10000 files"},
        pollEnd{"poll step, 10000 completed entries"}, texts{"status texts"};
    for (int i = 0; i < N; ++i)
        add.Time([&] {
            q.FTOnAddFileToList(Id(i), "123456789", Size,
                                "/home/user/tree/file" + std::to_string(i),
                                "C:\\Users\\op\\Desktop", i % 2 ? TTReceive : TTSend);
        });
    for (int i = 0; i < N; ++i)
        for (int64_t done : {Size / 2, Size})
            progress.Time([&] {
                if (i % 2)
                    q.FTOnReceiveByes(Id(i), Size / 2, Size, done);
                else
                    q.FTOnSendBytes(Id(i), Size / 2, Size, done);
            });
    pollAll.Time([&] { q.PollOnce(); });
    texts.Time([&] { q.StatusTexts(); });
    for (int i = 0; i < N; ++i)
        complete.Time(
            [&] { q.FTOnFileComplete(Id(i), "123456789", Size, "file", 0, FTS_Completed); });
    pollEnd.Time([&] { q.PollOnce(); });

    // As a transfer runs: files one after the other, the poller every 15 reports.
    TTransferQueue r({}, identity);
    Wire(r);
    Phase steady{"one by one, poll every 15 events"};
    for (int i = 0; i < N; ++i)
        steady.Time([&] {
            r.FTOnAddFileToList(Id(i), "123456789", Size, "/tree/f" + std::to_string(i), "/dest",
                                TTSend);
        });
    int events = 0;
    for (int i = 0; i < N; ++i) {
        for (int64_t done : {Size / 2, Size}) {
            steady.Time([&] { r.FTOnSendBytes(Id(i), Size / 2, Size, done); });
            if (++events % 15 == 0)
                steady.Time([&] { r.PollOnce(); });
        }
        steady.Time([&] { r.FTOnFileComplete(Id(i), "123456789", Size, "f", 0, FTS_Completed); });
        if (++events % 15 == 0)
            steady.Time([&] { r.PollOnce(); });
    }
    steady.Time([&] { r.PollOnce(); });

    std::printf("transfer queue, %d files\n", N);
    double total = 0, longest = 0, totalCpu = 0, longestCpu = 0;
    for (const Phase* p : {&add, &progress, &pollAll, &texts, &complete, &pollEnd, &steady}) {
        Print(*p);
        total += p->totalMs;
        longest = std::max(longest, p->longestMs);
        totalCpu += p->totalCpuMs;
        longestCpu = std::max(longestCpu, p->longestCpuMs);
    }
    std::printf(
        "overall: wall total %.3f ms, longest single call %.3f ms; cpu total %.3f ms, "
        "longest single call %.3f ms\n",
        total, longest, totalCpu, longestCpu);
    const bool ok = q.TransferStatus() == CT_FileTrasferStatus::Completed &&
                    r.TransferStatus() == CT_FileTrasferStatus::Completed &&
                    q.FilesInQueue().Count() == 0 && r.FilesInQueue().Count() == 0;
    if (!ok)
        std::printf("unexpected end state\n");
    return ok ? 0 : 1;
}
