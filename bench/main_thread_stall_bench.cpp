// The viewer's main thread while a host stops reading: a real session (the
// viewer under Xvfb, orvane-parent, orvane-host --hostile stop-reading on
// loopback). Once the host has closed its channel, every send to it fails and
// is retried for 3 s; meanwhile the parent hands the viewer a clipboard text
// for the host every 2 s (each retried in pieces) and probes the viewer every
// 50 ms with GOFOGRD, which the viewer's main thread answers with SEMEFO.
// The longest probe round trip bounds the longest stall of the main thread.
//
//   bench_main_thread_stall [SECONDS]   (default 20)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

using namespace orvane;
using namespace std::chrono;

namespace {

std::size_t Count(const std::string& in, const std::string& text) {
    std::size_t n = 0;
    for (auto p = in.find(text); p != std::string::npos; p = in.find(text, p + 1))
        ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    test::TempDir tmp;
    test::Xvfb x("1280x800x24");
    if (!x.Started()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    const std::string host = std::string(ORVANE_BIN_DIR) +
                             "/orvane-host --engine " ORVANE_ENGINE_DIR
                             " --id 123456789 --viewer-id viewer --hostile stop-reading";
    const auto out = tmp.path() / "out.txt", err = tmp.path() / "stderr.txt";
    test::ChildProcess parent(std::string(ORVANE_BIN_DIR) + "/orvane-parent",
                              {"--auto-ack", "--out", out.string(), "--host", host, "--",
                               "-idhost=123456789", "-id=viewer", "-device=PC"},
                              {{"HOME", (tmp.path() / "home").string()},
                               {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                               {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                               {"XDG_RUNTIME_DIR", tmp.path().string()},
                               {"TMPDIR", tmp.path().string()},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"DISPLAY", x.Display()}},
                              err.string(), true);
    if (!test::WaitFor(
            [&] {
                return test::ReadFile(err).find("stop-reading the general channel is closed") !=
                       std::string::npos;
            },
            std::chrono::seconds(90))) {
        std::fprintf(stderr, "the session did not start:\n%s\n", test::ReadFile(err).c_str());
        return 1;
    }
    std::string text;
    while (text.size() < 150000)
        text += "abcdefghij";
    std::vector<double> trips;
    const auto end = steady_clock::now() + std::chrono::seconds(seconds);
    auto nextClipboard = steady_clock::now();
    while (steady_clock::now() < end) {
        if (steady_clock::now() >= nextClipboard) {
            parent.WriteStdin("{\"command\":\"SECLTXT\",\"txt\":\"" + text + "\"}\n");
            nextClipboard += std::chrono::seconds(2);
        }
        const std::size_t before = Count(test::ReadFile(out), "\"command\":\"SEMEFO\"");
        const auto t0 = steady_clock::now();
        parent.WriteStdin("{\"command\":\"GOFOGRD\"}\n");
        if (!test::WaitFor(
                [&] { return Count(test::ReadFile(out), "\"command\":\"SEMEFO\"") > before; },
                std::chrono::seconds(30))) {
            std::printf("a probe got no answer within 30 s: the main thread is stuck\n");
            return 1;
        }
        trips.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
        std::this_thread::sleep_for(milliseconds(50));
    }
    parent.WriteStdin("{\"command\":\"DISEXT\"}\n");
    parent.Wait(std::chrono::seconds(30));
    std::sort(trips.begin(), trips.end());
    std::printf(
        "main thread while the host stops reading (%d s, a 150 KB clipboard text every 2 s):\n",
        seconds);
    std::printf(
        "  %zu probes (GOFOGRD -> SEMEFO round trip): median %.1f ms, 99th %.1f ms, longest %.1f "
        "ms\n",
        trips.size(), trips[trips.size() / 2], trips[trips.size() * 99 / 100], trips.back());
    return 0;
}
