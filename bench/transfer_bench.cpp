// File-transfer figures on one session between this process (the viewer
// side: client, desktop control, transfer engine) and orvane-host on loopback:
//   - the data channel's raw ceiling on that session (64 KiB messages paced at
//     1 MiB queued, timed until the queue is empty), as the engine benchmark
//     measures it;
//   - where one small file's time goes, both ways: the viewer engine's steps
//     of each file (messages out and in, handed to its worker, chunks, the
//     placement, the removal), median time between consecutive steps over
//     --timeline files (300) of 4 KiB;
//   - an incompressible (NCOMP) file, upload and download, --runs times (3),
//     and a compressible (ZLIB) one once, each checked by MD5 against its
//     source, and the ratio of each rate to the ceiling;
//   - 10 000 files of 4 KiB in 100 folders, upload and download, in files per
//     second, each file compared with its source;
//   - with --big: a 4 GiB file each way, and the peak resident size of both
//     processes before and after.
// Usage: bench_transfer [megabytes per big file, default 256] [--runs N] [--big] [--files N]
//        [--timeline N]

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "tests/support/host_relay.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/file_naming.h"
#include "transfer/session_link.h"
#include "transfer/transfer_timeline.h"

using namespace orvane;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Reads the VmHWM line of /proc/PID/status, the highest resident size the process has reached, in
// kB. std::atoll skips the spaces after the six-character "VmHWM:" prefix. Returns -1 when the
// file cannot be read or has no such line, for example after the process has ended.
int64_t PeakRssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

