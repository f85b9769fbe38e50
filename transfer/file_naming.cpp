/*
 * Helpers for naming and placing transferred files: an MD5 wrapper over OpenSSL's EVP interface,
 * the file identifier built from names and ids, the ZLIB/NCOMP choice by extension and peer,
 * cutting a name from a path by the sender's path style, and turning a remote path into
 * components. `PathComponents` rejects "..", control characters and, unless allowed, absolute or
 * drive-letter paths, and `OpenFolderBelow` then walks those components with openat and O_NOFOLLOW
 * from an open root, so the folder it returns stays below that root. The last-write stamp is
 * converted between fourteen digits and Unix seconds in UTC.
 */
#include "transfer/file_naming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <openssl/evp.h>

#include "app/cmdline.h"
#include "app/host_profile.h"
#include "app/text_codec.h"

namespace orvane {

// Each object gives one digest: `HexDigest` finishes the context and the constructor is the only
// place that initialises it.
TMd5::TMd5() : _ctx(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(_ctx), EVP_md5(), nullptr);
}
TMd5::~TMd5() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(_ctx));
}
void TMd5::Update(const void* data, std::size_t length) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(_ctx), data, length);
}
std::string TMd5::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(_ctx), digest, &n);
    // Two upper-case digits per digest byte, high nibble first: byte 0xA5 becomes "A5".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string Md5Hex(std::string_view data) {
    TMd5 md5;
    md5.Update(data.data(), data.size());
    return md5.HexDigest();
}

std::string FileIdentifier(const std::string& fileName, const std::string& destFolder,
                           const std::string& destDevice, const std::string& idA,
                           const std::string& idB) {
    // A separator is added only when the folder does not already end in "\" or "/"; an empty
    // folder becomes the separator alone.
    std::string folder = destFolder;
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder += THostProfile(destDevice).PathSeparator();
    // Ids that do not parse count as 0; "12" and "30" give the text "42".
    const long long sum = StrToInt64Def(idA, 0) + StrToInt64Def(idB, 0);
    const std::string text = fileName + folder + std::to_string(sum);
    // One byte per UTF-16 code unit: ASCII as itself, anything else "?".
    std::string bytes;
    const std::string utf16 = Utf8ToUtf16LE(text);
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const unsigned unit =
            static_cast<unsigned char>(utf16[i]) | (static_cast<unsigned char>(utf16[i + 1]) << 8);
        bytes += unit < 128 ? static_cast<char>(unit) : '?';
    }
    return Md5Hex(bytes);
}

bool IsAlreadyCompressed(const std::string& fileName) {
    static const char* const kCompressed[] = {
        ".ZIP", ".ZIPX", ".GZ",  ".TAR", ".7Z",  ".TGZ", ".ZPAQ", ".XZ",  ".JPG", ".LZH",
        ".BZ2", ".ACE",  ".UUE", ".JAR", ".RAR", ".ISO", ".CAB",  ".ARJ", ".MP4", ".AVI",
        ".MP3", ".MOV",  ".FLV", ".F4V", ".SWF", ".MKV", ".WAV",  ".PDF"};
    // Only a dot after the last separator starts an extension: "dir.v2/readme" has none,
    // "a.tar.gz" yields ".GZ".
    const auto dot = fileName.find_last_of('.');
    const auto sep = fileName.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return false;
    std::string ext = fileName.substr(dot);
    // ASCII letters are upper-cased so ".jpg" and ".JPG" match the same entry.
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const char* e : kCompressed)
        if (ext == e)
            return true;
    return false;
}

std::string CompressionFor(const std::string& fileName, int peerFullVersion,
                           const std::string& peerDevice, bool peerAcceptsJson) {
    // Peers that stream chunks or accept JSON get per-file compression, skipped for
    // already-compressed formats; any other peer gets "" and the chunk-by-chunk exchange.
    if (THostProfile(peerDevice, peerFullVersion).StreamsChunks() || peerAcceptsJson)
        return IsAlreadyCompressed(fileName) ? "NCOMP" : "ZLIB";
    return "";
}

