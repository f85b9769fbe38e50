/*
 * Runs the viewer as a child process, reaches it through a local socket named after its process
 * id, and relays lines both ways. Viewer lines are printed, may trigger canned answers
 * (--auto-ack), a screenshot, clipboard or print handling, or host restarts, and the viewer's
 * answer and candidates are written to the host program's input. Lines the host prints reach the
 * viewer as 'message' commands, optionally with candidates rewritten to relay faces. Lines sent to
 * the viewer before the socket connects wait in _toViewerPending and go out after HELLO.
 */
#include "parent/parent_link.h"

#include <sys/prctl.h>

#include <csignal>

#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <iostream>

#include "app/host_profile.h"
#include "pipe/ice_credentials.h"
#include "pipe/pipe_messages.h"
#include "platform/os.h"

namespace orvane {

namespace {

// The viewer's socket, as the viewer names it: the runtime folder, else a
// private folder under the temporary one.
std::string ViewerSocketPath(qint64 pid) {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty XDG_RUNTIME_DIR is ignored in favour of a folder under the temporary one
    // named by the effective user id.
    if (runtime && runtime[0] == '/')
        folder = platform::WithTrailingSlash(runtime);
    else
        folder = platform::WithTrailingSlash(platform::TempDir()) + "orvane-" +
                 std::to_string(::geteuid()) + "/";
    return folder + "desktopviewerpipe" + std::to_string(pid);
}

// Splits `buffer` at CR LF (or a bare LF from a terminal) into complete lines.
template <class F>
void TakeLines(std::string& buffer, F&& onLine) {
    // A partial last line stays in the buffer until its newline comes, so reads that split a line
    // join up again.
    std::size_t pos;
    while ((pos = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, pos);
        buffer.erase(0, pos + 1);
        // Only the CR of CR LF is dropped; empty lines are still passed on.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        onLine(line);
    }
}

}  // namespace

nlohmann::ordered_json IceServerEntry(const std::string& url, const std::string& user,
                                      const std::string& password) {
    // "scheme:host[:port][?transport=proto]" as HELLO's parts: the viewer
    // joins them back into the URL.
    const TIceKey key = IceKeyFromEnvironment();
    std::string rest = url;
    std::string transport;
    if (const auto q = rest.find("?transport="); q != std::string::npos) {
        transport = rest.substr(q + 11);
        rest.resize(q);
    }
    // The scheme is what comes before the first colon; a URL with no colon is all host, with an
    // empty scheme.
    const auto colon = rest.find(':');
    const std::string scheme = colon == std::string::npos ? "" : rest.substr(0, colon);
    std::string host = colon == std::string::npos ? rest : rest.substr(colon + 1);
    std::string port = "0";
    // The port follows the last colon unless a ']' comes after it, so '[::1]' stays whole with
    // port '0' while '[::1]:3478' gets port 3478.
    if (const auto p = host.rfind(':');
        p != std::string::npos && host.find(']', p) == std::string::npos) {
        port = host.substr(p + 1);
        host.resize(p);
    }
    nlohmann::ordered_json s = nlohmann::ordered_json::object();
    s["url"] = host;
    s["type"] = scheme;
    s["transport"] = transport;
    s["port"] = port;
    s["username"] = ScrambleCredential(user, key);
    s["password"] = ScrambleCredential(password, key);
    return s;
}

TParentLink::TParentLink(TParentOptions options) : _options(std::move(options)) {
    if (!_options.outPath.isEmpty()) {
        _out = std::fopen(_options.outPath.toLocal8Bit().constData(), "w");
        if (!_out) {
            Status("cannot write " + _options.outPath.toStdString() + ", using standard output");
            _out = stdout;
        }
    }
    // The viewer's output and error streams go straight to this process's own.
    _viewer.setProcessChannelMode(QProcess::ForwardedChannels);
    // The programs this stand-in starts end with it, however it ends (a test that kills it).
    const auto endWithParent = [] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); };
    _viewer.setChildProcessModifier(endWithParent);
    _host.setChildProcessModifier(endWithParent);
    connect(&_viewer, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus) { OnViewerFinished(code); });
    connect(&_socket, &QLocalSocket::connected, this, &TParentLink::OnConnected);
    // Bytes build up in _incoming, because one read may hold part of a line or several lines.
    connect(&_socket, &QLocalSocket::readyRead, this, [this] {
        const QByteArray data = _socket.readAll();
        _incoming.append(data.constData(), data.size());
        TakeLines(_incoming, [this](const std::string& line) { OnViewerLine(line); });
    });
    connect(&_socket, &QLocalSocket::disconnected, this,
            [this] { Status("the viewer closed the pipe"); });
    // Connecting is retried every 50 ms until the viewer's socket exists or connectTimeoutMs has
    // passed.
    _connectTimer.setInterval(50);
    connect(&_connectTimer, &QTimer::timeout, this, &TParentLink::TryConnect);

    // Only the host's error stream is forwarded; its standard output is read as signalling lines.
    _host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&_host, &QProcess::readyReadStandardOutput, this, &TParentLink::OnHostOutput);
    connect(&_host, &QProcess::finished, this, [this] { OnHostFinished(); });
}

