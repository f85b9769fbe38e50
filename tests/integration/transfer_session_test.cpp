// Files between the viewer side (the real client, desktop control and
// transfer engine, played here) and orvane-host in its own process, over a
// real WebRTC session on loopback: trees both ways, a cancel, a host that
// disappears mid-file, and the chunk-by-chunk protocol of older hosts with
// its block skip.

#include <gtest/gtest.h>

#include <signal.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include "tests/support/host_relay.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/file_naming.h"
#include "transfer/session_link.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::string TextBytes(std::size_t n) {
    std::string s;
    while (s.size() < n)
        s += "line " + std::to_string(s.size()) + " of a compressible file\n";
    s.resize(n);
    return s;
}

// Every regular file below `root`, relative path -> content.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[fs::relative(e.path(), root).string()] = test::ReadFile(e.path());
    return out;
}

struct Ends {
    std::mutex mutex;
    std::map<std::string, TVRTCFileTrasnferStatus> status;  // by file name
    std::vector<std::string> log;
    int progress = 0;

    std::size_t Count(TVRTCFileTrasnferStatus s) {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (auto& [name, st] : status)
            n += st == s;
        return n;
    }
    bool Logged(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& l : log)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

class TransferSession : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> hostArgs = {}) {
        fs::create_directories(hostRoot());
        std::vector<std::string> args = {
            "--engine",    ORVANE_ENGINE_DIR, "--id",    "host1",
            "--viewer-id", "viewer",          "--files", hostRoot().string(),
            "--events",    events(),          "--log",   tmp.dir() + "hostlog"};
        fs::create_directories(tmp.path() / "hostlog");
        args.insert(args.end(), hostArgs.begin(), hostArgs.end());
        host =
            std::make_unique<test::ChildProcess>(std::string(ORVANE_BIN_DIR) + "/orvane-host", args,
                                                 std::map<std::string, std::string>{}, out(), true);
        ASSERT_TRUE(host->started());
        auto side = test::StartViewerSide(ORVANE_ENGINE_DIR, "viewer");
        ASSERT_TRUE(side.control) << side.error;
        client = side.client;
        control = side.control;
        access = std::make_shared<TOperatorFileAccess>();
        access->Grant(local().string());
        engine = AttachFileTransfer(control, access, false);
        engine->Deliver = [](std::function<void()> fn) { fn(); };
        engine->SetTempPath(tmp.dir() + "tmp");
        engine->Log = [this](const std::string& line, bool) {
            std::lock_guard lock(ends.mutex);
            ends.log.push_back(line);
        };
        engine->OnFileComplete = [this](const std::string&, const std::string&, int64_t,
                                        const std::string& name, uint32_t,
                                        TVRTCFileTrasnferStatus status, int) {
            if (status == FTS_Verifying)
                return;
            std::lock_guard lock(ends.mutex);
            ends.status[name] = status;
        };
        engine->OnSendBytes =
            engine->OnReceiveBytes = [this](const std::string&, int64_t, int64_t, int64_t) {
                std::lock_guard lock(ends.mutex);
                ++ends.progress;
            };
        relay = std::make_unique<test::HostRelay>(*host, out(), client, control, "host1");
        ASSERT_TRUE(test::WaitFor(
            [&] {
                IPeerPtr p = control->GetPeer("host1");
                return p && (p->GetConnectionStatus() == pcCONNECTED ||
                             p->GetConnectionStatus() == pcCOMPLETED);
            },
            60s))
            << test::ReadFile(out());
        // The host's channels are open once it answers.
        ASSERT_TRUE(test::WaitFor([&] { return control->SendFrame("host1", "|ImAlive|"); }, 30s));
    }

    void TearDown() override {
        if (engine)
            DetachFileTransfer(control, engine);
        if (control)
            control->CloseViewerCall("host1", false);
        relay.reset();
    }

    fs::path hostRoot() const { return tmp.path() / "host"; }
    fs::path local() const { return tmp.path() / "local"; }
    std::string out() const { return (tmp.path() / "host-out.txt").string(); }
    std::string events() const { return (tmp.path() / "events.jsonl").string(); }
    std::string Diagnostics() {
        std::string all = test::ReadFile(out());
        if (all.size() > 4000)
            all = all.substr(all.size() - 4000);
        std::lock_guard lock(ends.mutex);
        std::string log;
        for (const auto& l : ends.log)
            log += l + "\n";
        if (log.size() > 4000)
            log = log.substr(log.size() - 4000);
        std::string hostLog;
        for (const auto& e : fs::directory_iterator(tmp.path() / "hostlog")) {
            std::string text = test::ReadFile(e.path());
            if (text.size() > 3000)
                text = text.substr(text.size() - 3000);
            hostLog += e.path().filename().string() + ":\n" + text + "\n";
        }
        return "host:\n" + all + "\nhost logs:\n" + hostLog + "\nviewer:\n" + log;
    }

    test::TempDir tmp;
    std::unique_ptr<test::ChildProcess> host;
    std::shared_ptr<TWebRtcClientVcl> client;
    std::shared_ptr<TVRTCDesktopControl> control;
    std::shared_ptr<TOperatorFileAccess> access;
    std::shared_ptr<TVRTCFileTransfer> engine;
    std::unique_ptr<test::HostRelay> relay;
    Ends ends;
};

