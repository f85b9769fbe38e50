/*
 * Connects the WebRTC client's events to the control and keeps the session's viewers and
 * controllers. Create builds the control in a shared pointer with four serial workers, and
 * SetClientWebRTC binds each client callback through a weak pointer, so an event that arrives
 * after the control is gone does nothing. Viewers live in a map by host id under a reader-writer
 * lock, and controllers live in a separate id-to-connected map under their own mutex. QueueSend
 * hands sends to the sending worker, and receive work found on the main thread moves to the
 * receive worker. Each close path drops the call before it removes or detaches the viewer.
 */
#include "session/desktop_control.h"

#include <algorithm>

#include "app/main_thread.h"
#include "app/text_codec.h"
#include "platform/split.h"
#include "session/session_log_lines.h"

namespace orvane {

namespace {

// The non-empty items of a list (lines may end in CR LF).
std::vector<std::string> ListItems(const std::string& data, char separator) {
    // A blank CR LF line leaves an item of just "\r", which becomes empty once the CR is cut and
    // is then erased along with any other empty item.
    std::vector<std::string> items = SplitAt(data, separator);
    for (auto& item : items)
        if (!item.empty() && item.back() == '\r')
            item.pop_back();
    std::erase_if(items, [](const std::string& item) { return item.empty(); });
    return items;
}

// Sends waiting for the sending worker; QueueSend logs and drops any send beyond this.
constexpr std::size_t kMaxQueuedSends = 256;
// Receive work waiting for the receive worker; past it, work is dropped with an error.
constexpr std::size_t kMaxQueuedReceives = 1024;
}  // namespace

// The constructor is private, so the control exists only in a shared pointer; weak_from_this in
// SetClientWebRTC and shared_from_this in AddDViewer depend on that.
std::shared_ptr<TVRTCDesktopControl> TVRTCDesktopControl::Create() {
    std::shared_ptr<TVRTCDesktopControl> c(new TVRTCDesktopControl());
    // The workers' work may use the control directly: the control stops them
    // (waiting for the work in hand) before anything else of it goes away.
    c->_receiver = std::make_unique<TSerialWorker>(kMaxQueuedReceives);
    c->_sender = std::make_unique<TSerialWorker>(kMaxQueuedSends);
    c->_chunkWriter = std::make_unique<TSerialWorker>();
    c->_listWorker = std::make_unique<TSerialWorker>();
    c->SetUpPrintRelay();
    return c;
}

TVRTCDesktopControl::TVRTCDesktopControl() = default;

TVRTCDesktopControl::~TVRTCDesktopControl() {
    // Queued work is dropped (chunks are not written); the work in hand
    // finishes. Receive work may queue sends, so the receiver stops first.
    for (auto* worker : {&_receiver, &_sender, &_chunkWriter, &_listWorker})
        if (*worker)
            (*worker)->Stop();
    // The print relay goes only after every worker has stopped.
    _print.reset();
    // Clears every callback on the client, so it can no longer call into a control that is being
    // destroyed.
    if (_client)
        SetClientWebRTC(nullptr);
}

namespace {
// Set while this thread delivers a message from a peer (an engine thread).
thread_local int t_delivering = 0;
}  // namespace

// The counter is per thread, so nested deliveries stack, and MustNotWait stays true until the
// outermost guard ends.
TVRTCDesktopControl::TDelivering::TDelivering() {
    ++t_delivering;
}

TVRTCDesktopControl::TDelivering::~TDelivering() {
    --t_delivering;
}

// Either case means a retrying send here would block a thread that must keep running.
bool TVRTCDesktopControl::MustNotWait() {
    return t_delivering > 0 || OnMainThread();
}

bool TVRTCDesktopControl::QueueSend(std::string what, std::function<bool()> send) {
    // The work captures this; the destructor stops the sender before the rest of the control goes.
    // A send that returns false is only logged.
    const auto pushed = _sender->Push([this, what, send = std::move(send)] {
        if (!send())
            WriteLog(session_lines::kNotSent + what, true);
    });
    if (pushed == TSerialWorker::TPush::Full)
        WriteLog("[SecureSendPackToPeer] " + std::to_string(kMaxQueuedSends) +
                     session_lines::kSendsWaiting + what + " dropped",
                 true);
    // False both when the queue is full (logged above) and for any other refusal of the push.
    return pushed == TSerialWorker::TPush::Queued;  // else the control is going away
}

// With no main thread registered this is false, so OffMainThread then runs work inline.
bool TVRTCDesktopControl::OnMainThread() {
    IMainThread* m = MainThread();
    return m && m->isMainThread();
}

// Work runs at once, on the caller's thread, when it is already off the main thread.
void TVRTCDesktopControl::OffMainThread(const char* what, std::function<void()> work) {
    if (!OnMainThread()) {
        work();
        return;
    }
    // Past 1024 waiting items the work is lost, and only this log line records it.
    if (_receiver->Push(std::move(work)) == TSerialWorker::TPush::Full)
        WriteLog(std::string("[ClientWebRTCReceiveData] ") + std::to_string(kMaxQueuedReceives) +
                     " messages are waiting for the receive worker: " + what + " dropped",
                 true);
}

void TVRTCDesktopControl::SetClientWebRTC(std::shared_ptr<TWebRtcClientVcl> client) {
    // Detaches the old client first, so it stops delivering into this control even when the same
    // client is passed in again.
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
    // Wraps a member function so the callback holds only a weak pointer; once the control is gone,
    // the event is ignored.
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
        // A null peer or an unset handler drops the folder list silently.
        if (self && peer && self->OnReceiveFolderList)
            self->OnReceiveFolderList(peer, ListItems(data, '\n'));
    };
    _client->OnReceiveFilesListFOO = [weak](const IPeerPtr& peer, char listType,
                                            const TBytes& data) {
        auto self = weak.lock();
        // "S" lists go whole to the folder-list handler, split at "#"; every other type is queued
        // with hashJoined set. An "S" list without a handler is dropped, not queued.
        if (self && peer && listType == 'S' && self->OnReceiveFolderList)
            self->OnReceiveFolderList(peer, ListItems(data, '#'));
        else if (self && listType != 'S')
            self->QueueFileList(peer, listType, true, data);
    };
    // Listings, deletions and delete requests in CR LF lines (tag "2").
    _client->OnReceiveFilesList = [weak](const IPeerPtr& peer, const TBytes& data) {
        // Tag "2" lists are queued by kind: 'L' listing, 'D' deleted, 'R' delete request, none
        // hash-joined.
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
    // The second and third arguments of the render event are not passed on.
    _client->OnRenderFrame = [weak](bool local, bool, int, const std::string& id, int w, int h) {
        if (auto self = weak.lock())
            self->ClientWebRTCRenderFrame(local, id, w, h);
    };
}

void TVRTCDesktopControl::SetLogActive(const std::string& logPath, bool active, bool debugOn) {
    std::lock_guard lock(_logMutex);
    _logActive = active;
    _debugOn = debugOn;
    // The log file is created once, on the first activation with a path; later calls change only
    // the flags, and their path is ignored.
    if (active && !logPath.empty() && !_log)
        _log = std::make_unique<TTxtFileLog>(logPath + "VRTC_DControl", ".log", true,
                                             TTxtFileLog::Variant::Component);
}

void TVRTCDesktopControl::WriteLog(const std::string& msg, bool error, bool writeHowever) {
    std::lock_guard lock(_logMutex);
    // Routine messages need debug on; errors and writeHowever messages need only an active log.
    if (_log && _logActive && (_debugOn || error || writeHowever))
        _log->Log(msg);
}

void TVRTCDesktopControl::Connect() {
    WriteLog("[TVRTCDesktopControl.Connect] ");
    // Viewers of any earlier connection are forgotten here.
    _connected = true;
    std::unique_lock lock(_viewersLock);
    _viewers.clear();
}

void TVRTCDesktopControl::Disconnect() {
    // Controller entries are kept and only marked disconnected, so ReqCloseCall still counts them.
    _connected = false;
    {
        std::lock_guard lock(_controlsMutex);
        for (auto& [id, connected] : _controls)
            connected = false;
    }
    std::shared_lock lock(_viewersLock);
    // Viewers stay in the map; each is told the connection failed.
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
        // An exception from the client is caught below, logged and turned into nullptr.
        IPeerPtr peer = _client->AddPeer(id, endPoint, isControl, values);
        // Only a created control peer is recorded as connected, and the monitor switches only when
        // a host screen is attached.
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
    // emplace never replaces: a second viewer under an existing id is refused and never linked to
    // the control.
    const bool added = _viewers.emplace(id, viewer).second;
    // The viewer gets a weak pointer, so it never keeps the control alive.
    if (added)
        viewer->SetDesktopControl(std::weak_ptr<IDesktopControl>(shared_from_this()));
    return added;
}

std::shared_ptr<IWinViewer> TVRTCDesktopControl::IViewer(const std::string& id) const {
    // Without a client no viewer is reported, even if the map still holds some.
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
    // The viewer is handed back to the caller rather than destroyed under the lock.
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
            // False keeps other connections open; only ReqCloseCall may pass true.
            if (!_client->CloseCall(id, false))
                WriteLog("[CloseCall]: not done " + id, true);
        } else {
            WriteLog("[CloseCall]: Perr " + id + " not found");
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("[CloseCall] EX: ") + e.what(), true);
    }
    // The viewer is removed even when the peer was unknown or closing threw.
    return RemoveViewer(id);
}