TParentLink::~TParentLink() {
    // terminate asks the host to end, and a host still running after 3 s is killed.
    if (_host.state() != QProcess::NotRunning) {
        _host.terminate();
        if (!_host.waitForFinished(3000))
            _host.kill();
    }
    if (_out && _out != stdout)
        std::fclose(_out);
}

void TParentLink::Status(const std::string& text) {
    std::cerr << "orvane-parent: " << text << std::endl;
}

bool TParentLink::Start() {
    _viewer.start(_options.viewerPath, _options.viewerArgs);
    // Waits up to 10 s; failure makes main exit with 1.
    if (!_viewer.waitForStarted(10000)) {
        Status("cannot start " + _options.viewerPath.toStdString() + ": " +
               _viewer.errorString().toStdString());
        return false;
    }
    Status("started " + _options.viewerPath.toStdString() + " " +
           _options.viewerArgs.join(' ').toStdString() + " (pid " +
           std::to_string(_viewer.processId()) + ")");
    // The connect timeout counts from here.
    _connectStarted = QDateTime::currentMSecsSinceEpoch();
    _connectTimer.start();
    // Tries at once rather than waiting for the first 50 ms tick.
    TryConnect();

    if (!_options.hostCommand.isEmpty())
        StartHost();

    if (_options.clipboard)
        WatchClipboard();
    // The notifier reports when standard input can be read, so reading fits into the event loop.
    _stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(_stdinNotifier, &QSocketNotifier::activated, this, &TParentLink::OnStdin);
    return true;
}

void TParentLink::StartHost() {
    // Drops any partial line left by a host that ended.
    _hostIncoming.clear();
    // Run through /bin/sh -c, so the command may carry arguments, pipes and redirections.
    _host.start("/bin/sh", {"-c", _options.hostCommand});
    if (_host.waitForStarted(10000))
        Status("started the host: " + _options.hostCommand.toStdString());
    else
        Status("cannot start the host: " + _host.errorString().toStdString());
}

void TParentLink::OnHostFinished() {
    Status("the host ended");
    _hostEnded = true;
    // A timed restart (--restart-host-after) takes the place of the Answer-driven one below.
    if (_options.restartHostAfterMs >= 0) {
        QTimer::singleShot(_options.restartHostAfterMs, this, [this] {
            // Checked again when the timer fires: a host started meanwhile, or a viewer that has
            // ended, cancels the restart.
            if (_hostEnded && _host.state() == QProcess::NotRunning &&
                _viewer.state() == QProcess::Running) {
                _hostEnded = false;
                Status("the host comes back by itself");
                StartHost();
            }
        });
        return;
    }
    // Ended right after the viewer asked to reconnect: it comes back at once.
    if (_options.restartHost && _lastAnswer.isValid() && _lastAnswer.elapsed() < 3000)
        QTimer::singleShot(0, this, [this] {
            if (_hostEnded && _host.state() == QProcess::NotRunning &&
                _viewer.state() == QProcess::Running) {
                _hostEnded = false;
                StartHost();
            }
        });
}

