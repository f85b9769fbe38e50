// Receiving in the desktop control: the client's events, text frames and JSON
// messages, and what the viewer role does with each frame from its host.

#include "app/text_codec.h"
#include "session/desktop_control.h"
#include "session/session_log_lines.h"

namespace orvane {

namespace {

// Each name ends in a space so that the peer id can follow directly in the log line. Any other
// state is logged as "MAX ".
const char* StateName(TWebrtcState s) {
    switch (s) {
        case CHECKING:
            return "CHECKING ";
        case CLOSED:
            return "CLOSED ";
        case COMPLETED:
            return "COMPLETED ";
        case CONNECTING:
            return "CONNECTING ";
        case CONNECTED:
            return "CONNECTED ";
        case DISCONNECTED:
            return "DISCONNECTED ";
        case FAILED:
            return "FAILED ";
        case RNEW:
            return "NEW ";
        default:
            return "MAX ";
    }
}

// Any state outside these eight gives nullopt. The status handler then stops after attaching the
// peer to its viewer.
std::optional<TPeerConnectionStatus> StatusOf(TWebrtcState s) {
    switch (s) {
        case CHECKING:
            return pcCHECKING;
        case CLOSED:
            return pcCLOSED;
        case COMPLETED:
            return pcCOMPLETED;
        case CONNECTING:
            return pcCONNECTING;
        case CONNECTED:
            return pcCONNECTED;
        case DISCONNECTED:
            return pcDISCONNECTED;
        case FAILED:
            return pcFAILED;
        case RNEW:
            return pcNEW;
        default:
            return std::nullopt;
    }
}

}  // namespace

void TVRTCDesktopControl::ClientWebRTCOnStatusChanged(const IPeerPtr& peer, TWebrtcState state) {
    try {
        if (!peer)
            return;
        const std::string id = peer->GetIdPeer();
        auto viewer = IViewer(id);
        // A viewer without a peer gets this one, even for a state that is not reported further.
        if (viewer && !viewer->GetPeer())
            viewer->SetPeer(peer);
        const auto status = StatusOf(state);
        if (!status)
            return;
        peer->SetConnectionStatus(*status);
        WriteLog(std::string("[ClientWebRTCOnStatusChanged] ") + StateName(state) + id +
                 (state == DISCONNECTED ? " : " + peer->GetDevice() : ""));
        if (OnPeerConnectionStatusChange)
            OnPeerConnectionStatusChange(id, *status);

        // CLOSED and DISCONNECTED count as a lost connection. FAILED counts as lost only for a
        // session-0 peer.
        bool lost = state == CLOSED || state == DISCONNECTED;
        if (state == FAILED) {
            if (peer->GetValues().isSession0) {
                WriteLog("[ClientWebRTCOnStatusChanged] IsSession0 " + id);
                lost = true;
            } else {
                WriteLog("[ClientWebRTCOnStatusChanged] Peer is null");
            }
        }
        // A lost connection closes the viewer only when the peer's profile asks for it.
        if (lost && peer->GetProfile().ClosedOnLostConnection()) {
            if (viewer)
                viewer->DisconnectedByTheHost(toDisconnect);
            else
                WriteLog("[ClientWebRTCOnStatusChanged]: DView not found " + id);
        }
        // A FAILED state always tells the viewer, whether or not it was treated as lost above.
        if (state == FAILED && viewer)
            viewer->ConnectionFailed();
    } catch (const std::exception& e) {
        WriteLog(std::string("[ClientWebRTCOnStatusChanged] EX: ") + e.what(), true);
    }
}

void TVRTCDesktopControl::ClientWebRTCRenderFrame(bool local, const std::string& id, int width,
                                                  int height) {
    // On the main thread the call is posted again with copies of its arguments and runs from the
    // start off that thread.
    if (OnMainThread()) {
        OffMainThread("a frame", [this, local, id, width, height] {
            ClientWebRTCRenderFrame(local, id, width, height);
        });
        return;
    }
    // On the engine's render thread, which must not call the engine: what the viewer sends
    // from here (a request for the screen's size) goes to the sending worker.
    const TDelivering delivering;
    try {
        if (local)
            return;  // the host role's own picture
        IPeerPtr peer = GetPeer(id);
        auto viewer = IViewer(id);
        if (!peer || !viewer || !viewer->Active())
            return;
        // A viewer closed for one of these reasons ignores further frames.
        switch (viewer->Status()) {
            case DisconnectedByHost:
            case DisconnectedToUpdate:
            case DisconnectedToRestart:
            case DisconnectedToInstallService:
            case DisconnectedToChangeDisplaySettings:
                return;
            default:
                break;
        }
        // Every frame that passes the checks above resets the freeze and reconnect state, even a
        // zero-sized one.
        viewer->ResetFreezeAndReconnect();
        if (!viewer->GetPeer())
            viewer->SetPeer(peer);
        // A zero-sized frame is logged and dropped before the last contact time is updated.
        if (width == 0 || height == 0) {
            WriteLog("[RenderFrame]: DIM: " + id + " ->" + std::to_string(width) + "x" +
                     std::to_string(height));
            return;
        }
        viewer->SetLastContact(std::chrono::system_clock::now());
        const int oldW = viewer->DesktopHostWidth(), oldH = viewer->DesktopHostHeight();
        // Example: a host going from 1920x1080 to 1280x720 makes the viewer call SetDesktop(1280,
        // 720). The monitor resolution change follows only if that call succeeds.
        if (oldW != width || oldH != height) {
            WriteLog("[RenderFrame]: Try SetDesktop " + id + " from " + std::to_string(oldW) + "x" +
                     std::to_string(oldH) + " to " + std::to_string(width) + "x" +
                     std::to_string(height));
            if (viewer->SetDesktop(width, height)) {
                WriteLog("[RenderFrame]: SetDesktop done " + id + " " + std::to_string(width) +
                         "x" + std::to_string(height));
                WriteLog("[RenderFrame]:DView.MonitorChanged OnChangeMonitorResolution ");
                viewer->ChangeMonitorResolution(width, height);
            }
        }
        // While the viewer still has no host width, for example after SetDesktop failed on the
        // first frame, it asks the host for monitor information and skips drawing.
        if (viewer->DesktopHostWidth() < 1) {
            viewer->RequestInfoMonitor();
            return;
        }
        viewer->SetFrame(peer);
        // After a monitor change, the first frame drawn sets the status to Connected and clears
        // the flag.
        if (viewer->MonitorChanged()) {
            WriteLog("[RenderFrame]:MonitorChanged and Resolution Changed set Connected ");
            if (viewer->Status() != ViewerStatus::Connected)
                viewer->SetStatus(ViewerStatus::Connected);
            viewer->SetMonitorChanged(false);
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("[RenderFrame]: EX: ") + e.what(), true);
    }
}

void TVRTCDesktopControl::ClientWebRTCReceiveData(const IPeerPtr& peer, const std::string& data) {
    if (!peer)
        return;
    const TDelivering delivering;
    // A message that parses as JSON goes only to the JSON handler, never to the text dispatchers.
    if (auto json = ParseJsonMessage(data)) {
        ClientWebRTCReceiveDataJSON(peer, *json);
        return;
    }
    // Still a text message for the window, as any other text; never read as JSON.
    if (!data.empty() && data.front() == '{')
        WriteLog(session_lines::kBadJson + std::to_string(data.size()) + " bytes): not read", true);
    // Text is dispatched off the main thread, with the peer and data copied into the posted call.
    if (OnMainThread()) {
        OffMainThread("a text message", [this, peer, data] { DispatchText(peer, data); });
        return;
    }
    DispatchText(peer, data);
}

void TVRTCDesktopControl::ClientWebRTCReceiveDataJSON(const IPeerPtr& peer,
                                                      const nlohmann::ordered_json& msg) {
    const TDelivering delivering;
    // A parsed JSON value is not posted across threads. Its text is, with invalid UTF-8 replaced,
    // and a message that fails to parse again is dropped without a log line.
    if (OnMainThread()) {
        // Written back to text and parsed again by its own thread.
        const std::string text = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        OffMainThread("a JSON message", [this, peer, text] {
            if (auto again = ParseJsonMessage(text))
                ClientWebRTCReceiveDataJSON(peer, *again);
        });
        return;
    }
    try {
        // The transfer hook may claim the message first; a true result ends handling.
        if (OnTransferJson && OnTransferJson(peer, msg))
            return;
        const std::string command = msg.contains("Command") && msg["Command"].is_string()
                                        ? msg["Command"].get<std::string>()
                                        : std::string();
        if (command == "SimulateInput") {
            // SimulateInput acts only in the host role, and only when the application set the
            // hook.
            if (_hostScreen && OnSimulateInput)
                OnSimulateInput(peer->GetIdPeer(), msg);
        } else if (command == "LogonActive") {
            // A view-only peer's LogonActive text is never stored.
            const bool mayControl = !peer->GetValues().AllowOnlyWieving;
            const auto textField = msg.find("Text");
            const std::string text = textField != msg.end() && textField->is_string()
                                         ? textField->get<std::string>()
                                         : "";
            if (text.empty()) {
                WriteLog("[ClientWebRTCReceiveData] LogonActive without a text: ignored", true);
            } else if (mayControl && msg.value("Status", "") == "1") {
                std::lock_guard lock(_logonMutex);
                _clipboardOnLogon = text;
            }
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("[ClientWebRTCReceiveData] EX ") + e.what(), true);
    }
}

// The checks run in a fixed order, and the first that takes a command ends the dispatch.
// Non-commands and IAMAL become message events, then come Exec, the transfer hook, clipboard and
// print, the file browser hook, the host role and last the viewer role. A command taken earlier is
// never seen by a later handler.
void TVRTCDesktopControl::DispatchText(const IPeerPtr& peer, const std::string& text) {
    const std::string id = peer->GetIdPeer();
    try {
        TTextFrame f(text);
        if (!f.IsCommand()) {
            if (OnPeerEvent)
                OnPeerEvent(id, TPE_Msg);
            return;
        }
        const std::string& cmd = f.Command();
        if (cmd == "Exec") {
            // "Exec|CCall" closes the call in either role. Any other Exec is forwarded whole, only
            // in the host role.
            if (f.Field(2) == "CCall")
                ReqCloseCall(id);
            else if (_hostScreen && OnReceiveCMDAppMessage)
                OnReceiveCMDAppMessage(id, text);
            return;
        }
        if (cmd == "IAMAL") {
            if (OnPeerEvent)
                OnPeerEvent(id, TPE_Msg);
            return;
        }
        if (OnTransferText && OnTransferText(peer, f))
            return;
        if (DispatchClipboardAndPrint(peer, f, text))
            return;
        if (OnFileBrowserText && OnFileBrowserText(peer, f))
            return;
        if (_hostScreen && DispatchHostRole(peer, f))
            return;
        auto viewer = IViewer(id);
        if (!viewer) {
            WriteLog("[ClientWebRTCReceiveData]: DView not found " + id + " (" + cmd + ")");
            return;
        }
        DispatchViewerRole(peer, viewer, f, text);
    } catch (const std::exception& e) {
        WriteLog("[ClientWebRTCReceiveData]: (" + text + ") EX: " + e.what(), true);
    }
}

bool TVRTCDesktopControl::UsesStreamingTransfer(const TPeerValues& v) {
    return v.Profile().StreamsChunks();
}

void TVRTCDesktopControl::ClientWebRTCReceiveDataByte(const IPeerPtr& peer, const TBytes& data) {
    if (!peer)
        return;
    // _newProcedure is set from the profile of whichever peer sent the latest chunk.
    _newProcedure = UsesStreamingTransfer(peer->GetValues());
    if (!_newProcedure) {
        // The older protocol: one chunk per request, written where it arrives
        // (off the main thread).
        OffMainThread("a file chunk", [this, peer, data] {
            if (OnFileChunk)
                OnFileChunk(peer, data);
        });
        return;
    }
    // Written by one worker, strictly in arrival order; once the control is
    // going away, the chunk is dropped.
    _chunkWriter->Push([this, idPeer = peer->GetIdPeer(), data] {
        if (!OnFileChunk)
            return;
        if (IPeerPtr peer = GetPeer(idPeer))
            OnFileChunk(peer, data);
    });
}

bool TVRTCDesktopControl::FlushFileChunks(std::chrono::milliseconds timeout) {
    // Returns whether the chunk writer emptied its queue within the timeout.
    return _chunkWriter->WaitIdle(timeout);
}

void TVRTCDesktopControl::ClientWebRTCReceiveChatMessage(const IPeerPtr& peer, const TBytes& data) {
    if (peer && OnReceiveChatMessage)
        OnReceiveChatMessage(peer->GetIdPeer(), Utf16LEToUtf8(Utf8ToUtf16LE(data)));
}

void TVRTCDesktopControl::ClientWebRTCReceiveCustomScreenIcon(const IPeerPtr& peer,
                                                              const TBytes& data) {
    if (!peer)
        return;
    auto viewer = IViewer(peer->GetIdPeer());
    if (!viewer)
        return;
    const auto icon = ParseCursorIcon(data);
    // Data that does not parse as a cursor icon is logged with its size and dropped.
    if (!icon) {
        WriteLog("[ClientWebRTCReceiveCustomScreenIcon] bad data " + std::to_string(data.size()),
                 true);
        return;
    }
    // The cursor image is replaced only when its PNG differs from the one shown, so a repeated
    // icon is not applied again.
    if (!viewer->SameCustomCursorImage(icon->png))
        viewer->CustomCursorImage(*icon);
}

void TVRTCDesktopControl::ClientWebRTCReceiveDesktopEvent(const IPeerPtr& peer,
                                                          const TBytes& data) {
    // Desktop events are taken only in the host role, and never from a view-only peer.
    if (!peer || !_hostScreen)
        return;
    if (peer->GetValues().AllowOnlyWieving)
        return;
    // Invalid UTF-8 is replaced, so the frame still reaches the log as text.
    const std::string text = Utf16LEToUtf8(Utf8ToUtf16LE(data));
    // A difference after the round trip means some bytes were replaced. The replaced text is still
    // delivered.
    if (text != data)
        WriteLog("[ClientWebRTCReceiveDesktopEvent] Invalid UTF-8: replaced", true);
    if (OnDesktopEvent)
        OnDesktopEvent(peer->GetIdPeer(), text);
    // The desktop-event hook and the peer-event hook fire independently: either may be set without
    // the other.
    if (OnPeerEvent)
        OnPeerEvent(peer->GetIdPeer(), TPE_DeskEvent);
}

void TVRTCDesktopControl::ClientWebRTCReceiveFileToPrint(const IPeerPtr& peer,
                                                         const std::string& idFile, int chunk,
                                                         int numChunks, int chunkSize,
                                                         const std::string& checksum,
                                                         const TBytes& data) {
    if (!peer)
        return;
    // Every print chunk is handed to the relay off the main thread, with each argument copied into
    // the posted call. The peer's id is read there, when the call runs.
    OffMainThread("a printed document's chunk",
                  [this, peer, idFile, chunk, numChunks, chunkSize, checksum, data] {
                      _print->ReceiveChunk(peer->GetIdPeer(), idFile, chunk, numChunks, chunkSize,
                                           checksum, data);
                  });
}

}  // namespace orvane
