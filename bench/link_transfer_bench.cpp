// A download over a real-looking link: the real programs (parent, viewer,
// host) with their UDP traffic through the fault relay, its bandwidth capped
// and a round trip added, no loss. For each link: the rate of one
// incompressible download (256 MiB by default, LINK_MB to change), checked
// byte for byte, as a share of the cap; and, when it falls short, what held
// it back: full socket receive buffers (the kernel's drops), the relay's
// queue (packets it dropped), the sender's pacing (time it waited for room in
// the channel), or the transport's window (none of these), and the rate of
// the same download over the same round trip without the cap (what the
// programs and the relay carry on this machine at that moment).
// LINK_LOGS=<folder> keeps both programs' logs of each run there.
//
//   bench_link_transfer [--only 100|20]

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/fault_relay.h"
#include "tests/support/relayed_session.h"

using namespace orvane;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

struct TLink {
    const char* name;
    int64_t bitsPerSecond;
    int roundTripMs;
    double goal;  // share of the cap
};

void WriteRandomFile(const fs::path& p, int64_t size) {
    std::ofstream out(p, std::ios::binary);
    const std::string block = test::RandomBytes(1 << 20, 99);
    for (int64_t done = 0; done < size; done += static_cast<int64_t>(block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(
                                    static_cast<int64_t>(block.size()), size - done)));
}

bool SameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::string bx(1 << 20, '\0'), by(1 << 20, '\0');
    while (x && y) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount() || bx.compare(0, static_cast<std::size_t>(x.gcount()), by, 0,
                                                   static_cast<std::size_t>(y.gcount())) != 0)
            return false;
    }
    return !x && !y;
}

std::string AllFiles(const fs::path& folder) {
    std::string all;
    std::error_code ec;
    for (auto& f : fs::directory_iterator(folder, ec))
        all += test::ReadFile(f.path());
    return all;
}

// Packets the kernel dropped because a UDP socket's receive buffer was full,
// machine-wide (/proc/net/snmp): on loopback the relay and both engines are
// the receivers, and each drop is a loss to the transport.
uint64_t UdpReceiveBufferDrops() {
    std::istringstream in(test::ReadFile("/proc/net/snmp"));
    std::string header, values;
    while (std::getline(in, header)) {
        if (header.rfind("Udp:", 0) != 0 || !std::getline(in, values))
            continue;
        std::istringstream names(header), numbers(values);
        std::string name, number;
        while (names >> name && numbers >> number)
            if (name == "RcvbufErrors")
                return std::strtoull(number.c_str(), nullptr, 10);
    }
    return 0;
}

// The host sender's own account of the stream: seconds waiting for room.
double WaitedForRoom(const std::string& hostLog) {
    static const std::regex line(R"(handed to the channel in ([0-9.]+) s, ([0-9.]+) s waiting)");
    std::smatch m;
    double waited = -1;
    for (auto it = std::sregex_iterator(hostLog.begin(), hostLog.end(), line);
         it != std::sregex_iterator(); ++it)
        waited = std::atof((*it)[2].str().c_str());
    return waited;
}

