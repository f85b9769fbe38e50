// Engine figures on loopback, through the flat interface, two connections in
// one process:
//   - time from the offer to open channels and to the first frame;
//   - the data-channel ceiling: 64 KiB messages on one ordered channel, paced
//     on the buffered amount, with and without 1280x720 video running.
// Usage: bench_engine_loopback [engine folder] [megabytes]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "rtc/kest_library.h"

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

// Sets up two peer connections from one factory and has them talk to each other directly, with no
// signalling server. Wire points each Side's callbacks at the other Side, so descriptions and
// candidates go straight from one connection to the other. OneRun builds a host and a viewer,
// starts the offer and polls the shared counters until the channel opens and a frame arrives. It
// can then time shade changes from push to render and push paced data. main loads the library and
// sets g, which every callback uses, before it calls OneRun.
const TKestApi* g = nullptr;

// Every callback struct carries a pointer to its Side as context, so a Side stays in place while
// its connection lives. Fields the callbacks write are atomic because the polling loops read them
// at the same time.
struct Side {
    rtc_handle pc = 0;
    Side* other = nullptr;
    PeerConnectionCallback pcCb{};
    SDPCallback sdpCb{};
    DCCallback dcCb{};
    VideoRendererCallback renderCb{};
    std::atomic<int> frames{0};
    std::atomic<int64_t> bytes{0};
    std::atomic<rtc_handle> remoteChannel{0};
    // Holds the second byte of the centre pixel of the last rendered frame, or -1 before any
    // frame; centreChangedUs records when that value last changed.
    std::atomic<int> centre{-1};
    std::atomic<int64_t> centreChangedUs{0};
};

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

void Wire(Side& s) {
    s.pcCb = {&s,
              [](void* a, rtc_handle stream) {
                  auto* s = static_cast<Side*>(a);
                  g->rtc_add_renderer(g->rtc_get_videotrack(stream, 0), &s->renderCb);
              },
              [](void*, rtc_handle) {},
              [](void* a, rtc_handle c) {
                  auto* s = static_cast<Side*>(a);
                  g->rtc_datachannel_observe(c, &s->dcCb);
                  s->remoteChannel = c;
              },
              [](void*, int) {},
              [](void* a, rtc_handle c) {
                  // The candidate is read into fixed buffers, rebuilt as a new handle and added to
                  // the other connection, then that copy is destroyed.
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
                   // Each buffer has one extra byte for the terminator, and the resizes drop it.
                   // For example, "offer" gets 6 bytes and is cut back to 5, so the comparison
                   // below matches.
                   std::string type(g->rtc_get_sdpTypeSize(sdp) + 1, '\0');
                   std::string text(g->rtc_get_sdpSize(sdp) + 1, '\0');
                   g->rtc_get_sdp_var(sdp, type.data(), type.size(), text.data(), text.size());
                   type.resize(type.size() - 1);
                   text.resize(text.size() - 1);
                   // The description goes to its own connection with flag 1, and a copy goes to
                   // the other connection with flag 0. An offer makes the other side answer
                   // through its own sdpCb, which repeats these steps in the other direction.
                   g->rtc_set_sdp(s->pc, sdp, 1, &s->sdpCb);
                   const rtc_handle remote = g->rtc_create_sdp(type.c_str(), text.c_str());
                   g->rtc_set_sdp(s->other->pc, remote, 0, &s->other->sdpCb);
                   g->rtc_destroy_sdp(remote);
                   if (type == "offer")
                       g->rtc_create_answer(s->other->pc, &s->other->sdpCb, 2000000, 1000000,
                                            3000000);
               }};
    s.dcCb = {&s, [](void* a, const uint8_t*, size_t n) { static_cast<Side*>(a)->bytes += n; }};
    s.renderCb = {&s, [](void* a, const uint8_t* px, int w, int h) {
                      auto* s = static_cast<Side*>(a);
                      // Reads the middle row and middle column, 4 bytes per pixel, at offset 1.
                      // For 1280x720 this is (360*1280+640)*4+1 = 1845761. The feeder fills every
                      // byte with one shade, so any byte would show it.
                      const int c = px[(static_cast<size_t>(h / 2) * w + w / 2) * 4 + 1];
                      if (s->centre.exchange(c) != c)
                          s->centreChangedUs = NowUs();
                      ++s->frames;
                  }};
}

struct Run {
    double channelsOpenMs = -1, firstFrameMs = -1, megabytesPerSecond = -1, latencyMs = -1;
};