// The file is hashed in 1 MiB reads, so a 4 GiB file needs no more memory than one buffer.
std::string FileMd5(const fs::path& p) {
    TMd5 md5;
    std::ifstream in(p, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // The last read is usually short: it sets failbit and ends the loop, but gcount still holds
    // the bytes read, so they are hashed. If the file cannot be opened, nothing is hashed and the
    // digest is that of empty input.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        md5.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return md5.HexDigest();
}

// Writes `size` bytes in blocks of 1 MiB. Both kinds of content are the same on every call for the
// same size, because the seed is fixed and the text depends only on the offset.
void MakeFile(const fs::path& p, int64_t size, bool compressible) {
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 rng(42);
    std::vector<char> block(1 << 20);
    for (int64_t done = 0; done < size;) {
        // Compressible content is log-like text rebuilt for each block. Each row carries the
        // offset at which it starts, so rows differ but share most of their bytes. Only the first
        // 1 MiB of the text is copied, so the last row of each block is cut short.
        if (compressible) {
            std::string text;
            while (text.size() < block.size())
                text +=
                    "row " + std::to_string(done + text.size()) + " of a log file, level INFO\n";
            std::memcpy(block.data(), text.data(), block.size());
        } else {
            // 1 MiB is a multiple of 8, so every 64-bit draw fits whole and no byte of the block
            // is left from the previous pass.
            for (std::size_t i = 0; i < block.size(); i += 8) {
                const uint64_t v = rng();
                std::memcpy(block.data() + i, &v, 8);
            }
        }
        // Only the last block can be short. For example, 2.5 MiB is written as 1 MiB, 1 MiB and
        // then 0.5 MiB.
        const auto n = static_cast<std::streamsize>(std::min<int64_t>(block.size(), size - done));
        out.write(block.data(), n);
        done += n;
    }
}

// One session shared by every measurement: orvane-host as a child process, and this process as the
// viewer side with its file-transfer engine. Start must succeed before Run or Ceiling is called.
struct Bench {
    test::TempDir tmp;
    std::unique_ptr<test::ChildProcess> host;
    std::shared_ptr<TWebRtcClientVcl> client;
    std::shared_ptr<TVRTCDesktopControl> control;
    std::shared_ptr<TOperatorFileAccess> access;
    std::shared_ptr<TVRTCFileTransfer> engine;
    std::unique_ptr<test::HostRelay> relay;
    // Atomics, because OnFileComplete may run on engine threads while Run polls them from the main
    // thread.
    std::atomic<int> completed{0}, failed{0};

    fs::path HostRoot() const { return tmp.path() / "host"; }
    fs::path Local() const { return tmp.path() / "local"; }

    // Starts the host with --fps 5 on its own root. It then builds the viewer side, attaches the
    // engine with access granted only to Local, and relays the host's output file to the viewer
    // side. It returns true once a frame to host1 can be sent within 60 s, that is, once the
    // session is up.
    bool Start() {
        fs::create_directories(HostRoot());
        fs::create_directories(Local());
        const std::string out = (tmp.path() / "host-out.txt").string();
        host = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-host",
            std::vector<std::string>{"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id",
                                     "viewer", "--files", HostRoot().string(), "--events",
                                     (tmp.path() / "events.jsonl").string(), "--fps", "5"},
            std::map<std::string, std::string>{}, out, true);
        auto side = test::StartViewerSide(ORVANE_ENGINE_DIR, "viewer");
        if (!side.control) {
            std::fprintf(stderr, "engine: %s\n", side.error.c_str());
            return false;
        }
        client = side.client;
        control = side.control;
        access = std::make_shared<TOperatorFileAccess>();
        access->Grant(Local().string());
        engine = AttachFileTransfer(control, access, false);
        // Deliver runs each handed-over callback at once on the calling thread instead of posting
        // it anywhere.
        engine->Deliver = [](std::function<void()> fn) { fn(); };
        engine->SetTempPath(tmp.dir() + "tmp");
        // FTS_Verifying also comes through this callback and counts as neither completed nor
        // failed. Every other status except FTS_Completed is a failure and is printed.
        engine->OnFileComplete = [this](const std::string&, const std::string&, int64_t,
                                        const std::string& name, uint32_t,
                                        TVRTCFileTrasnferStatus s, int) {
            if (s == FTS_Completed)
                ++completed;
            else if (s != FTS_Verifying) {
                ++failed;
                std::fprintf(stderr, "failed: %s %s\n", name.c_str(), StatusName(s));
            }
        };
        relay = std::make_unique<test::HostRelay>(*host, out, client, control, "host1");
        // SendFrame returns false until the call with host1 can carry data, so this retries until
        // the session is usable or 60 s pass.
        return test::WaitFor([&] { return control->SendFrame("host1", "|ImAlive|"); }, seconds(60));
    }

    // Bytes per second until `count` more files complete.
    double Run(const std::function<void()>& start, int count, int64_t bytes) {
        // The target is taken from the running count before `start` runs, so only files that
        // complete from now on are counted. For example, with 300 completed and count 300, the
        // target is 600.
        const int target = completed + count;
        const auto t0 = steady_clock::now();
        start();
        // `failed` is never reset, so once any file has failed, this and every later Run return
        // -1.
        if (!test::WaitFor([&] { return completed >= target || failed > 0; }, minutes(30)) ||
            failed > 0)
            return -1;
        // Returns `bytes` per second. Callers pass the file count as `bytes` to get files per
        // second instead; for example, 10 000 files in 20 s gives 500.
        return bytes / duration<double>(steady_clock::now() - t0).count();
    }

    // Measures the data channel alone. It opens a new ordered, low-priority channel, sends 64 KiB
    // messages while no more than 1 MiB is queued, and stops the clock only when the queue is
    // empty. The rate is therefore bytes delivered to the transport per second, not bytes queued.
    double Ceiling(int64_t megabytes) {
        IPeerPtr peer = control->GetPeer("host1");
        std::string label;
        const rtc_handle channel = peer->CreateDataChannelOrdered(label, DPC_kLow);
        const TKestApi& e = client->Engine();
        test::WaitFor([&] { return e.rtc_datachannel_state(channel) == 1; });
        // A tag no receiver acts on: the host's engine takes the bytes and drops them.
        std::vector<uint8_t> message(64 * 1024, 'Z');
        // For example, 256 MiB is 268 435 456 bytes, that is 4096 messages of 64 KiB.
        const int64_t total = megabytes << 20;
        const auto t0 = steady_clock::now();
        for (int64_t sent = 0; sent < total;) {
            // Pacing: above 1 MiB queued, it waits 200 µs instead of sending, so the send queue
            // does not grow without bound.
            if (e.rtc_get_buffered_amount(channel) > (1 << 20)) {
                std::this_thread::sleep_for(microseconds(200));
                continue;
            }
            if (e.rtc_send_dataByte(channel, message.data(), message.size()))
                sent += message.size();
        }
        test::WaitFor([&] { return e.rtc_get_buffered_amount(channel) == 0; }, minutes(5));
        // The channel is closed only after the rate is taken, so the close is not timed.
        const double rate = total / duration<double>(steady_clock::now() - t0).count();
        peer->CloseDataChannel(channel);
        return rate;
    }
};

