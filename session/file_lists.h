#pragma once
// The file lists of the remote explorer on the wire: list packs ("L", "S",
// "R", "D") in their two encodings (CR LF lines, or items joined with "#"),
// the kind of file system a host's device string stands for, and what a
// received list asks for. Shared by the desktop control (which receives and
// sends the packs) and the remote listing and host browser (which read and
// write their lines). Everything here reads what a peer sent: counts and
// lengths are bounded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The kind of the host's file system, from its device string.
enum TCKindDevice { PC = 0, MAC = 1, LINUX = 2 };
// macOS -> MAC, Linux -> LINUX, any other host (mobiles and unknown names
// too) PC: the same split as THostProfile::PathStyle.
TCKindDevice KindOfDevice(const std::string& device);
// "\" on a PC, "/" on the others.
char PathSeparator(TCKindDevice kind);

// What a host can make the viewer hold.
inline constexpr std::size_t kMaxListLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxListEntries = 1000000;

// ---- list codecs -------------------------------------------------------------------------

// The body of a list pack (after its type character) as lines: CR LF lines
// for the line encoding, "#" items for the hash encoding. Empty lines are
// dropped but the first (an empty folder line names the drive list). At most kMaxListEntries + 1
// lines are kept (`error` set beyond).
std::vector<std::string> DecodeList(std::string_view body, bool hashJoined,
                                    std::string* error = nullptr);
// The reverse: every line followed by CR LF, or the items joined with "#".
std::string EncodeList(const std::vector<std::string>& lines, bool hashJoined);

// A "#"-joined "L" list cannot tell a "#" inside a name from the separator.
// Puts back together what a "#" in a name split: the folder line runs up to
// the first entry line ("F|" or "D|"), and a piece that is too short to be an
// entry is joined with the pieces after it until it is one.
std::vector<std::string> RejoinHashListing(const std::vector<std::string>& items);
// The same for a "#"-joined list of paths ("R" or "D"): every entry starts
// as an absolute path of the device ("/", "C:\", "\\", or one of those after
// a "." folder mark); other pieces belong to the entry before them.
std::vector<std::string> RejoinHashPaths(const std::vector<std::string>& items, TCKindDevice kind);

// Takes the first line off as the listed folder; false when there is none.
bool SplitFolderLine(std::vector<std::string>& lines, std::string& folder);

// A listing too large for one message goes out in parts: every part starts
// with the folder line, and every part but the last ends with this line.
inline constexpr const char* kListContinues = "+";
// Cuts `entries` (without the folder line) into parts of at most `maxBytes`
// encoded bytes each, each starting with `folder`.
std::vector<std::vector<std::string>> SplitListingParts(const std::string& folder,
                                                        const std::vector<std::string>& entries,
                                                        std::size_t maxBytes);

// ---- receiving a list --------------------------------------------------------------------

// What a received list pack asks for.
enum class TListAction { ShowListing, RemoveEntries, StartDownload, DeleteOnHost, Ignore };
TListAction ListActionFor(char listType);
// How the lines of a list are read: a line-encoded list as from a PC, a
// "#"-joined one by the sender's device.
TCKindDevice ListParsingKind(bool hashJoined, const std::string& device);
// Splits a "|FsDeleted|a<b<c|" field into at most 8 paths.
std::vector<std::string> SplitDeletedNames(const std::string& field);

// Puts together a listing that came in parts (see kListContinues): give it
// every "L" list of one peer in order; it returns the whole listing when the
// last part arrives. A listing is an answer: it is taken only for a folder
// whose listing was asked for (Expect) and not answered yet, so a host cannot
// make this side hold lists it never asked for. A part for another folder
// starts over. At most kMaxListEntries entries and kMaxListingBytes bytes
// are held.
inline constexpr std::size_t kMaxListingBytes = 64u << 20;
class TListingAssembler {
  public:
    struct TListing {
        std::string folder;
        std::vector<std::string> lines;
        std::string error;  // entries dropped beyond the bound
    };
    // The listing of `folder` was asked for (the last few requests are kept).
    void Expect(const std::string& folder);
    // nullopt while parts are missing, or when the list is refused (the
    // reason in `refused`).
    std::optional<TListing> Add(const std::string& folder, std::vector<std::string> lines,
                                std::string* refused = nullptr);

  private:
    bool Asked(const std::string& folder) const;
    void Answered(const std::string& folder);
    std::vector<std::string> _asked;
    std::optional<TListing> _pending;
    std::size_t _pendingBytes = 0;
};

}  // namespace orvane
