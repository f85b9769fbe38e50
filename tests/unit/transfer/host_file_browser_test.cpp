/*
 * Exercises THostFileBrowser against a real temporary tree: a root folder the browser serves, and
 * an outside folder holding a secret file that no request may reach or change. Listings go through
 * List. Its first line echoes the requested folder, and ParseListing turns the remaining lines
 * into items, so the tests check what a viewer would show. Requests arrive as text frames through
 * HandleFrame or as decoded lists through HandleList. Each answer carries frames, lists, a
 * hashJoined flag and an event. Linux hosts use slash paths under the root, while PC hosts show
 * one-letter subfolders of the root as drives.
 */
#include "transfer/host_file_browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/temp_dir.h"
#include "transfer/remote_listing.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders first, so a test can write a deep path in one call; binary
// mode keeps the text byte for byte.
void Write(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class HostFileBrowser : public ::testing::Test {
  protected:
    fs::path root() const { return tmp.path() / "root"; }
    fs::path outside() const { return tmp.path() / "outside"; }
    void SetUp() override {
        fs::create_directories(root());
        // The secret file lets later checks prove that links and climbing paths never read or
        // change anything outside the root.
        Write(outside() / "secret.txt", "secret");
    }
    // The listing as the viewer reads it.
    TRemoteListing Listed(THostFileBrowser& b, const std::string& folder) {
        std::string why;
        auto lines = b.List(folder, &why);
        // A failed listing prints its reason and yields an empty listing, so the caller's own
        // checks fail instead of reading a missing value.
        EXPECT_TRUE(lines) << why;
        if (!lines)
            return {};
        // The first line echoes the requested folder; it is checked and dropped, since
        // ParseListing is given only the entry lines.
        EXPECT_EQ(lines->front(), folder);
        lines->erase(lines->begin());
        // Parsed with the browser's own kind, so PC and Linux paths are read as the viewer would
        // read them.
        return ParseListing(folder, *lines, b.Kind());
    }
    test::TempDir tmp;
};

TEST_F(HostFileBrowser, LinuxListingStaysInsideTheRoot) {
    Write(root() / "docs" / "report.txt", "12345");
    Write(root() / "docs" / "a|b #c ü.txt", "1");
    Write(root() / "docs" / ".hidden", "");
    fs::create_directories(root() / "docs" / "sub");
    // One link to a folder and one to a file, both pointing outside the root; neither may appear
    // in the listing.
    fs::create_directory_symlink(outside(), root() / "docs" / "escape");
    fs::create_symlink(outside() / "secret.txt", root() / "docs" / "secret-link.txt");
    THostFileBrowser b(root().string(), "LNX");

    const auto l = Listed(b, "/docs/");
    ASSERT_EQ(l.error, "");
    std::map<std::string, TRemoteItem> byName;
    for (const auto& i : l.items)
        byName[i.caption] = i;
    EXPECT_EQ(byName.size(), 5u);  // "..", four entries; the two links are left out
    EXPECT_FALSE(byName.count("escape"));
    EXPECT_FALSE(byName.count("secret-link.txt"));
    // rawSize is the byte count of the file: "12345" gives 5.
    EXPECT_EQ(byName["report.txt"].rawSize, 5u);
    EXPECT_EQ(byName["report.txt"].path, "/docs/report.txt");
    EXPECT_EQ(byName["report.txt"].attrText, "A");  // writable: no R
    EXPECT_TRUE(byName["sub"].IsDir());
    // A name holding "|", "#", a space and a non-ASCII letter keeps its path whole.
    EXPECT_EQ(byName["a|b #c ü.txt"].path, "/docs/a|b #c ü.txt");
    // "A" gains "H" because the name starts with a dot.
    EXPECT_EQ(byName[".hidden"].attrText, "AH");
    EXPECT_EQ(Listed(b, "/").items.size(), 2u);  // "..", docs

    // Paths that leave the root, or go through a link, are refused.
    for (const std::string bad : {"/docs/../..", "/../outside", "/docs/escape/", "/nothere/"}) {
        std::string why;
        // "/docs/../.." and "/../outside" climb above the root, "/docs/escape/" passes through the
        // link, and "/nothere/" does not exist; each fails with a non-empty reason.
        EXPECT_FALSE(b.List(bad, &why)) << bad;
        EXPECT_NE(why, "") << bad;
    }
}

TEST_F(HostFileBrowser, PcHostShowsLetterFoldersAsDrives) {
    THostFileBrowser b(root().string(), "PC");
    // No drive folder yet: "C:" stands, and lists empty.
    auto drives = Listed(b, "");
    // Even with no root/C folder, one drive is reported as fixed with a size above zero, and
    // listing it gives only "..".
    ASSERT_EQ(drives.items.size(), 1u);
    EXPECT_EQ(drives.items[0].path, "C:\\");
    EXPECT_EQ(drives.items[0].kindText, "Fixed");
    EXPECT_GT(drives.items[0].rawSize, 0u);
    EXPECT_EQ(Listed(b, "C:\\").items.size(), 1u);

    Write(root() / "C" / "Users" / "me.txt", "abc");
    fs::create_directories(root() / "D");
    // "notadrive" is more than one letter, so only C and D are shown as drives, in that order.
    fs::create_directories(root() / "notadrive");
    drives = Listed(b, "");
    ASSERT_EQ(drives.items.size(), 2u);
    EXPECT_EQ(drives.items[1].path, "D:\\");
    const auto users = Listed(b, "C:\\Users\\");
    ASSERT_EQ(users.items.size(), 2u);
    EXPECT_EQ(users.items[1].path, "C:\\Users\\me.txt");
    std::string why;
    EXPECT_FALSE(b.List("\\Users", &why));  // no drive
    // This climbs above the drive folder, so it is refused.
    EXPECT_FALSE(b.List("C:\\..\\..", &why));
}

TEST_F(HostFileBrowser, TenThousandEntries) {
    fs::create_directories(root() / "many");
    for (int i = 0; i < 10000; ++i)
        Write(root() / "many" / ("f" + std::to_string(i) + ".dat"), "");
    THostFileBrowser b(root().string(), "LNX");
    // 10000 files plus ".." make 10001 items.
    const auto l = Listed(b, "/many/");
    EXPECT_EQ(l.error, "");
    EXPECT_EQ(l.items.size(), 10001u);
    // Answered in parts the channel carries.
    const auto a = b.HandleFrame(TTextFrame("|GListFileOO|/many/|"));
    // The same listing, asked for with a GListFileOO frame, must come back split into several
    // lists, each under 200000 bytes once encoded.
    ASSERT_TRUE(a.taken);
    EXPECT_GT(a.lists.size(), 1u);
    for (const auto& part : a.lists)
        EXPECT_LE(EncodeList(part, true).size(), 200000u);
}

TEST_F(HostFileBrowser, RequestsAndTheirAnswers) {
    // The third argument is the drop folder, relative to the root; MouseTrap and DropPath below
    // show how each kind writes it.
    THostFileBrowser lnx(root().string(), "LNX", "in/box");
    THostFileBrowser pc(root().string(), "PC", "in");
    // With New and New1 already present, a request for /New is made as New2, the next numbered
    // name that is free.
    fs::create_directories(root() / "New");
    fs::create_directories(root() / "New1");

    // Each case gives the browser, the request frame, the frames it must answer with (empty when
    // refused) and, for listings, whether the answer is "#"-joined.
    const struct {
        THostFileBrowser* browser;
        std::string frame;
        std::vector<std::string> frames;
        bool hashJoined;
    } cases[] = {
        {&lnx, "|MkDir|/New|", {"|DCreated|/New2|"}, false},
        {&lnx, "|MkDir|/deep/er/New/|", {"|DCreated|/deep/er/New|"}, false},
        {&pc, "|MkDir|C:\\New|", {"|DCreated|C:\\New|"}, false},
        {&lnx, "|MkDir|/../New|", {}, false},
        {&lnx, "|MkDir|/|", {}, false},
        {&lnx, "|GListFile|/|", {}, true},  // a Linux host answers "#"-joined
        {&pc, "|GListFile||", {}, false},
        {&pc, "|GListFileOO|C:\\|", {}, true},
    };
    for (const auto& c : cases) {
        // Every frame here is taken, even when refused. Listing requests give exactly one list,
        // and every answer's event has a "browser" entry.
        const auto a = c.browser->HandleFrame(TTextFrame(c.frame));
        SCOPED_TRACE(c.frame);
        EXPECT_TRUE(a.taken);
        EXPECT_EQ(a.frames, c.frames);
        if (c.frame.find("GList") != std::string::npos) {
            EXPECT_EQ(a.hashJoined, c.hashJoined);
            ASSERT_EQ(a.lists.size(), 1u);
        }
        EXPECT_TRUE(a.event.contains("browser"));
    }
    // The PC request C:\New lands in root/C/New, because the drive letter is a folder.
    EXPECT_TRUE(fs::is_directory(root() / "New2"));
    EXPECT_TRUE(fs::is_directory(root() / "C" / "New"));
    // A file request is not the browser's: HandleFrame leaves it untaken and IsRequest says no.
    EXPECT_FALSE(lnx.HandleFrame(TTextFrame("|SendMeFile|x|")).taken);
    EXPECT_FALSE(THostFileBrowser::IsRequest("SendMeFile"));
    EXPECT_TRUE(THostFileBrowser::IsRequest("GListFileOO"));

    // Rename: a plain move inside the root that never replaces.
    Write(root() / "a.txt", "a");
    Write(root() / "b.txt", "b");
    Write(root() / "x|y.txt", "xy");
    lnx.HandleFrame(TTextFrame("|RFile|/a.txt|/c.txt|"));
    EXPECT_TRUE(fs::exists(root() / "c.txt"));
    // A rename onto an existing name is refused with an error event, and c.txt keeps its content
    // "a".
    const auto refused = lnx.HandleFrame(TTextFrame("|RFile|/b.txt|/c.txt|"));
    EXPECT_TRUE(refused.event.contains("error"));
    EXPECT_EQ(test::ReadFile(root() / "c.txt"), "a");
    // The target climbs above the root, so nothing appears in the temporary folder.
    lnx.HandleFrame(TTextFrame("|RFile|/c.txt|/../c.txt|"));
    EXPECT_FALSE(fs::exists(tmp.path() / "c.txt"));
    lnx.HandleFrame(TTextFrame("|RFile|/x|y.txt|/x|z.txt|"));  // "|" in both names
    // The frame splits into more fields than two names need, yet both names are read whole.
    EXPECT_TRUE(fs::exists(root() / "x|z.txt"));

    // The drop folder as each host names it.
    EXPECT_EQ(lnx.MouseTrap().frames, std::vector<std::string>{"|DropPath|/in/box|"});
    EXPECT_EQ(pc.MouseTrap().frames, std::vector<std::string>{"|DropPath|C:\\in|"});
    // With no drop folder given, a PC drops at the top of C and Linux at "/"; "D/x" on a PC
    // becomes drive D with folder x.
    EXPECT_EQ(THostFileBrowser(root().string(), "PC").DropPath(), "C:\\");
    EXPECT_EQ(THostFileBrowser(root().string(), "LNX").DropPath(), "/");
    EXPECT_EQ(THostFileBrowser(root().string(), "PC", "D/x").DropPath(), "D:\\x");
}

TEST_F(HostFileBrowser, DeleteListAnswersWhatWent) {
    // A folder with a nested file, a sub-folder and a link to the outside, then two plain files
    // and a folder without a mark.
    Write(root() / "d" / "folder" / "in.txt");
    Write(root() / "d" / "folder" / "deeper" / "more.txt");
    fs::create_directory_symlink(outside(), root() / "d" / "folder" / "link");
    Write(root() / "d" / "file1");
    Write(root() / "d" / "file2");
    fs::create_directories(root() / "d" / "unmarked");
    THostFileBrowser b(root().string(), "LNX");

    const auto a = b.HandleList(
        'R', true,
        DecodeList("./d/folder#/d/file1#/d/file2#/d/unmarked#/d/missing#/#./..#/d/../..", true));
    ASSERT_TRUE(a.taken);
    // The answer is a 'D' list of what went, not "#"-joined, with the folder's mark dropped.
    EXPECT_EQ(a.listType, 'D');
    EXPECT_FALSE(a.hashJoined);
    ASSERT_EQ(a.lists.size(), 1u);
    EXPECT_EQ(a.lists[0], (std::vector<std::string>{"/d/folder", "/d/file1", "/d/file2"}));
    EXPECT_FALSE(fs::exists(root() / "d" / "folder"));
    EXPECT_TRUE(fs::is_directory(root() / "d" / "unmarked"));       // a folder needs its mark
    EXPECT_EQ(test::ReadFile(outside() / "secret.txt"), "secret");  // the link went, not its target
    // The root itself stays even though "/" was in the list.
    EXPECT_TRUE(fs::exists(root()));

    // The older single request, and a PC host's drive that is never deleted.
    Write(root() / "C" / "x.txt");
    THostFileBrowser pc(root().string(), "PC");
    // DFile deletes one file and answers FDeleted with its path.
    EXPECT_EQ(pc.HandleFrame(TTextFrame("|DFile|C:\\x.txt|")).frames,
              std::vector<std::string>{"|FDeleted|C:\\x.txt|"});
    // A drive's top, marked or not, is never deleted, so the answer is empty and root/C remains.
    EXPECT_EQ(pc.Delete({".C:\\", "C:"}), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(root() / "C"));
}

}  // namespace
}  // namespace orvane
