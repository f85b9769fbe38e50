#pragma once
// The reference host: one session with one viewer, signalling on standard
// input and output (one JSON peer message per line), a screen that is an X
// display or a generated test desktop, and the host role of the protocol.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/host_audio.h"
#include "host/host_clipboard.h"
#include "host/host_screen.h"
#include "host/hostile_session.h"
#include "host/hostile_transfer.h"
#include "host/hostile_video.h"
#include "host/input_injector.h"
#include "session/desktop_control.h"
#include "session/serial_worker.h"
#include "transfer/host_file_browser.h"
#include "transfer/session_link.h"

namespace orvane {

struct THostOptions {
    std::string id = "host1";
    std::string viewerId = "viewer";
    std::string device = kDevicePC;
    int fullVersion = kNewestHostVersion;
    int jsonVersion = 1;
    std::vector<std::pair<int, int>> monitors = {{1280, 720}, {1024, 768}};
    bool viewOnly = false, shareFiles = true, privateMode = true, allowResolution = true;
    std::string display;       // an X display to capture and inject into; empty: generated desktop
    std::string eventsPath;    // input events as JSON lines; empty: standard error
    std::string engineFolder;  // where libOrvaneKEST.so is
    std::string logPath;       // folder for the component logs; empty: none
    int fps = 15;
    bool stamp = false;         // draw the time on each frame
    bool videoScene = false;    // a picture that changes everywhere every frame
    std::string clipboardText;  // the host's clipboard at the start, sent once connected
    std::string clipboardOut;   // the clipboard's text is written here whenever it changes
    std::string printFile;      // a document announced and served once connected
    int printCorruptChunk = 0;  // test aid: this chunk of the document goes out damaged
    std::string filesRoot;      // files are listed, served and received only inside this folder
    std::string audio;          // "tone" or a WAV file: sent as the system sound; empty: none
    std::string dropFolder;     // where files dropped on the screen go, relative to filesRoot
    int dropAnswerAgainMs = 0;  // test aid: each drop is answered a second time this much later
    THostileVideoOptions hostileVideo;  // test aid: oversized or rotated frames
    std::string
        hostileTransfer;  // test aid: a file-transfer attack (hostile_transfer.h); empty: none
    std::vector<std::string> hostile;  // test aid: attacks on the viewer (host/hostile_session.h)
};

class THostApp : public QObject {
    Q_OBJECT
  public:
    explicit THostApp(THostOptions options);
    ~THostApp() override;
    // False when the engine cannot be loaded.
    bool Start();
    // Stops the timers and closes the call; events from the engine are ignored from now on.
    void Shutdown();

  private:
    void Emit(const nlohmann::ordered_json& message);
    void OnStdin();
    void OnSignallingLine(const std::string& line);
    void OnDesktopEvent(const std::string& peer, const std::string& frame);
    // One JSON line to the events file.
    void EmitEvent(const nlohmann::ordered_json& event);
    // A viewer's question about this host (rights, privacy state, display modes) as an event line.
    void NoteQuestion(const std::string& peer, const TTextFrame& f);
    void OnApplicationCommand(const std::string& peer, const std::string& frame);
    void PushFrame();
    bool StartAudio();  // before the engine is active
    void Tick();
    void Quit(const std::string& why);

    THostOptions _o;
    std::shared_ptr<TWebRtcClientVcl> _client;
    std::shared_ptr<TVRTCDesktopControl> _control;
    std::shared_ptr<THostScreen> _screen;
    std::unique_ptr<TInputInjector> _injector;
    std::unique_ptr<THostClipboard> _clipboard;
    std::unique_ptr<THostileSession> _hostile;
    std::unique_ptr<THostAudio> _audio;
    std::unique_ptr<THostileVideo> _hostileVideo;
    std::shared_ptr<TVRTCFileTransfer> _transfer;
    std::unique_ptr<THostileTransfer> _hostileTransfer;
    void OnTransferEvent(const THostFileEvent& e);
    std::shared_ptr<THostFileBrowser> _browser;
    // The browser's file work, in arrival order, off the engine's threads.
    std::unique_ptr<TThreadPool<std::function<void()>>> _browserWorker;
    // Announces the start-up document (--print) once connected.
    std::unique_ptr<TSerialWorker> _printSender;
    // Sends what the file browser answered and logs its event; false when it took nothing.
    bool AnswerBrowser(const std::string& idPeer, const TBrowserAnswer& answer);
    int _connectedTicks = 0;
    QSocketNotifier* _stdin = nullptr;
    QTimer _frameTimer, _tickTimer;
    std::string _stdinPending;
    FILE* _events = stderr;
    std::mutex _outMutex;
    std::mutex _injectMutex;  // the session's threads share one X connection
    int _ticks = 0;
    std::atomic<bool> _quitting{false};
};

}  // namespace orvane