Run OneRun(rtc_handle factory, bool video, int64_t totalBytes, bool measureLatency = false) {
    Side host, viewer;
    host.other = &viewer;
    viewer.other = &host;
    Wire(host);
    Wire(viewer);
    host.pc = g->rtc_create_peerconnection(factory, 0, &host.pcCb);
    viewer.pc = g->rtc_create_peerconnection(factory, 0, &viewer.pcCb);
    rtc_handle source = 0;
    if (video) {
        const rtc_handle stream = g->rtc_create_local_stream(factory, "ARDAMS");
        source = g->rtc_create_virtual_video_source(factory);
        g->rtc_stream_add_track(stream, g->rtc_create_video_track(factory, "ARDAMSv0", source));
        g->rtc_add_stream(host.pc, stream);
    }
    const rtc_handle channel =
        g->rtc_create_datachannel(host.pc, "DataChannelFT_b", &host.dcCb, 1, 0);

    std::atomic<bool> stop{false};
    std::atomic<int> shade{0x80};
    std::atomic<int64_t> shadePushedUs{0};
    // The picture starts at 0x80, the same as current, so nothing is refilled and shadePushedUs
    // stays 0 until the shade first changes.
    std::vector<uint8_t> picture(1280 * 720 * 4, 0x80);
    std::thread feeder([&] {
        int current = 0x80;
        // Without video the loop never runs and the thread ends at once, so the join below does
        // not wait.
        while (video && !stop) {
            const int wanted = shade;
            if (wanted != current) {
                std::fill(picture.begin(), picture.end(), static_cast<uint8_t>(wanted));
                current = wanted;
                shadePushedUs = NowUs();
            }
            g->rtc_push_frame(source, picture.data(), 1280, 720, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    });

    Run r;
    const auto start = Clock::now();
    g->rtc_create_offer(host.pc, &host.sdpCb, 2000000, 1000000, 3000000);
    const auto deadline = start + std::chrono::seconds(30);
    // Waits up to 30 s until the channel reports state 1 and, with video, the viewer has a frame.
    // Any figure not reached stays at -1.
    while (Clock::now() < deadline && (r.channelsOpenMs < 0 || (video && r.firstFrameMs < 0))) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (r.channelsOpenMs < 0 && g->rtc_datachannel_state(channel) == 1)
            r.channelsOpenMs = ms;
        if (r.firstFrameMs < 0 && viewer.frames > 0)
            r.firstFrameMs = ms;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    if (measureLatency && r.firstFrameMs >= 0) {
        // Push-to-render latency: switch the picture's shade and time its arrival.
        std::vector<double> samples;
        // Alternates 0xD0 and 0x30, starting with 0xD0. A change counts once the viewer's centre
        // is within 24 of the target. Each sample is the render time minus the time the feeder
        // filled the new shade. With 30 samples, the median is the element at index 15.
        for (int i = 0; i < 30; ++i) {
            const int next = (i % 2) ? 0x30 : 0xD0;
            shade = next;
            const auto limit = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < limit && std::abs(viewer.centre - next) > 24)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (std::abs(viewer.centre - next) <= 24 && shadePushedUs > 0)
                samples.push_back((viewer.centreChangedUs - shadePushedUs) / 1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::sort(samples.begin(), samples.end());
        if (!samples.empty())
            r.latencyMs = samples[samples.size() / 2];
    }

    // Sends only while the channel holds at most 1 MiB, and sent counts only the messages that
    // were accepted. The last message can pass the total: 64000000 bytes take 977 messages of
    // 65536 bytes, which is 64028672 bytes.
    if (r.channelsOpenMs >= 0 && totalBytes > 0) {
        std::vector<uint8_t> message(64 * 1024, 0x31);
        constexpr int64_t kHighWater = 1024 * 1024;  // pacing: keep at most 1 MiB queued
        const auto t0 = Clock::now();
        int64_t sent = 0;
        while (sent < totalBytes && Clock::now() < t0 + std::chrono::seconds(60)) {
            if (g->rtc_get_buffered_amount(channel) > kHighWater) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            if (g->rtc_send_dataByte(channel, message.data(), message.size()))
                sent += message.size();
        }
        // The rate counts from the first send until the viewer has received everything sent, or
        // until 90 s, and uses the bytes the viewer actually received.
        while (viewer.bytes < sent && Clock::now() < t0 + std::chrono::seconds(90))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        r.megabytesPerSecond = viewer.bytes / s / 1e6;
    }
    stop = true;
    feeder.join();
    g->rtc_close(viewer.pc, 0);
    g->rtc_close(host.pc, 1);
    return r;
}

// Takes a copy and returns the upper middle element for an even count, or -1 when empty. Failed
// runs add -1 values, which sort to the front.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The engine folder defaults to the build's engine folder. Megabytes default to 64 and are
    // counted as 1000000 bytes each.
    const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : ORVANE_ENGINE_DIR "/";
    const int64_t megabytes = argc > 2 ? std::atoll(argv[2]) : 64;
    static TKestLibrary library;
    if (!library.Load(folder)) {
        std::fprintf(stderr, "%s\n", library.Errors().c_str());
        return 1;
    }
    g = &library.Api();
    g->rtc_init();
    g->rtc_set_debug_level(3);
    const rtc_handle factory = g->rtc_create_factory(0);

    std::vector<double> open, frame;
    // Five runs with video and no data give the opening and first-frame medians.
    for (int i = 0; i < 5; ++i) {
        const Run r = OneRun(factory, true, 0);
        open.push_back(r.channelsOpenMs);
        frame.push_back(r.firstFrameMs);
    }
    std::printf("offer to open channel: median %.0f ms (5 runs)\n", Median(open));
    std::printf("offer to first 1280x720 frame: median %.0f ms (5 runs)\n", Median(frame));
    // A separate run with video measures only the push-to-render latency.
    const Run latency = OneRun(factory, true, 0, true);
    std::printf("1280x720 frame, push to render: median %.1f ms (30 changes)\n", latency.latencyMs);
    // The throughput runs send the same total, first without video and then with the feeder
    // running.
    const Run bare = OneRun(factory, false, megabytes * 1000000);
    std::printf("data channel, 64 KiB messages, paced at 1 MiB buffered, no video: %.1f MB/s\n",
                bare.megabytesPerSecond);
    const Run withVideo = OneRun(factory, true, megabytes * 1000000);
    std::printf("data channel, same, with 1280x720 video running: %.1f MB/s\n",
                withVideo.megabytesPerSecond);
    return 0;
}
