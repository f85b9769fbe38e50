// The long session (make soak): the viewer against orvane-host's moving test
// desktop for SOAK_MINUTES (60 by default), with input every 10 s, a
// download every 3 minutes and a 10-second network cut every 10 minutes,
// after which the viewer reconnects by itself. Every minute it prints the
// viewer's resident memory and open descriptors, and at the end their growth
// from the fifth minute on.
//
//   SOAK_MINUTES=10 bench_soak_session
//
// SOAK_CUT_SECONDS (600 by default) brings the cuts closer, to see the memory
// kept by each reconnection in a few minutes; SOAK_VIEWER names another viewer
// program for the parent to start (a wrapper that runs it under a profiler).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/fault_relay.h"
#include "tests/support/relayed_session.h"
#include "tests/support/xvfb.h"

// Xlib last: its macros clash with other names.
#include "tests/support/x11_window.h"

using namespace orvane;
using namespace std::chrono;

namespace {

constexpr const char* kTitle = "123 456 789";
constexpr const char* kFirstFrame = "[SetFrame] : First frame recived";

// A field of /proc/PID/status in kB ("VmRSS:", "RssAnon:"); -1 when the process is gone.
long StatusKb(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    return -1;
}
long RssKb(int pid) {
    return StatusKb(pid, "VmRSS:");
}
// The process's own memory, without the pages of its program and libraries, which only grow
// as code runs for the first time.
long AnonKb(int pid) {
    return StatusKb(pid, "RssAnon:");
}

long OpenFds(int pid) {
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return ec ? -1 : n;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

int main() {
    const char* minutesText = std::getenv("SOAK_MINUTES");
    const int total = minutesText && std::atoi(minutesText) > 0 ? std::atoi(minutesText) : 60;

    const char* cutText = std::getenv("SOAK_CUT_SECONDS");
    const int cutEvery = cutText && std::atoi(cutText) >= 30 ? std::atoi(cutText) : 600;

    test::Xvfb x("1280x800x24");
    if (!x.Started()) {
        std::fprintf(stderr, "soak: no X server\n");
        return 1;
    }
    test::TFaultRelay relay(60);
    if (!relay.Start()) {
        std::fprintf(stderr, "soak: relay: %s\n", relay.Error().c_str());
        return 1;
    }
    test::RelayedSession s(relay, x.Display(), ORVANE_BIN_DIR, ORVANE_ENGINE_DIR);
    if (const char* viewer = std::getenv("SOAK_VIEWER"); viewer && *viewer)
        s.parentArgs = {"--viewer", viewer};
    const std::string file = test::RandomBytes(5 << 20, 3);
    test::WriteFile(s.hostFiles / "soak.bin", file);
    if (!s.Start()) {
        std::fprintf(stderr, "soak: the session did not come up\n%s", s.Stderr().c_str());
        return 1;
    }
    const int pid = s.ViewerPid();
    std::printf("soak: %d minutes, a cut every %d s, viewer pid %d\n", total, cutEvery, pid);
    std::printf(
        "minute  rss_kB  anon_kB  fds  first_frames  transfers_ok  transfers_failed  relay_MB\n");
    std::fflush(stdout);

    const auto start = steady_clock::now();
    long rssAt5 = 0, fdsAt5 = 0, rssFirst = RssKb(pid), fdsFirst = OpenFds(pid), rssMax = 0,
         anonAt5 = 0;
    int ok = 0, failed = 0, transfers = 0;
    std::string pending;  // the name of the download in progress
    const auto downloaded = [&](const std::string& name) { return s.Downloaded(name); };
    for (int second = 1; second <= total * 60; ++second) {
        std::this_thread::sleep_until(start + seconds(second));
        if (second % 10 == 0) {
            // The operator moves the pointer across the picture and clicks.
            test::PointerOnWindow(x.Display(), kTitle, 0.3 + 0.04 * ((second / 10) % 10), 0.5,
                                  second % 30 == 0 ? 1 : 0);
        }
        if (second % 180 == 30) {
            // A download; the file is removed once checked, so that the disk does not fill.
            if (!pending.empty())
                ++failed;
            std::filesystem::create_directories(s.hostFiles);
            pending = "soak" + std::to_string(++transfers) + ".bin";
            std::error_code ec;
            std::filesystem::copy_file(s.hostFiles / "soak.bin", s.hostFiles / pending, ec);
            s.RequestFile(pending, file.size());
        }
        if (!pending.empty()) {
            const std::string status = s.TransferStatus(pending);
            if (status == "COMPLETED" || status == "ERROR" || status == "CANCELLED") {
                if (status == "COMPLETED" && test::ReadFile(downloaded(pending)) == file)
                    ++ok;
                else
                    ++failed;
                std::error_code ec;
                std::filesystem::remove(downloaded(pending), ec);
                std::filesystem::remove(s.hostFiles / pending, ec);
                pending.clear();
            }
        }
        if (second % cutEvery == cutEvery / 2)
            relay.ScheduleCut(milliseconds(0), seconds(10));
        if (second % 60 == 0) {
            const int minute = second / 60;
            const long rss = RssKb(pid), anon = AnonKb(pid), fds = OpenFds(pid);
            if (rss < 0) {
                std::printf("soak: the viewer has ended\n");
                return 1;
            }
            if (minute == 5)
                rssAt5 = rss, fdsAt5 = fds, anonAt5 = anon;
            if (minute >= 5)
                rssMax = std::max(rssMax, rss);
            const auto c = relay.Counters();
            std::printf("%6d  %6ld  %7ld  %3ld  %12zu  %12d  %16d  %8.1f\n", minute, rss, anon, fds,
                        Count(s.ViewerLog(), kFirstFrame), ok, failed,
                        (c.bytesForwarded[0] + c.bytesForwarded[1]) / 1048576.0);
            std::fflush(stdout);
        }
    }
    const long rssEnd = RssKb(pid), anonEnd = AnonKb(pid), fdsEnd = OpenFds(pid);
    std::printf("start:      rss %ld kB, %ld descriptors\n", rssFirst, fdsFirst);
    if (rssAt5 > 0) {
        std::printf("minute 5:   rss %ld kB, %ld descriptors\n", rssAt5, fdsAt5);
        std::printf("end:        rss %ld kB, %ld descriptors (highest rss from minute 5: %ld kB)\n",
                    rssEnd, fdsEnd, rssMax);
        std::printf("growth from minute 5: rss %+.1f %%, anonymous %+.1f %%, descriptors %+ld\n",
                    100.0 * (rssEnd - rssAt5) / rssAt5, 100.0 * (anonEnd - anonAt5) / anonAt5,
                    fdsEnd - fdsAt5);
    } else {
        std::printf(
            "end:        rss %ld kB, %ld descriptors (run shorter than 5 minutes: no growth "
            "figure)\n",
            rssEnd, fdsEnd);
    }
    std::printf("reconnections (first frames after the first): %zu, downloads ok %d, failed %d\n",
                Count(s.ViewerLog(), kFirstFrame) - 1, ok, failed);
    const auto code = s.Stop();
    std::printf("viewer exit code: %d\n", code ? *code : -1);
    return code == 0 ? 0 : 1;
}
