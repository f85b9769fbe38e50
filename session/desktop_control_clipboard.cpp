// The desktop control's clipboard and print relay: the frames and binary
// messages of both, as they arrive in either role.

#include "session/clipboard.h"
#include "session/desktop_control.h"
#include "session/session_log_lines.h"

namespace orvane {

// Builds the print relay and hands it one callback for each thing it needs from this control:
// sending frames and chunks, raising the application's print events, logging and asking whether a
// peer still exists. DispatchClipboardAndPrint and ClientWebRTCReceiveFileToPrint use _print
// without a check, so this must run before any print frame or chunk arrives.
void TVRTCDesktopControl::SetUpPrintRelay() {
    // The relay's worker, like the chunk writer, is ended by the control's
    // destructor before anything else of the control goes away.
    TVRTCDesktopControl* self = this;
    TPrintRelay::Hooks hooks;
    hooks.sendFrame = [self](const std::string& peer, const std::string& frame) {
        return self->SendFrame(peer, frame);
    };
    // Each chunk goes as a PkT_FileToPrintChunk pack with an empty name and a fresh zero channel,
    // under the same timeout as text commands.
    hooks.sendChunk = [self](const std::string& peer, const std::string& chunk) {
        uint64_t channel = 0;
        return self->SecureSendPackToPeer(peer, PkT_FileToPrintChunk, "", channel, false, chunk,
                                          kTextCommandTimeoutMs);
    };
    hooks.onReceive = [self](const std::string& peer, const std::string& id,
                             const std::string& title, TFileToPrintStatus status,
                             std::string* data) {
        // When the application has set no hook, the relay's receive and progress events are
        // dropped without a log line.
        if (self->OnReceiveFileToPrint)
            self->OnReceiveFileToPrint(peer, id, title, status, data);
    };
    hooks.onSending = [self](const std::string& peer, const std::string& id,
                             TFileToPrintStatus status, int percent, int toSend, int sending) {
        if (self->OnSendingfileToPrint)
            self->OnSendingfileToPrint(peer, id, status, percent, toSend, sending);
    };
    hooks.log = [self](const std::string& line, bool error) { self->WriteLog(line, error); };
    // Only asks whether the control still has a peer by that id; the peer object itself is not
    // handed to the relay.
    hooks.peerKnown = [self](const std::string& peer) { return self->GetPeer(peer) != nullptr; };
    _print = std::make_unique<TPrintRelay>(std::move(hooks));
}

// When the calling thread must not wait, the send is queued and the result is QueueSend's, not the
// send's own. The lambda copies idPeer, data and msTimeOut, so the queued send does not depend on
// the caller's strings. Otherwise the send runs here and its result is returned.
bool TVRTCDesktopControl::SecureSendClipboardToPeer(const std::string& idPeer,
                                                    const std::string& data, int msTimeOut) {
    if (MustNotWait())
        return QueueSend("clipboard pieces to " + idPeer, [this, idPeer, data, msTimeOut] {
            return orvane::SecureSendClipboardToPeer(SendContext(), idPeer, data, msTimeOut);
        });
    return orvane::SecureSendClipboardToPeer(SendContext(), idPeer, data, msTimeOut);
}

// Returns true for every clipboard or print command it recognises, even when no hook acted. False
// lets DispatchText go on to the file browser and role dispatchers.
bool TVRTCDesktopControl::DispatchClipboardAndPrint(const IPeerPtr& peer, const TTextFrame& f,
                                                    const std::string& text) {
    const std::string id = peer->GetIdPeer();
    const std::string& cmd = f.Command();
    if (cmd == "GetClip") {
        if (OnClipboardRequested) {
            // With a request hook set, a GetClip is passed on only while the clipboard invitation
            // accepts it at this moment. Otherwise it is logged as an error and not answered.
            if (_clipboardInvitation.Accept(TClipboardInvitation::TClock::now()))
                OnClipboardRequested(peer);
            else
                WriteLog("[ClientWebRTCReceiveData]: |GetClip| from " + id +
                             session_lines::kClipboardReadUnasked,
                         true);
        } else {
            // Without the request hook, the local clipboard text is sent straight back as a
            // PkT_CLipTXT pack. An empty clipboard, or no reader set, sends nothing.
            const std::string local = GetClibBoard ? GetClibBoard() : std::string();
            if (!local.empty()) {
                uint64_t channel = 0;
                SecureSendPackToPeer(id, PkT_CLipTXT, "", channel, false, local,
                                     kTextCommandTimeoutMs);
            }
        }
    } else if (cmd == "GetClipHDROP") {
        WriteLog("[ClientWebRTCReceiveData]: idPeer: " + id);
    } else if (cmd == "RECBR") {
        if (OnReceiveClipboard)
            OnReceiveClipboard(peer, "READ", "");
    } else if (cmd == "ACSPEPASTE" || cmd == "DOSPEPASTE") {
        // DOSPEPASTE is passed on only while the control still knows the peer's id; ACSPEPASTE
        // skips that check. Both reach the hook as "ACSPEPASTE".
        if (cmd == "DOSPEPASTE" && !GetPeer(id))
            WriteLog("[ClientWebRTCReceiveData]: (" + text + ") peer null: " + id, true);
        else if (OnReceiveClipboard)
            OnReceiveClipboard(peer, "ACSPEPASTE", "");
    } else if (cmd == "CRMFTP") {
        _print->ReceiveAnnouncement(id, f.Field(2), f.Field(3), f.Field(4));
    } else if (cmd == "AFTP") {
        _print->AbortFromPeer(id);
    } else if (cmd == "CSMFTP") {
        // A missing or non-numeric field 3 reaches the relay as 0.
        _print->ReceiveChunkRequest(id, f.Field(2), f.IntField(3, 0));
    } else if (cmd == "ERFTP") {
        _print->ReceiveEnd(id, f.Field(2), f.Field(3));
    } else {
        return false;
    }
    return true;
}

void TVRTCDesktopControl::ClientWebRTCReceiveClipboard(const IPeerPtr& peer, const TBytes& data) {
    if (!peer || !OnReceiveClipboard)
        return;
    try {
        // A host reads by its own version; a viewer by the sending host's.
        const int version = _ownFullVersion ? _ownFullVersion.load() : peer->GetFullversionRemote();
        const std::string text = DecodeClipboardText(data, ClipboardTextIsUtf16(version));
        // A payload that decodes to nothing is not forwarded.
        if (!text.empty())
            OnReceiveClipboard(peer, "CLIPTXT", text);
    } catch (const std::exception& e) {
        // A decoding failure is logged with the exception's text and the payload is dropped.
        WriteLog(std::string("[ClientWebRTCReceiveClipBoard] EX") + e.what(), true);
    }
}

void TVRTCDesktopControl::ClientWebRTCReceiveClipboardHDROP(const IPeerPtr& peer,
                                                            const TBytes& data) {
    if (!peer || !OnReceiveClipboard)
        return;
    // File-drop data is always decoded as UTF-16, whatever either side's version, and is passed on
    // as "CLIPFILE".
    const std::string text = DecodeClipboardText(data, true);
    if (!text.empty())
        OnReceiveClipboard(peer, "CLIPFILE", text);
}

}  // namespace orvane
