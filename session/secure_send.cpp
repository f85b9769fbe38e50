/*
 * Sends one pack of a given type to a peer looked up by id, trying again every kSendRetryPause
 * until the time-out runs out. SendOnce maps the pack type onto the matching send call of the
 * peer. SecureSendPackToPeer owns the retry loop: it finds the peer again on each pass, opens the
 * ordered transfer channel at most once for file chunks, and stops at once when the peer is gone
 * or its connection is closed, disconnected or failed.
 */
#include "session/secure_send.h"

#include "session/session_log_lines.h"

#include <thread>

namespace orvane {

namespace {

// One attempt with no retry: true only when the peer's send call reports success. Types with no
// case here return false, so inside SecureSendPackToPeer they keep retrying until the time-out.
bool SendOnce(IPeer& peer, int type, const std::string& txt, uint64_t channel,
              const std::string& data) {
    switch (type) {
        case PkT_TXT:
            return peer.SendDataToPeer(txt);
        case PkT_CLipTXT:
            // Clipboard text longer than kClipboardTextLimit is cut to its first 63000 characters.
            // A 70000-character text therefore sends 63000, and shorter text goes as it is.
            return peer.SendClipboard(
                data.size() > kClipboardTextLimit ? data.substr(0, kClipboardTextLimit) : data);
        case PkT_ClipFile:
            return peer.SendClipboardHDROP(data);
        case PkT_FileChunk:
            return peer.SendDataToPeer(TBytes(data), channel);
        case PkT_Icon:
            return peer.SendIconToPeer(data);
        case PkT_DesktopEvent:
            return peer.SendDesktopEvent(data);
        case PkT_ChatMSG:
            return peer.SendChatMessage(data);
        case PkT_FileToPrintChunk:
            return peer.SendFileToPrinter(data);
        case PkT_FileList:
        case PkT_FileListOO:
            return peer.SendFileListToPeer(TBytes(data));
        default:
            return false;
    }
}

}  // namespace

bool SecureSendPackToPeer(const TSendContext& ctx, const std::string& idPeer, int sendType,
                          const std::string& msgTxt, uint64_t& dataChannel, bool createDataChannel,
                          const std::string& msgData, int msTimeOut) {
    // A type outside the PkT_TXT to PkT_FileListOO range fails before any lookup, sleep or channel
    // creation.
    if (sendType < PkT_TXT || sendType > PkT_FileListOO)
        return false;
    const auto now = [&] { return ctx.now ? ctx.now() : std::chrono::steady_clock::now(); };
    const auto log = [&](const std::string& line, bool error) {
        if (ctx.log)
            ctx.log(line, error);
    };
    const auto start = now();
    bool channelMade = false;
    // The first pass neither checks the time-out nor sleeps. Each later pass checks the elapsed
    // time before pausing, so a 3000 ms time-out allows roughly 60 retries after the first
    // attempt.
    for (bool first = true;; first = false) {
        if (!first) {
            if (now() - start > std::chrono::milliseconds(msTimeOut))
                return false;
            if (ctx.sleep)
                ctx.sleep(kSendRetryPause);
            else
                std::this_thread::sleep_for(kSendRetryPause);
        }
        // The peer is looked up again on every pass, so a peer replaced between attempts is picked
        // up. With no findPeer, or an id it does not know, the send fails at once.
        const IPeerPtr peer = ctx.findPeer ? ctx.findPeer(idPeer) : nullptr;
        if (!peer)
            return false;
        // One channel for the whole send: a retry reuses it rather than open another.
        if (createDataChannel && sendType == PkT_FileChunk && !channelMade) {
            std::string label;
            dataChannel = peer->CreateDataChannelOrdered(label, DPC_kLow);
            channelMade = true;
            log(session_lines::kDataChannelCreated + label, false);
        }
        const TPeerConnectionStatus status = peer->GetConnectionStatus();
        if (status == pcCLOSED || status == pcDISCONNECTED || status == pcFAILED)
            return false;
        // A send that throws is logged and then treated like one that returned false, so the loop
        // tries again.
        try {
            if (SendOnce(*peer, sendType, msgTxt, dataChannel, msgData))
                return true;
        } catch (const std::exception& e) {
            log(std::string("[SecureSendPackToPeer]: EX ") + e.what(), true);
        }
    }
}

}  // namespace orvane
