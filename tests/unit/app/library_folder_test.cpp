// Where the engine and the recorder are loaded from: a setting, the user's own
// copy, the installed package's copy, in that order.

#include "platform/library_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace orvane::platform {
namespace {

TEST(LibraryFolder, ASettingThenTheUsersCopyThenTheInstalledCopy) {
    test::TempDir tmp;
    const std::string user = tmp.dir() + "user/", installed = tmp.dir() + "installed/",
                      empty = tmp.dir() + "empty/";
    for (const auto& d : {user, installed, empty})
        std::filesystem::create_directories(d);
    test::WriteFile(user + "libOrvaneKEST.so", "x");
    test::WriteFile(installed + "libOrvaneKEST.so", "x");
    test::WriteFile(installed + "libKESTVideoRec.so", "x");
    // A folder of that name is not a library.
    std::filesystem::create_directories(user + "libKESTVideoRec.so");

    struct Case {
        const char* what;
        std::string explicitFolder, userFolder, installedFolder, file, expected;
    };
    const Case cases[] = {
        {"the setting wins, even over a present copy", "/opt/engine", user, installed,
         "libOrvaneKEST.so", "/opt/engine/"},
        {"the user's copy overrides the package's", "", user, installed, "libOrvaneKEST.so", user},
        {"the package's copy when the user has none", "", user, installed, "libKESTVideoRec.so",
         installed},
        {"the installed folder without its slash", "", empty, tmp.dir() + "installed",
         "libKESTVideoRec.so", installed},
        {"neither: the user's folder, for the error to name", "", empty, installed, "libOther.so",
         empty},
        {"no installed folder known", "", empty, "", "libOrvaneKEST.so", empty},
        // An empty user folder is the working directory: never searched.
        {"no user folder", "", "", empty, "libOrvaneKEST.so", ""},
    };
    const std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(user.c_str()), 0);
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLibraryFolder(c.explicitFolder, c.userFolder, c.installedFolder, c.file),
                  c.expected)
            << c.what;
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(LibraryFolder, TheInstalledFolderLiesBesideTheProgramsFolder) {
    // This test program is in <build>/bin/: the package's layout below <build>.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::string expected =
        (exe.parent_path().parent_path() / ORVANE_PRIVATE_LIBDIR).string() + "/";
    EXPECT_EQ(InstalledLibraryFolder(), expected);
}

}  // namespace
}  // namespace orvane::platform
