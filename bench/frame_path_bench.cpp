// The viewer-side cost of one 1920x1080 frame: from the engine's render
// callback (peer copy, render event, desktop control, viewer control) to the
// picture the panel draws, against one memcpy of the frame in the same run.
// Each is run five times; the medians and their ratio are printed at the end,
// for frames that change everywhere and for a still screen.

#include <benchmark/benchmark.h>

#include "bench/memcpy_baseline.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "session/desktop_control.h"
#include "viewer/vrtc_win_viewer.h"

using namespace orvane;

namespace {

constexpr int W = 1920, H = 1080;

// `changing`: every pixel differs from the frame before (two frames in turn);
// otherwise the same frame again (a still screen).
void FramePath(benchmark::State& state, bool changing) {
    auto client = TWebRtcClientVcl::Create("/nonexistent/");  // the path without an engine
    auto control = TVRTCDesktopControl::Create();
    control->SetClientWebRTC(client);
    auto viewer = std::make_shared<TVRTCWinViewer>();
    TPeerValues values;
    IPeerPtr peer = client->AddPeer("h1", 0, false, values);
    control->AddDViewer("h1", viewer);
    viewer->SetPeer(peer);
    viewer->SetStatus(Connected);
    std::vector<uint8_t> pixels[2] = {std::vector<uint8_t>(W * H * 4, 0x5A),
                                      std::vector<uint8_t>(W * H * 4, 0xA5)};
    client->RenderRemoteFrame(peer, pixels[0].data(), W, H);  // the first frame sizes the viewer
    size_t i = 0;
    for (auto _ : state)
        client->RenderRemoteFrame(peer, pixels[changing ? ++i % 2 : 0].data(), W, H);
    state.SetBytesProcessed(state.iterations() * W * H * 4);
    if (viewer->Picture().size() != QSize(W, H))
        state.SkipWithError("the frame did not reach the panel");
}

void BM_FramePathToPanel(benchmark::State& state) {
    FramePath(state, true);
}
void BM_FramePathStillScreen(benchmark::State& state) {
    FramePath(state, false);
}

void BM_Memcpy1080p(benchmark::State& state) {
    bench::MemcpyFrame(state, W, H);
}

// The same copy with the frame path's working set (four frame-sized buffers),
// so that neither side is helped by a warm cache.
void BM_Memcpy1080pCold(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> buffers(4, std::vector<uint8_t>(W * H * 4, 0x5A));
    size_t i = 0;
    for (auto _ : state) {
        std::memcpy(buffers[(i + 1) % 4].data(), buffers[i % 4].data(), W * H * 4);
        ++i;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * W * H * 4);
}

// Keeps the median time of each benchmark for the ratios.
class TMedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

BENCHMARK(BM_FramePathToPanel)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FramePathStillScreen)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Memcpy1080pCold)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& m = reporter.medians;
    if (m.count("BM_FramePathToPanel") && m.count("BM_Memcpy1080p") &&
        m.count("BM_Memcpy1080pCold"))
        std::printf(
            "frame path to the panel: %.2fx one memcpy of the frame (%.2fx the memcpy with "
            "the frame path's working set), medians of 5\n",
            m.at("BM_FramePathToPanel") / m.at("BM_Memcpy1080p"),
            m.at("BM_FramePathToPanel") / m.at("BM_Memcpy1080pCold"));
    return 0;
}