// One download over the link (or, with `capped` false, over the same round
// trip without the cap); its rate, or a negative number when it failed.
double Run(const TLink& link, int64_t bytes, bool capped = true) {
    test::TFaultRelay relay(7);
    if (!relay.Start()) {
        std::printf("%s: relay: %s\n", link.name, relay.Error().c_str());
        return -1;
    }
    test::TFaultProfile profile;
    profile.bytesPerSecond = capped ? link.bitsPerSecond / 8 : 0;
    profile.delayMs = link.roundTripMs / 2;
    relay.SetProfile(profile);
    test::RelayedSession s(relay, "", ORVANE_BIN_DIR, ORVANE_ENGINE_DIR);
    const std::string name = "link.zip";  // sent as it is (NCOMP)
    WriteRandomFile(s.hostFiles / name, bytes);
    if (!s.Start()) {
        std::printf("%s: the session did not come up\n", link.name);
        return -1;
    }
    const uint64_t bufferDropsBefore = UdpReceiveBufferDrops();
    const auto start = steady_clock::now();
    s.RequestFile(name, static_cast<std::size_t>(bytes));
    const bool done = test::WaitFor(
        [&] {
            const std::string status = s.TransferStatus(name);
            return status == "COMPLETED" || status == "ERROR" || status == "CANCELLED";
        },
        minutes(30));
    const double seconds = duration<double>(steady_clock::now() - start).count();
    const bool whole = done && s.TransferStatus(name) == "COMPLETED" &&
                       SameFiles(s.hostFiles / name, s.Downloaded(name));
    const auto c = relay.Counters();
    const uint64_t bufferDrops = UdpReceiveBufferDrops() - bufferDropsBefore;
    const std::string hostLog = AllFiles(s.hostLog);
    s.Stop();
    const double cap = static_cast<double>(link.bitsPerSecond) / 8;
    const double rate = static_cast<double>(bytes) / seconds;
    if (!capped) {
        std::printf(
            "  the same %d ms round trip without the cap: %.2f MB/s (%s): what the programs "
            "and the relay carry on this machine now\n",
            link.roundTripMs, rate / 1e6, whole ? "byte-identical" : "NOT COMPLETE OR DIFFERENT");
        std::fflush(stdout);
        return whole ? rate : -1;
    }
    if (const char* dir = std::getenv("LINK_LOGS"); dir && *dir) {
        std::error_code ec;
        const fs::path to = fs::path(dir) / link.name;
        fs::create_directories(to, ec);
        fs::copy(s.logs, to / "viewer",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        fs::copy(s.hostLog, to / "host",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
    std::printf("%s: %" PRId64
                " MiB download in %.1f s, %.2f MB/s = %.0f%% of the cap (goal %.0f%%), %s; "
                "relay dropped %" PRIu64 " of %" PRIu64
                " packets to the viewer; full socket receive buffers dropped %" PRIu64
                " (machine-wide)\n",
                link.name, bytes >> 20, seconds, rate / 1e6, 100 * rate / cap, 100 * link.goal,
                whole ? "byte-identical" : "NOT COMPLETE OR DIFFERENT",
                static_cast<uint64_t>(c.lost[test::TFaultRelay::ToViewer]),
                static_cast<uint64_t>(c.received[test::TFaultRelay::ToViewer]), bufferDrops);
    if (whole && rate < link.goal * cap) {
        const double waited = WaitedForRoom(hostLog);
        std::printf("  what limits it: ");
        if (bufferDrops > 0)
            std::printf("full socket receive buffers (%" PRIu64
                        " packets dropped by the kernel): a reading thread fell behind, and the "
                        "transport's congestion control backs off at each loss\n",
                        bufferDrops);
        else if (c.lost[test::TFaultRelay::ToViewer] > 0)
            std::printf(
                "the relay's queue (%d ms at the cap) overflowed: the transport's "
                "congestion control backs off at each loss\n",
                profile.queueMs);
        else if (waited >= 0 && waited < 0.05 * seconds)
            std::printf(
                "the transport's window: the sender waited only %.1f s for room, the "
                "channel always had data queued\n",
                waited);
        else if (waited >= 0)
            std::printf(
                "the transport below the channel (its congestion or receive window): the "
                "channel held more than the sender's mark for %.1f s of %.1f s, so the sender "
                "always had data queued there\n",
                waited, seconds);
        else
            std::printf("unknown (no sender line in the host's log)\n");
    }
    std::fflush(stdout);
    // Short of the goal: is it the link or what the machine can carry now?
    if (whole && rate < link.goal * cap)
        Run(link, bytes, false);
    return whole ? rate : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mbText = std::getenv("LINK_MB");
    const int64_t mb = mbText && std::atoll(mbText) > 0 ? std::atoll(mbText) : 256;
    std::string only;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    const TLink links[] = {
        {"100 Mbit/s, 40 ms round trip", 100000000, 40, 0.85},
        {"20 Mbit/s, 150 ms round trip", 20000000, 150, 0.80},
    };
    std::printf("machine load (1, 5, 15 min): %s", test::ReadFile("/proc/loadavg").c_str());
    for (const auto& link : links) {
        if (!only.empty() && std::string(link.name).rfind(only + " ", 0) != 0)
            continue;
        Run(link, mb << 20);
    }
    return 0;
}
