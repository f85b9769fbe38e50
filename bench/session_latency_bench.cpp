// End-to-end frame latency between processes on loopback: orvane-host stamps
// each 1920x1080 picture with the wall-clock time as it draws it; the viewer
// side (client, desktop control) reads the stamp when the frame reaches it.
// Prints the median and the 90th percentile.
// Usage: bench_session_latency [seconds]

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "host/host_screen.h"
#include "session/desktop_control.h"
#include "tests/support/host_relay.h"
#include "tests/support/quiet_viewer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

using namespace orvane;

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A viewer that only reads the stamp of each frame.
class StampReader : public test::TQuietViewer {
  public:
    StampReader() : TQuietViewer("host1") {}
    void SetFrame(const IPeerPtr& peer) override {
        int64_t stamp = -1;
        peer->WithFrame([&](const uint8_t* px, int width, int height) {
            stamp = ReadStamp(px, width, height);
        });
        const int64_t now = NowMs();
        std::lock_guard lock(mutex);
        if (stamp > 0 && stamp != last && now - stamp < 10000)
            samples.push_back(static_cast<double>(now - stamp));
        last = stamp;
    }

    std::mutex mutex;
    std::vector<double> samples;
    int64_t last = -1;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    test::ChildProcess host(std::string(ORVANE_BIN_DIR) + "/orvane-host",
                            {"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id",
                             "viewer", "--stamp", "--monitors", "1920x1080", "--fps", "30"},
                            {}, out, true);
    auto [client, control, engineError] = test::StartViewerSide(ORVANE_ENGINE_DIR);
    if (!control) {
        std::fprintf(stderr, "engine: %s\n", engineError.c_str());
        return 1;
    }
    auto reader = std::make_shared<StampReader>();
    control->AddDViewer("host1", reader);
    test::HostRelay relay(host, out, client, control, "host1");

    if (!test::WaitFor(
            [&] {
                std::lock_guard lock(reader->mutex);
                return !reader->samples.empty();
            },
            std::chrono::seconds(60))) {
        std::fprintf(stderr, "no stamped frame arrived\n");
        return 1;
    }
    {
        std::lock_guard lock(reader->mutex);
        reader->samples.clear();  // the start-up frames are not representative
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::vector<double> s;
    {
        std::lock_guard lock(reader->mutex);
        s = reader->samples;
    }
    control->CloseViewerCall("host1", true);
    host.Wait(std::chrono::seconds(10));
    if (s.empty())
        return 1;
    std::sort(s.begin(), s.end());
    std::printf(
        "1920x1080 at 30 fps, host draw -> viewer frame, between processes on loopback: "
        "median %.0f ms, 90th percentile %.0f ms (%zu frames, %d s)\n",
        s[s.size() / 2], s[s.size() * 9 / 10], s.size(), seconds);
    return 0;
}
