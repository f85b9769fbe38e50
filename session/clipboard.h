#pragma once
// The shared clipboard between the operator and the host: the version rules
// that choose encodings and paths, the piecewise sender for long texts, the
// decoding of what the host sends, the cache of the last clipboard received
// from the host, and the main window's decisions on activation and on each
// received clipboard. No window, no engine: the window and the desktop
// control call these.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/host_profile.h"
#include "rtc/peer.h"
#include "session/secure_send.h"

namespace orvane {

// The clipboard's version rules are the host profile's (app/host_profile.h).

inline constexpr std::size_t kClipboardPieceSize = 63000;

// Whether the host exchanges text through the parent application (current
// hosts) rather than through the viewer's own clipboard.
inline bool ClipboardThroughParent(int hostVersion) {
    return THostProfile::WithVersion(hostVersion).ClipboardThroughParent();
}
// Whether a host's clipboard text (tag "4") is UTF-16LE; else UTF-8.
inline bool ClipboardTextIsUtf16(int senderVersion) {
    return THostProfile::WithVersion(senderVersion).SendsUtf16Clipboard();
}

// Clipboard text from the operator as the host reads it: UTF-8 for the one
// version that takes it, UTF-16LE otherwise.
std::string EncodeClipboardTextForHost(const std::string& utf8, int hostVersion);
// A received clipboard text (tag "4", or reassembled pieces) as UTF-8.
std::string DecodeClipboardText(const TBytes& data, bool utf16);

// The pieces of a long clipboard text: 63000 bytes each, the last flagged.
// Empty data has no pieces.
struct TClipboardPiece {
    std::string_view data;
    bool last = false;
};
std::vector<TClipboardPiece> CutClipboardPieces(std::string_view data);

// Sends `data` as clipboard pieces (tag "C"), each piece retried every 50 ms
// for up to `msTimeOut`; stops at once on an unknown or closed peer. False
// when anything was not sent (the host keeps the pieces sent so far).
bool SecureSendClipboardToPeer(const TSendContext& ctx, const std::string& idPeer,
                               std::string_view data, int msTimeOut);

// The legacy file list for the oldest hosts (SentLocalTextOnActivate): each entry ("." +
// path for a folder) followed by NUL, the whole list by one more NUL.
struct TClipboardFile {
    std::string path;
    bool folder = false;
};
std::string LegacyClipboardFileList(const std::vector<TClipboardFile>& files);

// The last clipboard received from the host. An engine thread stores into it
// while the main thread passes it on; every operation is atomic, and Take
// hands the content over and empties it in one step, so a clipboard stored
// meanwhile is neither lost nor passed on twice.
class TClipBoardReceived {
  public:
    struct TContent {
        std::string id, Format, AsText;
        bool empty() const { return Format.empty(); }
    };
    void Clear();
    void setClip(const std::string& id, const std::string& format, const std::string& asText);
    TContent Get() const;
    TContent Take();
    std::string Format() const;

  private:
    mutable std::mutex _mutex;
    TContent _content;
};

// The process's cache, created at start.
TClipBoardReceived& GV_ClipBoardReceived();

// The clipboard read signal: on while the viewer is the active application.
bool ClipboardReadSignal();
void SetClipboardReadSignal(bool on);

// Hands the cached clipboard and `device` to `passOn` (which builds the
// parent's PREPARECLIPFILE) and clears the cache; false when it was empty.
bool CFU_SetClipboardFromCache(const std::string& device,
                               const std::function<void(const TClipBoardReceived::TContent&,
                                                        const std::string& device)>& passOn);

// What the main window does with a clipboard event from the host.
enum class TClipReceivedAction {
    None,
    PassOnCache,        // "READ": the cache goes to the parent now
    Store,              // kept in the cache until the operator reads it
    StoreAndPassOn,     // kept and passed on at once
    SetLocalClipboard,  // an older host: the text goes on the viewer's own clipboard
};
TClipReceivedAction ClipboardReceivedAction(int hostVersion, const std::string& format,
                                            bool shareClipboard, bool foreground);

// What the main window does when the application is left or activated.
enum class TClipActivationAction {
    None,
    AskHostClipboard,   // "|GetClip|" (left, AskedForClipboardOnLeave)
    PassOnCachedFiles,  // as if "READ" had arrived (left, cached "CLIPFILE")
    SendLocalText,      // the viewer's clipboard text (activated, SentLocalTextOnActivate)
    SendReadSignal,     // "|RECBR|" (activated, newer hosts)
};
TClipActivationAction ClipboardActivationAction(bool active, bool connected, int hostVersion,
                                                const std::string& cachedFormat,
                                                bool localClipboardHasText);

}  // namespace orvane
