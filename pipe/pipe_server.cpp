/*
 * Serves the viewer's end of the parent link over a QLocalServer socket whose path is per process
 * and lies in a folder that only this account may use. Each accepted socket gets a fresh integer
 * id and its own line framer. The newest socket becomes the parent recorded in GV_FatherPipeID,
 * and only the parent receives outgoing lines. Incoming bytes are split into lines and handed to
 * the dispatcher one at a time. The Send helpers build a line with pipemsg and route it through
 * TryToSendToClient, which moves the write onto the main thread. WaitForActionDone runs short
 * event loops until GV_ActionDone turns true.
 */
#include "pipe/pipe_server.h"

#include "pipe/pipe_log_lines.h"
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <cstdlib>

#include "app/main_thread.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "platform/os.h"

namespace orvane {

TPipeServer::TPipeServer(IRemoterdDesktopView* main, QObject* parent)
    : QObject(parent), _Main(main), _dispatcher(main) {}

TPipeServer::~TPipeServer() {
    // The sockets' signals are detached and the server is closed before the members holding them
    // go away.
    StopListening();
}

std::string TPipeServer::PipeName() {
    // The process id keeps names apart between viewers; for example, process 4242 gives
    // desktopviewerpipe4242.
    return "desktopviewerpipe" + std::to_string(GV_ProcessId);
}

std::string TPipeServer::SocketFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR is taken. An unset, empty or relative value falls through
    // to the per-user temporary folder.
    if (runtime && runtime[0] == '/')
        return platform::WithTrailingSlash(runtime);
    // The effective uid names the fallback folder; for example, uid 1000 gives
    // <temp>/orvane-1000/.
    const std::string folder = platform::WithTrailingSlash(platform::TempDir()) + "orvane-" +
                               std::to_string(::geteuid()) + "/";
    // Anyone may make that name first in the shared folder: it is used only
    // when it is a real folder of ours that nobody else may enter.
    std::string why;
    if (!platform::MakePrivateFolder(folder, &why)) {
        GF_Log("[TPipeServer.SocketFolder] " + why + pipe_lines::kPipeNotOpened, true);
        // An empty result tells SocketPath, and through it Listen, that no socket can be made.
        return "";
    }
    return folder;
}

std::string TPipeServer::SocketPath() {
    const std::string folder = SocketFolder();
    // The path stays empty when the folder is empty, so a bare pipe name is never used as a
    // relative path.
    return folder.empty() ? std::string() : folder + PipeName();
}

bool TPipeServer::Listen() {
    // Calling Listen again while already listening changes nothing and reports success.
    if (_server && _server->isListening())
        return true;
    _server = std::make_unique<QLocalServer>();
    // Only this account (and root) may connect: owner read and write.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = QString::fromStdString(SocketPath());
    // Without a path, the fresh server is dropped so Listening keeps reporting false.
    if (path.isEmpty()) {
        _server.reset();
        return false;
    }
    QLocalServer::removeServer(path);  // a stale file left by a dead process of the same id
    if (!_server->listen(path)) {
        GF_Log("[TPipeServer.Listen] cannot listen on " + path.toStdString() + ": " +
                   _server->errorString().toStdString(),
               true);
        _server.reset();
        return false;
    }
    ::chmod(path.toLocal8Bit().constData(), 0600);
    // The slot is connected only after a successful listen, so a failed attempt leaves no server
    // and no connection behind.
    connect(_server.get(), &QLocalServer::newConnection, this, &TPipeServer::OnNewConnection);
    return true;
}

bool TPipeServer::Listening() const {
    return _server && _server->isListening();
}

void TPipeServer::StopListening() {
    // Only the signal links are cut here. The sockets stay children of this object, but their
    // later readyRead or disconnected signals no longer reach OnDataIn or OnDisconnected.
    for (auto& [id, c] : _connections)
        if (c->socket)
            c->socket->disconnect(this);
    _connections.clear();
    if (_server) {
        _server->close();
        _server.reset();
    }
}

