// Files between the viewer side (the real client, desktop control and
// transfer engine, played here) and orvane-host in its own process, over a
// real WebRTC session on loopback: trees both ways, a cancel, a host that
// disappears mid-file, and the chunk-by-chunk protocol of older hosts with
// its block skip.

#include <signal.h>

#include "tests/integration/transfer_fixture.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RandomBytes;
using test::TextBytes;
using test::TransferSession;
using test::Tree;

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
    // The host's event line may follow the transfer's end by a moment.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return test::ReadFile(events()).find(
                       R"("operation":"RECEIVE","event":"END","status":"COMPLETED")") !=
                   std::string::npos;
        },
        30s));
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
    const std::string fileId = FileIdentifier("big.bin", "/in\\", "PC", "viewer", "host1");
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
