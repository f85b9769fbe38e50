#pragma once
// The host's file system as the remote explorer sees it: the listings a host
// sends ("L"), the deletions it reports ("D"), the viewer's requests, how
// each line becomes a row of the explorer, how rows sort, and the path rules
// of a PC host ("C:\dir\") against a MAC or Linux host ("/dir/"). No widget,
// no engine: the explorer window and the host both call these.
//
// Everything here reads what a host sent: every count and length is bounded
// and a line that does not parse ends the listing with an error text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/file_lists.h"

namespace orvane {

// Drive kinds of a drive-list line.
enum TVRTCMediaType {
    dtUnknown = 0,
    dtNotExists = 1,
    dtRemovable = 2,
    dtFixed = 3,
    dtRemote = 4,
    dtCDROM = 5,
    dtRAMDisk = 6
};
// "unknown", "not exists", "Removable", "Fixed", "Remote", "CD/DVD-ROM",
// "RAM Disk"; a kind out of range is "unknown".
std::string MediaTypeText(int kind);

// Windows attribute bits as the lines carry them (decimal).
inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrSystem = 0x4;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

// "yyyymmddhhnnss" -> "dd/mm/yyyy hh:nn"; empty when the text is not a valid time.
std::string FormatListDate(const std::string& stamp);
// The letters A, R, H, S for archive, read-only, hidden, system, in that order.
std::string AttributeLetters(uint32_t attributes);
// The upper-cased extension of a name ("TXT"); empty without one.
std::string ExtensionKey(const std::string& name);
// "TXT File"; "File" for a name without an extension.
std::string FileKindText(const std::string& name);
// The text shown for a folder's kind and the image keys of the fixed icons.
inline constexpr const char* kFolderKind = "File Folder";
inline constexpr const char* kUpKey = "Up";
inline constexpr const char* kGenericFileKey = "*";

// One row of the explorer.
struct TRemoteItem {
    std::string caption;   // the name (the display name for a drive)
    std::string imageKey;  // upper-cased extension, "File Folder", "Up", "*" + drive kind, "*"
    std::string kindText;  // "TXT File", "File Folder", "Up", "Fixed", ...
    std::string sizeText;  // size, or a drive's capacity
    std::string dateText;  // "dd/mm/yyyy hh:nn", or a drive's free space
    std::string attrText;  // "AR", ...
    std::string path;      // full remote path; ".." for the up entry, "C:\" for a drive
    std::string itemKind;  // "dir", "file" or "drv"
    uint64_t rawSize = 0;  // bytes, or a drive's capacity
    uint64_t rawFree = 0;  // a drive's free bytes
    uint64_t dateKey = 0;  // yyyymmddhhnn as a number, for sorting; 0 when unknown
    uint32_t attributes = 0;
    bool hasSize = true;  // false when the host left the size out
    bool hasDate = false;

