// The rate of one download (50 MB by default, LOSSY_MB to change) from
// orvane-host to the viewer over loopback through the fault relay: once with
// no fault, once with 5 % loss and 50 ms delay each way, in the same run.
// LOSSY_LOGS=<folder> keeps both programs' logs of each run there.
//
//   bench_lossy_transfer

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/fault_relay.h"
#include "tests/support/relayed_session.h"

using namespace orvane;
using namespace std::chrono;

namespace {

// With LOSSY_LOGS set, both sides' logs of each run are copied under that folder
// (<folder>/<run>/viewer and <folder>/<run>/host), to see where the time went.
void KeepLogs(test::RelayedSession& s, const std::string& run) {
    const char* dir = std::getenv("LOSSY_LOGS");
    if (!dir || !*dir)
        return;
    namespace fs = std::filesystem;
    const fs::path to = fs::path(dir) / run;
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(s.logs, to / "viewer",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    fs::copy(s.hostLog, to / "host",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

// Seconds from the request to the completed, byte-identical file; negative on failure.
double TimedDownload(const test::TFaultProfile& profile, const std::string& bytes,
                     const std::string& run) {
    test::TFaultRelay relay(7);
    if (!relay.Start()) {
        std::fprintf(stderr, "relay: %s\n", relay.Error().c_str());
        return -1;
    }
    relay.SetProfile(profile);
    test::RelayedSession s(relay, "", ORVANE_BIN_DIR, ORVANE_ENGINE_DIR);
    test::WriteFile(s.hostFiles / "bench.bin", bytes);
    if (!s.Start()) {
        std::fprintf(stderr, "the session did not come up\n%s", s.Stderr().c_str());
        return -1;
    }
    const auto start = steady_clock::now();
    s.RequestFile("bench.bin", bytes.size());
    const bool done = test::WaitFor(
        [&] {
            const std::string status = s.TransferStatus("bench.bin");
            return status == "COMPLETED" || status == "ERROR" || status == "CANCELLED";
        },
        minutes(20));
    const double seconds = duration<double>(steady_clock::now() - start).count();
    const bool whole = done && s.TransferStatus("bench.bin") == "COMPLETED" &&
                       test::ReadFile(s.Downloaded("bench.bin")) == bytes;
    const auto c = relay.Counters();
    std::printf("  packets to viewer %llu (lost %llu), to host %llu (lost %llu)\n",
                static_cast<unsigned long long>(c.forwarded[1]),
                static_cast<unsigned long long>(c.lost[1]),
                static_cast<unsigned long long>(c.forwarded[0]),
                static_cast<unsigned long long>(c.lost[0]));
    s.Stop();
    KeepLogs(s, run);
    if (!whole) {
        std::fprintf(stderr, "the transfer did not complete whole (%s)\n",
                     s.TransferStatus("bench.bin").c_str());
        // What the viewer and the host logged about it.
        std::string logs = s.ViewerLog() + s.Stderr();
        std::error_code ec;
        for (auto& f : std::filesystem::directory_iterator(s.hostLog, ec))
            logs += test::ReadFile(f.path());
        std::istringstream in(logs);
        for (std::string line; std::getline(in, line);)
            if (line.find("bench.bin") != std::string::npos ||
                line.find(" EX") != std::string::npos || line.find("rror") != std::string::npos ||
                line.find("TTH") != std::string::npos || line.find("stall") != std::string::npos)
                std::fprintf(stderr, "%s\n", line.c_str());
        return -1;
    }
    return seconds;
}

}  // namespace

int main() {
    const char* mbText = std::getenv("LOSSY_MB");
    const std::size_t mb =
        mbText && std::atoi(mbText) > 0 ? static_cast<std::size_t>(std::atoi(mbText)) : 50;
    const std::string bytes = test::RandomBytes(mb << 20, 50);

    std::printf("download of %zu MB, host to viewer, through the fault relay\n", mb);
    const double clean = TimedDownload({}, bytes, "clean");
    if (clean <= 0)
        return 1;
    std::printf("no fault:                 %6.1f s  %6.2f MB/s\n", clean, mb / clean);

    test::TFaultProfile lossy;
    lossy.lossPercent = 5;
    lossy.delayMs = 50;
    const double faulty = TimedDownload(lossy, bytes, "lossy");
    if (faulty <= 0) {
        // A result, not a broken bench: the product gave up on the transfer (the lines above say
        // why).
        std::printf("5 %% loss, 50 ms each way: the transfer did not complete\n");
        return 0;
    }
    std::printf(
        "5 %% loss, 50 ms each way: %6.1f s  %6.2f MB/s  (%.1f %% of the rate without fault)\n",
        faulty, mb / faulty, 100.0 * clean / faulty);
    return 0;
}
