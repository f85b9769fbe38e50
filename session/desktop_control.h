#pragma once
// The desktop control stands between the WebRTC client and everything that
// uses the data channels: it keeps the viewer controls by host id, handles
// every receive event of the client, dispatches text frames and JSON
// messages, and offers the send operations. It also carries the host role
// (answering a viewer's requests) when a host screen is attached.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "app/thread_queue.h"
#include "app/txtlog.h"
#include "rtc/webrtc_client.h"
#include "session/clipboard_invitation.h"
#include "session/file_lists.h"
#include "session/print_relay.h"
#include "session/protocol.h"
#include "session/secure_send.h"
#include "session/serial_worker.h"
#include "session/win_viewer.h"

namespace orvane {

// How the viewer control and the workers reach the desktop control.
class IDesktopControl {
  public:
    virtual ~IDesktopControl() = default;
    virtual std::string GetID() const = 0;
    virtual std::string GetPassword() const = 0;
    virtual IPeerPtr GetPeer(const std::string& id) const = 0;
    virtual std::shared_ptr<TWebRtcClientVcl> GetClientWebRTC() const = 0;
    virtual bool SecureSendPackToPeer(const std::string& idPeer, int sendType,
                                      const std::string& msgTxt, uint64_t& dataChannel,
                                      bool createDataChannel, const std::string& msgData,
                                      int msTimeOut) = 0;
    virtual bool SendFrame(const std::string& idPeer, const std::string& frame) = 0;
    virtual bool SendFrameDirect(const std::string& idPeer, const std::string& frame) = 0;
    virtual bool ResetCalltoReconnect(const std::string& id, bool sendClosingMsg) = 0;
    virtual void ReqCloseCall(const std::string& id) = 0;
    virtual void HostCloseConnection(const std::string& idPeer, TReasonsToDisconnect reason) = 0;
    virtual bool PeerAcceptJSON(const std::string& idPeer) const = 0;
    virtual bool SendLogonInfoStatusMessage(const std::string& idPeer,
                                            const std::string& value) = 0;
    virtual bool SendSimulateInput(const std::string& idPeer, const std::string& value,
                                   const std::string& keyboardLayout) = 0;
    virtual void SendChatMessage(const std::string& idDest, const std::string& msg) = 0;
    // The text a host asked to be typed while its logon screen shows; empty when none.
    virtual std::string ClipboardOnLogon() const = 0;
    virtual std::shared_ptr<IWinViewer> IViewer(const std::string& id) const = 0;
    virtual void WriteLog(const std::string& msg, bool error = false,
                          bool writeHowever = false) = 0;
    virtual std::string InvitationToken() const = 0;
};

class TVRTCDesktopControl : public IDesktopControl,
                            public std::enable_shared_from_this<TVRTCDesktopControl> {
  public:
    static std::shared_ptr<TVRTCDesktopControl> Create();
    ~TVRTCDesktopControl();

    std::string ID;
    std::string Password;

    // Events (raised on the thread that handled the message).
    std::function<void(const std::string& idPeer, const std::string& msg)> OnReceiveChatMessage;
    std::function<void(const IPeerPtr& peer, bool allowControl, bool allowFileSharing)>
        OnReceiveRigths;
    std::function<void(const IPeerPtr& peer, const std::string& format, const std::string& values)>
        OnReceiveClipboard;
    std::function<void(const std::string& id, TPerrEvent event)> OnPeerEvent;
    std::function<void(const std::string& id, TPeerConnectionStatus status)>
        OnPeerConnectionStatusChange;
    std::function<void(const std::string& idPeer, const std::string& msg)> OnReceiveCMDAppMessage;
    // Host role: one decoded desktop-event frame from a controller.
    std::function<void(const std::string& idPeer, const std::string& frame)> OnDesktopEvent;
    // Host role: a JSON input message ("SimulateInput").
    std::function<void(const std::string& idPeer, const nlohmann::ordered_json& msg)>
        OnSimulateInput;
    // A file chunk (tag "1"), on the one ordered chunk worker.
    std::function<void(const IPeerPtr& peer, const TBytes& data)> OnFileChunk;
    // A file-transfer command (text frame or JSON message); true when the
    // transfer engine took it. Raised on the receive worker.
    std::function<bool(const IPeerPtr& peer, const TTextFrame& frame)> OnTransferText;
    std::function<bool(const IPeerPtr& peer, const nlohmann::ordered_json& msg)> OnTransferJson;
    // The files of a requested folder ("S" list), one entry per line.
    std::function<void(const IPeerPtr& peer, const std::vector<std::string>& lines)>
        OnReceiveFolderList;
    // Host role: the remote explorer's requests ("GListFile", "GListFileOO",
    // "RFile", "MkDir", "DFile"); true when taken. Raised on the receive worker.
    std::function<bool(const IPeerPtr& peer, const TTextFrame& frame)> OnFileBrowserText;
    // Host role: a received "R" list (and an "L" list no viewer takes), the
    // lines decoded; `hashJoined` for the "#" encoding. Raised on the list worker.
    std::function<void(const IPeerPtr& peer, char listType, bool hashJoined,
                       const std::vector<std::string>& lines)>
        OnReceiveFileList;
    // The local clipboard text for "|GetClip|" (any thread); empty when there is none.
    std::function<std::string()> GetClibBoard;
    // "|GetClip|" from a host, in the viewer role: the owner decides on its own
    // thread whether the operator's clipboard is answered (never inline on the
    // engine thread that delivers it). When unset, GetClibBoard answers.
    std::function<void(const IPeerPtr& peer)> OnClipboardRequested;
    // The viewer's window went to the back: an open invitation to read the
    // operator's clipboard ends with it.
    void WithdrawClipboardInvitation() { _clipboardInvitation.Withdraw(); }
    // A printed document's progress; for Complete, `data` holds it (the handler may move it).
    std::function<void(const std::string& idPeer, const std::string& idFile,
                       const std::string& title, TFileToPrintStatus status, std::string* data)>
        OnReceiveFileToPrint;
    // Host role: progress of sending a document to print.
    std::function<void(const std::string& idPeer, const std::string& idFile,
                       TFileToPrintStatus status, int percent, int toSend, int sending)>
        OnSendingfileToPrint;

    void SetClientWebRTC(std::shared_ptr<TWebRtcClientVcl> client);
    std::shared_ptr<TWebRtcClientVcl> ClientWebRTC() const { return _client; }
    std::shared_ptr<TWebRtcClientVcl> GetClientWebRTC() const override { return _client; }
    std::string GetID() const override { return ID; }
    std::string GetPassword() const override { return Password; }
    // Host role: answer viewers' requests with this screen.
    void SetHostScreen(std::shared_ptr<IHostScreen> screen) { _hostScreen = std::move(screen); }
    // Host role: this host's own full version, which decides how it reads clipboard text.
    void SetOwnFullVersion(int version) { _ownFullVersion = version; }
    TPrintRelay& PrintRelay() { return *_print; }

    void SetLogActive(const std::string& logPath, bool active, bool debugOn);
    void WriteLog(const std::string& msg, bool error = false, bool writeHowever = false) override;

    void Connect();
    void Disconnect();
    bool Connected() const { return _connected; }

    IPeerPtr AddPeer(const std::string& id, int endPoint, bool isControl, int activeMonitor,
                     const TPeerValues& values);
    bool AddDViewer(const std::string& id, const std::shared_ptr<IWinViewer>& viewer);
    std::shared_ptr<IWinViewer> IViewer(const std::string& id) const override;
    int GetViewersCount() const;
    std::shared_ptr<IWinViewer> RemoveViewer(const std::string& id);
    IPeerPtr GetPeer(const std::string& id) const override;
    std::shared_ptr<IWinViewer> CloseViewerCall(const std::string& id, bool sendCloseMsg);
    bool ResetCalltoReconnect(const std::string& id, bool sendClosingMsg) override;
    void ReqCloseCall(const std::string& id) override;
    void HostCloseConnection(const std::string& idPeer, TReasonsToDisconnect reason) override;

    bool SecureSendPackToPeer(const std::string& idPeer, int sendType, const std::string& msgTxt,
                              uint64_t& dataChannel, bool createDataChannel,
                              const std::string& msgData, int msTimeOut) override;
    // A text command frame with retry (3000 ms), or once without retry.
    bool SendFrame(const std::string& idPeer, const std::string& frame) override;
    bool SendFrameDirect(const std::string& idPeer, const std::string& frame) override;
    void SendChatMessage(const std::string& idDest, const std::string& msg) override;
    bool SendSimulateInput(const std::string& idPeer, const std::string& value,
                           const std::string& keyboardLayout) override;
    bool SendLogonInfoStatusMessage(const std::string& idPeer, const std::string& value) override;
    std::string ClipboardOnLogon() const override;
    // A long clipboard text as pieces (tag "C"), each retried for `msTimeOut`.
    bool SecureSendClipboardToPeer(const std::string& idPeer, const std::string& data,
                                   int msTimeOut);
    bool PeerAcceptJSON(const std::string& idPeer) const override;
    void PowerOffPeerMonitor(const std::string& id, bool off);
    // The device buttons of a mobile host: "homedc", "backdc", "recentsdc", ...
    void SendToDevice(const std::string& id, const std::string& command);
    bool ResponceContactToHost(const std::string& idHost);
    // Host role: the rights of a controller.
    bool SendRigthsToControl(const std::string& id, bool onlyViewing, bool shareFiles,
                             bool privateMode);
    std::string InvitationToken() const override;

    // The remote explorer's requests to a host. A listing is asked with
    // "GListFile" of a PC host and "GListFileOO" of a MAC or Linux host.
    bool GetFileList(const std::string& idHost, const std::string& folder);
    // Notes that the listing of `folder` was asked for: only such listings are taken.
    void ExpectFileList(const std::string& idHost, const std::string& folder);
    bool RenameFileOrDir(const std::string& idHost, const std::string& oldName,
                         const std::string& newName);
    bool Makedir(const std::string& idHost, const std::string& dir);
    // Entries to delete (a file's path, "." + a folder's path) as an "R" list
    // in CR LF lines, or joined with "#" (OO).
    bool DeleteFilesOrDirectory(const std::string& idHost, const std::vector<std::string>& list);
    bool DeleteFilesOrDirectoryOO(const std::string& idHost, const std::vector<std::string>& list);
    bool DeleteFileOrDir(const std::string& idHost, const std::string& path);
    // Sends a list pack of `listType`, cut into messages the channel carries.
    bool SendFileList(const std::string& idPeer, const std::vector<std::string>& lines,
                      char listType, bool hashJoined);
    // Waits until the list worker has handled what is queued (tests, shutdown).
    bool FlushFileLists(std::chrono::milliseconds timeout);

    // Receive handlers (engine threads; work found on the main thread moves to a worker).
    void ClientWebRTCOnStatusChanged(const IPeerPtr& peer, TWebrtcState state);
    void ClientWebRTCRenderFrame(bool local, const std::string& id, int width, int height);
    void ClientWebRTCReceiveData(const IPeerPtr& peer, const std::string& data);
    void ClientWebRTCReceiveDataJSON(const IPeerPtr& peer, const nlohmann::ordered_json& msg);
    void ClientWebRTCReceiveDataByte(const IPeerPtr& peer, const TBytes& data);
    void ClientWebRTCReceiveChatMessage(const IPeerPtr& peer, const TBytes& data);
    void ClientWebRTCReceiveCustomScreenIcon(const IPeerPtr& peer, const TBytes& data);
    void ClientWebRTCReceiveDesktopEvent(const IPeerPtr& peer, const TBytes& data);
    void ClientWebRTCReceiveClipboard(const IPeerPtr& peer, const TBytes& data);
    void ClientWebRTCReceiveClipboardHDROP(const IPeerPtr& peer, const TBytes& data);
    void ClientWebRTCReceiveFileToPrint(const IPeerPtr& peer, const std::string& idFile, int chunk,
                                        int numChunks, int chunkSize, const std::string& checksum,
                                        const TBytes& data);

    // Whether the last peer that sent a chunk uses the streaming transfer protocol.
    bool IsNewProcedure() const { return _newProcedure; }
    // Whether a peer streams file chunks (rather than answering chunk requests
    // one by one), as its host profile says.
    static bool UsesStreamingTransfer(const TPeerValues& v);

    // Waits until the ordered chunk worker has written what is queued (tests, shutdown).
    bool FlushFileChunks(std::chrono::milliseconds timeout);

  private:
    TVRTCDesktopControl();
    void DispatchText(const IPeerPtr& peer, const std::string& text);
    bool DispatchHostRole(const IPeerPtr& peer, const TTextFrame& f);
    // Clipboard and print frames, in either role; true when the frame was one.
    bool DispatchClipboardAndPrint(const IPeerPtr& peer, const TTextFrame& f,
                                   const std::string& text);
    void SetUpPrintRelay();
    // List packs ("L", "D", "R"; "S" goes to the transfer engine) in arrival
    // order on one worker; notices of the host's explorer in the viewer role.
    void QueueFileList(const IPeerPtr& peer, char listType, bool hashJoined, const TBytes& body);
    void HandleFileList(const std::string& idPeer, char listType, bool hashJoined,
                        const TBytes& body);
    bool DispatchFileNotice(const std::shared_ptr<IWinViewer>& viewer, const TTextFrame& f,
                            const std::string& text);
    void DispatchViewerRole(const IPeerPtr& peer, const std::shared_ptr<IWinViewer>& viewer,
                            const TTextFrame& f, const std::string& text);
    TSendContext SendContext() const;
    // True on the main thread and on an engine thread delivering a message:
    // neither may wait for a peer that does not read.
    static bool MustNotWait();
    // Queues `send` to the sending worker; `what` names it in the log when it
    // fails or when too many sends are already waiting (then it is dropped).
    bool QueueSend(std::string what, std::function<bool()> send);
    static bool OnMainThread();
    // Receive work found on the main thread goes, in arrival order, to the
    // receive worker (elsewhere it runs at once); `what` names it in the log
    // when too much is already waiting and it is dropped.
    void OffMainThread(const char* what, std::function<void()> work);
    // Marks the current thread as delivering a message from a peer.
    struct TDelivering {
        TDelivering();
        ~TDelivering();
    };

    std::shared_ptr<TWebRtcClientVcl> _client;
    std::shared_ptr<IHostScreen> _hostScreen;
    mutable std::shared_mutex _viewersLock;
    std::map<std::string, std::shared_ptr<IWinViewer>> _viewers;
    std::atomic<bool> _connected{false};
    mutable std::mutex _logMutex;
    mutable std::mutex _logonMutex;
    std::string _clipboardOnLogon;
    std::unique_ptr<TTxtFileLog> _log;
    bool _logActive = false, _debugOn = false;
    std::mutex _controlsMutex;
    std::map<std::string, bool> _controls;  // host role: controller id -> connected
    // The control's workers, each one thread in arrival order; the destructor
    // stops them in this order (see docs/ARCHITECTURE.md).
    // Receive work that arrived on the main thread.
    std::unique_ptr<TSerialWorker> _receiver;
    // Sends that retry (up to 3 s each) never wait on the main thread or on an
    // engine thread: from there they go, in order, to this one worker.
    std::unique_ptr<TSerialWorker> _sender;
    // File chunks of the streaming protocol, written strictly in arrival order.
    std::unique_ptr<TSerialWorker> _chunkWriter;
    // List packs ("L", "D", "R").
    std::unique_ptr<TSerialWorker> _listWorker;
    TClipboardInvitation _clipboardInvitation;
    std::map<std::string, TListingAssembler> _listings;  // by peer
    std::mutex _listingsMutex;  // GetFileList notes requests on other threads
    std::atomic<bool> _newProcedure{false};
    std::atomic<int> _ownFullVersion{0};
    std::unique_ptr<TPrintRelay> _print;
};

}  // namespace orvane