    bool IsUp() const { return path == ".."; }
    bool IsDir() const { return itemKind == "dir"; }
    bool IsFile() const { return itemKind == "file"; }
    bool IsDrive() const { return itemKind == "drv"; }
};

// A parsed "L" list.
struct TRemoteListing {
    std::string folder;  // as the host named it; empty for the drive list
    bool driveList = false;
    std::vector<TRemoteItem> items;  // ".." first for a folder
    uint64_t directorySize = 0;      // sum of the listed file sizes
    std::string error;               // why the listing stopped early; empty when complete
};

// The ".." row that starts every folder listing.
TRemoteItem UpItem();

// The rows of a listing of `folder` (empty: the drive list). Lines are
// "F|name|yyyymmddhhnnss|attributes|size" and
// "D|drive|capacity|free|kind|display name". A name is what lies between
// the first field and the last three (so a "|" inside it survives); a drive's
// display name is everything after its fifth field. The first malformed
// line ends the listing: the rows before it stay and `error` says why.
TRemoteListing ParseListing(const std::string& folder, const std::vector<std::string>& lines,
                            TCKindDevice kind);

// ---- sorting -----------------------------------------------------------------------------

// Columns of the explorer: name, type, size (capacity), modified (free
// space), attributes; 5 is the path.
enum TListColumn { lcName = 0, lcType = 1, lcSize = 2, lcDate = 3, lcAttr = 4, lcPath = 5 };

// <0, 0, >0 as `a` sorts before, with or after `b`. ".." comes first and the
// folders next, in both directions; sizes and dates compare as numbers (a
// missing value as the largest when descending, 0 when ascending); names and
// texts case-insensitively (ASCII letters). `a` < `b` as CompareFiles(...) < 0
// is a strict weak ordering, fit for std::stable_sort.
int CompareFiles(const TRemoteItem& a, const TRemoteItem& b, int column, bool descending,
                 bool driveList);
// Sorts the items in place with CompareFiles (stable).
void SortItems(std::vector<TRemoteItem>& items, int column, bool descending, bool driveList);

// ---- paths -------------------------------------------------------------------------------

// The folder with one trailing separator; the empty folder stays empty.
std::string WithTrailingSeparator(const std::string& folder, TCKindDevice kind);
// The folder one level up, with a trailing separator; on a PC a drive root
// ("C:\") or a folder of at most one character goes to the drive list ("").
std::string OneLevelUp(const std::string& folder, TCKindDevice kind);
// The folder a double-click on `item` opens: ".." goes one level up from
// `currentFolder`, a folder or drive opens its path with a trailing
// separator; nullopt for a file.
std::optional<std::string> OpenedFolder(const TRemoteItem& item, const std::string& currentFolder,
                                        TCKindDevice kind);
// The full path of `name` in `folder`.
std::string ChildPath(const std::string& folder, const std::string& name, TCKindDevice kind);
// The path a rename gives: the old path's folder (up to its last separator) + the new name.
std::string RenamedPath(const std::string& oldPath, const std::string& newName, TCKindDevice kind);
// The folder part of a path: the text before its last separator.
std::string FolderOfPath(const std::string& path, TCKindDevice kind);

// Download entries of the selection: a file is path + "|" + size, a folder
// "." + path; ".." and drives are skipped.
std::vector<std::string> SelectedEntries(const std::vector<TRemoteItem>& selected);
uint64_t SelectedSize(const std::vector<TRemoteItem>& selected);
// Delete entries of the selection: a file is its path, a folder "." + path.
std::vector<std::string> DeleteEntries(const std::vector<TRemoteItem>& selected);

// Whether an entry of a "D" list (or an FDeleted / FsDeleted notice) is in
// `currentFolder`: the path without its leading "." folder mark when it is,
// nullopt otherwise.
std::optional<std::string> EntryInFolder(const std::string& entry, const std::string& currentFolder,
                                         TCKindDevice kind);
// Removes from `items` the rows whose path is one of `entries` in
// `currentFolder`; returns how many went.
std::size_t RemoveEntries(std::vector<TRemoteItem>& items, const std::vector<std::string>& entries,
                          const std::string& currentFolder, TCKindDevice kind);
// Whether a row with this caption is shown.
bool FileIsInActualFolder(const std::vector<TRemoteItem>& items, const std::string& caption);
// The row for a folder the host created ("|DCreated|"), when its parent is
// the current folder; nullopt otherwise (the caller checks that no row with
// the caption exists yet, FileIsInActualFolder).
std::optional<TRemoteItem> AddedFolderItem(const std::string& createdPath,
                                           const std::string& currentFolder, TCKindDevice kind,
                                           std::chrono::system_clock::time_point now);
// The row for a file that arrived in `folder` (size, time "yyyymmddhhnnss",
// attributes); nullopt when `folder` is not the current folder.
std::optional<TRemoteItem> AddedFileItem(const std::string& folder, const std::string& name,
                                         uint64_t size, const std::string& stamp,
                                         uint32_t attributes, const std::string& currentFolder,
                                         TCKindDevice kind);

// The transfer window's loading panel while a listing is shown: 32 pixels
// high with "Loading <progress> of <total> .." (translated) while progress is
// below total, otherwise collapsed (height 0, no text).
struct TLoadingPanel {
    int height = 0;
    std::string text;
};
TLoadingPanel LoadingPanel(int progress, int total);

}  // namespace orvane
