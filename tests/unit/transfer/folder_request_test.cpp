// The rules a host's answer to a folder request must keep: where each file
// of the answer lands, that one answer is taken per request, and its bounds.

#include <gtest/gtest.h>

#include "transfer/folder_request.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = TFolderRequests::Clock;

TEST(FolderRequest, EntriesSplitWhereTheSizeIs) {
    struct Case {
        std::string line, sentDest, path;
        int64_t size;
    } cases[] = {
        {"C:\\r\\a.txt|12|C:\\dst\\r", "C:\\dst", "C:\\r\\a.txt", 12},
        // A "|" in the name, even one followed by digits.
        {"C:\\r\\a|7|b.txt|12|/home/op\\r", "/home/op", "C:\\r\\a|7|b.txt", 12},
        {"C:\\r\\a|b.txt|30", "", "C:\\r\\a|b.txt", 30},
    };
    for (const auto& c : cases) {
        std::string path;
        int64_t size = -1;
        ASSERT_TRUE(SplitSizedEntry(c.line, c.sentDest, path, size)) << c.line;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(size, c.size);
    }
    std::string path;
    int64_t size = 0;
    EXPECT_FALSE(SplitSizedEntry("no size here", "", path, size));
    // A size past 64 bits is not a size (and throws nothing).
    EXPECT_FALSE(SplitSizedEntry("C:\\r\\a|99999999999999999999|/op", "/op", path, size));
    EXPECT_EQ(RequestedFolderName("C:\\Reports\\", "PC"), "Reports");
    EXPECT_EQ(RequestedFolderName("/srv/data", "LNX"), "data");
    EXPECT_EQ(RequestedFolderName("C:\\", "PC"), "");
    EXPECT_EQ(RequestedFolderName("/", "MAC"), "");
}

TEST(FolderRequest, OneAnswerPerRequestAndNoneUnasked) {
    TFolderRequests requests;
    const auto t0 = Clock::now();
    std::vector<std::string> refused;
    auto free = [](const std::string&) -> int64_t { return 1000; };
    // Unasked: refused whole.
    EXPECT_TRUE(requests.Take("h", {"C:\\r\\a|1|/op"}, "PC", t0, free, refused).empty());
    EXPECT_EQ(refused.size(), 1u);
    ASSERT_TRUE(requests.Add("h", "C:\\r", "/op", "/op", "PC", false, t0));
    EXPECT_FALSE(requests.Add("h", "C:\\", "/op", "/op", "PC", false, t0));
    // The answer comes in two parts; the free space is asked once.
    int asked = 0;
    auto counting = [&](const std::string& folder) -> int64_t {
        ++asked;
        EXPECT_EQ(folder, "/op");
        return 1000;
    };
    auto part1 = requests.Take("h", {"C:\\r\\a|600|/op\\r"}, "PC", t0 + 1s, counting, refused);
    ASSERT_EQ(part1.size(), 1u);
    EXPECT_EQ(part1[0].localFolder, "/op/r");
    EXPECT_FALSE(part1[0].mayReplace);
    refused.clear();
    // The second part would pass the free space: refused, the rest too.
    auto part2 = requests.Take("h", {"C:\\r\\s\\b|300|x", "C:\\r\\c|200|x", "C:\\r\\d|1|x"}, "PC",
                               t0 + 2s, counting, refused);
    ASSERT_EQ(part2.size(), 1u);
    EXPECT_EQ(part2[0].localFolder, "/op/r/s");
    EXPECT_EQ(refused.size(), 2u);
    EXPECT_EQ(asked, 1);
    // After the answer is over, the same lines are an unasked answer.
    refused.clear();
    EXPECT_TRUE(requests
                    .Take("h", {"C:\\r\\e|1|/op"}, "PC", t0 + 2s + TFolderRequests::kPartsGap + 1s,
                          free, refused)
                    .empty());
    EXPECT_EQ(requests.Pending("h"), 0u);
    // An unanswered request does not wait for ever.
    ASSERT_TRUE(requests.Add("h", "C:\\r", "/op", "/op", "PC", true, t0));
    EXPECT_TRUE(requests
                    .Take("h", {"C:\\r\\a|1|/op"}, "PC", t0 + TFolderRequests::kUnansweredFor + 1s,
                          free, refused)
                    .empty());
}

}  // namespace
}  // namespace orvane