std::string FileNamePart(const std::string& path, const std::string& device) {
    // A Windows-style path is cut after the last "\" or ":", so "C:file.txt" yields "file.txt";
    // with no cut point the whole path is returned.
    const auto cut = PathStyleOf(device) == TPathStyle::Windows ? path.find_last_of("\\:")
                                                                : path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string UploadName(const std::string& localPath) {
    // Cut as a "/" path, then the characters other hosts cut at or that break a "|" message become
    // "_": "a\b:c|d" gives "a_b_c_d".
    std::string name = FileNamePart(localPath, kDeviceLinux);
    for (char& c : name)
        if (c == '\\' || c == ':' || c == '|')
            c = '_';
    return name;
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::optional<std::vector<std::string>> PathComponents(std::string_view path,
                                                       const std::string& device, bool allowRooted,
                                                       std::string* why) {
    // `why` is written only when the caller passed a pointer for it.
    auto refuse = [&](const std::string& reason) -> std::optional<std::vector<std::string>> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const bool pc = PathStyleOf(device) == TPathStyle::Windows;
    std::vector<std::string> out;
    std::string_view rest = path;
    // A drive letter is only recognised for Windows-style devices; with `allowRooted`, "c:\a\b"
    // becomes {"C", "a", "b"}, the letter upper-cased.
    if (pc && rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        if (!allowRooted)
            return refuse("carries a drive letter");
        out.emplace_back(1, static_cast<char>(rest[0] >= 'a' ? rest[0] - 'a' + 'A' : rest[0]));
        rest.remove_prefix(2);
    }
    // Checked after the drive letter is removed, so "C:rel" counts as not rooted while "C:\rel"
    // counts as rooted.
    const bool rooted = !rest.empty() && (rest[0] == '/' || (pc && rest[0] == '\\'));
    if (rooted && !allowRooted)
        return refuse("is absolute");
    std::string current;
    // Empty and "." components vanish and ".." fails the whole path instead of climbing: "a//./b"
    // gives {"a", "b"}, "a/../b" is refused.
    auto flush = [&]() -> bool {
        if (current.empty() || current == ".") {
            current.clear();
            return true;
        }
        if (current == "..")
            return false;
        out.push_back(current);
        current.clear();
        return true;
    };
    for (char c : rest) {
        const unsigned char u = static_cast<unsigned char>(c);
        // A control character anywhere refuses the path, not just the component holding it.
        if (u < 0x20 || u == 0x7F)
            return refuse("contains a control character");
        if (c == '/' || (pc && c == '\\')) {
            if (!flush())
                return refuse("contains a \"..\" component");
        } else {
            current += c;
        }
    }
    // The last component has no separator after it, so it is flushed and checked here.
    if (!flush())
        return refuse("contains a \"..\" component");
    return out;
}

int OpenFolderBelow(int rootFd, const std::vector<std::string>& components, bool create,
                    std::string* why) {
    // The root is duplicated so that closing descriptors along the walk never closes the caller's;
    // with no components the result is this duplicate of the root.
    int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        if (why)
            *why = std::strerror(errno);
        return -1;
    }
    for (const auto& name : components) {
        // Each component is checked again because the list may not come from `PathComponents`.
        if (!IsPlainName(name)) {
            close(fd);
            if (why)
                *why = "\"" + name + "\" is not a plain name";
            return -1;
        }
        // O_NOFOLLOW fails a symbolic link with ELOOP and O_DIRECTORY fails a non-folder with
        // ENOTDIR; both are reported with the same message below.
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is tolerated when the folder appeared between the failed open and mkdirat;
            // the reopen still goes through O_NOFOLLOW.
            if (mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
                if (why)
                    *why = "cannot create \"" + name + "\": " + std::strerror(errno);
                close(fd);
                return -1;
            }
            next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int e = errno;
            if (why)
                *why = (e == ELOOP || e == ENOTDIR)
                           ? "\"" + name + "\" is a symbolic link or not a folder"
                           : "\"" + name + "\": " + std::strerror(e);
            close(fd);
            return -1;
        }
        // The parent is closed only after the child is open, so at most two descriptors are held
        // at any step.
        close(fd);
        fd = next;
    }
    return fd;
}

int OpenFolderBelow(const std::string& root, const std::vector<std::string>& components,
                    bool create, std::string* why) {
    // Each prefix of the root is made in turn: "/a/b" calls mkdir on "/a/" and then "/a/b",
    // skipping the leading "/"; errors are ignored and a failure shows up when the root is opened
    // below.
    if (create && !root.empty()) {
        // The root itself is ours to make (the temporary folder, a chosen folder).
        std::string partial;
        for (std::size_t i = 0; i < root.size(); ++i) {
            partial += root[i];
            if ((root[i] == '/' && i > 0) || i + 1 == root.size())
                mkdir(partial.c_str(), 0755);
        }
    }
    // An empty root means the current folder; the root is opened without O_NOFOLLOW, so links on
    // its own path are followed.
    const int rootFd = open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        if (why)
            *why = "folder " + root + ": " + std::strerror(errno);
        return -1;
    }
    const int fd = OpenFolderBelow(rootFd, components, create, why);
    close(rootFd);
    return fd;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    // An empty folder gives the bare name; a folder already ending in "/" gets no second one.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FormatLastWrite(int64_t unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    struct tm tm {};
    // gmtime_r gives UTC, matching `ParseLastWrite`'s use of timegm, so the two functions
    // round-trip.
    gmtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<int64_t> ParseLastWrite(const std::string& text) {
    // Exactly fourteen decimal digits, so every std::stoi below sees digits only and cannot throw.
    if (text.size() != 14)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    auto num = [&](int from, int n) { return std::stoi(text.substr(from, n)); };
    struct tm tm {};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(4, 2) - 1;
    tm.tm_mday = num(6, 2);
    tm.tm_hour = num(8, 2);
    tm.tm_min = num(10, 2);
    tm.tm_sec = num(12, 2);
    // Seconds up to 60 allow a leap second; a day 31 in a shorter month passes this check and
    // timegm rolls it into the next month.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    return static_cast<int64_t>(timegm(&tm));
}

}  // namespace orvane
