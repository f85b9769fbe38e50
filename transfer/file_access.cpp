/*
 * Local path normalisation and the two access policies. The operator policy keeps mutex-guarded
 * sets of offered and clipboard paths and a list of granted folders. It sends only offered files
 * and places received files below the deepest granted folder containing the destination. The
 * rooted policy maps every peer-given path into one root folder, opening each component with links
 * refused. Both return open descriptors that the caller must close.
 */
#include "transfer/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "transfer/file_naming.h"

namespace orvane {

std::string NormalLocalPath(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return "";
    std::vector<std::string> parts;
    std::size_t i = 0;
    // Splits on "/" one component at a time. A trailing "/" yields a final empty part, which is
    // skipped. For example, "/a//b/./c/../d/" becomes "/a/b/d".
    while (i <= path.size()) {
        const std::size_t j = path.find('/', i);
        const std::string part = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (part == "..") {
            // ".." above the root is dropped rather than refused, so "/../etc" becomes "/etc".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

void TOperatorFileAccess::Offer(const std::vector<std::string>& paths) {
    std::lock_guard lock(_mutex);
    for (const auto& p : paths)
        if (auto n = NormalLocalPath(p); !n.empty())
            _offered.insert(n);
}

void TOperatorFileAccess::Grant(const std::string& folder) {
    const std::string n = NormalLocalPath(folder);
    if (n.empty())
        return;
    std::lock_guard lock(_mutex);
    for (const auto& g : _granted)
        if (g == n)
            return;
    _granted.push_back(n);
}

void TOperatorFileAccess::SetClipboardFiles(const std::vector<std::string>& paths) {
    // Clipboard files are also offered. The offered set keeps them after the clipboard set is
    // replaced.
    Offer(paths);
    std::lock_guard lock(_mutex);
    _clipboard.clear();
    for (const auto& p : paths)
        if (auto n = NormalLocalPath(p); !n.empty())
            _clipboard.insert(n);
}

bool TOperatorFileAccess::IsClipboardFile(const std::string& path) const {
    std::lock_guard lock(_mutex);
    return _clipboard.count(NormalLocalPath(path)) != 0;
}

bool TOperatorFileAccess::IsOffered(const std::string& path) const {
    std::lock_guard lock(_mutex);
    return _offered.count(NormalLocalPath(path)) != 0;
}

int TOperatorFileAccess::OpenForSending(const std::string& path, std::string& local,
                                        std::string& why) {
    local = NormalLocalPath(path);
    // The path is checked in its normalised form, so "/a/./b" matches an offer of "/a/b".
    if (local.empty() || !IsOffered(local)) {
        why = "was not offered by the operator";
        return -1;
    }
    const int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        why = std::strerror(errno);
    return fd;
}

int TOperatorFileAccess::OpenDestination(const std::string& folder, bool create, std::string& local,
                                         std::string& why) {
    local = NormalLocalPath(folder);
    if (local.empty()) {
        why = "is not an absolute local folder";
        return -1;
    }
    std::string root;
    {
        std::lock_guard lock(_mutex);
        for (const auto& g : _granted) {
            // Below means equal, or a longer path whose prefix ends at a component boundary. With
            // "/home/u" granted, "/home/u/x" is below it but "/home/u2" is not. "/" contains every
            // path.
            const bool below =
                local == g || (local.size() > g.size() && local.compare(0, g.size(), g) == 0 &&
                               (g == "/" || local[g.size()] == '/'));
            // The longest matching grant wins. With "/home/u" and "/home/u/in" granted,
            // "/home/u/in/x" gets root "/home/u/in" and the rest ["x"].
            if (below && g.size() >= root.size())
                root = g;
        }
    }
    if (root.empty()) {
        why = "is outside the folders chosen for received files";
        return -1;
    }
    // Below the chosen folder every component is opened without following links.
    std::vector<std::string> rest;
    if (local.size() > root.size()) {
        const auto comps = PathComponents(local.substr(root.size()), kDeviceLinux, true, &why);
        if (!comps)
            return -1;
        rest = *comps;
    }
    return OpenFolderBelow(root, rest, create, &why);
}

TRootedFileAccess::TRootedFileAccess(std::string root, std::string device)
    : _root(NormalLocalPath(root)), _device(std::move(device)) {}

int TRootedFileAccess::OpenForSending(const std::string& path, std::string& local,
                                      std::string& why) {
    // Peer paths are split under the host's own device conventions. A path with no components
    // cannot name a file.
    auto comps = PathComponents(path, _device, true, &why);
    if (!comps)
        return -1;
    if (comps->empty()) {
        why = "names no file";
        return -1;
    }
    const std::string name = comps->back();
    comps->pop_back();
    const int folder = OpenFolderBelow(_root, *comps, false, &why);
    if (folder < 0)
        return -1;
    // Only the final name is opened with O_NOFOLLOW, since the folders above were already opened
    // by OpenFolderBelow. A link there fails with ELOOP, which gets its own reason.
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        why = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
    close(folder);
    // `local` is rebuilt from the root and components whether or not the open succeeded.
    local = _root;
    for (const auto& c : *comps)
        local = JoinPath(local, c);
    local = JoinPath(local, name);
    return fd;
}

int TRootedFileAccess::OpenDestination(const std::string& folder, bool create, std::string& local,
                                       std::string& why) {
    const auto comps = PathComponents(folder, _device, true, &why);
    if (!comps)
        return -1;
    local = _root;
    for (const auto& c : *comps)
        local = JoinPath(local, c);
    return OpenFolderBelow(_root, *comps, create, &why);
}

bool TRootedFileAccess::MayOffer(const std::string& path) const {
    const std::string n = NormalLocalPath(path);
    // A path may be offered only when it is the root itself or starts with the root followed by
    // "/". This keeps "/srv/rootX" out when the root is "/srv/root".
    return !n.empty() && (n == _root || n.compare(0, _root.size() + 1, _root + "/") == 0);
}

}  // namespace orvane
