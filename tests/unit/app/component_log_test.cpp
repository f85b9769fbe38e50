/*
 * Tests for TComponentLog, the per-component log files. Each test makes logs in a TempDir,
 * switches them on with SetLogActive(folder, active, debug) and writes with WriteLog. It then
 * calls GF_FlushComponentLogs with a ten-second limit before it reads the folder through Files,
 * which gathers the output by file-name prefix. The tests check which lines are kept, the file
 * name and line format, how a log is closed, and that owners of one stem share a single numbering
 * across threads.
 */
#include "app/component_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "app/txtlog.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono;

// Every file of the folder whose name starts with `stem` + "_", joined.
std::string Files(const test::TempDir& tmp, const std::string& stem,
                  std::vector<std::string>* names = nullptr) {
    std::string all;
    for (auto& f : std::filesystem::directory_iterator(tmp.path())) {
        const std::string name = f.path().filename().string();
        // rfind with start position 0 can only match at the front, so this is a prefix test: with
        // stem "VRTC_WView", a name such as "VRTC_WView_" plus eight digits plus ".log" is kept
        // and any other name is skipped.
        if (name.rfind(stem + "_", 0) != 0)
            continue;
        if (names)
            names->push_back(name);
        // directory_iterator visits files in an unspecified order, so the tests only search the
        // joined text and never depend on which file comes first.
        all += test::ReadFile(f.path());
    }
    return all;
}

// Which lines reach the file, by the switches and the kind of line.
TEST(ComponentLog, WritesByTheSwitchesAndTheKindOfLine) {
    // From the rows: once active, a line is written if any one of debug, error or however is set;
    // with all three false, as in the second row, nothing is written.
    struct Case {
        bool active, debug, error, however, written;
    } cases[] = {
        {false, true, true, true, false},  // off: nothing, not even errors
        {true, false, false, false, false}, {true, false, true, false, true},
        {true, false, false, true, true},   {true, true, false, false, true},
    };
    for (const Case& c : cases) {
        test::TempDir tmp;
        {
            TComponentLog log(logstem::kViewer);
            log.SetLogActive(tmp.dir(), c.active, c.debug);
            EXPECT_EQ(log.IsOpen(), c.active);
            log.WriteLog("[SetStatus] : Connected", c.error, c.however);
            GF_FlushComponentLogs(seconds(10));
        }
        std::vector<std::string> names;
        const std::string text = Files(tmp, "VRTC_WView", &names);
        SCOPED_TRACE(::testing::Message() << c.active << c.debug << c.error << c.however);
        // When no line is expected, not even an empty file may be left behind.
        if (!c.written) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(VRTC_WView_\d{8}\.log)"))) << names[0];
        // regex_match must cover the whole text, so the file holds exactly one line: three leading
        // bytes, the row number "[1] ", a date and a time down to milliseconds, " - ", the text,
        // and a CRLF ending.
        EXPECT_TRUE(std::regex_match(
            text,
            std::regex("\xEF\xBB\xBF\\[1\\] \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d\\.\\d\\d\\.\\d{3} - "
                       "\\[SetStatus\\] : Connected\r\n")))
            << text;
    }
}

// The file explorer's stem keeps its ".txt" inside the name; a folder not
// given leaves the log closed; switching off closes it.
TEST(ComponentLog, StemFolderAndSwitchingOff) {
    test::TempDir tmp;
    TComponentLog explorer(logstem::kFileExplorer);
    // An empty folder keeps the log closed, although active is true.
    explorer.SetLogActive("", true, true);
    EXPECT_FALSE(explorer.IsOpen());
    explorer.SetLogActive(tmp.dir(), true, true);
    explorer.WriteLog("[TVRTCFilesExplorer] listing");
    explorer.SetLogActive(tmp.dir(), false, true);
    EXPECT_FALSE(explorer.IsOpen());
    explorer.WriteLog("after the switch-off: lost");
    GF_FlushComponentLogs(seconds(10));
    std::vector<std::string> names;
    // The prefix is "VRTCFEx.txt_", so the name carries ".txt" before the eight digits.
    const std::string text = Files(tmp, "VRTCFEx.txt", &names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(VRTCFEx\.txt_\d{8}\.log)")));
    EXPECT_NE(text.find("[TVRTCFilesExplorer] listing"), std::string::npos);
    EXPECT_EQ(text.find("lost"), std::string::npos);
}

// Many owners of one file (file records) share its writer: one numbering, no
// number twice, every line kept, also when written from several threads.
TEST(ComponentLog, OwnersOfOneFileShareItsNumbering) {
    test::TempDir tmp;
    std::vector<std::unique_ptr<TComponentLog>> records;
    // Four owners of the same stem in the same folder.
    for (int i = 0; i < 4; ++i) {
        records.push_back(std::make_unique<TComponentLog>(logstem::kFileInfo));
        records.back()->SetLogActive(tmp.dir(), true, true);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 50; ++n)
                records[i]->WriteLog("record " + std::to_string(i));
        });
    for (auto& t : threads)
        t.join();
    GF_FlushComponentLogs(seconds(10));
    const std::string text = Files(tmp, "TFileInfo");
    // Each tag from "[1] " to "[200] " must occur once: a second find starting one character later
    // must fail. The brackets stop "[1] " from matching inside "[11] ".
    for (int row = 1; row <= 200; ++row) {
        const std::string tag = "[" + std::to_string(row) + "] ";
        const auto at = text.find(tag);
        ASSERT_NE(at, std::string::npos) << row;
        EXPECT_EQ(text.find(tag, at + 1), std::string::npos) << row;
    }
    EXPECT_EQ(text.find("[201] "), std::string::npos);
}

}  // namespace
}  // namespace orvane
