// Private folders in a shared temporary folder: made closed, narrowed when
// ours, refused when another account or a link got there first.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/private_folder.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

mode_t Mode(const fs::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(PrivateFolder, MadeOrCheckedBeforeUse) {
    test::TempDir tmp;
    const fs::path base = tmp.path();
    // New: 0700. Ours but open: narrowed.
    ASSERT_TRUE(platform::MakePrivateFolder((base / "new").string()));
    EXPECT_EQ(Mode(base / "new"), 0700u);
    fs::create_directory(base / "open");
    chmod((base / "open").c_str(), 0777);
    ASSERT_TRUE(platform::MakePrivateFolder((base / "open").string()));
    EXPECT_EQ(Mode(base / "open"), 0700u);
    // A link (to a folder someone else reads) and a file are refused.
    fs::create_directory(base / "elsewhere");
    fs::create_directory_symlink(base / "elsewhere", base / "link");
    std::string why;
    EXPECT_FALSE(platform::MakePrivateFolder((base / "link").string(), &why));
    EXPECT_NE(why.find("symbolic link"), std::string::npos);
    test::WriteFile(base / "file", "x");
    EXPECT_FALSE(platform::MakePrivateFolder((base / "file").string()));
    // The usual name taken by a link: a fresh private folder instead.
    fs::create_directory_symlink(base / "elsewhere", base / "OrvaneRemoteTemp");
    const std::string fresh = platform::PrivateFolderIn(base.string(), "OrvaneRemoteTemp", &why);
    ASSERT_FALSE(fresh.empty());
    EXPECT_NE(fresh, (base / "OrvaneRemoteTemp").string() + "/");
    EXPECT_EQ(Mode(fresh), 0700u);
    EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
}

TEST(PrivateFolder, AnotherAccountsFolderIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another account";
    test::TempDir tmp;
    const fs::path theirs = tmp.path() / "OrvaneRemoteTemp";
    fs::create_directory(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    std::string why;
    EXPECT_FALSE(platform::MakePrivateFolder(theirs.string(), &why));
    EXPECT_NE(why.find("another account"), std::string::npos);
    const std::string fresh = platform::PrivateFolderIn(tmp.path().string(), "OrvaneRemoteTemp");
    EXPECT_NE(fresh, theirs.string() + "/");
}

}  // namespace
}  // namespace orvane