void TParentLink::TryConnect() {
    // Skipped while a connection is being made or is made, so that timer ticks never start a
    // second one.
    if (_socket.state() != QLocalSocket::UnconnectedState)
        return;
    // Once past the timeout no more attempts are made, but the viewer keeps running.
    if (QDateTime::currentMSecsSinceEpoch() - _connectStarted > _options.connectTimeoutMs) {
        _connectTimer.stop();
        Status("the viewer's pipe did not appear");
        return;
    }
    // The path depends on the viewer's process id, so it is worked out again on each try.
    _socket.connectToServer(QString::fromStdString(ViewerSocketPath(_viewer.processId())));
}

void TParentLink::OnConnected() {
    _connectTimer.stop();
    Status("connected to " + _socket.serverName().toStdString());
    if (_options.sendHello) {
        // A command key from --hello is skipped, so HELLO keeps its name and stays first:
        // {"command":"X","a":1} goes out as {"command":"HELLO","a":1}.
        nlohmann::ordered_json hello = nlohmann::ordered_json::object();
        hello["command"] = "HELLO";
        for (auto& [k, v] : _options.hello.items())
            if (k != "command")
                hello[k] = v;
        SendToViewer(JsonLine(hello));
    }
    // Queued lines go after HELLO, in the order they were queued; the queue is swapped out so that
    // the member is empty while sending.
    std::vector<std::string> pending;
    pending.swap(_toViewerPending);
    for (const std::string& line : pending)
        SendToViewer(line);
}

void TParentLink::SendToViewer(const std::string& line) {
    // A line sent while the socket is not connected is kept and sent on the next connect.
    if (_socket.state() != QLocalSocket::ConnectedState) {
        _toViewerPending.push_back(line);
        return;
    }
    _socket.write(line.data(), static_cast<qint64>(line.size()));
    // Lines end in CR LF on the pipe.
    _socket.write("\r\n", 2);
    _socket.flush();
}

