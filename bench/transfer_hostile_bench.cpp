// The viewer's memory while a hostile host announces a file of 2^62 bytes and
// then serves a normal one: this process plays the viewer side (client,
// desktop control, transfer engine) against orvane-host --hostile giant on
// loopback. Prints the peak resident size before and after, and its growth.
// Usage: bench_transfer_hostile [megabytes of the normal file, default 64]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/support/host_relay.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/session_link.h"

using namespace orvane;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// The highest resident size this process has reached, in kB, from the VmHWM line of
// /proc/self/status; -1 if the line is missing.
int64_t PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // The size in MiB of the file served normally, at least 1. A non-numeric argument counts as 0
    // and becomes 1.
    const int64_t megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 64;
    test::TempDir tmp;
    const fs::path hostRoot = tmp.path() / "host";
    const fs::path local = tmp.path() / "local";
    fs::create_directories(hostRoot / "C" / "one");
    fs::create_directories(local);
    {
        std::ofstream out(hostRoot / "C" / "one" / "normal.bin", std::ios::binary);
        std::mt19937_64 rng(1);
        // 1 << 17 values of 8 bytes each make one 1 MiB block. The file therefore has `megabytes`
        // MiB of random, fixed-seed content.
        std::vector<uint64_t> block(1 << 17);
        for (int64_t done = 0; done < megabytes; ++done) {
            for (auto& v : block)
                v = rng();
            out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
        }
    }
    const std::string out = (tmp.path() / "host-out.txt").string();
    test::ChildProcess host(
        std::string(ORVANE_BIN_DIR) + "/orvane-host",
        {"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id", "viewer", "--files",
         hostRoot.string(), "--fps", "5", "--hostile", "giant"},
        {}, out, true);
    auto side = test::StartViewerSide(ORVANE_ENGINE_DIR, "viewer");
    if (!side.control) {
        std::fprintf(stderr, "engine: %s\n", side.error.c_str());
        return 1;
    }
    auto access = std::make_shared<TOperatorFileAccess>();
    access->Grant(local.string());
    auto engine = AttachFileTransfer(side.control, access, false);
    // Callbacks run at once on whichever thread hands them over. Hence the counters below are
    // atomics.
    engine->Deliver = [](std::function<void()> fn) { fn(); };
    engine->SetTempPath(tmp.dir() + "tmp");
    std::atomic<int> completed{0}, failed{0};
    // Each refused announcement arrives here with a status other than FTS_Completed or
    // FTS_Verifying. It is counted in `failed` and printed with its status.
    engine->OnFileComplete = [&](const std::string&, const std::string&, int64_t,
                                 const std::string& name, uint32_t, TVRTCFileTrasnferStatus s,
                                 int) {
        if (s == FTS_Completed)
            ++completed;
        else if (s != FTS_Verifying) {
            ++failed;
            std::printf("refused: %s (%s)\n", name.c_str(), StatusName(s));
        }
    };
    auto relay = std::make_unique<test::HostRelay>(host, out, side.client, side.control, "host1");
    if (!test::WaitFor([&] { return side.control->SendFrame("host1", "|ImAlive|"); },
                       seconds(60))) {
        std::fprintf(stderr, "no session with orvane-host\n");
        return 1;
    }
    // Taken once the session is up, so the growth below covers only the requests.
    const int64_t before = PeakRssKb();
    const auto t0 = steady_clock::now();
    // Stated by the host in a listing entry, then announced in InfoFile.
    engine->PrepareToRequestRemoteFiles(
        {"C:\\one\\huge.bin|4611686018427387904", "C:\\one\\giant-info.bin|14",
         "C:\\one\\normal.bin|" + std::to_string(megabytes << 20)},
        "host1", local.string(), "PC", true, false, 1);
    // Only the normal file needs to complete. The refused entries are counted but not waited for.
    const bool ok = test::WaitFor([&] { return completed >= 1; }, minutes(10));
    const double seconds = duration<double>(steady_clock::now() - t0).count();
    // Because VmHWM never decreases, after minus before includes any allocation made while the
    // giant announcement was handled, even if it was freed since.
    const int64_t after = PeakRssKb();
    std::printf("normal file of %lld MB %s in %.1f s after %d refused announcement(s)\n",
                static_cast<long long>(megabytes), ok ? "arrived" : "did NOT arrive", seconds,
                failed.load());
    std::printf("viewer side peak resident size: before %.1f MB, after %.1f MB, growth %.1f MB\n",
                before / 1024.0, after / 1024.0, (after - before) / 1024.0);
    DetachFileTransfer(side.control, engine);
    side.control->CloseViewerCall("host1", false);
    relay.reset();
    return ok ? 0 : 1;
}
