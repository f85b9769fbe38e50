// The host's sound, from the sample handed to the engine to the sample the
// viewer played: two connections in one process on loopback, the sending one
// on the program-fed module, the receiving one playing through a private
// PulseAudio server's null sink. A 5 ms burst once a second is pushed in real
// time; each burst is found again on the sink's monitor.
//
// Usage: bench_audio_latency [bursts]   (default 30)
//
// The figure includes the sender's 20 ms Opus frames, loopback transport,
// the receiver's jitter buffer, the playout buffer asked of the sound server
// and the monitor's own read granularity (5 ms fragments).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host_audio.h"
#include "rtc/kest_library.h"
#include "tests/support/pulse_server.h"

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

const TKestApi* g = nullptr;

struct Side {
    rtc_handle pc = 0;
    Side* other = nullptr;
    PeerConnectionCallback pcCb{};
    SDPCallback sdpCb{};
};

void Wire(Side& s) {
    s.pcCb = {&s,
              [](void*, rtc_handle) {},
              [](void*, rtc_handle) {},
              [](void*, rtc_handle) {},
              [](void*, int) {},
              [](void* a, rtc_handle c) {
                  auto* s = static_cast<Side*>(a);
                  char mid[64], text[1024];
                  int index = 0;
                  g->rtc_get_candidate_var(c, mid, sizeof mid, &index, text, sizeof text);
                  const rtc_handle copy = g->rtc_create_candidate(mid, index, text);
                  g->rtc_add_candidate(s->other->pc, copy);
                  g->rtc_destroy_candidate(copy);
              }};
    s.sdpCb = {&s, [](void* a, rtc_handle sdp, int error) {
                   auto* s = static_cast<Side*>(a);
                   if (error)
                       return;
                   std::string type(g->rtc_get_sdpTypeSize(sdp) + 1, '\0');
                   std::string text(g->rtc_get_sdpSize(sdp) + 1, '\0');
                   g->rtc_get_sdp_var(sdp, type.data(), type.size(), text.data(), text.size());
                   type.resize(type.size() - 1);
                   text.resize(text.size() - 1);
                   g->rtc_set_sdp(s->pc, sdp, 1, &s->sdpCb);
                   const rtc_handle remote = g->rtc_create_sdp(type.c_str(), text.c_str());
                   g->rtc_set_sdp(s->other->pc, remote, 0, &s->other->sdpCb);
                   g->rtc_destroy_sdp(remote);
                   if (type == "offer")
                       g->rtc_create_answer(s->other->pc, &s->other->sdpCb, 0, 0, 0);
               }};
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1) + 0.5)];
}

// What the server granted the viewer's playback stream, as pactl shows it.
std::string PlaybackBuffer(const std::string& server) {
    const std::string cmd = "PULSE_SERVER=" + server + " pactl list sink-inputs 2>/dev/null";
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            const std::string l = line;
            if (l.find("Buffer Latency") != std::string::npos ||
                l.find("Sink Latency") != std::string::npos)
                out += "  " + l.substr(l.find_first_not_of(" \t"));
        }
        ::pclose(f);
    }
    return out.empty() ? "  (pactl not available)\n" : out;
}

}  // namespace

