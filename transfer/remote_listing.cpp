/*
 * Turns the lines a host sends into explorer rows, orders those rows, and works out the paths the
 * explorer moves between and names in its requests. ParseListing splits each line on "|", checks
 * its count, length, name, time, attributes and size with the private helpers, and builds
 * TRemoteItem rows. Those rows then feed CompareFiles and SortItems, and their paths and kinds
 * feed the selection, deletion and navigation helpers. AddedFileItem runs ParseListing on a
 * one-line list, so a file that arrives later passes the same checks as a listed one. The
 * separator comes from the device kind in every path helper, and no state is kept between calls.
 */
#include "transfer/remote_listing.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>

#include "app/lang.h"
#include "transfer/transfer_format.h"

namespace orvane {

namespace {

// Always returns at least one field, so fields[0] exists even for an empty line. Adjacent bars and
// a trailing bar give empty fields: "F|a||3|" gives "F", "a", "", "3", "".
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

// Joins parts[from, to) with `glue`, giving empty text when from >= to; ParseListing uses it to
// put back a "|" that split a name.
std::string Join(const std::vector<std::string_view>& parts, std::size_t from, std::size_t to,
                 char glue) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i != from)
            out.push_back(glue);
        out.append(parts[i]);
    }
    return out;
}

// The whole text must be decimal digits: "12x", "+1", " 1" and values above 2^64-1 give nullopt
// instead of a partial or wrapped number.
std::optional<uint64_t> ParseUnsigned(std::string_view text) {
    uint64_t v = 0;
    if (text.empty())
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// Only ASCII letters change, so the bytes of a UTF-8 name compare as they are.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes compare unsigned after lowering; when one text is a prefix of the other, the shorter sorts
// first ("ab" before "ABC"), and "abc" against "ABC" is 0.
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A three-way result built from operator< alone, so it works for any ordered type.
template <class T>
int Three(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Refuses bytes 0 to 31 and 127; bytes from 128 up pass, so UTF-8 names are allowed.
bool HasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The date of a line: valid digits and ranges, or nothing.
struct TStamp {
    int year, month, day, hour, minute, second;
};
// Exactly 14 digits "yyyymmddhhnnss"; the month must be 1 to 12, the day 1 to 31 in any month, the
// hour up to 23, the minute and second up to 59, and any four-digit year passes.
std::optional<TStamp> ParseStamp(std::string_view s) {
    if (s.size() != 14)
        return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Reads `len` digits starting at `at`; every byte has already been checked as a digit.
    auto num = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i)
            v = v * 10 + (s[i] - '0');
        return v;
    };
    TStamp t{num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2)};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return std::nullopt;
    return t;
}

// Pads to two digits; the values passed here are below 100.
std::string TwoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Drops the seconds and pads the year to four digits, so year 5 shows as "0005".
std::string FormatStamp(const TStamp& t) {
    std::string year = std::to_string(t.year);
    while (year.size() < 4)
        year.insert(0, "0");
    return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + year + " " + TwoDigits(t.hour) +
           ":" + TwoDigits(t.minute);
}

