// The remote explorer's protocol between the viewer side (the real client and
// desktop control, played here) and orvane-host in its own process over a
// real WebRTC session on loopback: listings in both encodings from a Linux
// and a PC host, a listing that needs several messages, a delete answered by
// a "D" list, a created folder and the drop folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "tests/support/host_relay.h"
#include "tests/support/process.h"
#include "tests/support/quiet_viewer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/remote_listing.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records what the desktop control hands the viewer control for its explorer.
class ExplorerViewer : public test::TQuietViewer {
  public:
    using TQuietViewer::TQuietViewer;
    // Appends every listing with its folder instead of replacing, so a folder listed twice keeps
    // both answers and Listing picks the newest; the test thread reads these members under the
    // same mutex.
    void SetFileList(const std::string& folder, const std::vector<std::string>& lines) override {
        std::lock_guard lock(mutex);
        listings.emplace_back(folder, lines);
    }
    // Appends the paths of each call, so a delete whose names come in more than one call still
    // ends up with all of them in removed.
    void RemoveFiles(const std::vector<std::string>& paths) override {
        std::lock_guard lock(mutex);
        removed.insert(removed.end(), paths.begin(), paths.end());
    }
    // Keeps each created-folder notice in arrival order; the Linux test expects exactly one,
    // "/docs/New".
    void AddDirectoryToFileBrowser(const std::string& folder) override {
        std::lock_guard lock(mutex);
        created.push_back(folder);
    }
    // Keeps each drop-folder path; with "--drop-folder C/inbox" on a LNX host the test expects
    // "/C/inbox".
    void SendPathToForm(const std::string& path) override {
        std::lock_guard lock(mutex);
        dropPaths.push_back(path);
    }
    // The latest listing of `folder`, once it came.
    std::optional<std::vector<std::string>> Listing(const std::string& folder) {
        std::lock_guard lock(mutex);
        // Walks from the back so the newest listing of the folder wins, and returns a copy so the
        // caller holds no lock afterwards.
        for (auto it = listings.rbegin(); it != listings.rend(); ++it)
            if (it->first == folder)
                return it->second;
        return std::nullopt;
    }
    // Guards all four records below; the tests lock it themselves when reading removed, created
    // and dropPaths directly.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<std::string>>> listings;
    std::vector<std::string> removed, created, dropPaths;
};

