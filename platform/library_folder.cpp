/*
 * Picks the folder that a run-time library is loaded from, and derives the installed package's
 * private folder from the path of the running program. ChooseLibraryFolder is meant to receive
 * InstalledLibraryFolder's answer as its installed folder. Both use WithTrailingSlash from the os
 * helpers to end a folder with one slash.
 */
#include "platform/library_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/os.h"

#ifndef ORVANE_PRIVATE_LIBDIR
#error "the build passes the private library folder, relative to the install prefix"
#endif

namespace orvane::platform {

namespace {

bool HoldsFile(const std::string& folder, const std::string& fileName) {
    if (folder.empty())
        return false;
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable folder from throwing; any error counts
    // as not holding the file.
    return std::filesystem::is_regular_file(std::filesystem::path(folder) / fileName, ec);
}

}  // namespace

std::string InstalledLibraryFolder() {
    std::error_code ec;
    // /proc/self/exe is the kernel's link to the running binary, so for /opt/pkg/bin/viewer the
    // two parent_path steps below give /opt/pkg, wherever the package was unpacked.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.has_parent_path())
        return {};
    const std::filesystem::path prefix = exe.parent_path().parent_path();
    return WithTrailingSlash((prefix / ORVANE_PRIVATE_LIBDIR).lexically_normal().string());
}

std::string ChooseLibraryFolder(const std::string& explicitFolder, const std::string& userFolder,
                                const std::string& installedFolder, const std::string& fileName) {
    if (!explicitFolder.empty())
        return WithTrailingSlash(explicitFolder);
    if (HoldsFile(userFolder, fileName))
        return userFolder;
    if (HoldsFile(installedFolder, fileName))
        return WithTrailingSlash(installedFolder);
    return userFolder;
}

}  // namespace orvane::platform
