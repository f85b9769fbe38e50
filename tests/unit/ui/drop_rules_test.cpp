// The checks of a drop on the remote screen and the gate that lets one host
// answer queue the dropped files.
#include "ui/drop_rules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

TEST(DropRules, RelayLimitAppliesUnlessTheConnectionIsKnownDirect) {
    struct Case {
        std::string protocol;
        int64_t total;
        bool allowed;
        int64_t limit;
    } cases[] = {
        {"", 2000000000, true, 2000000000},  // not yet known: counts as relayed
        {"", 2000000001, false, 2000000000}, {"relay", 2000000001, false, 2000000000},
        {"udp", 2000000001, true, 0},        {"host", 5000000000, true, 0},
    };
    for (const Case& c : cases) {
        int64_t limit = -1;
        EXPECT_EQ(GF_CheckTransferSize(c.total, IsDirectConnection(c.protocol), limit), c.allowed)
            << c.protocol << " " << c.total;
        EXPECT_EQ(limit, c.limit);
    }
}

TEST(DropRules, AFolderAnywhereRefusesTheWholeDrop) {
    test::TempDir dir;
    const std::string a = dir.dir() + "/a.txt", b = dir.dir() + "/b.bin", sub = dir.dir() + "/sub";
    std::ofstream(a) << "12345";
    std::ofstream(b) << "123";
    std::filesystem::create_directory(sub);
    std::vector<std::string> lines;
    const TDropCheck refused =
        CheckDroppedFiles({a, b, sub}, false, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_TRUE(refused.folder);
    EXPECT_FALSE(refused.allowed);
    EXPECT_TRUE(refused.files.empty());

    const TDropCheck ok = CheckDroppedFiles({a, b}, false, nullptr);
    EXPECT_TRUE(ok.allowed);
    EXPECT_EQ(ok.total, 8);
    EXPECT_EQ(ok.files, (std::vector<std::string>{a, b}));

    // A file that vanished counts -1 and is still offered: the engine reports its error.
    const TDropCheck gone = CheckDroppedFiles({dir.dir() + "/gone"}, false, nullptr);
    EXPECT_TRUE(gone.allowed);
    EXPECT_EQ(gone.total, -1);
}

TEST(DropRules, DestinationGetsTheHostsSeparator) {
    EXPECT_EQ(DropDestination("C:\\Users\\op\\Desktop", "PC"), "C:\\Users\\op\\Desktop\\");
    EXPECT_EQ(DropDestination("C:\\Users\\op\\Desktop\\", "PC"), "C:\\Users\\op\\Desktop\\");
    EXPECT_EQ(DropDestination("/home/op/Desktop", "LNX"), "/home/op/Desktop/");
    EXPECT_EQ(DropDestination("/Users/op/", "MAC"), "/Users/op/");
    // Mobile and unknown hosts are given Windows paths, as every other path rule gives them.
    for (const char* device : {"ADR", "AND", "IOS", ""})
        EXPECT_EQ(DropDestination("Download", device), "Download\\");
}

TEST(DropRules, OnlyOneTimelyAnswerTakesTheFiles) {
    using namespace std::chrono_literals;
    const auto t0 = TDropGate::Clock::now();
    std::string why;
    TDropGate gate;
    EXPECT_FALSE(gate.Take(t0, why)) << "unasked";

    gate.Begin();
    gate.Armed({"/a", "/b"}, t0);
    auto files = gate.Take(t0 + 2s, why);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->size(), 2u);
    EXPECT_FALSE(gate.Take(t0 + 3s, why)) << "a second answer for the same drop";
    EXPECT_EQ(why, "the drop was already answered");

    gate.Begin();
    gate.Armed({"/c"}, t0);
    EXPECT_FALSE(gate.Take(t0 + TDropGate::kAnswerBound + 1ms, why)) << "late";
    EXPECT_FALSE(gate.Take(t0 + TDropGate::kAnswerBound + 2ms, why));

    // A second drop replaces the first one's files before its answer arrives.
    gate.Begin();
    gate.Armed({"/first"}, t0);
    gate.Begin();
    gate.Armed({"/second"}, t0 + 1s);
    files = gate.Take(t0 + 2s, why);
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, std::vector<std::string>{"/second"});
}

}  // namespace
}  // namespace orvane