void TPipeServer::OnNewConnection() {
    // One newConnection signal may stand for several waiting sockets, so the loop drains all of
    // them.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        // Ids start at 1 and only grow, so an id captured by a lambda never matches a later
        // socket.
        const int id = _nextConnectionId++;
        auto c = std::make_unique<Connection>();
        c->socket = socket;
        // Reparenting to this object keeps the socket alive when StopListening resets _server,
        // which owned it until now.
        socket->setParent(this);
        _connections[id] = std::move(c);
        // The lambdas capture the id rather than the socket, so each handler looks the connection
        // up again and copes with it having been erased.
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { OnDataIn(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { OnDisconnected(id); });
        // A later parent replaces an earlier one.
        GV_FatherPipeID = id;
        GF_Log(pipe_lines::kParentConnected + (" (" + std::to_string(id) + ")"));
    }
}

void TPipeServer::OnDisconnected(int connectionId) {
    auto it = _connections.find(connectionId);
    if (it != _connections.end()) {
        // deleteLater is used because this runs inside the socket's own disconnected signal.
        if (it->second->socket)
            it->second->socket->deleteLater();
        _connections.erase(it);
    }
    // Only the current parent's loss silences the link; an older client
    // going away leaves the newer one in place.
    int expected = connectionId;
    GV_FatherPipeID.compare_exchange_strong(expected, -1);
    GF_Log(pipe_lines::kParentDisconnected + (" (" + std::to_string(connectionId) + ")"));
}

void TPipeServer::OnDataIn(int connectionId) {
    auto it = _connections.find(connectionId);
    if (it == _connections.end() || !it->second->socket)
        return;
    Connection& c = *it->second;
    const QByteArray chunk = c.socket->readAll();
    // The framer returns the complete lines found so far and a count of lines it dropped for
    // exceeding MaxLine.
    TLineFramer::Result r = c.framer.Feed(std::string_view(chunk.constData(), chunk.size()));
    for (std::size_t i = 0; i < r.dropped; ++i)
        GF_Log("[TPipeServer.CPipeToServiceDataIn] line longer than " +
                   std::to_string(c.framer.MaxLine()) + " bytes dropped",
               true);
    for (const std::string& line : r.lines) {
        // A blank line carries no command and is skipped.
        if (line.empty())
            continue;
        // Lines are dispatched in the order they arrived.
        _dispatcher.ProcessLine(line);
        // A command may have closed the link (DISEXT) or the connection.
        if (_connections.find(connectionId) == _connections.end())
            return;
    }
}

bool TPipeServer::DoSend(const std::string& text) {
    // The parent id is read once, so the lookup below uses one value even if another thread
    // changes it. A value of -1, set on the parent's disconnect, means there is no parent.
    const int id = GV_FatherPipeID;
    if (id < 0)
        return false;
    try {
        auto it = _connections.find(id);
        // A socket that still exists but is not fully connected counts as no parent.
        if (it == _connections.end() || !it->second->socket ||
            it->second->socket->state() != QLocalSocket::ConnectedState) {
            GF_Log(pipe_lines::kSendNotConnected, true);
            return false;
        }
        // The size is passed explicitly, so NUL bytes inside text are kept.
        QByteArray line(text.data(), static_cast<qsizetype>(text.size()));
        line.append("\r\n");
        // write only queues the bytes in Qt's buffer. FlushOutput is the call that waits for them
        // to leave.
        it->second->socket->write(line);
        return true;
    } catch (const std::exception& e) {
        GF_Log(std::string(" [TPipeServer.DoSend] Ex ") + e.what(), true);
        return false;
    }
}

bool TPipeServer::TryToSendToClient(const std::string& text) {
    IMainThread* main = MainThread();
    // With no main-thread object, or when already on the main thread, the send happens at once and
    // its real result is returned.
    if (!main || main->isMainThread())
        return DoSend(text);
    // The QPointer lets the queued task see that the server was destroyed before it ran. text is
    // captured by value so it outlives the caller's string.
    QPointer<TPipeServer> self(this);
    main->post([self, text] {
        if (self)
            self->DoSend(text);
    });
    // Here true only means queued; whether a parent existed is decided later and not reported
    // back.
    return true;
}