// Packs the fields as the decimal digits yyyymmddhhnn, so a larger key is a later time; hour 9 and
// minute 30 give a key ending in 0930, and the seconds are left out.
uint64_t StampKey(const TStamp& t) {
    return ((((static_cast<uint64_t>(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) *
            100) +
           t.minute;
}

// A name the host gave: one plain component of its own file system.
bool PlainRemoteName(std::string_view name, TCKindDevice kind) {
    // Refuses the names that would leave or name the current folder, and names with control
    // characters.
    if (name.empty() || name == "." || name == ".." || HasControl(name))
        return false;
    if (name.find('/') != std::string_view::npos)
        return false;
    // A backslash is a separator only on a PC, so a Linux or Mac name such as "a\b" passes.
    if (kind == PC && name.find('\\') != std::string_view::npos)
        return false;
    return true;
}

bool EndsWithSeparator(const std::string& s, TCKindDevice kind) {
    return !s.empty() && s.back() == PathSeparator(kind);
}

// Keeps at least one character, so "/" stays "/" and "///" becomes "/"; on a PC "C:\" becomes
// "C:".
std::string WithoutTrailingSeparator(std::string s, TCKindDevice kind) {
    while (s.size() > 1 && s.back() == PathSeparator(kind))
        s.pop_back();
    return s;
}

// Matches a drive root such as "C:\" exactly; "C:" and "C:\x" do not match.
bool IsDriveRoot(const std::string& s) {
    return s.size() == 3 && s[1] == ':' && s[2] == '\\' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

}  // namespace

std::string MediaTypeText(int kind) {
    static const char* const kTexts[] = {"unknown", "not exists", "Removable", "Fixed",
                                         "Remote",  "CD/DVD-ROM", "RAM Disk"};
    // The index is the TVRTCMediaType value; a negative value or one above dtRAMDisk gives
    // "unknown".
    return kind >= 0 && kind <= dtRAMDisk ? kTexts[kind] : kTexts[0];
}

std::string FormatListDate(const std::string& stamp) {
    const auto t = ParseStamp(stamp);
    return t ? FormatStamp(*t) : std::string();
}

// Letters always come in the order A, R, H, S whatever the bits: 0x23 gives "ARH". The directory
// bit adds no letter.
std::string AttributeLetters(uint32_t attributes) {
    std::string out;
    if (attributes & kAttrArchive)
        out += 'A';
    if (attributes & kAttrReadOnly)
        out += 'R';
    if (attributes & kAttrHidden)
        out += 'H';
    if (attributes & kAttrSystem)
        out += 'S';
    return out;
}

// Takes the text after the last dot: "a.tar.gz" gives "GZ", ".bashrc" gives "BASHRC", and "a." or
// "a" gives empty.
std::string ExtensionKey(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return "";
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

std::string FileKindText(const std::string& name) {
    const std::string ext = ExtensionKey(name);
    return ext.empty() ? "File" : ext + " File";
}

// The ".." path is what makes IsUp true; rawSize 0 puts it in no size sum.
TRemoteItem UpItem() {
    TRemoteItem up;
    up.caption = "..";
    up.imageKey = kUpKey;
    up.kindText = kUpKey;
    up.path = "..";
    up.itemKind = "dir";
    up.rawSize = 0;
    return up;
}

TRemoteListing ParseListing(const std::string& folder, const std::vector<std::string>& lines,
                            TCKindDevice kind) {
    TRemoteListing out;
    out.folder = folder;
    // An empty folder means the drive list, which has no ".." row; a folder listing starts with
    // one.
    out.driveList = folder.empty();
    if (!out.driveList)
        out.items.push_back(UpItem());
    // Counts every line read, drive lines included; the increment before the test makes line
    // kMaxListEntries + 1 the first to fail.
    std::size_t entries = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // Records the 1-based line number; each caller breaks right after, so the rows already
        // pushed stay and parsing stops.
        auto fail = [&](const std::string& why) {
            out.error = "line " + std::to_string(n + 1) + ": " + why;
        };
        if (line.size() > kMaxListLineBytes) {
            fail("longer than " + std::to_string(kMaxListLineBytes) + " bytes");
            break;
        }
        if (++entries > kMaxListEntries) {
            fail("more than " + std::to_string(kMaxListEntries) + " entries");
            break;
        }
        const auto fields = SplitFields(line);
        // A "D" line is taken only in the drive list; in a folder listing it fails below as "not a
        // file line", and in a drive list an "F" line fails as "not a drive line".
        if (fields[0] == "D" && out.driveList) {
            if (fields.size() < 6) {
                fail("a drive line needs six fields");
                break;
            }
            const auto capacity = ParseUnsigned(fields[2]);
            const auto free = ParseUnsigned(fields[3]);
            const auto media = ParseUnsigned(fields[4]);
            const std::string drive(fields[1]);
            // The drive must be two characters with ':' second, such as "C:"; its first character
            // is checked only for control characters.
            if (!capacity || !free || !media || drive.size() != 2 || drive[1] != ':' ||
                HasControl(drive)) {
                fail("bad drive line");
                break;
            }
            TRemoteItem d;
            // The display name is every field from the sixth on, joined again:
            // "D|C:|1|2|3|Sys|tem" shows "Sys|tem". An empty one falls back to "C:".
            d.caption = Join(fields, 5, fields.size(), '|');
            if (HasControl(d.caption)) {
                fail("control character in a drive name");
                break;
            }
            if (d.caption.empty())
                d.caption = drive;
            // An out-of-range kind becomes dtUnknown: kind 3 gives image key "*3" and "Fixed",
            // kind 9 gives "*0" and "unknown".
            const int mediaKind = *media <= dtRAMDisk ? static_cast<int>(*media) : dtUnknown;
            d.imageKey = "*" + std::to_string(mediaKind);
            d.kindText = MediaTypeText(mediaKind);
            d.sizeText = FormatListSize(*capacity);
            // A drive's free space goes in the date column and its capacity in the size column,
            // which is why CompareFiles reads rawFree for lcDate in a drive list.
            d.dateText = FormatListSize(*free);
            d.path = drive + "\\";
            d.itemKind = "drv";
            d.rawSize = *capacity;
            d.rawFree = *free;
            out.items.push_back(std::move(d));
            continue;
        }
        if (fields[0] != "F" || out.driveList) {
            fail(out.driveList ? "not a drive line" : "not a file line");
            break;
        }
        // The name is everything between the first field and the last three: "F|x|y||16|9" gives
        // the name "x|y", no time, attributes 16 and size 9.
        if (fields.size() < 5) {
            fail("a file line needs five fields");
            break;
        }
        const std::size_t last = fields.size();
        const std::string name = Join(fields, 1, last - 3, '|');
        const std::string_view stamp = fields[last - 3];
        const auto attrs = ParseUnsigned(fields[last - 2]);
        const std::string_view sizeField = fields[last - 1];
        const auto size = ParseUnsigned(sizeField);
        if (!PlainRemoteName(name, kind)) {
            fail("bad name");
            break;
        }
        const auto when = ParseStamp(stamp);
        // An empty time or an empty size is allowed and means "not given", but a non-empty one
        // must parse; attributes are required and must fit in 32 bits.
        if ((!stamp.empty() && !when) || !attrs || *attrs > 0xFFFFFFFFULL ||
            (!sizeField.empty() && !size)) {
            fail("bad time, attributes or size");
            break;
        }
        TRemoteItem item;
        item.caption = name;
        item.attributes = static_cast<uint32_t>(*attrs);
        item.path = ChildPath(folder, name, kind);
        if (when) {
            item.dateText = FormatStamp(*when);
            item.dateKey = StampKey(*when);
            item.hasDate = true;
        }
        // The directory bit alone makes a folder: its size field is dropped (rawSize 0), it gets
        // no attribute letters, and it adds nothing to directorySize.
        if (item.attributes & kAttrDirectory) {
            item.imageKey = kFolderKind;
            item.kindText = kFolderKind;
            item.itemKind = "dir";
            item.rawSize = 0;
        } else {
            const std::string ext = ExtensionKey(name);
            item.imageKey = ext.empty() ? kGenericFileKey : ext;
            item.kindText = FileKindText(name);
            item.attrText = AttributeLetters(item.attributes);
            item.itemKind = "file";
            // An empty size field leaves hasSize false, rawSize 0 and no size text.
            item.hasSize = size.has_value();
            item.rawSize = size.value_or(0);
            if (size)
                item.sizeText = FormatListSize(*size);
            // Saturates rather than wraps: the sum is only shown.
            out.directorySize =
                item.rawSize > std::numeric_limits<uint64_t>::max() - out.directorySize
                    ? std::numeric_limits<uint64_t>::max()
                    : out.directorySize + item.rawSize;
        }
        out.items.push_back(std::move(item));
    }
    return out;
}

// ---- sorting -----------------------------------------------------------------------------

int CompareFiles(const TRemoteItem& a, const TRemoteItem& b, int column, bool descending,
                 bool driveList) {
    // ".." first, then the folders, then the files, whatever the direction.
    auto group = [](const TRemoteItem& i) { return i.IsUp() ? 0 : (i.IsDir() ? 1 : 2); };
    // The groups compare before the descending flip at the end, so ".." and folders stay on top in
    // both directions.
    if (int g = Three(group(a), group(b)))
        return g;
    int r = 0;
    // A missing value becomes the largest value when descending, where the negation at the end
    // puts it first, and 0 when ascending, which is also first; so a missing size or date leads in
    // both directions.
    auto number = [&](uint64_t v, bool known) {
        return known ? v : (descending ? std::numeric_limits<uint64_t>::max() : 0);
    };
    switch (column) {
        case lcName:
            // Drives sort by their path ("C:\") rather than by their display name.
            r = driveList ? CompareNoCase(a.path, b.path) : CompareNoCase(a.caption, b.caption);
            break;
        case lcType:
            r = CompareNoCase(a.kindText, b.kindText);
            break;
        case lcSize:
            // Folders and ".." have no size of their own: equal inside their group.
            r = Three(number(a.rawSize, a.hasSize || a.IsDir()),
                      number(b.rawSize, b.hasSize || b.IsDir()));
            break;
        case lcDate:
            // In a drive list this column holds free space, so drives order by rawFree.
            r = driveList ? Three(a.rawFree, b.rawFree)
                          : Three(number(a.dateKey, a.hasDate), number(b.dateKey, b.hasDate));
            break;
        case lcAttr:
            r = CompareNoCase(a.attrText, b.attrText);
            break;
        case lcPath:
            r = CompareNoCase(a.path, b.path);
            break;
        // An unknown column makes every pair equal, so the stable sort leaves the order as it was.
        default:
            r = 0;
    }
    return descending ? -r : r;
}

void SortItems(std::vector<TRemoteItem>& items, int column, bool descending, bool driveList) {
    // Being stable, the sort keeps the previous order among equal rows, so folders, which all tie
    // on size, keep their last order.
    std::stable_sort(items.begin(), items.end(), [&](const TRemoteItem& a, const TRemoteItem& b) {
        return CompareFiles(a, b, column, descending, driveList) < 0;
    });
}

// ---- paths -------------------------------------------------------------------------------

std::string WithTrailingSeparator(const std::string& folder, TCKindDevice kind) {
    // The empty folder is the drive list and gets no separator.
    if (folder.empty() || EndsWithSeparator(folder, kind))
        return folder;
    return folder + PathSeparator(kind);
}

// A PC path "C:\a\b" becomes "C:\a\b\", then "C:\a\b", cut after the last backslash to give
// "C:\a\"; "C:\" goes to the drive list. On Linux "/a" gives "/", and "/" stays "/".
std::string OneLevelUp(const std::string& folder, TCKindDevice kind) {
    const char sep = PathSeparator(kind);
    const std::string f = WithTrailingSeparator(folder, kind);
    if (kind == PC && (f.size() <= 1 || IsDriveRoot(f)))
        return "";
    const std::string trimmed = WithoutTrailingSeparator(f, kind);
    const std::size_t cut = trimmed.rfind(sep);
    // With no separator left, a PC path goes to the drive list and any other goes to the root "/".
    if (cut == std::string::npos)
        return kind == PC ? "" : std::string(1, sep);
    return trimmed.substr(0, cut + 1);
}

std::optional<std::string> OpenedFolder(const TRemoteItem& item, const std::string& currentFolder,
                                        TCKindDevice kind) {
    if (item.IsUp())
        return OneLevelUp(currentFolder, kind);
    if (item.IsDir() || item.IsDrive())
        return WithTrailingSeparator(item.path, kind);
    return std::nullopt;
}

// An empty folder means the drive list, so the name itself is the path; otherwise exactly one
// separator joins them: "/a" and "b" give "/a/b", "C:\" and "x" give "C:\x".
std::string ChildPath(const std::string& folder, const std::string& name, TCKindDevice kind) {
    if (folder.empty())
        return name;
    return WithTrailingSeparator(folder, kind) + name;
}

// "/a/b.txt" renamed to "c.txt" gives "/a/c.txt"; a path without a separator gives just the new
// name.
std::string RenamedPath(const std::string& oldPath, const std::string& newName, TCKindDevice kind) {
    const std::size_t cut = oldPath.rfind(PathSeparator(kind));
    return (cut == std::string::npos ? std::string() : oldPath.substr(0, cut + 1)) + newName;
}

// The result has no trailing separator, and "/a" gives an empty folder, which EntryInFolder turns
// back into "/".
std::string FolderOfPath(const std::string& path, TCKindDevice kind) {
    const std::size_t cut = path.rfind(PathSeparator(kind));
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::vector<std::string> SelectedEntries(const std::vector<TRemoteItem>& selected) {
    std::vector<std::string> out;
    for (const auto& i : selected) {
        if (i.IsUp() || i.IsDrive())
            continue;
        if (i.IsDir())
            out.push_back("." + i.path);
        else
            out.push_back(i.path + "|" + std::to_string(i.rawSize));
    }
    return out;
}

// Every row but ".." adds its rawSize: 0 for a folder, the capacity for a drive.
uint64_t SelectedSize(const std::vector<TRemoteItem>& selected) {
    uint64_t sum = 0;
    for (const auto& i : selected)
        if (!i.IsUp())
            sum += i.rawSize;
    return sum;
}

std::vector<std::string> DeleteEntries(const std::vector<TRemoteItem>& selected) {
    std::vector<std::string> out;
    for (const auto& i : selected) {
        if (i.IsUp() || i.IsDrive())
            continue;
        out.push_back(i.IsDir() ? "." + i.path : i.path);
    }
    return out;
}

// An empty current folder is the drive list, and no entry is inside it.
std::optional<std::string> EntryInFolder(const std::string& entry, const std::string& currentFolder,
                                         TCKindDevice kind) {
    if (currentFolder.empty() || entry.empty())
        return std::nullopt;
    std::string path = entry;
    // A folder entry carries a "." mark; an absolute path never starts with one.
    if (path[0] == '.')
        path.erase(0, 1);
    // The entry's parent is compared to the current folder without trailing separators, and also
    // with them: "C:\x" has the parent "C:", which matches the current folder "C:\" once both lose
    // the backslash.
    std::string folder = FolderOfPath(path, kind);
    if (folder.empty() && !path.empty() && path[0] == PathSeparator(kind))
        folder = path.substr(0, 1);
    const std::string current = WithoutTrailingSeparator(currentFolder, kind);
    if (WithoutTrailingSeparator(folder, kind) != current &&
        WithTrailingSeparator(folder, kind) != WithTrailingSeparator(current, kind))
        return std::nullopt;
    return path;
}

// Each entry removes at most the first row with its path; entries outside the folder and the ".."
// row are never matched.
std::size_t RemoveEntries(std::vector<TRemoteItem>& items, const std::vector<std::string>& entries,
                          const std::string& currentFolder, TCKindDevice kind) {
    std::size_t removed = 0;
    for (const auto& e : entries) {
        const auto path = EntryInFolder(e, currentFolder, kind);
        if (!path)
            continue;
        const auto it = std::find_if(items.begin(), items.end(), [&](const TRemoteItem& i) {
            return !i.IsUp() && i.path == *path;
        });
        if (it != items.end()) {
            items.erase(it);
            ++removed;
        }
    }
    return removed;
}

// The caption must match exactly, case included, and the ".." row counts too.
bool FileIsInActualFolder(const std::vector<TRemoteItem>& items, const std::string& caption) {
    return std::any_of(items.begin(), items.end(),
                       [&](const TRemoteItem& i) { return i.caption == caption; });
}

// Drops any trailing separator first, so "/a/new/" is checked as "/a/new", whose parent must be
// the current folder and whose last component must be a plain name.
std::optional<TRemoteItem> AddedFolderItem(const std::string& createdPath,
                                           const std::string& currentFolder, TCKindDevice kind,
                                           std::chrono::system_clock::time_point now) {
    const std::string path = WithoutTrailingSeparator(createdPath, kind);
    if (!EntryInFolder(path, currentFolder, kind))
        return std::nullopt;
    const std::size_t cut = path.rfind(PathSeparator(kind));
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (!PlainRemoteName(name, kind))
        return std::nullopt;
    // The row's time is `now` in UTC; gmtime_r is the POSIX call.
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    TRemoteItem item;
    item.caption = name;
    item.imageKey = kFolderKind;
    item.kindText = kFolderKind;
    item.dateText = FormatStamp(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
    item.dateKey =
        StampKey({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
    item.hasDate = true;
    item.attributes = kAttrDirectory;
    // The path is rebuilt from the current folder and the name, so it matches the form
    // ParseListing gives.
    item.path = ChildPath(currentFolder, name, kind);
    item.itemKind = "dir";
    return item;
}

std::optional<TRemoteItem> AddedFileItem(const std::string& folder, const std::string& name,
                                         uint64_t size, const std::string& stamp,
                                         uint32_t attributes, const std::string& currentFolder,
                                         TCKindDevice kind) {
    // Comparing with trailing separators makes "/a" and "/a/" the same folder; the drive list
    // never takes a file row.
    if (currentFolder.empty() ||
        WithTrailingSeparator(folder, kind) != WithTrailingSeparator(currentFolder, kind))
        return std::nullopt;
    // Clearing the directory bit always gives a file row; the name is put in whole, and
    // ParseListing rebuilds one that holds "|" from the fields between the first and the last
    // three.
    const std::string line = "F|" + name + "|" + stamp + "|" +
                             std::to_string(attributes & ~kAttrDirectory) + "|" +
                             std::to_string(size);
    TRemoteListing l = ParseListing(currentFolder, {line}, kind);
    // Row 0 is "..", so exactly two rows and no error mean the single line passed every check.
    if (!l.error.empty() || l.items.size() != 2)
        return std::nullopt;
    return l.items[1];
}

// Collapsed whenever progress reaches total, a total of 0 included; progress 3 of total 10 gives
// height 32 with "Loading @1 of @2 .." filled with "3" and "10".
TLoadingPanel LoadingPanel(int progress, int total) {
    if (progress >= total)
        return {};
    return {32,
            LF_TradStr("Loading @1 of @2 ..", {std::to_string(progress), std::to_string(total)})};
}

}  // namespace orvane
