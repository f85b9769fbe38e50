// The session's part in the shared clipboard and the print relay: it wires
// the desktop control's events to the rules of session/clipboard and
// session/print_relay, the parent link and the viewer's own clipboard.

#include <QPointer>

#include "app/main_thread.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "session/clipboard.h"
#include "session/print_relay.h"
#include "ui/local_clipboard.h"
#include "ui/viewer_session.h"

namespace orvane {

namespace {
// Tag that starts every clipboard log line in this file.
const std::string kClip = "[TDesktopView.KESTDeskControlReceiveClipboard] ";
}

// Installs three handlers on the desktop control: one for the host's clipboard requests, one for
// clipboard content received and one for documents sent to print. It needs `_control` and `_pipe`
// to exist already. The print handler keeps a raw pointer to the pipe, so the pipe must outlive
// the control's callbacks.
void TViewerSession::SetUpClipboardAndPrint() {
    // A QPointer becomes null once the session is destroyed, so work posted to the main thread
    // checks `self` before it touches the session.
    QPointer<TViewerSession> self(this);
    TPipeServer* pipe = _pipe.get();
    // "|GetClip|" the operator invited arrives on an engine thread, which must
    // never wait for this one: the clipboard is read here later, and the answer
    // leaves through the control's sending worker.
    std::weak_ptr<TVRTCDesktopControl> weakControl = _control;
    _control->OnClipboardRequested = [self, weakControl](const IPeerPtr& peer) {
        if (!peer)
            return;
        PostToMain([self, weakControl, peer] {
            auto control = weakControl.lock();
            if (!self || !control)
                return;
            // An invitation says whether the clipboard is shared; a plain
            // session leaves it to the operator's read signal alone.
            const TPeerValues v = peer->GetValues();
            // A session opened by invitation (Revert true) that does not share the clipboard is
            // refused and logged. A plain session (Revert false) goes on to answer whatever its
            // ShareClipboard says.
            if (v.Revert && !v.ShareClipboard) {
                GF_Log(kClip + "|GetClip| from " + peer->GetIdPeer() +
                           ": the session does not share the clipboard, not answered",
                       true);
                return;
            }
            const std::string local = LocalClipboardText();
            // With an empty local clipboard nothing is sent, and the host gets no answer at all.
            if (local.empty())
                return;
            // `channel` is an in/out argument of the send. Its value is not used afterwards.
            uint64_t channel = 0;
            control->SecureSendPackToPeer(peer->GetIdPeer(), PkT_CLipTXT, "", channel, false, local,
                                          kTextCommandTimeoutMs);
        });
    };
    // The action comes from ClipboardReceivedAction, which weighs the host's version, the format,
    // whether the session shares the clipboard and whether the window is in front (`_foreground`,
    // an atomic that ActivationChanged keeps).
    _control->OnReceiveClipboard = [self, this](const IPeerPtr& peer, const std::string& format,
                                                const std::string& values) {
        if (!peer)
            return;
        const TPeerValues v = peer->GetValues();
        GF_Log(kClip + format + " from " + peer->GetIdPeer() + " (" +
               std::to_string(values.size()) + " bytes)");
        switch (
            ClipboardReceivedAction(v.FullRemoteVersion, format, v.ShareClipboard, _foreground)) {
            case TClipReceivedAction::PassOnCache:
                PassOnClipboardCache(v.Device);
                break;
            case TClipReceivedAction::Store:
            case TClipReceivedAction::StoreAndPassOn:
                // A special-paste notice carries no content: it must not replace one.
                if (format != "CLIPTXT" && format != "CLIPFILE") {
                    GF_Log(kClip + format + " from " + peer->GetIdPeer());
                    break;
                }
                try {
                    // The content is stored under the sending peer's id. If this throws, the error
                    // is only logged and the pass-on check below still runs.
                    GV_ClipBoardReceived().setClip(peer->GetIdPeer(), format, values);
                } catch (const std::exception& e) {
                    GF_Log(kClip + "40301001 setClip  ex " + e.what(), true);
                }
                // The action is worked out again instead of being kept from the switch. In this
                // way StoreAndPassOn also forwards the cache to the parent after storing, while
                // Store only stores.
                if (ClipboardReceivedAction(v.FullRemoteVersion, format, v.ShareClipboard,
                                            _foreground) == TClipReceivedAction::StoreAndPassOn)
                    PassOnClipboardCache(v.Device);
                break;
            case TClipReceivedAction::SetLocalClipboard:
                // Writing the local clipboard is posted to the main thread, and it is skipped if
                // the session has gone by then. A failure to set the clipboard is only logged.
                PostToMain([self, values] {
                    if (self && !SetLocalClipboardText(values))
                        GF_Log(kClip + "40301001 Clipboard.open  ex ", true);
                });
                break;
            case TClipReceivedAction::None:
                break;
        }
    };
    _control->OnReceiveFileToPrint = [pipe](const std::string&, const std::string& id,
                                            const std::string& title, TFileToPrintStatus status,
                                            std::string* data) {
        // Only a Complete status that carries data is saved. Partial or empty notices are ignored.
        if (status != Complete || !data)
            return;
        std::string error;
        const std::string path = SavePrintedDocument(GV_TempPath, id, *data, error);
        // An empty path means the save failed. `error` then holds the reason, which is logged, and
        // the parent is not told anything.
        if (path.empty()) {
            GF_Log("[TDesktopView.RTCDesktopControlReciveFileToPrint] " + error, true);
            return;
        }
        GF_Log(
            "[TDesktopView.RTCDesktopControlReciveFileToPrint] receive file to print and saving "
            "in " +
            path);
        // The parent link receives the saved file's path and the document's title, under this
        // viewer's host id.
        pipe->TryToSendToClient(pipemsg::PrintedDocument(GV_IdHost, path, title));
    };
}

// Hands the cached clipboard for `device` to the parent link. Text goes as a ClipboardText
// message. A file list goes only when ClipboardFiles builds a line from it. Any other format is
// dropped. Exceptions from the cache are logged and swallowed.
void TViewerSession::PassOnClipboardCache(const std::string& device) {
    TPipeServer* pipe = _pipe.get();
    try {
        CFU_SetClipboardFromCache(
            device, [pipe](const TClipBoardReceived::TContent& c, const std::string& dev) {
                if (c.Format == "CLIPTXT") {
                    pipe->TryToSendToClient(pipemsg::ClipboardText(c.id, dev, c.AsText));
                } else if (c.Format == "CLIPFILE") {
                    if (auto line = pipemsg::ClipboardFiles(c.id, dev, c.AsText))
                        pipe->TryToSendToClient(*line);
                }
            });
    } catch (const std::exception& e) {
        GF_Log(kClip + "CFU_SetClipboardFromCache  ex " + e.what(), true);
    }
}

void TViewerSession::ActivationChanged(bool active) {
    // The foreground flag and the clipboard read signal follow the window even when there is no
    // control, because they are set before the `_control` check.
    _foreground = active;
    SetClipboardReadSignal(active);
    GF_Log(std::string("[TDesktopView.AppActivate] ") + (active ? "active" : "inactive"));
    if (!_control)
        return;
    if (!active)
        _control->WithdrawClipboardInvitation();
    const IPeerPtr peer = _viewer->GetPeer();
    if (!peer) {
        GF_Log("[TDesktopView.AppActivate] Peer nil");
        return;
    }
    const bool connected = _viewer->Status() == Connected;
    if (!connected)
        GF_Log("[TDesktopView.AppActivate] not connected to host");
    const TPeerValues v = peer->GetValues();
    // The local clipboard is read only on activation. When the window is inactive the text is
    // empty, so the "has local text" input to the decision is false.
    const std::string localText = active ? LocalClipboardText() : std::string();
    const auto action =
        ClipboardActivationAction(active, connected, v.FullRemoteVersion,
                                  GV_ClipBoardReceived().Format(), !localText.empty());
    if (action == TClipActivationAction::None)
        return;
    if (action == TClipActivationAction::PassOnCachedFiles) {
        PassOnClipboardCache(v.Device);
        return;
    }
    // The local file list is gathered only for SendLocalText. The other actions send no files.
    const std::vector<TClipboardFile> files = action == TClipActivationAction::SendLocalText
                                                  ? LocalClipboardFiles()
                                                  : std::vector<TClipboardFile>{};
    // Sends retry for up to 3 s: never on the main thread.
    std::weak_ptr<TVRTCDesktopControl> weak = _control;
    const std::string id = _viewer->GetID();
    RunOffMainThread([weak, id, action, localText, files] {
        auto control = weak.lock();
        if (!control)
            return;
        // The same `channel` variable is passed to both the text send and the file-list send that
        // may follow it.
        uint64_t channel = 0;
        if (action == TClipActivationAction::AskHostClipboard) {
            control->SendFrame(id, Frame({"GetClip"}));
        } else if (action == TClipActivationAction::SendReadSignal) {
            if (!control->SendFrame(id, Frame({"RECBR"})))
                GF_Log("[SendReadClipbrdSignal]: EX not sent", true);
        } else {
            GF_Log("[TVRTCWinViewer.SendClipBoard] send clipboard to " + id);
            control->SecureSendPackToPeer(id, PkT_CLipTXT, "", channel, false, localText,
                                          kTextCommandTimeoutMs);
            if (!files.empty()) {
                const std::string list = LegacyClipboardFileList(files);
                GF_Log("[TVRTCWinViewer.SendClipBoard] data " + list);
                control->SecureSendPackToPeer(id, PkT_ClipFile, "", channel, false, list,
                                              kTextCommandTimeoutMs);
            }
        }
    });
}

}  // namespace orvane
