// Identifiers, compression choice, name cutting, and the confinement of
// names that come from the other side.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "app/host_profile.h"
#include "session/file_lists.h"
#include "tests/support/temp_dir.h"
#include "transfer/clipboard_files.h"
#include "transfer/file_access.h"
#include "transfer/file_naming.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(FileNaming, IdentifierHashesNameFolderAndIdSum) {
    // The folder gets its separator ("\" for a PC destination) only when missing.
    EXPECT_EQ(FileIdentifier("a.txt", "C:\\in", "PC", "100", "23"), Md5Hex("a.txtC:\\in\\123"));
    EXPECT_EQ(FileIdentifier("a.txt", "C:\\in\\", "PC", "100", "23"), Md5Hex("a.txtC:\\in\\123"));
    EXPECT_EQ(FileIdentifier("a.txt", "/in", "LNX", "23", "100"), Md5Hex("a.txt/in/123"));
    // Anything outside ASCII counts as "?", per UTF-16 unit.
    EXPECT_EQ(FileIdentifier("é€😀.txt", "/in/", "LNX", "1", "2"), Md5Hex("????.txt/in/3"));
    EXPECT_EQ(Md5Hex("").size(), 32u);
    EXPECT_EQ(Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

// Every rule that writes or reads a host's paths takes the one separator of the
// host's profile: the identifier's folder, the explorer's paths, the cutting of
// names and the splitting into components. Mobile and unknown devices write
// Windows paths everywhere (these rules once split them three ways).
TEST(FileNaming, EveryPathRuleTakesTheHostsOneSeparator) {
    for (const char* device : {"PC", "MAC", "LNX", "ADR", "AND", "IOS", "", "BSD"}) {
        SCOPED_TRACE(std::string("device \"") + device + "\"");
        const char sep = THostProfile(device).PathSeparator();
        EXPECT_EQ(sep, std::string(device) == "MAC" || std::string(device) == "LNX" ? '/' : '\\');
        const std::string s(1, sep);
        EXPECT_EQ(PathSeparator(KindOfDevice(device)), sep);
        EXPECT_EQ(FileIdentifier("a.txt", "in", device, "1", "2"), Md5Hex("a.txtin" + s + "3"));
        EXPECT_EQ(FileNamePart("top" + s + "name", device), "name");
        const auto comps = PathComponents("top" + s + "name", device, false);
        ASSERT_TRUE(comps);
        EXPECT_EQ(*comps, (std::vector<std::string>{"top", "name"}));
    }
}

TEST(FileNaming, CompressionFollowsThePeerAndTheExtension) {
    EXPECT_EQ(CompressionFor("a.zip", 40704006, "PC", true), "NCOMP");
    EXPECT_EQ(CompressionFor("A.ZIP", 40301002, "PC", false), "NCOMP");
    EXPECT_EQ(CompressionFor("notes.txt", 40301002, "PC", false), "ZLIB");
    EXPECT_EQ(CompressionFor("dir.zip/notes", 0, "MAC", true), "ZLIB");
    // Older peers only know the chunk-by-chunk protocol.
    EXPECT_EQ(CompressionFor("a.zip", 40301001, "PC", false), "");
    EXPECT_EQ(CompressionFor("a.txt", 40704006, "MAC", false), "");
}

TEST(FileNaming, NamePartIsCutAsTheSourceWritesPaths) {
    EXPECT_EQ(FileNamePart("C:\\docs\\a.txt", "PC"), "a.txt");
    EXPECT_EQ(FileNamePart("C:a.txt", "PC"), "a.txt");
    EXPECT_EQ(FileNamePart("/home/u/a\\b.txt", "LNX"), "a\\b.txt");
    EXPECT_EQ(FileNamePart("plain", "MAC"), "plain");
    // An upload is announced by its name alone, in a form every host reads
    // back whole (a PC cuts at "\\" and ":"; a text message at "|").
    for (const auto& [local, announced] : std::vector<std::pair<std::string, std::string>>{
             {"/home/op/report.txt", "report.txt"}, {"/home/op/a:b\\c|d.txt", "a_b_c_d.txt"}}) {
        EXPECT_EQ(UploadName(local), announced);
        EXPECT_EQ(FileNamePart(FileNamePart(UploadName(local), "PC"), "LNX"), announced);
    }
}

TEST(FileNaming, PathComponentsRefuseWhatCouldLeaveTheFolder) {
    struct Case {
        const char* path;
        const char* device;
        bool rooted;
        std::vector<std::string> parts;  // empty and `ok` false: refused
        bool ok;
    } cases[] = {
        {"a/b/c.txt", "LNX", false, {"a", "b", "c.txt"}, true},
        {"a\\b", "PC", false, {"a", "b"}, true},
        {"a\\b", "LNX", false, {"a\\b"}, true},
        {"./a//b/", "LNX", false, {"a", "b"}, true},
        {"/etc/passwd", "LNX", false, {}, false},
        {"\\Windows", "PC", false, {}, false},
        {"C:\\x", "PC", false, {}, false},
        {"C:\\Users\\u\\x", "PC", true, {"C", "Users", "u", "x"}, true},
        {"/incoming/tree", "PC", true, {"incoming", "tree"}, true},
        {"../up", "LNX", true, {}, false},
        {"a/../../b", "LNX", true, {}, false},
        {"a\\..\\b", "PC", true, {}, false},
        {"bad\x01name", "LNX", true, {}, false},
        {"tab\tname", "LNX", true, {}, false},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto parts = PathComponents(c.path, c.device, c.rooted, &why);
        EXPECT_EQ(parts.has_value(), c.ok) << c.path << " " << why;
        if (parts) {
            EXPECT_EQ(*parts, c.parts) << c.path;
        } else {
            EXPECT_FALSE(why.empty()) << c.path;
        }
    }
    const std::string withNul("a\0b", 3);
    EXPECT_FALSE(PathComponents(withNul, "LNX", true));
}

// A destination chosen here, a folder outside it, and a link planted inside
// that points out.
class Confinement : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(chosen() / "sub");
        fs::create_directories(outside());
        fs::create_directory_symlink(outside(), chosen() / "escape");
        test::WriteFile(outside() / "secret.txt", "secret");
        fs::create_symlink(outside() / "secret.txt", chosen() / "link.txt");
        test::WriteFile(chosen() / "sub" / "ok.txt", "ok");
    }
    fs::path chosen() const { return tmp.path() / "chosen"; }
    fs::path outside() const { return tmp.path() / "outside"; }
    test::TempDir tmp;
};

