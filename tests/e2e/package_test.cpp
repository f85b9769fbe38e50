// The Debian packages as a user gets them: built by CPack from this build,
// checked by lintian, unpacked into a private root, and a session run from the
// unpacked programs alone (host, parent stand-in and viewer on loopback under
// Xvfb). A file missing from a package, or a library the installed viewer
// cannot find, fails here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"

namespace orvane {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

const std::string kPrivateLibs = "/usr/" ORVANE_PRIVATE_LIBDIR "/";

// Runs a program to its end (bounded) with its output in `outPath`; its exit code, or -1.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outPath, seconds timeout = seconds(600)) {
    test::ChildProcess p(program, args, {}, outPath);
    if (!p.started())
        return -1;
    return p.Wait(timeout).value_or(-1);
}

class Package : public ::testing::Test {
  protected:
    // Both packages, built once for the suite into its own folder.
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        const std::string log = dir->dir() + "cpack.txt";
        const int rc = RunProgram("/usr/bin/cpack",
                                  {"-G", "DEB", "--config", ORVANE_BUILD_DIR "/CPackConfig.cmake",
                                   "-B", dir->dir() + "out"},
                                  log);
        for (auto& f : fs::directory_iterator(dir->path() / "out"))
            if (f.path().extension() == ".deb") {
                const std::string name = f.path().filename().string();
                if (name.rfind("orvane-remote-viewer_", 0) == 0)
                    viewerDeb = f.path().string();
                if (name.rfind("orvane-remote-tools_", 0) == 0)
                    toolsDeb = f.path().string();
            }
        if (rc != 0 || viewerDeb.empty() || toolsDeb.empty())
            cpackOutput = test::ReadFile(log);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(viewerDeb.empty()) << cpackOutput;
        ASSERT_FALSE(toolsDeb.empty()) << cpackOutput;
    }

    static std::string DebInfo(const std::string& deb, const std::vector<std::string>& args) {
        test::TempDir t;
        std::vector<std::string> all = args;
        all.push_back(deb);
        RunProgram("/usr/bin/dpkg-deb", all, t.dir() + "out.txt", seconds(60));
        return test::ReadFile(t.path() / "out.txt");
    }

    static inline test::TempDir* dir = nullptr;
    static inline std::string viewerDeb, toolsDeb, cpackOutput;
};

