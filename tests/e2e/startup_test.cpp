// The viewer started as the parent starts it, with no parent ever connecting.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_log_lines.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono;

// Starts orvane-viewer with only the command line a parent would give, in a private home with Qt's
// offscreen platform, and lets no parent connect. It waits up to a minute for the viewer to exit
// on its own and expects code zero after at least about 15 s. It then reads the first file in the
// log folder and checks its name prefix, its header, and the device, language and
// missing-language-file lines.
TEST(ViewerStartup, WritesItsLogAndLeavesWithCodeZeroWithoutHello) {
    test::TempDir tmp;
    const auto logs = tmp.path() / "data/OrvaneRemote/Logs";
    // The viewer writes its log only into a folder that already exists.
    std::filesystem::create_directories(logs);

    const auto start = steady_clock::now();
    test::ChildProcess viewer(std::string(ORVANE_BIN_DIR) + "/orvane-viewer",
                              {"-idhost=123456789", "-debug=1", "-language=English"},
                              {{"HOME", (tmp.path() / "home").string()},
                               {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                               {"XDG_RUNTIME_DIR", tmp.path().string()},
                               {"QT_QPA_PLATFORM", "offscreen"}},
                              (tmp.path() / "stdout.txt").string());
    ASSERT_TRUE(viewer.started());
    const auto code = viewer.Wait(seconds(60));
    // An empty result means the viewer was still running when the 60 s ran out.
    ASSERT_TRUE(code.has_value()) << "the viewer did not end on its own";
    EXPECT_EQ(*code, 0);
    // It waited for the parent's HELLO for 15 s before giving up.
    EXPECT_GE(steady_clock::now() - start, milliseconds(14900));

    std::vector<std::filesystem::path> files;
    for (auto& f : std::filesystem::directory_iterator(logs))
        files.push_back(f.path());
    ASSERT_GE(files.size(), 1u);
    const std::string name = files[0].filename().string();
    // rfind at position 0 matches only at the start, so this checks a prefix that ends with the
    // -idhost value.
    EXPECT_EQ(name.rfind("RAZUvovuv123456789_", 0), 0u) << name;

    const std::string content = test::ReadFile(files[0]);
    // The file starts with a UTF-8 byte order mark, then a header carrying the viewer's own
    // process id.
    const std::string header = "\xEF\xBB\xBF<PROGRAM> [" + std::to_string(viewer.pid()) + "|";
    EXPECT_EQ(content.rfind(header, 0), 0u) << content;
    EXPECT_NE(content.find(std::string(" - ") + app_lines::kDevice + "\r\n"), std::string::npos)
        << content;
    EXPECT_NE(content.find(std::string(" - ") + app_lines::kLanguage + "English\r\n"),
              std::string::npos);
    EXPECT_NE(content.find(std::string(" - ") + app_lines::kLanguageFileMissing +
                           (tmp.path() / "data/OrvaneRemote/Lang/LangEnglish").string()),
              std::string::npos);
}

}  // namespace
}  // namespace orvane
