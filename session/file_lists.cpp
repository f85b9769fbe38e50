/*
 * Turns list-pack bodies into lines and back, repairs names that a "#" inside them split apart,
 * cuts large listings into parts and puts received parts back together. DecodeList yields the
 * items the Rejoin functions take, and the kind from KindOfDevice or ListParsingKind tells
 * RejoinHashPaths which path starts mark an entry. A sender cuts a listing with SplitListingParts
 * and encodes each part with EncodeList. TListingAssembler shares a short list of requested
 * folders and one pending listing between its methods. Expect must run before the answer's parts
 * arrive, and parts are appended until one comes without the continuation line.
 */
#include "session/file_lists.h"

#include <algorithm>

#include "app/host_profile.h"

namespace orvane {

TCKindDevice KindOfDevice(const std::string& device) {
    // Anything THostProfile does not report as Mac or Linux counts as PC.
    switch (THostProfile(device).Device()) {
        case THostDevice::Mac:
            return MAC;
        case THostDevice::Linux:
            return LINUX;
        default:
            return PC;
    }
}

char PathSeparator(TCKindDevice kind) {
    return kind == PC ? '\\' : '/';
}

std::vector<std::string> DecodeList(std::string_view body, bool hashJoined, std::string* error) {
    std::vector<std::string> lines;
    // The loop also visits the item after a trailing separator; that item is empty and dropped.
    // For example, "dir\r\n\r\nx\r\n" gives ["dir", "x"], "\nx" gives ["", "x"], and an empty body
    // gives no lines.
    const char sep = hashJoined ? '#' : '\n';
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find(sep, start);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view item = body.substr(start, end - start);
        // Only the line encoding strips a trailing CR; a hash item keeps it.
        if (!hashJoined && !item.empty() && item.back() == '\r')
            item.remove_suffix(1);
        // The first line is kept even when empty: it is the folder of an "L" list.
        if (!item.empty() || (start == 0 && !body.empty())) {
            // The bound is checked before adding, so up to kMaxListEntries + 1 lines are kept.
            // Then the error is set and the rest is dropped.
            if (lines.size() > kMaxListEntries) {
                if (error)
                    *error = "more than " + std::to_string(kMaxListEntries) + " lines";
                break;
            }
            lines.emplace_back(item);
        }
        start = end + 1;
    }
    return lines;
}

std::string EncodeList(const std::vector<std::string>& lines, bool hashJoined) {
    std::string out;
    // The line encoding ends every line, the last included, with CR LF; the hash encoding puts "#"
    // only between items. So ["a", "b"] gives "a\r\nb\r\n" or "a#b".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (hashJoined) {
            if (i)
                out.push_back('#');
            out += lines[i];
        } else {
            out += lines[i];
            out += "\r\n";
        }
    }
    return out;
}

