#pragma once
// The parent application's side of the pipe, as orvane-parent plays it:
// starts the viewer, connects to its socket, sends HELLO, prints what the
// viewer says, forwards typed lines and relays signalling with a host program.

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parent/candidate_rewrite.h"

namespace orvane {

struct TParentOptions {
    QString viewerPath;
    QStringList viewerArgs;
    nlohmann::ordered_json hello = nlohmann::ordered_json::object();
    bool sendHello = true;
    bool autoAck = false;
    bool notOnBook = false;  // CONTOHOST says the host is not in the address book
    QString hostCommand;     // run with /bin/sh -c; its stdout lines are peer messages
    // Test aid: relayed candidates are rewritten to reach the other side only through a relay.
    std::optional<TCandidateRewrite> relayCandidates;
    // Test aid: the viewer's request to negotiate again (Answer) ends the host,
    // so that a restarted host makes a new offer.
    bool restartHostOnAnswer = false;
    // A host that ended comes back by itself after this long (-1: only when the viewer asks).
    int restartHostAfterMs = -1;
    QString outPath;  // where the viewer's lines go; stdout when empty
    int connectTimeoutMs = 15000;
    QString screenshotPath;  // a picture of the screen, 2 s after the viewer is connected
    bool clipboard = false;  // share the local clipboard's text with the host, as the parent does
    QString printCommand;    // run with the path of each printed document; empty: report the path
    // start the host command again, after it ended, when the viewer asks to reconnect (Answer)
    bool restartHost = false;
};

class TParentLink : public QObject {
    Q_OBJECT
  public:
    explicit TParentLink(TParentOptions options);
    ~TParentLink() override;

    // Starts the viewer (and the host); false when the viewer cannot start.
    bool Start();

  private:
    void TryConnect();
    void OnConnected();
    void OnViewerLine(const std::string& line);
    void OnViewerFinished(int exitCode);
    void OnStdin();
    void OnHostOutput();
    void StartHost();
    void OnHostFinished();
    void SendToViewer(const std::string& line);
    void Status(const std::string& text);
    void TakeScreenshot();
    void WatchClipboard();
    void OnClipboardFromHost(const nlohmann::ordered_json& m);
    void OnPrintedDocument(const nlohmann::ordered_json& m);
    // Applies --relay-candidates to a signalling message; false: not to be relayed.
    bool RewriteForRelay(nlohmann::ordered_json& body, const std::string& face);

    TParentOptions _options;
    QProcess _viewer;
    QProcess _host;
    QLocalSocket _socket;
    QTimer _connectTimer;
    qint64 _connectStarted = 0;
    std::string _incoming;
    std::string _hostIncoming;
    std::string _stdinPending;
    // Lines for the viewer that came before its socket was connected (the
    // host may speak first); sent in order right after HELLO.
    std::vector<std::string> _toViewerPending;
    // The host's "init" message: what the parent tells the viewer about the host.
    nlohmann::ordered_json _hostInit = nlohmann::ordered_json::object();
    QSocketNotifier* _stdinNotifier = nullptr;
    FILE* _out = stdout;
    // The text this program last put on the local clipboard: not sent back.
    QString _clipboardWritten;
    bool _hostEnded = false;
    QElapsedTimer _lastAnswer;  // since the viewer last asked to reconnect
};

// HELLO's ICE server entry for `url` ("turn:relay.example:3478"), with the
// credentials scrambled as the viewer expects.
nlohmann::ordered_json IceServerEntry(const std::string& url, const std::string& user,
                                      const std::string& password);

}  // namespace orvane
