/*
 * Clipboard helpers for a remote session: encoding text for a host's version, cutting data into
 * pieces and sending them with retries, building a file list, a process-wide locked cache of the
 * last clipboard received, and pure functions choosing what to do when a clipboard arrives or the
 * window's active state changes. Sending cuts the data with CutClipboardPieces and then delivers
 * the pieces in order through SecureSendClipboardToPeer, stopping at the first piece that times
 * out or finds the peer gone. Received clipboards are kept in GV_ClipBoardReceived, and
 * CFU_SetClipboardFromCache takes them out again, which empties the cache.
 */
#include "session/clipboard.h"

#include <thread>

#include "app/text_codec.h"

namespace orvane {

std::string EncodeClipboardTextForHost(const std::string& utf8, int hostVersion) {
    // The host profile for the version decides: hosts that take UTF-8 get the text unchanged, all
    // others get it as UTF-16LE.
    return THostProfile::WithVersion(hostVersion).TakesUtf8Clipboard() ? utf8 : Utf8ToUtf16LE(utf8);
}

std::string DecodeClipboardText(const TBytes& data, bool utf16) {
    // Both decoders replace what is malformed (lone surrogates, bad UTF-8)
    // with U+FFFD, so the text handed on is always valid UTF-8.
    return utf16 ? Utf16LEToUtf8(data) : Utf16LEToUtf8(Utf8ToUtf16LE(data));
}

std::vector<TClipboardPiece> CutClipboardPieces(std::string_view data) {
    std::vector<TClipboardPiece> pieces;
    // With a piece size of 100 and 250 bytes, pieces start at 0, 100 and 200 and take 100, 100 and
    // 50 bytes; only the third has at + n == 250, so only it is marked last. Empty data gives no
    // pieces.
    for (std::size_t at = 0; at < data.size(); at += kClipboardPieceSize) {
        const std::size_t n = std::min(kClipboardPieceSize, data.size() - at);
        pieces.push_back({data.substr(at, n), at + n == data.size()});
    }
    return pieces;
}

bool SecureSendClipboardToPeer(const TSendContext& ctx, const std::string& idPeer,
                               std::string_view data, int msTimeOut) {
    const auto log = [&](const std::string& line, bool error) {
        if (ctx.log)
            ctx.log(line, error);
    };
    // ctx.now and ctx.sleep replace the clock and the pause when set; otherwise the steady clock
    // and a real sleep are used.
    const auto now = [&] { return ctx.now ? ctx.now() : std::chrono::steady_clock::now(); };
    // A peer that cannot be found gives false before anything is sent.
    if (!ctx.findPeer || !ctx.findPeer(idPeer))
        return false;
    const auto pieces = CutClipboardPieces(data);
    // Empty data yields no pieces, so nothing is sent and the result is false.
    if (pieces.empty())
        return false;
    for (const TClipboardPiece& piece : pieces) {
        const auto start = now();
        bool sent = false;
        // Each piece has its own timeout counted from its first attempt: the first try runs at
        // once, later ones wait kSendRetryPause and give up once more than msTimeOut ms have
        // passed, leaving earlier pieces already delivered.
        for (bool first = true; !sent; first = false) {
            if (!first) {
                if (now() - start > std::chrono::milliseconds(msTimeOut))
                    return false;
                if (ctx.sleep)
                    ctx.sleep(kSendRetryPause);
                else
                    std::this_thread::sleep_for(kSendRetryPause);
            }
            // The peer is looked up again on every attempt, so one removed meanwhile counts as
            // closed and ends the send.
            const IPeerPtr peer = ctx.findPeer(idPeer);
            const TPeerConnectionStatus status = peer ? peer->GetConnectionStatus() : pcCLOSED;
            if (status == pcCLOSED || status == pcDISCONNECTED || status == pcFAILED) {
                log("[TVRTCDesktopControl.SecureSendClipboardToPeer] peer disconnected ", true);
                return false;
            }
            // A false result or an exception leaves sent false and the piece is tried again; the
            // error text is only logged.
            try {
                std::string error;
                sent = peer->SednClipboardEX(TBytes(piece.data), piece.last, error);
                if (!error.empty())
                    log("[TVRTCDesktopControl.SecureSendClipboardToPeer] Err " + error, true);
            } catch (const std::exception& e) {
                log(std::string(
                        "[TVRTCDesktopControl.SecureSendClipboardToPeer] EX SednClipboardEX ") +
                        e.what(),
                    true);
            }
        }
    }
    // Reached only when every piece was sent.
    return true;
}

// Each entry is its path, with a leading '.' for a folder, ended by a NUL, and the list ends with
// one more NUL: folder "a" then file "b" give ".a\0b\0\0"; an empty list gives a single NUL.
std::string LegacyClipboardFileList(const std::vector<TClipboardFile>& files) {
    std::string out;
    for (const TClipboardFile& f : files) {
        if (f.folder)
            out += '.';
        out += f.path;
        out += '\0';
    }
    out += '\0';
    return out;
}

void TClipBoardReceived::Clear() {
    std::lock_guard lock(_mutex);
    _content = {};
}

void TClipBoardReceived::setClip(const std::string& id, const std::string& format,
                                 const std::string& asText) {
    std::lock_guard lock(_mutex);
    _content = {id, format, asText};
}

TClipBoardReceived::TContent TClipBoardReceived::Get() const {
    std::lock_guard lock(_mutex);
    return _content;
}

TClipBoardReceived::TContent TClipBoardReceived::Take() {
    std::lock_guard lock(_mutex);
    // The content comes back and the cache is left empty, so a second Take finds nothing.
    return std::exchange(_content, {});
}

std::string TClipBoardReceived::Format() const {
    std::lock_guard lock(_mutex);
    return _content.Format;
}

TClipBoardReceived& GV_ClipBoardReceived() {
    // A function-local static: one cache for the whole process, built on first use.
    static TClipBoardReceived cache;
    return cache;
}

namespace {
std::atomic<bool> g_readSignal{false};
}

bool ClipboardReadSignal() {
    return g_readSignal;
}
void SetClipboardReadSignal(bool on) {
    g_readSignal = on;
}

bool CFU_SetClipboardFromCache(const std::string& device,
                               const std::function<void(const TClipBoardReceived::TContent&,
                                                        const std::string& device)>& passOn) {
    // Take, not Get: a stored clipboard is passed on once, and later calls return false until a
    // new one is stored.
    const TClipBoardReceived::TContent content = GV_ClipBoardReceived().Take();
    if (content.empty())
        return false;
    if (passOn)
        passOn(content, device);
    return true;
}

TClipReceivedAction ClipboardReceivedAction(int hostVersion, const std::string& format,
                                            bool shareClipboard, bool foreground) {
    // Through the parent, "READ" passes the cache on and any other format is stored, being passed
    // on as well only when sharing is on and the window is in front; otherwise only "CLIPTXT" sets
    // the local clipboard.
    if (ClipboardThroughParent(hostVersion)) {
        if (format == "READ")
            return TClipReceivedAction::PassOnCache;
        return shareClipboard && foreground ? TClipReceivedAction::StoreAndPassOn
                                            : TClipReceivedAction::Store;
    }
    return format == "CLIPTXT" ? TClipReceivedAction::SetLocalClipboard : TClipReceivedAction::None;
}

TClipActivationAction ClipboardActivationAction(bool active, bool connected, int hostVersion,
                                                const std::string& cachedFormat,
                                                bool localClipboardHasText) {
    if (!connected)
        return TClipActivationAction::None;
    const THostProfile host = THostProfile::WithVersion(hostVersion);
    // Leaving: hosts whose profile asks for the clipboard are asked, otherwise only cached files
    // are passed on. Activating: such hosts get the local text when there is some, all others the
    // read signal.
    if (!active) {
        if (host.AskedForClipboardOnLeave())
            return TClipActivationAction::AskHostClipboard;
        return cachedFormat == "CLIPFILE" ? TClipActivationAction::PassOnCachedFiles
                                          : TClipActivationAction::None;
    }
    if (host.SentLocalTextOnActivate())
        return localClipboardHasText ? TClipActivationAction::SendLocalText
                                     : TClipActivationAction::None;
    return TClipActivationAction::SendReadSignal;
}

}  // namespace orvane
