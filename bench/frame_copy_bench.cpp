// The cost of one 1920x1080 frame from the engine's render callback to the
// peer's copy (frame lock, copy, render event), against one memcpy of the
// same frame in the same run.

#include <benchmark/benchmark.h>

#include "bench/memcpy_baseline.h"

#include <cstring>
#include <vector>

#include "rtc/webrtc_client.h"

using namespace orvane;

namespace {

constexpr int W = 1920, H = 1080;

struct Fixture {
    Fixture() : pixels(W * H * 4, 0x5A) {
        client = TWebRtcClientVcl::Create("/nonexistent/");  // no engine: the copy path alone
        peer = client->AddPeer("h1", 0, false, {});
        client->OnRenderFrame = [](bool, bool, int, const std::string&, int, int) {};
    }
    std::vector<uint8_t> pixels;
    std::shared_ptr<TWebRtcClientVcl> client;
    IPeerPtr peer;
};

void BM_RenderPathToPeerCopy(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        f.client->RenderRemoteFrame(f.peer, f.pixels.data(), W, H);
    state.SetBytesProcessed(state.iterations() * W * H * 4);
}

void BM_Memcpy1080p(benchmark::State& state) {
    bench::MemcpyFrame(state, W, H);
}

}  // namespace

BENCHMARK(BM_RenderPathToPeerCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