bool TVRTCDesktopControl::ResetCalltoReconnect(const std::string& id, bool sendClosingMsg) {
    try {
        if (_client && _client->ContainPeer(id)) {
            if (sendClosingMsg)
                SendFrameDirect(id, Frame({"Exec", "CCall"}));
            _client->CloseCall(id, false);
            // The viewer stays in the map but holds no peer.
            if (auto v = IViewer(id))
                v->SetPeer(nullptr);
        } else {
            WriteLog("[ResetCalltoReconnect]: Perr " + id + " not found");
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("[ResetCalltoReconnect] EX: ") + e.what(), true);
    }
    // Returns false in every case, whether or not the call was found and closed.
    return false;
}

void TVRTCDesktopControl::ReqCloseCall(const std::string& id) {
    // On the main thread the request re-posts itself to the receive worker, where OnMainThread is
    // false, so the second run goes on.
    if (OnMainThread()) {
        OffMainThread("close request", [this, id] { ReqCloseCall(id); });
        return;
    }
    if (!_client)
        return;
    bool lastConnection;
    {
        std::lock_guard lock(_controlsMutex);
        // Counts every entry, disconnected ones included: with two entries, one marked false by
        // Disconnect, the size is 2, so this is not the last connection.
        lastConnection = _controls.size() == 1;
    }
    // The lock is not held across CloseCall; the map is read before it and updated after it.
    if (_client->CloseCall(id, lastConnection)) {
        std::lock_guard lock(_controlsMutex);
        // A closed controller keeps its entry, marked disconnected.
        if (auto it = _controls.find(id); it != _controls.end())
            it->second = false;
    } else {
        WriteLog("[ReqCloseCall] peer not found ", true);
        std::lock_guard lock(_controlsMutex);
        // A peer the client did not know loses its entry altogether.
        _controls.erase(id);
    }
}

void TVRTCDesktopControl::HostCloseConnection(const std::string& idPeer,
                                              TReasonsToDisconnect reason) {
    // For an unknown peer id the close is only logged.
    if (auto v = IViewer(idPeer)) {
        v->DisconnectedByTheHost(reason);
        WriteLog("[ClientWebRTCReceiveData]: DView " + idPeer + " set HostCloseConnection");
    } else {
        WriteLog("[ClientWebRTCReceiveData]: DView not found " + idPeer);
    }
}

}  // namespace orvane