void TParentLink::OnViewerLine(const std::string& line) {
    // Every viewer line is printed as it came, before any handling.
    std::fprintf(_out, "%s\n", line.c_str());
    std::fflush(_out);
    // Parsing with exceptions off means a line that is not JSON does not throw.
    const auto m = nlohmann::ordered_json::parse(line, nullptr, false);
    const std::string command = JsonText(m, "command");
    if (command == "CONTOHOST" && !_options.screenshotPath.isEmpty())
        QTimer::singleShot(2000, this, &TParentLink::TakeScreenshot);
    // The viewer is connected: answer with what is known of the host, as the
    // parent application does from its records.
    if (_options.autoAck && command == "CONTOHOST") {
        nlohmann::ordered_json info = nlohmann::ordered_json::object();
        info["command"] = "CONTOHOST";
        // Host details come from the host's last 'init' line; the device falls back to PC when
        // there is none.
        info["computer_name"] = JsonText(_hostInit, "computer_name");
        info["device"] =
            JsonText(_hostInit, "device").empty() ? kDevicePC : JsonText(_hostInit, "device");
        info["version_remote"] = JsonText(_hostInit, "remoteversion");
        // The session id is the current time in milliseconds.
        info["session_id"] = std::to_string(QDateTime::currentMSecsSinceEpoch());
        info["guid_host"] = "guid-" + JsonText(_hostInit, "from");
        info["isOnBook"] = _options.notOnBook ? "0" : "1";
        SendToViewer(JsonLine(info));
    }
    // The operator's address book, as the parent keeps it.
    if (_options.autoAck && command == "GRPADB") {
        nlohmann::ordered_json groups = nlohmann::ordered_json::object();
        groups["command"] = "GRPADB";
        groups["groups"] =
            nlohmann::ordered_json::array({{{"id_group", "11"}, {"name_group", "Customers"}},
                                           {{"id_group", "12"}, {"name_group", "Servers"}}});
        SendToViewer(JsonLine(groups));
    }
    if (_options.autoAck && command == "ADDTAB")
        SendToViewer(R"({"command":"TABADD"})");
    if (command == "PREPARECLIPFILE")
        OnClipboardFromHost(m);
    // The viewer asks for a new negotiation: a host that ended comes back under
    // the same id, as a restarted host service does, and makes a new offer.
    if (command == "Answer")
        _lastAnswer.start();
    if (command == "Answer" && _options.restartHost && _hostEnded &&
        _host.state() == QProcess::NotRunning) {
        _hostEnded = false;
        Status("the viewer asks to reconnect: starting the host again");
        StartHost();
    }
    if (command == "REFTOP" && JsonHas(m, "FileName"))
        OnPrintedDocument(m);
    if (_options.autoAck && (command == "DISTOHOST" || command == "ADDNOTE")) {
        nlohmann::ordered_json ack = nlohmann::ordered_json::object();
        ack["command"] = "ACTDONE";
        ack["OP"] = command;
        if (command == "ADDNOTE")
            ack["note_success"] = "1";
        SendToViewer(JsonLine(ack));
    }
    // The viewer's answer and candidates go to the host, as a signalling
    // service would carry them.
    if ((command == "createsuccess" || command == "candidate") &&
        _host.state() == QProcess::Running) {
        std::string relayed = line;
        // With relay faces set, a candidate that is not a loopback UDP host candidate is not
        // forwarded at all, and an SDP goes without its candidate lines.
        if (_options.relayCandidates) {
            auto body = m;
            if (!RewriteForRelay(body, _options.relayCandidates->viewerFace))
                return;
            relayed = JsonLine(body);
        }
        _host.write(relayed.data(), static_cast<qint64>(relayed.size()));
        // The host reads one JSON object per line, ending in a bare LF.
        _host.write("\n", 1);
    }
    // This host program cannot negotiate again within its call: a new one does.
    if (command == "Answer" && _options.restartHostOnAnswer && _host.state() == QProcess::Running) {
        Status("the viewer asks the host to negotiate again: ending the host");
        _host.terminate();
    }
}

bool TParentLink::RewriteForRelay(nlohmann::ordered_json& body, const std::string& face) {
    // The candidate or sdp may sit under an object 'payload' or at the top level; the payload is
    // used when it is an object.
    auto& target = body.contains("payload") && body["payload"].is_object() ? body["payload"] : body;
    if (target.contains("candidate") && target["candidate"].is_string()) {
        const std::string rewritten =
            RewriteCandidate(target["candidate"].get<std::string>(), face);
        // false makes the caller drop the whole message.
        if (rewritten.empty())
            return false;
        target["candidate"] = rewritten;
    }
    // The SDP keeps everything but its a=candidate: lines.
    if (target.contains("sdp") && target["sdp"].is_string())
        target["sdp"] = DropSdpCandidates(target["sdp"].get<std::string>());
    // A message with neither field passes unchanged.
    return true;
}

void TParentLink::OnHostOutput() {
    const QByteArray data = _host.readAllStandardOutput();
    _hostIncoming.append(data.constData(), data.size());
    TakeLines(_hostIncoming, [this](const std::string& line) {
        auto m = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!m.is_object()) {
            Status("host line is not a JSON object: ignored");
            return;
        }
        // The latest init line is kept for the CONTOHOST answer, and it is recorded before any
        // rewrite.
        if (JsonText(m, "type") == "init")
            _hostInit = m;
        if (_options.relayCandidates && !RewriteForRelay(m, _options.relayCandidates->hostFace))
            return;
        // Every host line reaches the viewer as command 'message', with the host's other keys
        // copied in their order; a 'command' key from the host is dropped.
        nlohmann::ordered_json message = nlohmann::ordered_json::object();
        message["command"] = "message";
        for (auto& [k, v] : m.items())
            if (k != "command")
                message[k] = v;
        SendToViewer(JsonLine(message));
    });
}