TEST_F(Confinement, OperatorSideWritesOnlyBelowTheChosenFolders) {
    TOperatorFileAccess access;
    access.Grant(chosen().string());
    struct Case {
        std::string folder;
        bool ok;
    } cases[] = {
        {chosen().string(), true},
        {(chosen() / "sub").string(), true},
        {(chosen() / "new" / "deeper").string(), true},
        {outside().string(), false},
        {(chosen() / "escape").string(), false},
        {(chosen() / "escape" / "x").string(), false},
        {chosen().string() + "/../outside", false},
        {chosen().string() + "/sub/../../outside", false},
        {"relative/folder", false},
        {chosen().string() + "-twin", false},
        {chosen().string() + "/bad\nname", false},
    };
    for (const auto& c : cases) {
        std::string local, why;
        const int fd = access.OpenDestination(c.folder, true, local, why);
        EXPECT_EQ(fd >= 0, c.ok) << c.folder << " " << why;
        if (fd >= 0)
            close(fd);
    }
    // Nothing was made outside, and the refused folders were not created.
    EXPECT_EQ(test::ReadFile(outside() / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside() / "x"));
    EXPECT_FALSE(fs::exists(tmp.path() / "chosen-twin"));
    EXPECT_TRUE(fs::is_directory(chosen() / "new" / "deeper"));
}

TEST_F(Confinement, OperatorSideSendsOnlyOfferedFiles) {
    TOperatorFileAccess access;
    const std::string offered = (chosen() / "sub" / "ok.txt").string();
    access.Offer(offered);
    std::string local, why;
    int fd = access.OpenForSending(offered, local, why);
    EXPECT_GE(fd, 0) << why;
    close(fd);
    fd = access.OpenForSending(chosen().string() + "/sub/./ok.txt", local, why);
    EXPECT_GE(fd, 0) << why;
    close(fd);
    for (const std::string& other :
         {(outside() / "secret.txt").string(), std::string("/etc/passwd"),
          (chosen() / "sub" / "..").string() + "/../outside/secret.txt"}) {
        EXPECT_LT(access.OpenForSending(other, local, why), 0) << other;
        EXPECT_EQ(why, "was not offered by the operator");
    }
}

TEST_F(Confinement, HostRootServesAndReceivesOnlyInsideIt) {
    TRootedFileAccess access(chosen().string(), "PC");
    std::string local, why;
    int fd = access.OpenForSending("C:\\..\\..\\outside\\secret.txt", local, why);
    EXPECT_LT(fd, 0);
    fd = access.OpenForSending("\\sub\\ok.txt", local, why);
    EXPECT_GE(fd, 0) << why;
    close(fd);
    EXPECT_EQ(local, (chosen() / "sub" / "ok.txt").string());
    // Links inside the root are never followed, to a file or to a folder.
    EXPECT_LT(access.OpenForSending("/link.txt", local, why), 0);
    EXPECT_LT(access.OpenForSending("/escape/secret.txt", local, why), 0);
    EXPECT_LT(access.OpenDestination("/escape", true, local, why), 0);
    EXPECT_LT(access.OpenDestination("/escape/new", true, local, why), 0);
    EXPECT_FALSE(fs::exists(outside() / "new"));
    fd = access.OpenDestination("D:\\drop", true, local, why);
    EXPECT_GE(fd, 0) << why;
    close(fd);
    EXPECT_TRUE(fs::is_directory(chosen() / "D" / "drop"));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

TEST(ClipboardFiles, TheOperatorsListNamesLocalFilesOnly) {
    EXPECT_EQ(ClipboardFilePaths(
                  R"({"numfiles":"3",)"
                  R"("file0":{"folder":"/home/u","filename":"a.txt","fSize":"3"},)"
                  R"("file1":{"folder":"/home/u/dir","relativepath":"sub","filename":"b.txt"},)"
                  R"("file2":{"folder":"relative","filename":"c.txt"}})"),
              (std::vector<std::string>{"/home/u/a.txt", "/home/u/dir/sub/b.txt"}));
    // A count larger than the entries reads only what is there.
    EXPECT_EQ(
        ClipboardFilePaths(R"({"numfiles":"1000000000","file0":{"folder":"/x","filename":"y"}})"),
        std::vector<std::string>{"/x/y"});
    EXPECT_EQ(ClipboardFilePaths("/home/a.txt\r\n/home/b.txt\nnot/absolute\n"),
              (std::vector<std::string>{"/home/a.txt", "/home/b.txt"}));
    EXPECT_TRUE(ClipboardFilePaths("").empty());
}

}  // namespace
}  // namespace orvane
