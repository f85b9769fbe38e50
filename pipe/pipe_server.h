#pragma once
// The viewer's end of the parent link: a local socket named
// "desktopviewerpipe" + process id, served on the main thread.

#include <QLocalServer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pipe/line_framer.h"
#include "pipe/pipe_dispatcher.h"
#include "pipe/session_view.h"

class QLocalSocket;

namespace orvane {
// How long a sender waits for the parent's ACTDONE.
inline constexpr std::chrono::milliseconds kDisToHostAckWait{1500};
inline constexpr std::chrono::milliseconds kAddNoteAckWait{10000};
}  // namespace orvane

namespace orvane {

class TPipeServer : public QObject {
    Q_OBJECT
  public:
    TPipeServer(IRemoterdDesktopView* main, QObject* parent = nullptr);
    ~TPipeServer() override;

    // "desktopviewerpipe" + GV_ProcessId.
    static std::string PipeName();
    // The socket's folder: $XDG_RUNTIME_DIR, else a private folder under the
    // temporary folder (created with mode 0700).
    static std::string SocketFolder();
    static std::string SocketPath();

    // Starts listening; the socket file gets mode 0600. False on failure.
    bool Listen();
    bool Listening() const;
    void StopListening();

    // Sends one line to the parent (CR LF appended). False when no parent is connected.
    bool DoSend(const std::string& text);
    // DoSend on the main thread; from any other thread the send is queued to
    // the main thread in order and true is returned at once.
    bool TryToSendToClient(const std::string& text);
    // Waits (bounded) until what was sent has been handed to the system.
    void FlushOutput(std::chrono::milliseconds timeout);

    // Clears GV_ActionDone, sends `text`, then keeps the event loop running
    // until the parent's ACTDONE or the time-out. True when ACTDONE came.
    bool SendAndWaitForActionDone(const std::string& text, std::chrono::milliseconds timeout);
    // Keeps the event loop running until ACTDONE or the time-out.
    static bool WaitForActionDone(std::chrono::milliseconds timeout);

    void MakeMeForegroundWindow(uint64_t windowHandle);
    void RequestABGroups();
    void SendAddHostToAddressBook(const std::string& hostPassword, const std::string& groupId);
    void SendConnectionStats(const std::string& remoteType, const std::string& remoteIp,
                             const std::string& remoteProtocol, const std::string& localType,
                             const std::string& localIp, const std::string& localProtocol,
                             const std::string& remoteAddress);
    void SendGoInForeground();
    bool SendInfoFileToViewer(const std::string& fileId, const std::string& hostId,
                              int64_t fileSize, const std::string& fileName,
                              const std::string& destination, const std::string& transferType,
                              const std::string& fileStatus, int progress, bool onClipboard,
                              bool dragDrop);
    void SendRevertConnection(bool allowRemoteControl, bool allowFileSharing, bool shareClipboard,
                              const std::vector<std::string>& monitors);
    void SendStopToReceiveCliboard();

    void FlushPendingPeerMessages() { _dispatcher.FlushPendingPeerMessages(); }
    TPipeDispatcher& Dispatcher() { return _dispatcher; }

  private:
    void OnNewConnection();
    void OnDataIn(int connectionId);
    void OnDisconnected(int connectionId);

    IRemoterdDesktopView* _Main;
    TPipeDispatcher _dispatcher;
    std::unique_ptr<QLocalServer> _server;
    struct Connection {
        QPointer<QLocalSocket> socket;
        TLineFramer framer;
    };
    std::map<int, std::unique_ptr<Connection>> _connections;
    int _nextConnectionId = 1;
};

}  // namespace orvane
