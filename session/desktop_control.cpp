#include "session/desktop_control.h"

#include <algorithm>
#include <thread>

#include "app/main_thread.h"
#include "app/text_codec.h"
#include "platform/split.h"

namespace orvane {

namespace {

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

std::optional<TReasonsToDisconnect> CloseReason(const std::string& cmd) {
    if (cmd == "CClose" || cmd == "CCloseCI")
        return toDisconnect;
    if (cmd == "CCloseTU")
        return toUpdate;
    if (cmd == "CCloseTR")
        return toRestart;
    if (cmd == "CCloseIS")
        return toIstallService;
    if (cmd == "CCloseDS")
        return toChangeDisplaySettings;
    if (cmd == "CCloseRS")
        return toRestartSystem;
    return std::nullopt;
}

// The non-empty items of a list (lines may end in CR LF).
std::vector<std::string> ListItems(const std::string& data, char separator) {
    std::vector<std::string> items = SplitAt(data, separator);
    for (auto& item : items)
        if (!item.empty() && item.back() == '\r')
            item.pop_back();
    std::erase_if(items, [](const std::string& item) { return item.empty(); });
    return items;
}

}  // namespace

std::shared_ptr<TVRTCDesktopControl> TVRTCDesktopControl::Create() {
    std::shared_ptr<TVRTCDesktopControl> c(new TVRTCDesktopControl());
    // File chunks are written by one worker, strictly in arrival order. The
    // worker may use the control directly: the control stops it (waiting for
    // the chunk in hand) before anything else of it goes away.
    TVRTCDesktopControl* self = c.get();
    c->_chunkWriter = std::make_unique<TThreadPool<TChunkRequest>>([self](TChunkRequest& r) {
        if (!self->OnFileChunk)
            return;
        if (IPeerPtr peer = self->GetPeer(r.idPeer))
            self->OnFileChunk(peer, r.data);
    });
    c->_listWorker = std::make_unique<TThreadPool<TListPack>>(
        [self](TListPack& p) { self->HandleFileList(p.idPeer, p.listType, p.hashJoined, p.body); });
    c->_sender =
        std::make_unique<TThreadPool<std::function<void()>>>([self](std::function<void()>& send) {
            send();
            --self->_queuedSends;
        });
    c->SetUpPrintRelay();
    return c;
}

TVRTCDesktopControl::TVRTCDesktopControl() = default;

TVRTCDesktopControl::~TVRTCDesktopControl() {
    // Queued chunks are dropped, not written.
    if (_sender)
        _sender->Stop();
    if (_chunkWriter)
        _chunkWriter->Stop();
    if (_listWorker)
        _listWorker->Stop();
    _print.reset();
    if (_client)
        SetClientWebRTC(nullptr);
}

namespace {
// Set while this thread delivers a message from a peer (an engine thread).
thread_local int t_delivering = 0;
struct TDelivering {
    TDelivering() { ++t_delivering; }
    ~TDelivering() { --t_delivering; }
};
constexpr std::size_t kMaxQueuedSends = 256;
}  // namespace

bool TVRTCDesktopControl::MustNotWait() {
    return t_delivering > 0 || OnMainThread();
}

bool TVRTCDesktopControl::QueueSend(std::string what, std::function<bool()> send) {
    if (_queuedSends.load() >= kMaxQueuedSends) {
        WriteLog("[SecureSendPackToPeer] " + std::to_string(kMaxQueuedSends) +
                     " sends are waiting for the peer: " + what + " dropped",
                 true);
        return false;
    }
    ++_queuedSends;
    try {
        _sender->Push([this, what = std::move(what), send = std::move(send)] {
            if (!send())
                WriteLog("[SecureSendPackToPeer] not sent: " + what, true);
        });
    } catch (...) {
        --_queuedSends;  // the control is going away
        return false;
    }
    return true;
}

bool TVRTCDesktopControl::OnMainThread() {
    IMainThread* m = MainThread();
    return m && m->isMainThread();
}

template <class F>
void TVRTCDesktopControl::OffMainThread(F&& work) {
    if (!OnMainThread()) {
        work();
        return;
    }
    // Receive work never runs on the main thread: a one-shot worker takes it.
    std::weak_ptr<TVRTCDesktopControl> weak = weak_from_this();
    std::thread([weak, work = std::forward<F>(work)]() mutable {
        if (auto self = weak.lock())
            work();
    }).detach();
}

void TVRTCDesktopControl::SetClientWebRTC(std::shared_ptr<TWebRtcClientVcl> client) {
    if (_client) {
        _client->OnReceiveData = nullptr;
        _client->OnReceiveFilesToSend = nullptr;
        _client->OnReceiveFilesListFOO = nullptr;
        _client->OnReceiveFilesList = nullptr;
        _client->OnReceiveFilesDeleted = nullptr;
        _client->OnReceiveFilesToDelete = nullptr;
        _client->OnRenderFrame = nullptr;
        _client->OnReceiveDataByte = nullptr;
        _client->OnReceiveDesktopEvent = nullptr;
        _client->OnReceiveCliBoard = nullptr;
        _client->OnReceiveCliBoardHDROP = nullptr;
        _client->OnReceiveFileToPrint = nullptr;
        _client->OnReceiveChatMessage = nullptr;
        _client->OnReceiveCustomScreenIcon = nullptr;
        _client->OnStatusChanged = nullptr;
    }
    _client = std::move(client);
    if (!_client)
        return;
    std::weak_ptr<TVRTCDesktopControl> weak = weak_from_this();
    auto bind = [weak](auto method) {
        return [weak, method](auto&&... args) {
            if (auto self = weak.lock())
                ((*self).*method)(std::forward<decltype(args)>(args)...);
        };
    };
    _client->OnReceiveData = bind(&TVRTCDesktopControl::ClientWebRTCReceiveData);
    // Folder lists for a download: CR LF lines (tag "2") or "#" items (tag "7").
    _client->OnReceiveFilesToSend = [weak](const IPeerPtr& peer, const TBytes& data) {
        auto self = weak.lock();
        if (self && peer && self->OnReceiveFolderList)
            self->OnReceiveFolderList(peer, ListItems(data, '\n'));
    };
    _client->OnReceiveFilesListFOO = [weak](const IPeerPtr& peer, char listType,
                                            const TBytes& data) {
        auto self = weak.lock();
        if (self && peer && listType == 'S' && self->OnReceiveFolderList)
            self->OnReceiveFolderList(peer, ListItems(data, '#'));
        else if (self && listType != 'S')
            self->QueueFileList(peer, listType, true, data);
    };
    // Listings, deletions and delete requests in CR LF lines (tag "2").
    _client->OnReceiveFilesList = [weak](const IPeerPtr& peer, const TBytes& data) {
        if (auto self = weak.lock())
            self->QueueFileList(peer, 'L', false, data);
    };
    _client->OnReceiveFilesDeleted = [weak](const IPeerPtr& peer, const TBytes& data) {
        if (auto self = weak.lock())
            self->QueueFileList(peer, 'D', false, data);
    };
    _client->OnReceiveFilesToDelete = [weak](const IPeerPtr& peer, const TBytes& data) {
        if (auto self = weak.lock())
            self->QueueFileList(peer, 'R', false, data);
    };
    _client->OnReceiveDataByte = bind(&TVRTCDesktopControl::ClientWebRTCReceiveDataByte);
    _client->OnReceiveDesktopEvent = bind(&TVRTCDesktopControl::ClientWebRTCReceiveDesktopEvent);
    _client->OnReceiveCliBoard = bind(&TVRTCDesktopControl::ClientWebRTCReceiveClipboard);
    _client->OnReceiveCliBoardHDROP = bind(&TVRTCDesktopControl::ClientWebRTCReceiveClipboardHDROP);
    _client->OnReceiveFileToPrint = bind(&TVRTCDesktopControl::ClientWebRTCReceiveFileToPrint);
    _client->OnReceiveChatMessage = bind(&TVRTCDesktopControl::ClientWebRTCReceiveChatMessage);
    _client->OnReceiveCustomScreenIcon =
        bind(&TVRTCDesktopControl::ClientWebRTCReceiveCustomScreenIcon);
    _client->OnStatusChanged = bind(&TVRTCDesktopControl::ClientWebRTCOnStatusChanged);
    _client->OnRenderFrame = [weak](bool local, bool, int, const std::string& id, int w, int h) {
        if (auto self = weak.lock())
            self->ClientWebRTCRenderFrame(local, id, w, h);
    };
}

void TVRTCDesktopControl::SetLogActive(const std::string& logPath, bool active, bool debugOn) {
    std::lock_guard lock(_logMutex);
    _logActive = active;
    _debugOn = debugOn;
    if (active && !logPath.empty() && !_log)
        _log = std::make_unique<TTxtFileLog>(logPath + "VRTC_DControl", ".log", true,
                                             TTxtFileLog::Variant::Component);
}

void TVRTCDesktopControl::WriteLog(const std::string& msg, bool error, bool writeHowever) {
    std::lock_guard lock(_logMutex);
    if (_log && _logActive && (_debugOn || error || writeHowever))
        _log->Log(msg);
}

void TVRTCDesktopControl::Connect() {
    WriteLog("[TVRTCDesktopControl.Connect] ");
    _connected = true;
    std::unique_lock lock(_viewersLock);
    _viewers.clear();
}

void TVRTCDesktopControl::Disconnect() {
    _connected = false;
    {
        std::lock_guard lock(_controlsMutex);
        for (auto& [id, connected] : _controls)
            connected = false;
    }
    std::shared_lock lock(_viewersLock);
    for (auto& [id, v] : _viewers)
        v->SetStatus(AutoConnectionFailed);
}

IPeerPtr TVRTCDesktopControl::AddPeer(const std::string& id, int endPoint, bool isControl,
                                      int activeMonitor, const TPeerValues& values) {
    try {
        if (!_client) {
            WriteLog("[TVRTCDesktopControl.AddPeer] ClientWebRTC NILL", true);
            return nullptr;
        }
        WriteLog("[TVRTCDesktopControl.AddPeer]  ClientWebRTC.AddPeer id: " + id + " endpoint: " +
                 std::to_string(endPoint) + " isControl:" + (isControl ? "True" : "False") + " ");
        WriteLog("[TVRTCDesktopControl.AddPeer] " + id);
        IPeerPtr peer = _client->AddPeer(id, endPoint, isControl, values);
        if (peer && isControl) {
            std::lock_guard lock(_controlsMutex);
            _controls[id] = true;
            if (_hostScreen)
                _hostScreen->SwitchMonitor(activeMonitor);
        }
        WriteLog(" [TVRTCDesktopControl.AddPeer] AddPeer done");
        return peer;
    } catch (const std::exception& e) {
        WriteLog(std::string("[AddPeer] EX ") + e.what(), true);
        return nullptr;
    }
}

bool TVRTCDesktopControl::AddDViewer(const std::string& id,
                                     const std::shared_ptr<IWinViewer>& viewer) {
    if (!_client || !viewer)
        return false;
    std::unique_lock lock(_viewersLock);
    const bool added = _viewers.emplace(id, viewer).second;
    if (added)
        viewer->SetDesktopControl(std::weak_ptr<IDesktopControl>(shared_from_this()));
    return added;
}

std::shared_ptr<IWinViewer> TVRTCDesktopControl::IViewer(const std::string& id) const {
    if (!_client)
        return nullptr;
    std::shared_lock lock(_viewersLock);
    auto it = _viewers.find(id);
    return it == _viewers.end() ? nullptr : it->second;
}

int TVRTCDesktopControl::GetViewersCount() const {
    if (!_client)
        return 0;
    std::shared_lock lock(_viewersLock);
    return static_cast<int>(_viewers.size());
}

std::shared_ptr<IWinViewer> TVRTCDesktopControl::RemoveViewer(const std::string& id) {
    WriteLog("[RemoveViewer] try to remove viewer: " + id);
    std::unique_lock lock(_viewersLock);
    auto it = _viewers.find(id);
    if (it == _viewers.end())
        return nullptr;
    auto v = std::move(it->second);
    _viewers.erase(it);
    WriteLog("[RemoveViewer] viewer removed: " + id);
    return v;
}

IPeerPtr TVRTCDesktopControl::GetPeer(const std::string& id) const {
    IPeerPtr peer;
    if (_client)
        _client->GetPeer(id, peer);
    return peer;
}

std::shared_ptr<IWinViewer> TVRTCDesktopControl::CloseViewerCall(const std::string& id,
                                                                 bool sendCloseMsg) {
    try {
        if (_client && _client->ContainPeer(id)) {
            // The call closes right after: a send queued for the sending worker
            // would find the call gone and the host would never hear of the close.
            // Where this thread may not wait for retries, the message goes at once.
            if (sendCloseMsg) {
                if (MustNotWait())
                    SendFrameDirect(id, Frame({"Exec", "CCall"}));
                else
                    SendFrame(id, Frame({"Exec", "CCall"}));
            }
            WriteLog("[CloseCall]: Perr " + id + " removed");
            if (!_client->CloseCall(id, false))
                WriteLog("[CloseCall]: not done " + id, true);
        } else {
            WriteLog("[CloseCall]: Perr " + id + " not found");
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("[CloseCall] EX: ") + e.what(), true);
    }
    return RemoveViewer(id);
}

bool TVRTCDesktopControl::ResetCalltoReconnect(const std::string& id, bool sendClosingMsg) {
    try {
        if (_client && _client->ContainPeer(id)) {
            if (sendClosingMsg)
                SendFrameDirect(id, Frame({"Exec", "CCall"}));
            _client->CloseCall(id, false);
            if (auto v = IViewer(id))
                v->SetPeer(nullptr);
        } else {
            WriteLog("[ResetCalltoReconnect]: Perr " + id + " not found");
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("[ResetCalltoReconnect] EX: ") + e.what(), true);
    }
    return false;
}

void TVRTCDesktopControl::ReqCloseCall(const std::string& id) {
    if (OnMainThread()) {
        OffMainThread([this, id] { ReqCloseCall(id); });
        return;
    }
    if (!_client)
        return;
    bool lastConnection;
    {
        std::lock_guard lock(_controlsMutex);
        lastConnection = _controls.size() == 1;
    }
    if (_client->CloseCall(id, lastConnection)) {
        std::lock_guard lock(_controlsMutex);
        if (auto it = _controls.find(id); it != _controls.end())
            it->second = false;
    } else {
        WriteLog("[ReqCloseCall] peer not found ", true);
        std::lock_guard lock(_controlsMutex);
        _controls.erase(id);
    }
}

void TVRTCDesktopControl::HostCloseConnection(const std::string& idPeer,
                                              TReasonsToDisconnect reason) {
    if (auto v = IViewer(idPeer)) {
        v->DisconnectedByTheHost(reason);
        WriteLog("[ClientWebRTCReceiveData]: DView " + idPeer + " set HostCloseConnection");
    } else {
        WriteLog("[ClientWebRTCReceiveData]: DView not found " + idPeer);
    }
}

TSendContext TVRTCDesktopControl::SendContext() const {
    TSendContext ctx;
    auto client = _client;
    ctx.findPeer = [client](const std::string& id) {
        IPeerPtr p;
        if (client)
            client->GetPeer(id, p);
        return p;
    };
    std::weak_ptr<const TVRTCDesktopControl> weak = weak_from_this();
    ctx.log = [weak](const std::string& line, bool error) {
        if (auto self = weak.lock())
            const_cast<TVRTCDesktopControl&>(*self).WriteLog(line, error);
    };
    return ctx;
}

bool TVRTCDesktopControl::SecureSendPackToPeer(const std::string& idPeer, int sendType,
                                               const std::string& msgTxt, uint64_t& dataChannel,
                                               bool createDataChannel, const std::string& msgData,
                                               int msTimeOut) {
    if (!createDataChannel && MustNotWait()) {
        // An unknown peer fails at once, as before; otherwise the result is the
        // queueing's, and a failure to send is logged by the worker.
        if (!GetPeer(idPeer))
            return false;
        return QueueSend("type " + std::to_string(sendType) + " to " + idPeer,
                         [this, idPeer, sendType, msgTxt, msgData, msTimeOut] {
                             uint64_t channel = 0;
                             return orvane::SecureSendPackToPeer(SendContext(), idPeer, sendType,
                                                                 msgTxt, channel, false, msgData,
                                                                 msTimeOut);
                         });
    }
    return orvane::SecureSendPackToPeer(SendContext(), idPeer, sendType, msgTxt, dataChannel,
                                        createDataChannel, msgData, msTimeOut);
}

bool TVRTCDesktopControl::SendFrame(const std::string& idPeer, const std::string& frame) {
    // The viewer's read signal invites the host to take the clipboard now.
    if (OnClipboardRequested && frame == Frame({"RECBR"}))
        _clipboardInvitation.Invite(TClipboardInvitation::TClock::now());
    uint64_t channel = 0;
    return SecureSendPackToPeer(idPeer, PkT_TXT, frame, channel, false, "", kTextCommandTimeoutMs);
}

bool TVRTCDesktopControl::SendFrameDirect(const std::string& idPeer, const std::string& frame) {
    IPeerPtr peer = GetPeer(idPeer);
    return peer && peer->SendDataToPeer(frame);
}

void TVRTCDesktopControl::SendChatMessage(const std::string& idDest, const std::string& msg) {
    if (!_client || idDest.empty() || msg.empty())
        return;
    std::weak_ptr<TVRTCDesktopControl> weak = weak_from_this();
    std::thread([weak, idDest, msg] {
        if (auto self = weak.lock()) {
            uint64_t channel = 0;
            self->SecureSendPackToPeer(idDest, PkT_ChatMSG, "", channel, false, msg,
                                       kTextCommandTimeoutMs);
        }
    }).detach();
}

bool TVRTCDesktopControl::SendSimulateInput(const std::string& idPeer, const std::string& value,
                                            const std::string& keyboardLayout) {
    if (value.empty())
        return false;
    uint64_t channel = 0;
    return SecureSendPackToPeer(idPeer, PkT_TXT, SimulateInputMessage(value, keyboardLayout),
                                channel, false, "", kTextCommandTimeoutMs);
}

std::string TVRTCDesktopControl::ClipboardOnLogon() const {
    std::lock_guard lock(_logonMutex);
    return _clipboardOnLogon;
}

bool TVRTCDesktopControl::SendLogonInfoStatusMessage(const std::string& idPeer,
                                                     const std::string& value) {
    if (!PeerAcceptJSON(idPeer))
        return false;
    uint64_t channel = 0;
    return SecureSendPackToPeer(idPeer, PkT_TXT, LogonActiveMessage(value), channel, false, "",
                                kTextCommandTimeoutMs);
}

bool TVRTCDesktopControl::PeerAcceptJSON(const std::string& idPeer) const {
    IPeerPtr peer = GetPeer(idPeer);
    if (!peer)
        return false;
    return peer->GetProfile().AcceptsJson();
}

void TVRTCDesktopControl::PowerOffPeerMonitor(const std::string& id, bool off) {
    SendFrameDirect(id, Frame({off ? "PowerOFFMon" : "PowerONMon"}));
}

void TVRTCDesktopControl::SendToDevice(const std::string& id, const std::string& command) {
    if (GetPeer(id))
        SendFrame(id, Frame({command}));
}

bool TVRTCDesktopControl::ResponceContactToHost(const std::string& idHost) {
    return SendFrame(idHost, Frame({"IAMAL"}));
}

bool TVRTCDesktopControl::SendRigthsToControl(const std::string& id, bool onlyViewing,
                                              bool shareFiles, bool privateMode) {
    return SendFrame(id, Frame({"CORIGHTS", onlyViewing ? "1" : "0", shareFiles ? "1" : "0",
                                privateMode ? "1" : "0"}));
}

std::string TVRTCDesktopControl::InvitationToken() const {
    return orvane::InvitationToken(std::chrono::system_clock::now(), ID, Password,
                                   InviteKeyFromEnvironment());
}

// ---- receiving -------------------------------------------------------------------

void TVRTCDesktopControl::ClientWebRTCOnStatusChanged(const IPeerPtr& peer, TWebrtcState state) {
    try {
        if (!peer)
            return;
        const std::string id = peer->GetIdPeer();
        auto viewer = IViewer(id);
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

        bool lost = state == CLOSED || state == DISCONNECTED;
        if (state == FAILED) {
            if (peer->GetValues().isSession0) {
                WriteLog("[ClientWebRTCOnStatusChanged] IsSession0 " + id);
                lost = true;
            } else {
                WriteLog("[ClientWebRTCOnStatusChanged] Peer is null");
            }
        }
        if (lost && peer->GetProfile().ClosedOnLostConnection()) {
            if (viewer)
                viewer->DisconnectedByTheHost(toDisconnect);
            else
                WriteLog("[ClientWebRTCOnStatusChanged]: DView not found " + id);
        }
        if (state == FAILED && viewer)
            viewer->ConnectionFailed();
    } catch (const std::exception& e) {
        WriteLog(std::string("[ClientWebRTCOnStatusChanged] EX: ") + e.what(), true);
    }
}

void TVRTCDesktopControl::ClientWebRTCRenderFrame(bool local, const std::string& id, int width,
                                                  int height) {
    if (OnMainThread()) {
        OffMainThread([this, local, id, width, height] {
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
        viewer->ResetFreezeAndReconnect();
        if (!viewer->GetPeer())
            viewer->SetPeer(peer);
        if (width == 0 || height == 0) {
            WriteLog("[RenderFrame]: DIM: " + id + " ->" + std::to_string(width) + "x" +
                     std::to_string(height));
            return;
        }
        viewer->SetLastContact(std::chrono::system_clock::now());
        const int oldW = viewer->DesktopHostWidth(), oldH = viewer->DesktopHostHeight();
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
        if (viewer->DesktopHostWidth() < 1) {
            viewer->RequestInfoMonitor();
            return;
        }
        viewer->SetFrame(peer);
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
    if (auto json = ParseJsonMessage(data)) {
        ClientWebRTCReceiveDataJSON(peer, *json);
        return;
    }
    // Still a text message for the window, as any other text; never read as JSON.
    if (!data.empty() && data.front() == '{')
        WriteLog(
            "[ClientWebRTCReceiveData] a JSON message that is not JSON or is nested too deeply (" +
                std::to_string(data.size()) + " bytes): not read",
            true);
    if (OnMainThread()) {
        OffMainThread([this, peer, data] { DispatchText(peer, data); });
        return;
    }
    DispatchText(peer, data);
}

void TVRTCDesktopControl::ClientWebRTCReceiveDataJSON(const IPeerPtr& peer,
                                                      const nlohmann::ordered_json& msg) {
    const TDelivering delivering;
    if (OnMainThread()) {
        // Written back to text and parsed again by its own thread.
        const std::string text = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        OffMainThread([this, peer, text] {
            if (auto again = ParseJsonMessage(text))
                ClientWebRTCReceiveDataJSON(peer, *again);
        });
        return;
    }
    try {
        if (OnTransferJson && OnTransferJson(peer, msg))
            return;
        const std::string command = msg.contains("Command") && msg["Command"].is_string()
                                        ? msg["Command"].get<std::string>()
                                        : std::string();
        if (command == "SimulateInput") {
            if (_hostScreen && OnSimulateInput)
                OnSimulateInput(peer->GetIdPeer(), msg);
        } else if (command == "LogonActive") {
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

void TVRTCDesktopControl::DispatchViewerRole(const IPeerPtr& peer,
                                             const std::shared_ptr<IWinViewer>& viewer,
                                             const TTextFrame& f, const std::string& text) {
    const std::string id = peer->GetIdPeer();
    const std::string& cmd = f.Command();
    if (cmd == "HeartBeat") {
        if (!viewer->GetPeer())
            viewer->SetPeer(peer);
        const std::string& gui = f.Field(2);
        if ((gui == "GUI" || gui == "NoGUI") && viewer->DesktopShown() != (gui == "GUI"))
            viewer->SetDesktopShown(gui == "GUI");
        switch (viewer->Status()) {
            case Freezed:
            case TryToReconnect:
            case DisconnectedToUpdate:
            case DisconnectedToRestart:
            case DisconnectedToInstallService:
                break;
            default:
                viewer->SetLastContact(std::chrono::system_clock::now());
        }
        SendFrameDirect(id, Frame({"ImAlive"}));
    } else if (cmd == "GUI" || cmd == "NoGUI") {
        viewer->SetDesktopShown(cmd == "GUI");
    } else if (auto reason = CloseReason(cmd)) {
        HostCloseConnection(id, *reason);
    } else if (cmd == "CHMon") {
        viewer->HostMonitorSwitched();
    } else if (cmd == "Info" && f.Field(2) == "Screen") {
        viewer->ScreenInfo(f.IntField(3, 0), f.IntField(4, 0), f.IntField(5, 1) != 0,
                           f.IntField(6, 0), f.IntField(7, 0));
    } else if (cmd == "MonRes" || (cmd == "MonCHA" && !f.Field(4).empty())) {
        // A "MonCHA" list is read whether or not a "|" ends it.
        if (cmd == "MonCHA")
            viewer->MonitorsChanged(f.IntField(2, 0), f.IntField(3, 0));
        std::vector<std::size_t> bad;
        const auto modes = ParseResolutionList(f.Field(cmd == "MonRes" ? 2 : 4), &bad);
        for (std::size_t parts : bad)
            WriteLog("[ClientWebRTCReceiveData]: detMonREs l " + std::to_string(parts));
        if (modes.empty())
            WriteLog("[ClientWebRTCReceiveData]:LSCRSett void ");
        else
            viewer->SetScreenResolutions(modes);
    } else if (cmd == "MonCHA") {
        viewer->MonitorsChanged(f.IntField(2, 0), f.IntField(3, 0));
    } else if (cmd == "ICHMonRes") {
        const int w = f.IntField(2, 0), h = f.IntField(3, 0);
        if (w >= 1 && h >= 1)
            viewer->ChangeMonitorResolution(w, h);
    } else if (cmd == "CORIGHTS") {
        WriteLog("[ClientWebRTCReceiveData]: GC_CORIGHTS RECIVED ");
        const bool onlyViewing = f.FlagField(2), files = f.FlagField(3);
        const std::optional<bool> priv =
            f.Count() >= 5 ? std::optional<bool>(f.FlagField(4)) : std::nullopt;
        viewer->SetRights(onlyViewing, files, priv);
        peer->UpdateValues([&](TPeerValues& v) {
            v.AllowOnlyWieving = onlyViewing;
            v.ShareFiles = files;
            if (priv)
                v.PrivateMode = *priv;
        });
        if (OnReceiveRigths)
            OnReceiveRigths(peer, !onlyViewing, files);
    } else if (cmd == "PRVMode") {
        viewer->PrivateModeEvent(f.FlagField(2));
    } else if (cmd == "CHQUALITY") {
        if (auto q = VideoQualityFromName(f.Field(2)))
            viewer->ChangeVideoQuality(*q);
    } else if (cmd == "ARUAL") {
        ResponceContactToHost(id);
    } else if (cmd == "Mouse" && f.Field(2) == "Position") {
        TRemotePointer p;
        p.x = f.IntField(3, 0);
        p.y = f.IntField(4, 0);
        p.cursor = f.Field(5);
        p.gui = f.Field(6) != "NoGUI";
        if (f.Count() > 7)
            p.altKeyboard = f.FlagField(7);
        if (f.Count() > 8)
            p.capsLock = f.FlagField(8);
        p.alphaCursor = f.FlagField(10);
        viewer->RemotePointer(p);
    } else if (DispatchFileNotice(viewer, f, text)) {
    } else {
        (void)text;  // unknown or not for this side: ignored
    }
}

bool TVRTCDesktopControl::UsesStreamingTransfer(const TPeerValues& v) {
    return v.Profile().StreamsChunks();
}

void TVRTCDesktopControl::ClientWebRTCReceiveDataByte(const IPeerPtr& peer, const TBytes& data) {
    if (!peer)
        return;
    _newProcedure = UsesStreamingTransfer(peer->GetValues());
    if (!_newProcedure) {
        // The older protocol: one chunk per request, written where it arrives
        // (off the main thread).
        OffMainThread([this, peer, data] {
            if (OnFileChunk)
                OnFileChunk(peer, data);
        });
        return;
    }
    try {
        _chunkWriter->Push(TChunkRequest{peer->GetIdPeer(), data});
    } catch (...) {
        // The control is going away: the chunk is dropped.
    }
}

bool TVRTCDesktopControl::FlushFileChunks(std::chrono::milliseconds timeout) {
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
    if (!icon) {
        WriteLog("[ClientWebRTCReceiveCustomScreenIcon] bad data " + std::to_string(data.size()),
                 true);
        return;
    }
    if (!viewer->SameCustomCursorImage(icon->png))
        viewer->CustomCursorImage(*icon);
}

void TVRTCDesktopControl::ClientWebRTCReceiveDesktopEvent(const IPeerPtr& peer,
                                                          const TBytes& data) {
    if (!peer || !_hostScreen)
        return;
    if (peer->GetValues().AllowOnlyWieving)
        return;
    // Invalid UTF-8 is replaced, so the frame still reaches the log as text.
    const std::string text = Utf16LEToUtf8(Utf8ToUtf16LE(data));
    if (text != data)
        WriteLog("[ClientWebRTCReceiveDesktopEvent] Invalid UTF-8: replaced", true);
    if (OnDesktopEvent)
        OnDesktopEvent(peer->GetIdPeer(), text);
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
    OffMainThread([this, peer, idFile, chunk, numChunks, chunkSize, checksum, data] {
        _print->ReceiveChunk(peer->GetIdPeer(), idFile, chunk, numChunks, chunkSize, checksum,
                             data);
    });
}

}  // namespace orvane
