// The host's clipboard-file description as the parent receives it: whatever
// the host wrote, the message lists only the entries that are there.

#include <gtest/gtest.h>

#include "pipe/pipe_messages.h"

namespace orvane {
namespace {

TEST(ClipboardFilesFromTheHost, HostileDescriptionsGiveNothingOrOnlyRealEntries) {
    const std::string entry =
        R"("file0":{"filename":"a.txt","fSize":"5","lastWrite":"t","type":"F"})";
    struct {
        std::string description;
        std::optional<std::string> files;
    } cases[] = {
        {"not json", std::nullopt},
        {"[1,2]", std::nullopt},
        {R"({"numfiles":"-1",)" + entry + "}", std::nullopt},
        {R"({"numfiles":"0",)" + entry + "}", std::nullopt},
        // A count with entries present, none of them worth a paste: an empty
        // file without a size, a folder without a path, a non-object, or no
        // entry at all. Nothing goes to the parent.
        {R"({"numfiles":"4","file0":{"filename":"e.txt","fSize":"0","type":"F"},)"
         R"("file1":{"filename":"","type":"D"},"file2":"x","file3":{"fSize":"9"}})",
         std::nullopt},
        {R"({"numfiles":"3"})", std::nullopt},
        // A count far above the entries present costs nothing and lists what is there.
        {R"({"numfiles":"1000000000",)" + entry +
             R"(,"file999999999":{"filename":"b","fSize":"1"}})",
         R"([{"filename":"a.txt","filesize":"5","type":"F","lastWRite":"t"},)"
         R"({"filename":"b","filesize":"1","type":"","lastWRite":""}])"},
        // Entries beyond the count, odd keys and non-objects are left out.
        {R"({"numfiles":"1",)" + entry +
             R"(,"file1":{"filename":"c","fSize":"1"},"file01":{"filename":"d","fSize":"1"},"file":3})",
         R"([{"filename":"a.txt","filesize":"5","type":"F","lastWRite":"t"}])"},
    };
    for (const auto& c : cases) {
        const auto line = pipemsg::ClipboardFiles("h1", "PC", c.description);
        ASSERT_EQ(line.has_value(), c.files.has_value()) << c.description;
        if (line) {
            EXPECT_EQ(
                *line,
                R"({"command":"PREPARECLIPFILE","peer":"h1","device":"PC","clipboardtype":"CLIPFILE","files":)" +
                    *c.files + "}");
        }
    }
}

}  // namespace
}  // namespace orvane
