#pragma once
// Names, identifiers and paths of transferred files: the file identifier, the
// compression choice, MD5 digests, how a name is cut from a remote path, and
// how a path that came from the other side is turned into components that
// can only ever name something inside a chosen local folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host_profile.h"

namespace orvane {

// MD5 digests as 32 upper-case hexadecimal digits.
class TMd5 {
  public:
    TMd5();
    ~TMd5();
    TMd5(const TMd5&) = delete;
    TMd5& operator=(const TMd5&) = delete;
    void Update(const void* data, std::size_t length);
    std::string HexDigest();

  private:
    void* _ctx;
};
std::string Md5Hex(std::string_view data);

// The identifier of a file: MD5 of the source name, the destination folder
// with its trailing separator ("\" for a PC destination, "/" otherwise, added
// only when missing) and the decimal sum of both ends' ids. Every character
// outside ASCII counts as "?".
std::string FileIdentifier(const std::string& fileName, const std::string& destFolder,
                           const std::string& destDevice, const std::string& idA,
                           const std::string& idB);

// "ZLIB", "NCOMP" (already-compressed formats) or "" (the peer only knows the
// chunk-by-chunk protocol).
bool IsAlreadyCompressed(const std::string& fileName);
std::string CompressionFor(const std::string& fileName, int peerFullVersion,
                           const std::string& peerDevice, bool peerAcceptsJson);

// The name part of a path as the source device writes paths (its host
// profile's path style): after the last "\" or ":" for Windows paths, after
// the last "/" for "/" paths.
std::string FileNamePart(const std::string& path, const std::string& device);

// The name an upload is announced with: the file's own name (never the local
// path, which a PC host would read with its own cutting rules), with every
// character a host cuts names at ("\\", ":", "/") or that a text message
// cannot carry ("|") replaced by "_".
std::string UploadName(const std::string& localPath);

// Whether one path component is a plain name: not empty, not "." or "..", no
// "/", NUL or control character.
bool IsPlainName(std::string_view name);

// A path from the other side as components. Windows paths (the device's
// path style) split on "\" and "/"; "/" paths on "/". With `allowRooted` an absolute path is taken
// relative to the root, and a drive letter becomes a first component of its own ("C:\a" -> C, a:
// each drive is a folder of the root); without it an absolute path or a drive letter is refused.
// ".." and names with control characters are always refused; "." and empty components are skipped.
// nullopt and the reason in `why` when refused.
std::optional<std::vector<std::string>> PathComponents(std::string_view path,
                                                       const std::string& device, bool allowRooted,
                                                       std::string* why = nullptr);

// Opens (and with `create` makes) the folder `components` below the folder
// `rootFd` one component at a time, never following a symbolic link, so the
// result is always inside the root. -1 and the reason in `why` otherwise.
int OpenFolderBelow(int rootFd, const std::vector<std::string>& components, bool create,
                    std::string* why);

// The same from a root path (which may itself be reached through links).
int OpenFolderBelow(const std::string& root, const std::vector<std::string>& components,
                    bool create, std::string* why);

// Joins a folder and a name with one "/".
std::string JoinPath(const std::string& folder, const std::string& name);

// "yyyymmddhhnnss" (UTC) from seconds since the epoch, and back.
std::string FormatLastWrite(int64_t unixSeconds);
std::optional<int64_t> ParseLastWrite(const std::string& text);

}  // namespace orvane