int main(int argc, char** argv) {
    const int bursts = std::max(3, argc > 1 ? std::atoi(argv[1]) : 30);
    test::PulseServer pulse;
    if (!pulse.started()) {
        std::fprintf(stderr, "no PulseAudio server: %s\n", pulse.error().c_str());
        return 1;
    }
    pulse.UseForThisProcess();
    test::MonitorRecorder monitor(pulse.address());
    if (!monitor.ok()) {
        std::fprintf(stderr, "monitor not readable: %s\n", monitor.error().c_str());
        return 1;
    }

    static TKestLibrary library;
    if (!library.Load(ORVANE_ENGINE_DIR "/")) {
        std::fprintf(stderr, "%s\n", library.Errors().c_str());
        return 1;
    }
    g = &library.Api();
    g->rtc_init();
    g->rtc_set_debug_level(4);
    const rtc_handle sendModule = g->rtc_create_program_audio_module();
    const rtc_handle playModule = g->rtc_create_audio_module();
    if (g->rtc_audio_module_init(sendModule) != 0 || g->rtc_audio_module_init(playModule) != 0) {
        std::fprintf(stderr, "audio modules not ready\n");
        return 1;
    }
    const rtc_handle sendFactory = g->rtc_create_factory(sendModule);
    const rtc_handle playFactory = g->rtc_create_factory(playModule);

    Side host, viewer;
    host.other = &viewer;
    viewer.other = &host;
    Wire(host);
    Wire(viewer);
    host.pc = g->rtc_create_peerconnection(sendFactory, 0, &host.pcCb);
    viewer.pc = g->rtc_create_peerconnection(playFactory, 0, &viewer.pcCb);
    const rtc_handle stream = g->rtc_create_local_stream(sendFactory, "ARDAMS");
    g->rtc_stream_add_track(stream, g->rtc_create_audio_track(sendFactory, "ARDAMSa0_system"));
    g->rtc_add_stream(host.pc, stream);
    g->rtc_create_offer(host.pc, &host.sdpCb, 0, 0, 0);
    g->rtc_audio_module_init_playout(playModule);
    g->rtc_audio_module_start_playout(playModule);

    // One burst a second; the push time of each burst's first block is kept.
    const THostSound sound = MakeTone(1000, 1.0, 1000);
    std::mutex pushedMutex;
    std::vector<Clock::time_point> pushed;
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        constexpr int kBlock = kHostAudioRate / 100;
        const std::size_t total = sound.samples.size();
        std::size_t at = 0;
        auto next = Clock::now();
        while (!stop) {
            if (at == 0) {
                std::lock_guard lock(pushedMutex);
                pushed.push_back(Clock::now());
            }
            g->rtc_audio_module_push(sendModule, &sound.samples[at], kBlock, 1);
            at = (at + kBlock) % total;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });

    // Find the bursts on the monitor: a loud sample after 200 ms of quiet. The
    // first seconds are left out: the jitter buffer settles then.
    std::vector<double> latencies;
    std::string buffer;
    int64_t scanned = 0, quietRun = 0;
    bool armed = false;
    const auto settled = Clock::now() + std::chrono::seconds(4);
    const auto deadline = Clock::now() + std::chrono::seconds(bursts + 30);
    while (static_cast<int>(latencies.size()) < bursts && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<int16_t> s = monitor.Since(scanned);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const int v = std::abs(static_cast<int>(s[i]));
            quietRun = v < 300 ? quietRun + 1 : 0;
            if (quietRun > test::MonitorRecorder::kRate / 5)
                armed = true;
            if (!armed || v < 3000)
                continue;
            armed = false;
            const auto heard = monitor.SampleTime(scanned + static_cast<int64_t>(i));
            if (heard < settled)
                continue;
            std::lock_guard lock(pushedMutex);
            // The latest burst pushed before it was heard.
            auto it = std::upper_bound(pushed.begin(), pushed.end(), heard);
            if (it != pushed.begin()) {
                const double ms =
                    std::chrono::duration<double, std::milli>(heard - *(it - 1)).count();
                if (ms < 900)
                    latencies.push_back(ms);
            }
            if (buffer.empty())
                buffer = PlaybackBuffer(pulse.address());
        }
        scanned += static_cast<int64_t>(s.size());
    }
    stop = true;
    pusher.join();
    g->rtc_close(viewer.pc, 0);
    g->rtc_close(host.pc, 1);

    std::printf("host sample to viewer playout (loopback, PulseAudio null sink), %zu bursts:\n",
                latencies.size());
    std::printf("  median %.1f ms, 90th percentile %.1f ms, min %.1f ms, max %.1f ms\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.9), Percentile(latencies, 0),
                Percentile(latencies, 1));
    std::printf("playout buffer asked of the sound server: 40 ms (target length), 10 ms writes\n");
    std::printf("what the server granted the playback stream:\n%s", buffer.c_str());
    return latencies.empty() ? 1 : 0;
}