TEST_F(TransferSession, TreeGoesUpAndComesBackByteIdentical) {
    const fs::path tree = local() / "up" / "tree";
    fs::create_directories(tree / "sub" / "deeper");
    const std::map<std::string, std::string> files = {
        {"empty.txt", ""},
        {"one-chunk.bin", RandomBytes(ChunkLength, 1)},
        {"sub/two-chunks.bin", RandomBytes(2 * ChunkLength, 2)},
        {"sub/notes.txt", TextBytes(300000)},
        {"sub/deeper/archive.zip", RandomBytes(3 * ChunkLength + 17, 3)},
        {"sub/deeper/small.txt", "hello"},
    };
    for (const auto& [name, content] : files)
        test::WriteFile(tree / name, content);
    Start();

    engine->PrepareToTransferLocalFiles({tree.string()}, "host1", "/incoming", "LNX", "PC", true,
                                        false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return ends.Count(FTS_Completed) == files.size(); }, 120s))
        << Diagnostics();
    EXPECT_EQ(Tree(hostRoot() / "incoming" / "tree"), files);
    EXPECT_GT(ends.progress, 0);
    EXPECT_EQ(engine->NumFileInQueue(), 0);

    // The host's folder comes back below a folder chosen here.
    const fs::path down = local() / "down";
    fs::create_directories(down);
    {
        std::lock_guard lock(ends.mutex);
        ends.status.clear();
    }
    engine->PrepareToRequestRemoteFiles({".\\incoming\\tree"}, "host1", down.string(), "PC", true,
                                        false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return ends.Count(FTS_Completed) == files.size(); }, 120s))
        << Diagnostics();
    EXPECT_EQ(Tree(down / "tree"), files);
    // No temporary file stays behind on either side.
    for (const auto& root : {hostRoot(), down})
        for (const auto& e : fs::recursive_directory_iterator(root))
            EXPECT_NE(e.path().extension(), ".qxpf") << e.path();
    EXPECT_NE(test::ReadFile(events()).find(
                  R"("operation":"RECEIVE","event":"END","status":"COMPLETED")"),
              std::string::npos);
}