void TParentLink::OnStdin() {
    char buf[65536];
    // Reads at most 64 KiB at a time; longer lines join up in _stdinPending.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        _stdinNotifier->setEnabled(false);  // end of input: keep serving the viewer
        return;
    }
    _stdinPending.append(buf, static_cast<std::size_t>(n));
    TakeLines(_stdinPending, [this](const std::string& line) {
        // "host: <line>" is for the host program's own input (its commands, e.g.
        // "host: send ARUAL"), as a person at the host would type it.
        static const std::string kForHost = "host: ";
        // Only lines with the exact prefix 'host: ' go to the host, which gets them without the
        // prefix and ending in a bare LF.
        if (line.rfind(kForHost, 0) == 0) {
            if (_host.state() == QProcess::Running) {
                const std::string rest = line.substr(kForHost.size()) + "\n";
                _host.write(rest.data(), static_cast<qint64>(rest.size()));
            } else {
                Status("no host to give the line to: " + line);
            }
            return;
        }
        // Empty lines are not sent to the viewer.
        if (!line.empty())
            SendToViewer(line);
    });
}

void TParentLink::WatchClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        Status("no clipboard to share");
        return;
    }
    // Text copied here goes to the host's clipboard.
    connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
        const QString text = clipboard->text();
        // Neither an empty clipboard nor the text last put here from the host is sent back to the
        // host.
        if (text.isEmpty() || text == _clipboardWritten)
            return;
        nlohmann::ordered_json m = nlohmann::ordered_json::object();
        m["command"] = "SECLTXT";
        m["txt"] = text.toStdString();
        // text.size() counts UTF-16 units.
        Status("clipboard text for the host (" + std::to_string(text.size()) + " characters)");
        SendToViewer(JsonLine(m));
    });
}

void TParentLink::OnClipboardFromHost(const nlohmann::ordered_json& m) {
    if (!_options.clipboard)
        return;
    const std::string type = JsonText(m, "clipboardtype");
    if (type == "CLIPTXT") {
        // Text copied on the host can be pasted here.
        _clipboardWritten = QString::fromStdString(JsonText(m, "txt"));
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(_clipboardWritten);
    } else if (type == "CLIPFILE") {
        // A missing or non-array files key counts as 0.
        const std::size_t count =
            JsonHas(m, "files") && m["files"].is_array() ? m["files"].size() : 0;
        Status("the host's clipboard holds " + std::to_string(count) +
               " files (fetching them is not offered here)");
    }
}

void TParentLink::OnPrintedDocument(const nlohmann::ordered_json& m) {
    const QString path = QString::fromStdString(JsonText(m, "FileName"));
    if (_options.printCommand.isEmpty()) {
        Status("document to print: " + path.toStdString());
        return;
    }
    // The path goes as an argument of its own, never into the command's text.
    if (QProcess::startDetached("/bin/sh",
                                {"-c", _options.printCommand + " \"$1\"", "orvane-print", path}))
        Status("printing " + path.toStdString() + " with: " + _options.printCommand.toStdString());
    else
        Status("cannot run the print command: " + _options.printCommand.toStdString());
}

void TParentLink::TakeScreenshot() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        Status("no screen to take a picture of");
        return;
    }
    // Window 0 is the whole screen.
    const QPixmap picture = screen->grabWindow(0);
    if (picture.save(_options.screenshotPath))
        Status("screenshot saved to " + _options.screenshotPath.toStdString());
    else
        Status("cannot save the screenshot to " + _options.screenshotPath.toStdString());
}

void TParentLink::OnViewerFinished(int exitCode) {
    Status("the viewer exited with code " + std::to_string(exitCode));
    // Ending the event loop with the viewer's code lets main return, and the link's destructor
    // then ends the host.
    QCoreApplication::exit(exitCode);
}

}  // namespace orvane
