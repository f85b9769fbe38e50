/*
 * Makes a folder for this account alone in a shared place such as the temporary folder, or checks
 * that an existing one can be used. PrivateFolderIn first tries the fixed name through
 * MakePrivateFolder. When that is refused, it falls back to a new folder that mkdtemp creates with
 * mode 0700 under a name with a random suffix.
 */
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane::platform {

bool MakePrivateFolder(const std::string& path, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = path + " " + reason;
        return false;
    };
    if (path.empty())
        return fail("is empty");
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // EEXIST is accepted so that an existing entry is checked below instead of refused; any other
    // mkdir error ends here.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(std::string("cannot be made: ") + std::strerror(errno));
    struct stat st {};
    // lstat does not follow links, so a symbolic link placed under the name is seen as a link and
    // refused rather than checked through its target.
    if (::lstat(folder.c_str(), &st) != 0)
        return fail(std::string("cannot be read: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return fail("is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return fail("is not a folder");
    if (st.st_uid != ::geteuid())
        return fail("belongs to another account (uid " + std::to_string(st.st_uid) + ")");
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits; a folder at 0755 is
    // narrowed by chmod, and one already at exactly 0700 is left untouched.
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return fail(std::string("cannot be made private: ") + std::strerror(errno));
    return true;
}

std::string PrivateFolderIn(const std::string& base, const std::string& name, std::string* why) {
    std::string root = base.empty() ? std::string("/tmp") : base;
    if (root.back() != '/')
        root += '/';
    // A temporary folder named by the environment may not exist yet.
    for (std::size_t at = root.find('/', 1); at != std::string::npos; at = root.find('/', at + 1))
        ::mkdir(root.substr(0, at).c_str(), 0700);
    if (MakePrivateFolder(root + name, why))
        return root + name + "/";
    std::string pattern = root + name + "-XXXXXX";
    // mkdtemp rewrites the six X's in place, so it needs a writable, NUL-terminated copy instead
    // of the string's own buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return "";
    return std::string(buffer.data()) + "/";
}

}  // namespace orvane::platform