std::vector<std::string> RejoinHashListing(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    std::size_t i = 0;
    auto isEntry = [](const std::string& s) {
        return s.rfind("F|", 0) == 0 || s.rfind("D|", 0) == 0;
    };
    if (!items.empty()) {
        // For example, ["C:\a", "b", "F|x|1|2|3"] gives the folder line "C:\a#b".
        std::string folder = items[0];
        for (i = 1; i < items.size() && !isEntry(items[i]); ++i)
            folder += "#" + items[i];
        out.push_back(std::move(folder));
    }
    for (; i < items.size(); ++i) {
        std::string entry = items[i];
        // A directory entry needs six "|" fields and a file five; a shorter piece takes in the
        // next piece. For example, "F|a" and "b|1|2|3" become "F|a#b|1|2|3", which has five
        // fields. Joining also stops at the last item or once the entry exceeds kMaxListLineBytes,
        // so an entry can stay short.
        const std::size_t need = entry.rfind("D|", 0) == 0 ? 6 : 5;
        auto fieldCount = [](const std::string& s) {
            return static_cast<std::size_t>(std::count(s.begin(), s.end(), '|')) + 1;
        };
        while (fieldCount(entry) < need && i + 1 < items.size() &&
               entry.size() <= kMaxListLineBytes)
            entry += "#" + items[++i];
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<std::string> RejoinHashPaths(const std::vector<std::string>& items, TCKindDevice kind) {
    // An entry starts, after one optional ".", with "/" on Mac or Linux, or with a drive colon or
    // "\\" on a PC. For example, on a PC ["C:\a", "b", "D:\c"] gives ["C:\a#b", "D:\c"].
    auto startsEntry = [kind](std::string_view s) {
        if (!s.empty() && s[0] == '.')
            s.remove_prefix(1);
        if (kind != PC)
            return !s.empty() && s[0] == '/';
        return (s.size() >= 2 && s[1] == ':') || s.rfind("\\\\", 0) == 0;
    };
    std::vector<std::string> out;
    for (const auto& item : items) {
        // A first piece that starts no entry is kept on its own. An entry already longer than
        // kMaxListLineBytes takes no more pieces.
        if (!out.empty() && !startsEntry(item) && out.back().size() <= kMaxListLineBytes)
            out.back() += "#" + item;
        else
            out.push_back(item);
    }
    return out;
}

bool SplitFolderLine(std::vector<std::string>& lines, std::string& folder) {
    if (lines.empty())
        return false;
    // On an empty list, `folder` is left as it was.
    folder = std::move(lines.front());
    lines.erase(lines.begin());
    return true;
}

std::vector<std::vector<std::string>> SplitListingParts(const std::string& folder,
                                                        const std::vector<std::string>& entries,
                                                        std::size_t maxBytes) {
    std::vector<std::vector<std::string>> parts;
    std::vector<std::string> part{folder};
    // Each line counts its CR LF (+2), and 3 more bytes stay free for the "+" line. Example:
    // maxBytes 20, folder "C:", entries "aaaa", "bbbb", "cccc" run 7, 13, 19, then 25 > 20 cuts.
    // That gives [C:, aaaa, bbbb, +] and [C:, cccc].
    std::size_t bytes = folder.size() + 2 + 3;  // the folder and a continuation line
    for (const auto& e : entries) {
        // A part always takes at least one entry, so a single entry larger than maxBytes makes a
        // part over the limit, and no part is ever empty.
        if (bytes + e.size() + 2 > maxBytes && part.size() > 1) {
            part.push_back(kListContinues);
            parts.push_back(std::move(part));
            part = {folder};
            bytes = folder.size() + 2 + 3;
        }
        part.push_back(e);
        bytes += e.size() + 2;
    }
    parts.push_back(std::move(part));
    return parts;
}

TListAction ListActionFor(char listType) {
    switch (listType) {
        case 'L':
            return TListAction::ShowListing;
        case 'D':
            return TListAction::RemoveEntries;
        case 'S':
            return TListAction::StartDownload;
        case 'R':
            return TListAction::DeleteOnHost;
        default:
            // Any other type character is ignored.
            return TListAction::Ignore;
    }
}

TCKindDevice ListParsingKind(bool hashJoined, const std::string& device) {
    // A line-encoded list is read with PC paths whatever the device.
    return hashJoined ? KindOfDevice(device) : PC;
}

std::vector<std::string> SplitDeletedNames(const std::string& field) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty pieces are skipped, so "a<<b<" gives ["a", "b"]; names beyond the eighth are dropped.
    while (start <= field.size() && out.size() < 8) {
        std::size_t end = field.find('<', start);
        if (end == std::string::npos)
            end = field.size();
        if (end > start)
            out.push_back(field.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

namespace {
// Folders compare without their trailing separators and ASCII case: a host
// may write a folder back with a trailing separator, or in other letters.
std::string FolderKey(std::string folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    // Only ASCII letters are folded; other bytes compare as they are.
    for (char& c : folder)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folder;
}
// Only the most recent 16 requests are remembered; an answer to an older one is refused.
constexpr std::size_t kAskedKept = 16;
}  // namespace

void TListingAssembler::Expect(const std::string& folder) {
    // A folder asked twice is kept twice, and each answer removes one copy.
    _asked.push_back(FolderKey(folder));
    if (_asked.size() > kAskedKept)
        _asked.erase(_asked.begin());
}

bool TListingAssembler::Asked(const std::string& folder) const {
    const std::string key = FolderKey(folder);
    for (const auto& a : _asked)
        if (a == key)
            return true;
    return false;
}

void TListingAssembler::Answered(const std::string& folder) {
    const std::string key = FolderKey(folder);
    // Removes only the first match.
    for (auto it = _asked.begin(); it != _asked.end(); ++it)
        if (*it == key) {
            _asked.erase(it);
            return;
        }
}

std::optional<TListingAssembler::TListing> TListingAssembler::Add(const std::string& folder,
                                                                  std::vector<std::string> lines,
                                                                  std::string* refused) {
    // Every part is checked, not only the first. Answered runs only after the last part, so later
    // parts of a listing still pass.
    if (!Asked(folder)) {
        if (refused)
            *refused = "a listing of " + folder + " that was not asked for: refused";
        return std::nullopt;
    }
    // The "+" marker is taken off before counting, so it never appears in a finished listing.
    const bool continues = !lines.empty() && lines.back() == kListContinues;
    if (continues)
        lines.pop_back();
    // The pending folder is compared as exact text, not through FolderKey. A part for any other
    // folder drops what was held and starts over.
    if (!_pending || _pending->folder != folder) {
        _pending = TListing{folder, {}, {}};
        _pendingBytes = 0;
    }
    auto& held = _pending->lines;
    // Entries beyond the bound are cut and the error is recorded. Later parts are still accepted
    // but add nothing once room is zero.
    const std::size_t room = kMaxListEntries - std::min(kMaxListEntries, held.size());
    if (lines.size() > room) {
        _pending->error = "more than " + std::to_string(kMaxListEntries) + " entries";
        lines.resize(room);
    }
    // Only line text is counted. The first line that would pass kMaxListingBytes is dropped,
    // together with every line after it.
    std::size_t keep = 0;
    for (; keep < lines.size(); ++keep) {
        if (_pendingBytes + lines[keep].size() > kMaxListingBytes) {
            _pending->error = "more than " + std::to_string(kMaxListingBytes) + " bytes";
            break;
        }
        _pendingBytes += lines[keep].size();
    }
    lines.resize(keep);
    if (held.empty())
        held = std::move(lines);
    else
        held.insert(held.end(), std::make_move_iterator(lines.begin()),
                    std::make_move_iterator(lines.end()));
    // More parts are due: keep holding them and return nothing yet.
    if (continues)
        return std::nullopt;
    Answered(folder);
    // Moving out of the optional leaves _pending engaged with a moved-from value, hence the reset.
    // The next listing then starts empty, and any error travels with the returned listing.
    std::optional<TListing> done = std::move(_pending);
    _pending.reset();
    _pendingBytes = 0;
    return done;
}

}  // namespace orvane