TEST_F(TransferSession, CancelInTheMiddleLeavesTheOldFile) {
    const std::string big = RandomBytes(24 << 20, 7);
    fs::create_directories(local());
    test::WriteFile(local() / "big.bin", big);
    fs::create_directories(hostRoot() / "in");
    test::WriteFile(hostRoot() / "in" / "big.bin", "the old file");
    Start();
    engine->PrepareToTransferLocalFiles({(local() / "big.bin").string()}, "host1", "/in", "LNX",
                                        "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor(
        [&] {
            std::lock_guard lock(ends.mutex);
            return ends.progress >= 5;
        },
        60s))
        << Diagnostics();
    ASSERT_EQ(engine->ActiveFiles(), 1u);
    // The record's identifier is the one the host computed.
    const std::string fileId =
        FileIdentifier((local() / "big.bin").string(), "/in\\", "PC", "viewer", "host1");
    engine->StopTransferFile(fileId, TListCode::Queue, TCallerRole::Host);
    ASSERT_TRUE(test::WaitFor([&] { return ends.Count(FTS_Cancelled) == 1; })) << Diagnostics();
    // The host drops its side: the old file is untouched and no part is left.
    ASSERT_TRUE(test::WaitFor([&] {
        return test::ReadFile(events()).find(R"("status":"CANCELLED")") != std::string::npos;
    })) << Diagnostics();
    EXPECT_EQ(test::ReadFile(hostRoot() / "in" / "big.bin"), "the old file");
    EXPECT_FALSE(fs::exists(hostRoot() / "in" / (fileId + ".qxpf")));
}

TEST_F(TransferSession, HostThatDiesMidFileLeavesNothingUnderTheFinalName) {
    fs::create_directories(hostRoot() / "C" / "out");
    test::WriteFile(hostRoot() / "C" / "out" / "large.bin", RandomBytes(48 << 20, 9));
    fs::create_directories(local() / "dl");
    test::WriteFile(local() / "dl" / "large.bin", "previous content");
    Start();
    engine->PrepareToRequestRemoteFiles({"C:\\out\\large.bin|" + std::to_string(48 << 20)}, "host1",
                                        (local() / "dl").string(), "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor(
        [&] {
            std::lock_guard lock(ends.mutex);
            return ends.progress >= 5;
        },
        60s))
        << Diagnostics();
    ::kill(host->pid(), SIGKILL);
    host->Wait(10s);
    ASSERT_TRUE(test::WaitFor([&] { return ends.Count(FTS_FileError) == 1; }, 90s))
        << Diagnostics();
    EXPECT_EQ(test::ReadFile(local() / "dl" / "large.bin"), "previous content");
    EXPECT_EQ(engine->ActiveFiles(), 0u);
}

TEST_F(TransferSession, OlderHostGetsChunkRequestsAndSkipsBlocksAlreadyHere) {
    // 25 chunks; the first 20 (two blocks) are already here, identical.
    const std::string content = RandomBytes(25 * ChunkLength - 5, 11);
    fs::create_directories(hostRoot() / "C" / "docs");
    test::WriteFile(hostRoot() / "C" / "docs" / "report.dat", content);
    fs::create_directories(local() / "dl");
    std::string partial = content.substr(0, 20 * ChunkLength) + RandomBytes(3 * ChunkLength, 12);
    test::WriteFile(local() / "dl" / "report.dat", partial);
    // Also a fresh file, upload, on the same protocol.
    test::WriteFile(local() / "up.txt", TextBytes(130000));
    Start({"--version", "40301001", "--json-version", "0"});

    engine->PrepareToRequestRemoteFiles({"C:\\docs\\report.dat|" + std::to_string(content.size())},
                                        "host1", (local() / "dl").string(), "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return ends.Count(FTS_Completed) == 1; }, 120s))
        << Diagnostics();
    EXPECT_EQ(test::ReadFile(local() / "dl" / "report.dat"), content);
    EXPECT_TRUE(ends.Logged("block at chunk 1 taken from the local copy")) << Diagnostics();
    EXPECT_TRUE(ends.Logged("block at chunk 11 taken from the local copy")) << Diagnostics();
    EXPECT_FALSE(ends.Logged("block at chunk 21 taken from the local copy"));

    engine->PrepareToTransferLocalFiles({(local() / "up.txt").string()}, "host1", "C:\\docs", "LNX",
                                        "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return ends.Count(FTS_Completed) == 2; }, 120s))
        << Diagnostics();
    EXPECT_EQ(test::ReadFile(hostRoot() / "C" / "docs" / "up.txt"), TextBytes(130000));
}

}  // namespace
}  // namespace orvane
