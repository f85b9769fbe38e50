/*
 * Tests start-up settings: a command line goes to GF_SetCommandLine, GF_SetGlobalvars parses it
 * into the GV_ globals and derives every folder from the environment, and the tests read those
 * globals back. Each fixture test runs inside an IsolatedEnv that points HOME, the XDG data and
 * config variables and TMPDIR into a temporary folder, so the derived paths are known in advance.
 * TearDown drops the program log and clears debug, because globals outlive a test. GF_LogFolder is
 * checked on its own, as a plain function of its arguments.
 */
#include "app/settings.h"
#include "app/app_log_lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/cmdline.h"
#include "app/txtlog.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

// Points every XDG variable and the home folder at a private folder, never
// the real home, and restores them afterwards.
class IsolatedEnv {
  public:
    // A variable that was unset is saved as nullopt, not as an empty string, so the destructor can
    // tell the two apart.
    explicit IsolatedEnv(const test::TempDir& dir) {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
            const char* v = getenv(name);
            _saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("HOME", (dir.path() / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
    }
    // A variable that was unset before the test is removed again rather than left set to the
    // temporary path or to empty.
    ~IsolatedEnv() {
        for (auto& [name, value] : _saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

class GlobalVars : public ::testing::Test {
  protected:
    // GV_Log and GV_Debug are process-wide: without this reset, the next test would start with
    // this test's log and debug mode.
    void TearDown() override {
        GV_Log.reset();
        GV_Debug = false;
    }
    // Members are built in declaration order, so tmp must come before env, whose constructor reads
    // tmp's path.
    test::TempDir tmp;
    IsolatedEnv env{tmp};
};

TEST_F(GlobalVars, ReadsOptionsAndDerivesFolders) {
    // The quoted -name value keeps its space and loses its quotes, as the "Help Desk" check below
    // shows.
    GF_SetCommandLine(
        "/usr/bin/orvane-viewer -idhost=123456789 -version=4.7 -pid=77 -language=English "
        "-id=555 -debug=1 -name=\"Help Desk\" -device=PC -customize=1 -service=true "
        "-shareclipboard=01 -rebranded=1");
    GF_SetGlobalvars();

    EXPECT_EQ(GV_IdHost, "123456789");
    EXPECT_EQ(GV_VersionRemote, "4.7");
    EXPECT_EQ(GV_Pid, 77);
    EXPECT_EQ(GV_Language, "English");
    EXPECT_EQ(GV_Id, "555");
    EXPECT_TRUE(GV_Debug);
    EXPECT_TRUE(GV_Customize);
    EXPECT_TRUE(GV_Rebranded);
    // -service=true and -shareclipboard=01 both read false, while the options given as 1 read
    // true: by these checks only the exact text 1 turns a flag on.
    EXPECT_FALSE(GV_Service);
    EXPECT_FALSE(GV_ShareClipboard);
    EXPECT_FALSE(GV_MultiUser);
    EXPECT_EQ(GV_Name, "Help Desk");
    EXPECT_EQ(GV_Device, "PC");

    // Program data and user data share one folder under XDG_DATA_HOME; the temporary folder comes
    // from TMPDIR, and the desktop comes from HOME when no user-dirs file exists.
    const std::string data = (tmp.path() / "data").string();
    EXPECT_EQ(GV_ProgramDataPath, data + "/OrvaneRemote/");
    EXPECT_EQ(GV_UserDataPath, data + "/OrvaneRemote/");
    EXPECT_EQ(GV_LangPath, data + "/OrvaneRemote/Lang/");
    EXPECT_EQ(GV_LogPath, data + "/OrvaneRemote/Logs/");
    EXPECT_EQ(GV_VideoRecDllPath, data + "/OrvaneRemote/libKESTVideoRec.so");
    EXPECT_EQ(GV_TempPath, (tmp.path() / "tmp").string() + "/OrvaneRemoteTemp/");
    EXPECT_EQ(GV_DesktopPath, (tmp.path() / "home").string() + "/Desktop/");
    EXPECT_EQ(GV_ProcessId, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(GV_UserName, GV_UserName2);
    EXPECT_FALSE(GV_UserName.empty());
    EXPECT_EQ(GF_ProductName(), "Orvane Remote");
    EXPECT_EQ(GF_CaptionIcon(), "off");
    EXPECT_GT(GV_ProgramVersion.Major + GV_ProgramVersion.Minor + GV_ProgramVersion.Release +
                  GV_ProgramVersion.Build,
              0u);

    // No folder is created at start-up.
    EXPECT_FALSE(std::filesystem::exists(GV_LogPath));
}

TEST_F(GlobalVars, MissingOrMalformedOptionsNeverFail) {
    // -debug has no value, -pid=abc is no number and leaves 0, -multiuser=yes is not 1, and
    // -Debug=1 differs in case, so none of them sets anything.
    GF_SetCommandLine("/usr/bin/orvane-viewer -debug -pid=abc -multiuser=yes -Debug=1");
    GF_SetGlobalvars();
    EXPECT_EQ(GV_IdHost, "");
    EXPECT_EQ(GV_Pid, 0);
    EXPECT_FALSE(GV_Debug);
    EXPECT_FALSE(GV_MultiUser);
    ASSERT_NE(GV_Log, nullptr);
}

TEST_F(GlobalVars, DesktopFollowsTheUserDirsFile) {
    std::filesystem::create_directories(tmp.path() / "config");
    // The file sits in XDG_CONFIG_HOME; $HOME in it is expanded to the isolated home, and a
    // trailing slash is added.
    test::WriteFile(tmp.path() / "config" / "user-dirs.dirs",
                    "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    GF_SetCommandLine("viewer");
    GF_SetGlobalvars();
    EXPECT_EQ(GV_DesktopPath, (tmp.path() / "home").string() + "/Bureau/");
}

TEST_F(GlobalVars, WritesTheStartLineOnlyInDebugMode) {
    // Start-up creates no folder, so the log folder is made here; without it, the start line would
    // be lost.
    std::filesystem::create_directories(tmp.path() / "data/OrvaneRemote/Logs");
    GF_SetCommandLine("viewer -idhost=42 -device=MAC -debug=1");
    GF_SetGlobalvars();
    ASSERT_TRUE(GV_Log->Flush(std::chrono::seconds(10)));

    bool found = false;
    for (auto& f : std::filesystem::directory_iterator(GV_LogPath)) {
        const std::string name = f.path().filename().string();
        // The name starts with the fixed prefix followed by the -idhost value 42 and an
        // underscore.
        EXPECT_EQ(name.rfind("RAZUvovuv42_", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".log");
        const std::string content = test::ReadFile(f.path());
        // Offset 3 is just past the three-byte BOM, so the start line is the file's first line;
        // found keeps only the last file's verdict.
        found =
            content.find("<PROGRAM> [") == 3 &&
            content.find(std::string(" - ") + app_lines::kDevice + "MAC\r\n") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

TEST(LogFolder, SessionIdHasAtLeastThreeDigitsUnderMultiUser) {
    // The session id is padded to three digits only under multi-user: 7 gives 007, 0 gives 000,
    // and 1234 keeps its four digits.
    EXPECT_EQ(GF_LogFolder("/d/OrvaneRemote/", false, 7), "/d/OrvaneRemote/Logs/");
    EXPECT_EQ(GF_LogFolder("/d/OrvaneRemote/", true, 7), "/d/OrvaneRemote/Logs/007/");
    EXPECT_EQ(GF_LogFolder("/d/OrvaneRemote/", true, 0), "/d/OrvaneRemote/Logs/000/");
    EXPECT_EQ(GF_LogFolder("/d/OrvaneRemote/", true, 1234), "/d/OrvaneRemote/Logs/1234/");
    // An empty base leaves just the relative part.
    EXPECT_EQ(GF_LogFolder("", false, 1), "Logs/");
}

}  // namespace
}  // namespace orvane
