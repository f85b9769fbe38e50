// Codec reordering of hostile and honest offers of about 2 MB: prints the
// median and the slowest of several runs. The element-by-element rule the
// order is defined by runs once on a 120 KB line for comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rtc/sdp_reorder.h"

using namespace orvane;

namespace {

struct Figures {
    double median, worst;
};

Figures Time(int runs, const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// m=video sections of 128 payload types each (codecs, RTX after its codec,
// H264 variants), repeated up to `bytes`.
std::string ManySections(std::size_t bytes) {
    std::string sdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0";
    const char* codecs[] = {"VP8", "VP9", "H264", "AV1", "red", "ulpfec"};
    while (sdp.size() < bytes) {
        std::string line = "\r\nm=video 9 UDP/TLS/RTP/SAVPF", attrs;
        for (int pt = 0; pt < 128; pt += 2) {
            line += " " + std::to_string(pt) + " " + std::to_string(pt + 1);
            attrs += "\r\na=rtpmap:" + std::to_string(pt) + " " + codecs[pt / 2 % 6] + "/90000";
            if (pt / 2 % 6 == 2)
                attrs += "\r\na=fmtp:" + std::to_string(pt) +
                         " packetization-mode=" + std::to_string(pt % 4 / 2) +
                         ";profile-level-id=" + (pt % 8 < 4 ? "42e01f" : "640c1f");
            attrs += "\r\na=rtpmap:" + std::to_string(pt + 1) +
                     " rtx/90000\r\na=fmtp:" + std::to_string(pt + 1) +
                     " apt=" + std::to_string(pt);
        }
        sdp += line + attrs;
    }
    return sdp;
}

// One m=video line of `bytes`: RTX entries naming a plain codec, then that
// codec listed over and over (each one passes every RTX before it under the
// element-by-element rule).
std::string OneLine(std::size_t bytes) {
    std::string line = "m=video 9 UDP/TLS/RTP/SAVPF";
    while (line.size() < bytes / 2)
        line += " 97";
    while (line.size() < bytes)
        line += " 96 98";
    return "v=0\r\n" + line +
           "\r\na=rtpmap:96 red/90000\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
           "a=rtpmap:98 H264/90000";
}

const char* g_only = nullptr;  // run only the cases whose name holds this

void Report(const char* what, const std::string& sdp, int runs, TSortPath path = TSortPath::Auto) {
    if (g_only && !std::strstr(what, g_only))
        return;
    const TCodecOrder order = CodecOrderFor(TVideoCodec::H264);
    const Figures f = Time(runs, [&] { ReorderVideoCodecs(sdp, order, path); });
    std::printf("%-58s %8.1f KB  median %8.2f ms  slowest %8.2f ms\n", what, sdp.size() / 1024.0,
                f.median, f.worst);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        g_only = argv[1];
    Report("2 MB offer, m=video sections of 128 payload types", ManySections(2 << 20), 15);
    Report("2 MB offer, one m=video line (left as it came)", OneLine(2 << 20), 15);
    Report("120 KB offer, one m=video line", OneLine(120 << 10), 15);
    Report("1000 payload types on one line (below the bound)", OneLine(3000), 15);
    Report("1000 payload types on one line, element by element", OneLine(3000), 15,
           TSortPath::Insertion);
    Report("120 KB offer, one m=video line, element by element", OneLine(120 << 10), 1,
           TSortPath::Insertion);
    return 0;
}