// Makes the parent folders first, and writes in binary so the bytes land as given, with no newline
// translation.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class RemoteListingSession : public ::testing::Test {
  protected:
    // Order matters: the host process starts first, then the viewer side, the viewer is registered
    // with the desktop control, and only after the peer connects and a frame goes out do the tests
    // send requests. `device` is passed to the host as "--device"; the tests use "LNX" or "PC" and
    // parse listings with the matching kind.
    void Start(const std::string& device) {
        fs::create_directories(hostRoot());
        fs::create_directories(tmp.path() / "hostlog");
        std::vector<std::string> args = {"--engine",      ORVANE_ENGINE_DIR,
                                         "--id",          "host1",
                                         "--viewer-id",   "viewer",
                                         "--files",       hostRoot().string(),
                                         "--events",      events(),
                                         "--log",         tmp.dir() + "hostlog",
                                         "--device",      device,
                                         "--drop-folder", "C/inbox"};
        // The host's output goes to out(), which is printed when the connection wait fails.
        host =
            std::make_unique<test::ChildProcess>(std::string(ORVANE_BIN_DIR) + "/orvane-host", args,
                                                 std::map<std::string, std::string>{}, out(), true);
        ASSERT_TRUE(host->started());
        auto side = test::StartViewerSide(ORVANE_ENGINE_DIR, "viewer");
        ASSERT_TRUE(side.control) << side.error;
        client = side.client;
        control = side.control;
        viewer = std::make_shared<ExplorerViewer>("host1");
        relay = std::make_unique<test::HostRelay>(*host, out(), client, control, "host1");
        ASSERT_TRUE(control->AddDViewer("host1", viewer));
        // Waits up to 60s for the peer to report connected or completed; either status counts.
        ASSERT_TRUE(test::WaitFor(
            [&] {
                IPeerPtr p = control->GetPeer("host1");
                return p && (p->GetConnectionStatus() == pcCONNECTED ||
                             p->GetConnectionStatus() == pcCOMPLETED);
            },
            60s))
            << test::ReadFile(out());
        // SendFrame is retried until it returns true, which in this test means the session can
        // carry the requests that follow.
        ASSERT_TRUE(test::WaitFor([&] { return control->SendFrame("host1", "|ImAlive|"); }, 30s));
    }
    // control is null when Start failed before it was set. Once relay is reset, the other members
    // go in reverse order of declaration, so host is destroyed before tmp.
    void TearDown() override {
        if (control)
            control->CloseViewerCall("host1", false);
        relay.reset();
    }
    // The listing of `folder` as the explorer reads it, once it arrived.
    TRemoteListing WaitListing(const std::string& folder, TCKindDevice kind) {
        // The predicate stores each poll's result in lines, so the last one is kept. EXPECT is
        // used because gtest's ASSERT only works in void functions; on timeout a default
        // TRemoteListing is returned, and the caller's checks fail on it.
        std::optional<std::vector<std::string>> lines;
        EXPECT_TRUE(
            test::WaitFor([&] { return (lines = viewer->Listing(folder)).has_value(); }, 30s))
            << folder << "\n"
            << test::ReadFile(events());
        // The kind decides how the raw lines are read, so a LINUX listing parsed as PC would give
        // other items.
        return lines ? ParseListing(folder, *lines, kind) : TRemoteListing{};
    }
    // Returns a set, so the order in which the host lists entries does not matter.
    std::set<std::string> Captions(const TRemoteListing& l) {
        std::set<std::string> out;
        for (const auto& i : l.items)
            out.insert(i.caption);
        return out;
    }
    // The host writes its event line after the answer went out, so the answer can arrive first.
    bool HostLogged(const std::string& text) {
        // Polls the whole events file for a substring for up to 30s.
        return test::WaitFor(
            [&] { return test::ReadFile(events()).find(text) != std::string::npos; }, 30s);
    }

    fs::path hostRoot() const { return tmp.path() / "host"; }
    std::string out() const { return (tmp.path() / "host-out.txt").string(); }
    std::string events() const { return (tmp.path() / "events.jsonl").string(); }

    test::TempDir tmp;
    std::unique_ptr<test::ChildProcess> host;
    std::shared_ptr<TWebRtcClientVcl> client;
    std::shared_ptr<TVRTCDesktopControl> control;
    std::shared_ptr<ExplorerViewer> viewer;
    std::unique_ptr<test::HostRelay> relay;
};

TEST_F(RemoteListingSession, LinuxHostListsInTheHashEncodingAndDeletes) {
    // The name holds '#', '|' and a non-ASCII letter, so any of them splitting an entry would show
    // up as a wrong caption.
    Write(hostRoot() / "docs" / "a#b|c ü.txt", "12345");
    Write(hostRoot() / "docs" / "file1", "1");
    Write(hostRoot() / "docs" / "file2", "2");
    Write(hostRoot() / "docs" / "folder" / "in.txt", "in");
    // Long names: the listing needs more than one message.
    for (int i = 0; i < 3000; ++i)
        Write(hostRoot() / "many" / (std::string(90, 'n') + std::to_string(i) + ".dat"), "");
    // Files are written before the host starts, so its first listings already see them.
    Start("LNX");

    // The trailing slash is part of the key: the answer is looked up by this exact folder string.
    ASSERT_TRUE(control->GetFileList("host1", "/docs/"));
    const auto docs = WaitListing("/docs/", LINUX);
    EXPECT_EQ(docs.error, "");
    // ".." is listed as well, and "folder" appears as one entry without its content.
    EXPECT_EQ(Captions(docs),
              (std::set<std::string>{"..", "a#b|c ü.txt", "file1", "file2", "folder"}));
    EXPECT_TRUE(HostLogged(R"("encoding":"#")"));

    // Each name is 90 'n's plus up to four digits and ".dat", about 95 to 98 bytes; 3000 of them
    // are roughly 290 KB of names.
    ASSERT_TRUE(control->GetFileList("host1", "/many/"));
    const auto many = WaitListing("/many/", LINUX);
    EXPECT_EQ(many.error, "");
    // 3000 files plus the ".." entry.
    EXPECT_EQ(many.items.size(), 3001u);

    // Delete a folder and two files: the "D" list names them.
    ASSERT_TRUE(control->DeleteFilesOrDirectoryOO(
        "host1", DeleteEntries({docs.items.begin(), docs.items.end()}) /* all but ".." */));
    // Three files and one folder are four removals; this waits for at least that many.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            std::lock_guard lock(viewer->mutex);
            return viewer->removed.size() >= 4;
        },
        30s))
        << test::ReadFile(events());
    {
        std::lock_guard lock(viewer->mutex);
        EXPECT_EQ(std::set<std::string>(viewer->removed.begin(), viewer->removed.end()),
                  (std::set<std::string>{"/docs/a#b|c ü.txt", "/docs/file1", "/docs/file2",
                                         "/docs/folder"}));
    }
    // The folder went with its content, in.txt, so docs is left empty.
    EXPECT_TRUE(fs::is_empty(hostRoot() / "docs"));

    // A created folder and the drop folder come back as notices.
    ASSERT_TRUE(control->Makedir("host1", "/docs/New"));
    IPeerPtr peer = control->GetPeer("host1");
    // The "|MouseTrap|" desktop event at 10,20 is what brings the drop-folder notice back in this
    // test.
    ASSERT_TRUE(peer && peer->SendDesktopEvent("|MouseTrap|10|20|"));
    ASSERT_TRUE(test::WaitFor(
        [&] {
            std::lock_guard lock(viewer->mutex);
            return !viewer->created.empty() && !viewer->dropPaths.empty();
        },
        30s))
        << test::ReadFile(events());
    // Held until the end of the test body, so the two checks read one consistent state.
    std::lock_guard lock(viewer->mutex);
    EXPECT_EQ(viewer->created, std::vector<std::string>{"/docs/New"});
    EXPECT_EQ(viewer->dropPaths, std::vector<std::string>{"/C/inbox"});
}