TEST_F(Package, EachPackageHoldsItsFilesAndTheScannedDependencies) {
    struct Case {
        std::string deb;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {viewerDeb,
         {"./usr/bin/orvane-viewer", "." + kPrivateLibs + "libOrvaneKEST.so",
          "." + kPrivateLibs + "libKESTVideoRec.so",
          "./usr/share/applications/com.orvane.RemoteViewer.desktop",
          "./usr/share/metainfo/com.orvane.RemoteViewer.metainfo.xml",
          "./usr/share/icons/hicolor/scalable/apps/com.orvane.RemoteViewer.svg",
          "./usr/share/man/man1/orvane-viewer.1.gz",
          "./usr/share/doc/orvane-remote-viewer/copyright"}},
        {toolsDeb,
         {"./usr/bin/orvane-host", "./usr/bin/orvane-parent",
          "./usr/share/man/man1/orvane-host.1.gz", "./usr/share/man/man1/orvane-parent.1.gz",
          "./usr/share/doc/orvane-remote-tools/copyright"}},
    };
    for (const Case& c : cases) {
        const std::string listing = DebInfo(c.deb, {"-c"});
        for (const std::string& f : c.files)
            EXPECT_NE(listing.find(" " + f + "\n"), std::string::npos) << c.deb << ": " << f;
        // Nothing of the build tree or of the tests comes along.
        EXPECT_EQ(listing.find("/include/"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("e2e_"), std::string::npos) << listing;
    }
    // The scan of the binaries names the libraries' packages (no hand-written list).
    const std::string viewerDepends = DebInfo(viewerDeb, {"-f"});
    EXPECT_NE(viewerDepends.find("libqt6widgets6"), std::string::npos) << viewerDepends;
    EXPECT_NE(viewerDepends.find("libsqlcipher"), std::string::npos) << viewerDepends;
    EXPECT_NE(viewerDepends.find("libavcodec"), std::string::npos)
        << viewerDepends;  // the recorder's
    const std::string toolsControl = DebInfo(toolsDeb, {"-f"});
    EXPECT_NE(toolsControl.find("orvane-remote-viewer (= "), std::string::npos) << toolsControl;
}

TEST_F(Package, LintianFindsNoErrors) {
    const std::string out = dir->dir() + "lintian.txt";
    RunProgram("/usr/bin/lintian", {"--tag-display-limit", "0", viewerDeb, toolsDeb}, out);
    const std::string report = test::ReadFile(out);
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    // lintian ran and read both packages (it names a package on each finding, and says
    // nothing when all is well; a crash would name neither).
    EXPECT_EQ(report.find("internal error"), std::string::npos) << report;
}

TEST_F(Package, ASessionRunsFromTheUnpackedPrograms) {
    test::TempDir tmp;
    const fs::path root = tmp.path() / "root";
    ASSERT_EQ(RunProgram("/usr/bin/dpkg-deb", {"-x", viewerDeb, root.string()},
                         tmp.dir() + "x1.txt", seconds(60)),
              0);
    ASSERT_EQ(RunProgram("/usr/bin/dpkg-deb", {"-x", toolsDeb, root.string()}, tmp.dir() + "x2.txt",
                         seconds(60)),
              0);

    // Only what the package brings: no engine or recorder named from outside, an empty
    // user-data folder.
    unsetenv("ORVANE_ENGINE_DIR");
    unsetenv("ORVANE_RECORDER_DIR");
    test::Xvfb x("1280x800x24");
    ASSERT_TRUE(x.Started());
    const std::string bin = (root / "usr/bin").string();
    const std::string out = tmp.dir() + "pipe.txt";
    test::ChildProcess parent(
        bin + "/orvane-parent",
        {"--auto-ack", "--out", out, "--host",
         bin + "/orvane-host --id 123456789 --viewer-id viewer", "--set",
         "RecordingPath=" + tmp.dir() + "rec/", "--", "-idhost=123456789", "-id=viewer", "-debug=1",
         "-device=PC"},
        std::map<std::string, std::string>{{"HOME", (tmp.path() / "home").string()},
                                           {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                                           {"XDG_RUNTIME_DIR", tmp.path().string()},
                                           {"QT_QPA_PLATFORM", "xcb"},
                                           {"DISPLAY", x.Display()}},
        tmp.dir() + "parent-stderr.txt", true);
    ASSERT_TRUE(parent.started());

    const auto viewerLog = [&] {
        const fs::path logs = tmp.path() / "data/OrvaneRemote/Logs";
        std::error_code ec;
        for (auto& f : fs::directory_iterator(logs, ec))
            if (f.path().filename().string().rfind("RAZUvovuv", 0) == 0)
                return test::ReadFile(f.path());
        return std::string();
    };
    ASSERT_TRUE(test::WaitFor(
        [&] { return viewerLog().find(ui_lines::kConnected) != std::string::npos; }, seconds(60)))
        << test::ReadFile(tmp.path() / "parent-stderr.txt") << viewerLog();
    ASSERT_TRUE(test::WaitFor(
        [&] { return test::ReadFile(out).find("\"CONTOHOST\"") != std::string::npos; },
        seconds(30)));
    // The engine came from the package's private folder (the user-data folder is empty),
    // and so did the recorder.
    const std::string log = viewerLog();
    EXPECT_EQ(log.find("Can not load"), std::string::npos) << log;
    EXPECT_EQ(log.find(ui_lines::kRecorderUnusable), std::string::npos) << log;

    ASSERT_TRUE(parent.WriteStdin("{\"command\":\"DISEXT\"}\n"));
    EXPECT_EQ(parent.Wait(seconds(60)), 0);
}

}  // namespace
}  // namespace orvane