void TPipeServer::FlushOutput(std::chrono::milliseconds timeout) {
    // Only the parent's socket is flushed.
    auto it = _connections.find(GV_FatherPipeID);
    if (it == _connections.end() || !it->second->socket)
        return;
    QLocalSocket* s = it->second->socket;
    QElapsedTimer t;
    t.start();
    // Each wait gets the time that is left. For example, with 1500 ms and 400 ms already spent, it
    // waits at most 1100 ms. A failed wait ends the loop early.
    while (s->bytesToWrite() > 0 && t.elapsed() < timeout.count())
        if (!s->waitForBytesWritten(static_cast<int>(timeout.count() - t.elapsed())))
            break;
}

bool TPipeServer::WaitForActionDone(std::chrono::milliseconds timeout) {
    QElapsedTimer t;
    t.start();
    // Each round runs a nested event loop for 20 ms so socket signals are delivered. A 1500 ms
    // time-out therefore checks the flag about 75 times.
    while (!GV_ActionDone && t.elapsed() < timeout.count()) {
        // Pipe events keep flowing while we wait, so ACTDONE is dispatched.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The flag is read once more, so an ACTDONE that arrives in the last round still counts.
    return GV_ActionDone;
}

bool TPipeServer::SendAndWaitForActionDone(const std::string& text,
                                           std::chrono::milliseconds timeout) {
    // Clearing first keeps a flag left true by an earlier exchange from ending this wait at once.
    GV_ActionDone = false;
    // DoSend is called directly rather than queued, so a missing parent gives false before any
    // waiting.
    if (!DoSend(text))
        return false;
    return WaitForActionDone(timeout);
}

void TPipeServer::MakeMeForegroundWindow(uint64_t windowHandle) {
    TryToSendToClient(pipemsg::Foreground(windowHandle));
}

void TPipeServer::RequestABGroups() {
    // The address-book list is emptied before the request goes out, so the parent's answer starts
    // from an empty list.
    _Main->ResetADDBList();
    TryToSendToClient(pipemsg::RequestABGroups());
}

void TPipeServer::SendAddHostToAddressBook(const std::string& hostPassword,
                                           const std::string& groupId) {
    TryToSendToClient(pipemsg::AddHostToAddressBook(GV_IdHost, hostPassword, groupId));
}

void TPipeServer::SendConnectionStats(const std::string& remoteType, const std::string& remoteIp,
                                      const std::string& remoteProtocol,
                                      const std::string& localType, const std::string& localIp,
                                      const std::string& localProtocol,
                                      const std::string& remoteAddress) {
    // Without a host GUID, no statistics are sent.
    if (GV_GuidHost.empty())
        return;
    TryToSendToClient(pipemsg::ConnectionStats(GV_IdHost, GV_GuidHost, remoteType, remoteIp,
                                               remoteProtocol, localType, localIp, localProtocol,
                                               remoteAddress));
}

void TPipeServer::SendGoInForeground() {
    TryToSendToClient(pipemsg::GoInForeground());
}

bool TPipeServer::SendInfoFileToViewer(const std::string& fileId, const std::string& hostId,
                                       int64_t fileSize, const std::string& fileName,
                                       const std::string& destination,
                                       const std::string& transferType,
                                       const std::string& fileStatus, int progress,
                                       bool onClipboard, bool dragDrop) {
    // pipemsg::FileTransfer takes the fields in a different order from this method's parameters.
    return TryToSendToClient(pipemsg::FileTransfer(fileId, fileName, destination, progress, hostId,
                                                   transferType, fileStatus, fileSize, onClipboard,
                                                   dragDrop));
}

void TPipeServer::SendRevertConnection(bool allowRemoteControl, bool allowFileSharing,
                                       bool shareClipboard,
                                       const std::vector<std::string>& monitors) {
    TryToSendToClient(pipemsg::RevertConnection(GV_IdHost, allowRemoteControl, allowFileSharing,
                                                shareClipboard, monitors));
}

void TPipeServer::SendStopToReceiveCliboard() {
    TryToSendToClient(pipemsg::StopToReceiveClipboard());
}

}  // namespace orvane