TEST_F(RemoteListingSession, PcHostListsDrivesInBothEncodings) {
    // The host's "C" folder is what appears to the viewer as drive C:.
    Write(hostRoot() / "C" / "docs" / "report.txt", "report");
    fs::create_directories(hostRoot() / "C" / "docs" / "sub");
    Start("PC");

    // An empty folder asks for the drive list; one drive is expected, "C:\\".
    ASSERT_TRUE(control->GetFileList("host1", ""));
    const auto drives = WaitListing("", PC);
    EXPECT_EQ(drives.error, "");
    ASSERT_EQ(drives.items.size(), 1u);
    EXPECT_EQ(drives.items[0].path, "C:\\");
    EXPECT_TRUE(HostLogged(R"("encoding":"CRLF")"));

    ASSERT_TRUE(control->GetFileList("host1", "C:\\docs\\"));
    const auto crlf = WaitListing("C:\\docs\\", PC);
    EXPECT_EQ(Captions(crlf), (std::set<std::string>{"..", "report.txt", "sub"}));

    // The same folder asked for in the "#" encoding.
    {
        // Clearing the old listings stops WaitListing from returning the CRLF answer already held
        // for the same folder.
        std::lock_guard lock(viewer->mutex);
        viewer->listings.clear();
    }
    // The raw frame goes around GetFileList, so the folder is first marked as expected;
    // GListFileOO asks for the "#" encoding, which HostLogged then confirms.
    control->ExpectFileList("host1", "C:\\docs\\");
    ASSERT_TRUE(control->SendFrame("host1", "|GListFileOO|C:\\docs\\|"));
    const auto hashed = WaitListing("C:\\docs\\", PC);
    EXPECT_EQ(Captions(hashed), Captions(crlf));
    EXPECT_TRUE(HostLogged(R"("encoding":"#")"));
    // Checks that the "#" encoding's item path joins folder and caption with a backslash.
    for (const auto& i : hashed.items) {
        if (i.caption == "report.txt") {
            EXPECT_EQ(i.path, "C:\\docs\\report.txt");
        }
    }

    // Only that one path comes back in the removal list, and the file is gone from the host's
    // disk.
    ASSERT_TRUE(control->DeleteFilesOrDirectory("host1", {"C:\\docs\\report.txt"}));
    ASSERT_TRUE(test::WaitFor(
        [&] {
            std::lock_guard lock(viewer->mutex);
            return !viewer->removed.empty();
        },
        30s));
    std::lock_guard lock(viewer->mutex);
    EXPECT_EQ(viewer->removed, std::vector<std::string>{"C:\\docs\\report.txt"});
    EXPECT_FALSE(fs::exists(hostRoot() / "C" / "docs" / "report.txt"));
}

}  // namespace
}  // namespace orvane