// 4 KiB of random bytes in each of `files` files under `tree`, spread over 100 folders.
void MakeTree(const fs::path& tree, int files, unsigned seed) {
    // The fixed seed makes every run build the same tree. Each file goes to folder d(i % 100): for
    // example, f250.bin goes to d50.
    std::mt19937 rng(seed);
    for (int i = 0; i < files; ++i) {
        const fs::path folder = tree / ("d" + std::to_string(i % 100));
        fs::create_directories(folder);
        std::string content(4096, '\0');
        for (auto& c : content)
            c = static_cast<char>(rng());
        std::ofstream(folder / ("f" + std::to_string(i) + ".bin"), std::ios::binary) << content;
    }
}

// Files of `tree` that differ from (or are missing in) the upload's and the download's copies.
int CountDiffering(const fs::path& tree, const fs::path& up, const fs::path& down) {
    int differ = 0;
    // Each source file is compared with both copies, so `differ` can reach twice the number of
    // files.
    for (const auto& e : fs::recursive_directory_iterator(tree))
        if (e.is_regular_file()) {
            const auto rel = fs::relative(e.path(), tree);
            const std::string a = test::ReadFile(e.path());
            differ += test::ReadFile(up / rel) != a;
            differ += test::ReadFile(down / rel) != a;
        }
    return differ;
}

// Uploads `tree` to /<remote> on the host and fetches it back into <local>/<back>;
// files per second each way (negative on a failure).
std::pair<double, double> TreeBothWays(Bench& b, const fs::path& tree, int files,
                                       const std::string& remote, const std::string& back) {
    // Upload: the whole tree goes under /<remote>, where it lands as <remote>/<tree's name> on the
    // host (CountDiffering looks at many/tree). The rate is in files per second, because `files`
    // is passed as the byte count.
    const double up = b.Run(
        [&] {
            b.engine->PrepareToTransferLocalFiles({tree.string()}, "host1", "/" + remote, "LNX",
                                                  "PC", true, false, 1);
        },
        files, files);
    fs::create_directories(b.Local() / back);
    const double down = b.Run(
        [&] {
            // The remote path is written Windows-style and relative, .\<remote>\<tree's name>,
            // naming the folder the upload created.
            b.engine->PrepareToRequestRemoteFiles(
                {".\\" + remote + "\\" + tree.filename().string()}, "host1",
                (b.Local() / back).string(), "PC", true, false, 1);
        },
        files, files);
    return {up, down};
}

}  // namespace

