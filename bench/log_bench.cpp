// What one program-log call costs the caller: with debug off an informational
// line must cost only the flag test; with debug on, one formatting and one
// queue post. Formatting the same line alone is the reference.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/settings.h"
#include "app/txtlog.h"

using namespace orvane;

namespace {

const std::string kText = "[TPipeServer.CPipeToServiceDataIn] ChangeRenderMode RenderOpenGL";

struct LogFixture {
    LogFixture() {
        dir = std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        GV_ProcessId = 4312;
        GV_SessionId = 1;
        GV_UserName = GV_UserName2 = "operator";
        GV_ProgramVersion.Major = 1;
        log = std::make_unique<TTxtFileLog>((dir / "RAZUvovuvbench").string(), ".log", true);
        log->SetPrefix("PROGRAM");
    }
    ~LogFixture() {
        log.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<TTxtFileLog> log;
};

void BM_LogInfoDebugOff(benchmark::State& state) {
    LogFixture f;
    GV_Debug = false;
    for (auto _ : state)
        f.log->Log(kText);
}

void BM_LogInfoDebugOn(benchmark::State& state) {
    LogFixture f;
    GV_Debug = true;
    uint64_t n = 0;
    for (auto _ : state) {
        f.log->Log(kText);
        // Keep the queue short so that the figure is the caller's cost, not
        // the cost of a queue that grows without bound.
        if ((++n & 1023) == 0) {
            state.PauseTiming();
            f.log->Flush(std::chrono::seconds(30));
            state.ResumeTiming();
        }
    }
    GV_Debug = false;
}

void BM_FormatLineOnly(benchmark::State& state) {
    LogFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.log->FormatLine(kText));
}

}  // namespace

BENCHMARK(BM_LogInfoDebugOff);
BENCHMARK(BM_LogInfoDebugOn);
BENCHMARK(BM_FormatLineOnly);
BENCHMARK_MAIN();