int main(int argc, char** argv) {
    int64_t megabytes = 256;
    bool big = false;
    int files = 10000, runs = 3, profiled = 300;
    // Any argument that is not a known flag is taken as the size of the big files in MiB, at least
    // 1. A flag given last, without its value, is read as a size too. `--files` is not clamped.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--big")
            big = true;
        else if (a == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--timeline" && i + 1 < argc)
            profiled = std::max(0, std::atoi(argv[++i]));
        else
            megabytes = std::max<int64_t>(1, std::atoll(argv[i]));
    }
    Bench b;
    if (!b.Start()) {
        std::fprintf(stderr, "no session with orvane-host\n");
        return 1;
    }
    std::printf("machine load (1, 5, 15 min): %s", test::ReadFile("/proc/loadavg").c_str());
    // The ceiling is taken before and after the big files (the video's start
    // and other load move it); the ratios use the higher of the two.
    const double ceilingBefore = b.Ceiling(std::min<int64_t>(megabytes, 256));
    // Bytes per second are printed as MB/s, dividing by 10^6, not 2^20.
    std::printf("data channel ceiling on this session (64 KiB messages, 1 MiB queued): %.1f MB/s\n",
                ceilingBefore / 1e6);
    std::fflush(stdout);
    int fails = 0;

    // Where the time of one small file goes, viewer side, each way.
    if (profiled > 0) {
        // The timeline is attached only for this phase, so the later runs are not stamped. The
        // tree of `profiled` files is uploaded to /profiled, and therefore lies at
        // profiled/profiled on the host, where the download fetches it.
        const fs::path tree = b.Local() / "profiled";
        MakeTree(tree, profiled, 11);
        auto timeline = std::make_shared<TTransferTimeline>();
        b.engine->SetTimeline(timeline);
        const double up = b.Run(
            [&] {
                b.engine->PrepareToTransferLocalFiles({tree.string()}, "host1", "/profiled", "LNX",
                                                      "PC", true, false, 1);
            },
            profiled, profiled);
        const auto upReport = timeline->Report();
        // The timeline is cleared between the two directions, so the download report holds only
        // the download's steps.
        timeline->Clear();
        fs::create_directories(b.Local() / "profiled-back");
        const double down = b.Run(
            [&] {
                b.engine->PrepareToRequestRemoteFiles({".\\profiled\\profiled"}, "host1",
                                                      (b.Local() / "profiled-back").string(), "PC",
                                                      true, false, 1);
            },
            profiled, profiled);
        const auto downReport = timeline->Report();
        b.engine->SetTimeline(nullptr);
        // A bool adds 0 or 1: one failed direction or both count as one failure.
        fails += up <= 0 || down <= 0;
        std::printf("one 4 KiB file, viewer side, median time between steps (%d files each way)\n",
                    profiled);
        std::printf(" upload (the viewer sends; %.0f files/s while stamped):\n%s", up,
                    TTransferTimeline::Format(upReport).c_str());
        std::printf(" download (the viewer receives; %.0f files/s while stamped):\n%s", down,
                    TTransferTimeline::Format(downReport).c_str());
        std::fflush(stdout);
    }

    const int64_t size = megabytes << 20;
    std::vector<std::pair<std::string, double>> rates;
    // `runs` incompressible runs followed by one compressible run. For example, with --runs 3,
    // runs 0 to 2 send big.zip (NCOMP) and run 3 sends big.txt (ZLIB).
    const int total = runs + 1;
    for (int run = 0; run < total; ++run) {
        const bool compressible = run == runs;
        const std::string name = compressible ? "big.txt" : "big.zip";
        const fs::path source = b.Local() / name;
        MakeFile(source, size, compressible);
        const std::string md5 = FileMd5(source);
        const double up = b.Run(
            [&] {
                b.engine->PrepareToTransferLocalFiles({source.string()}, "host1", "/up", "LNX",
                                                      "PC", true, false, 1);
            },
            1, size);
        // The upload is checked by hashing the copy under the host's root. The download is then
        // fetched back from that same copy.
        const bool upOk = up > 0 && FileMd5(b.HostRoot() / "up" / name) == md5;
        fs::create_directories(b.Local() / "down");
        const double down = b.Run(
            [&] {
                // A remote entry is the path followed by "|" and its size in bytes.
                b.engine->PrepareToRequestRemoteFiles(
                    {"\\up\\" + name + "|" + std::to_string(size)}, "host1",
                    (b.Local() / "down").string(), "PC", true, false, 1);
            },
            1, size);
        const bool downOk = down > 0 && FileMd5(b.Local() / "down" / name) == md5;
        // Each direction that was too slow to finish, failed, or differs from the source adds one
        // failure.
        fails += !upOk + !downOk;
        const std::string label = compressible ? name : name + " run " + std::to_string(run + 1);
        rates.emplace_back(label + " upload", up);
        rates.emplace_back(label + " download", down);
        std::printf(
            "%s %lld MiB (%s): upload %.1f MB/s (%.0f%% of the ceiling, MD5 %s), download %.1f "
            "MB/s (%.0f%%, MD5 %s)\n",
            label.c_str(), static_cast<long long>(megabytes), compressible ? "ZLIB" : "NCOMP",
            up / 1e6, 100 * up / ceilingBefore, upOk ? "equal" : "DIFFERS", down / 1e6,
            100 * down / ceilingBefore, downOk ? "equal" : "DIFFERS");
        std::fflush(stdout);
        // All three copies are removed, so each run starts with neither side holding the file and
        // the disk does not keep gigabytes.
        fs::remove(source);
        fs::remove(b.Local() / "down" / name);
        fs::remove(b.HostRoot() / "up" / name);
    }

    const double ceilingAfter = b.Ceiling(std::min<int64_t>(megabytes, 256));
    std::printf(
        "data channel ceiling on this session (64 KiB messages, 1 MiB queued): %.1f MB/s before, "
        "%.1f MB/s after\n",
        ceilingBefore / 1e6, ceilingAfter / 1e6);
    std::printf("ratios above are to the ceiling before; to the higher of the two: see below\n");
    // The ratios printed above used ceilingBefore. These use the higher ceiling, so a ceiling
    // lowered by other load does not inflate the percentages.
    const double ceiling = std::max(ceilingBefore, ceilingAfter);
    for (const auto& [name, rate] : rates)
        std::printf("  %s: %.0f%% of %.1f MB/s\n", name.c_str(), 100 * rate / ceiling,
                    ceiling / 1e6);

    // Many small files in a tree of 100 folders.
    const fs::path tree = b.Local() / "tree";
    // Seed 7 gives content that differs from the profiled tree's (seed 11).
    MakeTree(tree, files, 7);
    const auto [upFiles, downFiles] = TreeBothWays(b, tree, files, "many", "back");
    const int differ =
        CountDiffering(tree, b.HostRoot() / "many" / "tree", b.Local() / "back" / "tree");
    fails += differ > 0 || upFiles <= 0 || downFiles <= 0;
    std::printf(
        "%d files of 4 KiB in 100 folders: upload %.0f files/s, download %.0f files/s, %d differ\n",
        files, upFiles, downFiles, differ);
    std::printf("machine load (1, 5, 15 min): %s", test::ReadFile("/proc/loadavg").c_str());
    std::fflush(stdout);

    if (big) {
        // 4 << 30 bytes, 4 GiB, made of incompressible content.
        const int64_t bigSize = int64_t{4} << 30;
        const fs::path source = b.Local() / "huge.iso";
        MakeFile(source, bigSize, false);
        // VmHWM never decreases, so each "after" value minus its "before" value is how much the
        // two transfers raised each process's highest resident size.
        const int64_t hostBefore = PeakRssKb(b.host->pid()), selfBefore = PeakRssKb(getpid());
        const double up = b.Run(
            [&] {
                b.engine->PrepareToTransferLocalFiles({source.string()}, "host1", "/up", "LNX",
                                                      "PC", true, false, 1);
            },
            1, bigSize);
        fs::create_directories(b.Local() / "down");
        const double down = b.Run(
            [&] {
                b.engine->PrepareToRequestRemoteFiles({"\\up\\huge.iso|" + std::to_string(bigSize)},
                                                      "host1", (b.Local() / "down").string(), "PC",
                                                      true, false, 1);
            },
            1, bigSize);
        // Only the round-trip copy is compared with the source. The host's copy is not hashed
        // here.
        const bool same = FileMd5(source) == FileMd5(b.Local() / "down" / "huge.iso");
        fails += !same || up <= 0 || down <= 0;
        std::printf(
            "4 GiB file: upload %.1f MB/s, download %.1f MB/s, MD5 %s; peak resident size: viewer "
            "side %lld -> %lld MB, host %lld -> %lld MB\n",
            up / 1e6, down / 1e6, same ? "equal" : "DIFFERS",
            static_cast<long long>(selfBefore / 1024),
            static_cast<long long>(PeakRssKb(getpid()) / 1024),
            static_cast<long long>(hostBefore / 1024),
            static_cast<long long>(PeakRssKb(b.host->pid()) / 1024));
    }
    // The engine is detached and the call closed before exit, so no transfer callback runs during
    // the removal below.
    DetachFileTransfer(b.control, b.engine);
    b.control->CloseViewerCall("host1", true);
    std::fflush(stdout);
    // _Exit skips destructors: the gigabytes of the run go now.
    std::error_code ec;
    // TempDir's destructor will not run, so the temporary tree, gigabytes after --big, is removed
    // by hand. Errors are ignored.
    fs::remove_all(b.tmp.path(), ec);
    // Exits with 2 if any check failed, 0 otherwise.
    std::_Exit(fails == 0 ? 0 : 2);
}
