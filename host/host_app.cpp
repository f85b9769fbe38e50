/*
 * Runs a reference host for tests. Start builds the screen, the engine client and the desktop
 * control, wires their callbacks, writes an "init" line and then the offer to stdout, and starts
 * the stdin reader and the timers. Lines read from stdin are either host commands or JSON
 * signalling. What the viewer does is written as JSON event lines to the events file. Callbacks
 * arriving from engine threads and from the browser worker share _quitting, which Shutdown and
 * Quit set so that later output and queued work do nothing. _outMutex serializes writes to both
 * stdout and the events file.
 */
#include "host/host_app.h"

#include <chrono>

#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/txtlog.h"
#include "host/host_commands.h"
#include "pipe/pipe_messages.h"

namespace orvane {

namespace {

// Atomic because the signal handler writes it and Tick reads it on the event loop. The handler
// only stores the flag, and the quit happens on the next 250 ms tick.
std::atomic<bool> g_signalled{false};
void OnSignal(int) {
    g_signalled = true;
}

// Tick picks a name with (_ticks / 8) % 4, so the name changes every 8 ticks (2 s). For example,
// _ticks 16 gives index 2, OCR_HAND.
const char* const kCursorNames[] = {"OCR_NORMAL", "OCR_IBEAM", "OCR_HAND", "OCR_SIZEALL"};

// A small custom cursor picture, as PNG bytes.
std::string CursorPng() {
    // ARGB32 keeps an alpha channel, so the transparent fill stays transparent around the red
    // ellipse in the encoded PNG.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setBrush(Qt::red);
    p.drawEllipse(2, 2, 12, 12);
    // Painting is ended before the image is saved, so the encoder sees the finished picture.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Copies the exact byte count, so zero bytes inside the PNG data are kept.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

// The hostile video filter is created only when one of these two options asks for it. Otherwise
// PushFrame hands the screen image to the engine unchanged.
THostApp::THostApp(THostOptions options) : _o(std::move(options)) {
    if (_o.hostileVideo.oversizedWidth > 0 || _o.hostileVideo.rotation != 0)
        _hostileVideo = std::make_unique<THostileVideo>(_o.hostileVideo);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The events file is opened for appending. If it cannot be opened, event lines go to stderr
    // instead.
    if (!_o.eventsPath.empty()) {
        _events = std::fopen(_o.eventsPath.c_str(), "a");
        if (!_events)
            _events = stderr;
    }
}

// Timers stop first so that no PushFrame or Tick runs during teardown. The print worker goes
// before the control it posts to. The control is unhooked from the client before either is
// released.
THostApp::~THostApp() {
    _frameTimer.stop();
    _tickTimer.stop();
    _printSender.reset();
    if (_control)
        _control->SetClientWebRTC(nullptr);
    _control.reset();
    _client.reset();
    if (_events && _events != stderr)
        std::fclose(_events);
}

// The order matters: the engine is checked first, audio is prepared before streaming starts, the
// callbacks are set before the offer is created, and stdin and the timers start last. Any failure
// returns false with only part of this set up.
bool THostApp::Start() {
    _screen = std::make_shared<THostScreen>(_o.monitors, _o.viewOnly, _o.shareFiles, _o.privateMode,
                                            _o.allowResolution);
    _screen->SetStamp(_o.stamp);
    _screen->SetVideoScene(_o.videoScene);
    _client = TWebRtcClientVcl::Create(_o.engineFolder);
    // On this early return _control is still null, which the destructor checks before using it.
    if (!_client->ReadyForConnection()) {
        std::cerr << "orvane-host: the engine is not usable: " << _client->Errors() << std::endl;
        return false;
    }
    if (!_o.logPath.empty())
        _client->SetLogFileName(_o.logPath + "KEST_Client");
    _client->IsControl = false;
    _client->VideoCodec = TVideoCodec::H264;
    _client->VideoConstraints.Apply(GetVideoParameters(VQ_Highest));
    // StartAudio has to enable system audio on the client before SetActive and StartStreaming. The
    // sound itself only starts once streaming works.
    if (!_o.audio.empty() && !StartAudio())
        return false;
    _client->SetActive(true);
    if (!_client->StartStreaming(_o.display, _o.fps)) {
        std::cerr << "orvane-host: cannot stream "
                  << (_o.display.empty() ? "the test desktop" : _o.display) << std::endl;
        return false;
    }
    if (_audio)
        _audio->Start();
    // Input is injected only into a real display. On the test desktop events are only logged and
    // drawn.
    if (!_o.display.empty())
        _injector = std::make_unique<TInputInjector>(_o.display);

    _control = TVRTCDesktopControl::Create();
    _control->ID = _o.id;
    if (!_o.logPath.empty())
        _control->SetLogActive(_o.logPath, true, true);
    _control->SetClientWebRTC(_client);
    _control->SetHostScreen(_screen);
    _control->Connect();
    // Each setting the screen applies becomes an event line such as {"applied":...,"value":...}.
    _screen->OnApplied = [this](const std::string& what, const std::string& value) {
        nlohmann::ordered_json e = nlohmann::ordered_json::object();
        e["applied"] = what;
        e["value"] = value;
        EmitEvent(e);
    };
    _control->OnReceiveCMDAppMessage = [this](const std::string& peer, const std::string& frame) {
        OnApplicationCommand(peer, frame);
    };
    _control->OnDesktopEvent = [this](const std::string& peer, const std::string& frame) {
        OnDesktopEvent(peer, frame);
    };
    // Text to type ("SimulateInput") is logged and played like the other input.
    _control->OnSimulateInput = [this](const std::string& peer, const nlohmann::ordered_json& msg) {
        OnDesktopEvent(peer, msg.dump());
    };

    // The viewer's "|IAMAL|" (the answer to "send ARUAL") and its other plain messages.
    _control->OnPeerEvent = [this](const std::string& peer, TPerrEvent e) {
        EmitEvent({{"peer", peer}, {"peerevent", static_cast<int>(e)}});
    };
    // The viewer's chat messages, one event line each.
    _control->OnReceiveChatMessage = [this](const std::string& peer, const std::string& text) {
        EmitEvent({{"peer", peer}, {"chat", text}});
    };
    _clipboard = std::make_unique<THostClipboard>(_control, _o.viewerId, _o.fullVersion,
                                                  _o.clipboardOut, !_o.display.empty());
    if (_o.printCorruptChunk > 0)
        _control->PrintRelay().CorruptChunkForTest(_o.printCorruptChunk);
    // The test desktop shows the clipboard's start, so that a text pasted here can be seen.
    _clipboard->OnChanged = [this](const std::string& text) {
        // The text is cut at 60 bytes, then moved back over UTF-8 continuation bytes (10xxxxxx) so
        // that no character is split. For example, if byte 59 is 0xC3 and byte 60 is 0xA9, n ends
        // at 59 and the whole character is dropped.
        std::size_t n = std::min<std::size_t>(text.size(), 60);
        while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        _screen->SetLastEvent("clipboard: " + text.substr(0, n));
    };
    // Transfer, hostile transfer and the file browser exist only with a files root. Without one,
    // _browser stays null and explorer frames are only noted.
    if (!_o.filesRoot.empty()) {
        _transfer = AttachFileTransfer(
            _control, std::make_shared<TRootedFileAccess>(_o.filesRoot, _o.device), true);
        _transfer->OnTrasnferFileHostEvent = [this](const THostFileEvent& e) {
            OnTransferEvent(e);
        };
        if (!_o.hostileTransfer.empty()) {
            _hostileTransfer = std::make_unique<THostileTransfer>(
                _o.hostileTransfer, _control, _o.viewerId, _o.filesRoot, _o.device);
            _hostileTransfer->Install();
        }
        _browser = std::make_shared<THostFileBrowser>(_o.filesRoot, _o.device, _o.dropFolder);
        // Browser answers run on this worker, off the event loop. Each job checks _quitting again
        // because Shutdown may come between the push and the run.
        _browserWorker = std::make_unique<TThreadPool<std::function<void()>>>(
            [](std::function<void()>& work) { work(); });
        _control->OnReceiveFileList = [this](const IPeerPtr& peer, char type, bool hashJoined,
                                             const std::vector<std::string>& lines) {
            if (_quitting)
                return;
            // The lines and the peer id are copied into the job, not the peer, because the job
            // runs later.
            _browserWorker->Push([this, id = peer->GetIdPeer(), type, hashJoined, lines] {
                if (!_quitting)
                    AnswerBrowser(id, _browser->HandleList(type, hashJoined, lines));
            });
        };
    }

    // The explorer's hook sees each text frame that neither the transfer nor the clipboard
    // took, before the host's own answers: the viewer's questions about this host are
    // written as event lines there, and only the explorer's requests are taken.
    _control->OnFileBrowserText = [this](const IPeerPtr& peer, const TTextFrame& f) {
        // Returning false lets the control's own handling answer the frame. Only explorer requests
        // that are queued return true.
        if (_quitting)
            return false;
        NoteQuestion(peer->GetIdPeer(), f);
        if (!_browser || !THostFileBrowser::IsRequest(f.Command()))
            return false;
        _browserWorker->Push([this, id = peer->GetIdPeer(), f] {
            if (!_quitting)
                AnswerBrowser(id, _browser->HandleFrame(f));
        });
        return true;
    };

    // Callbacks from engine threads check _quitting first: after Shutdown they do nothing.
    _client->OnSdpCreateSuccess = [this](const IPeerPtr&, const std::string& type,
                                         const std::string& sdp) {
        // The SDP is wrapped as the viewer expects a relayed peer message: sender, device and
        // version at the top, the SDP under "payload".
        nlohmann::ordered_json m = nlohmann::ordered_json::object();
        m["from"] = _o.id;
        m["type"] = type;
        m["device"] = _o.device;
        // Every message carries the version: the viewer updates its peer from each one.
        m["fullremoteversion"] = std::to_string(_o.fullVersion);
        m["payload"] = {{"type", type}, {"sdp", sdp}};
        Emit(m);
    };
    _client->OnIceCandidate = [this](const IPeerPtr&, int label, const std::string& mid,
                                     const std::string& c) {
        nlohmann::ordered_json m = nlohmann::ordered_json::object();
        m["from"] = _o.id;
        m["type"] = "candidate";
        m["device"] = _o.device;
        m["fullremoteversion"] = std::to_string(_o.fullVersion);
        m["payload"] = {{"id", mid}, {"label", label}, {"candidate", c}};
        Emit(m);
    };
    // The QPointer makes a queued quit do nothing if the app is already gone. Queuing to the
    // application object moves Quit onto the event loop's thread.
    QPointer<THostApp> self(this);
    _client->OnRemoveRemoteStream = [self](const IPeerPtr&) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->Quit("the call was closed");
            },
            Qt::QueuedConnection);
    };

    // Who this host is, then the offer.
    nlohmann::ordered_json init = nlohmann::ordered_json::object();
    // Sent before the offer so that the viewer knows this host and its versions when the SDP
    // arrives. The version numbers go out as strings.
    init["from"] = _o.id;
    init["type"] = "init";
    init["device"] = _o.device;
    init["computer_name"] = "orvane-reference-host";
    init["remoteversion"] = kNewestHostVersionText;
    init["fullremoteversion"] = std::to_string(_o.fullVersion);
    init["JSONVer"] = std::to_string(_o.jsonVersion);
    init["ShareClipboard"] = "1";
    Emit(init);
    TPeerValues values;
    values.Device = kViewerDevice;
    values.JSONVer = _o.jsonVersion;
    // If the peer cannot be added, Start fails after the init line has already been written.
    IPeerPtr peer = _control->AddPeer(_o.viewerId, _client->FindEndPoint(), true, 0, values);
    if (!peer)
        return false;
    // The resulting SDP comes back through OnSdpCreateSuccess and is written to stdout there.
    _client->CreateOffer(_o.viewerId);

    _stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(_stdin, &QSocketNotifier::activated, this, &THostApp::OnStdin);
    // Frames are pushed by timer only for the test desktop. For fps 30 the interval is 33 ms, and
    // fps 0 is treated as 1, giving 1000 ms.
    if (_o.display.empty()) {
        connect(&_frameTimer, &QTimer::timeout, this, &THostApp::PushFrame);
        _frameTimer.start(1000 / std::max(1, _o.fps));
    }
    connect(&_tickTimer, &QTimer::timeout, this, &THostApp::Tick);
    // At 250 ms per tick there are four ticks a second. Tick's counts are based on this.
    _tickTimer.start(250);
    return true;
}

// Signalling goes to stdout and events go to the events file, both under _outMutex because engine
// threads and the worker may emit at the same time. Each line is flushed so the parent sees it at
// once.
void THostApp::Emit(const nlohmann::ordered_json& message) {
    if (_quitting)
        return;
    const std::string line = JsonLine(message);
    std::lock_guard lock(_outMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void THostApp::OnStdin() {
    char buf[65536];
    // Reads at most 64 KiB per notification. End of input or an error disables the notifier, which
    // would otherwise keep firing, and quits.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        _stdin->setEnabled(false);
        Quit("end of input");
        return;
    }
    // An incomplete last line stays in _stdinPending until a later read brings its LF. CR LF
    // endings lose the CR, and empty lines are skipped.
    _stdinPending.append(buf, static_cast<std::size_t>(n));
    std::size_t pos;
    while ((pos = _stdinPending.find('\n')) != std::string::npos) {
        std::string line = _stdinPending.substr(0, pos);
        _stdinPending.erase(0, pos + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            OnSignallingLine(line);
    }
}

void THostApp::OnSignallingLine(const std::string& line) {
    // Host commands are checked before JSON, so a command line is never parsed as signalling.
    if (THostCommands::IsCommand(line)) {
        RunHostCommand(line, *_control, _o.viewerId);
        return;
    }
    // Parsed without exceptions: invalid JSON gives a discarded value, which is not an object and
    // is ignored.
    const auto m = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!m.is_object()) {
        std::cerr << "orvane-host: signalling line is not a JSON object: ignored" << std::endl;
        return;
    }
    // The viewer's lines as the parent relays them, or peer messages with a payload.
    std::string command = JsonText(m, "command");
    nlohmann::ordered_json body = m;
    // A relayed peer message has no "command". {"type":"candidate","payload":{...}} becomes
    // "candidate", any other type becomes "createsuccess", and the payload becomes the body.
    if (command.empty() && JsonHas(m, "payload") && m["payload"].is_object()) {
        command = JsonText(m, "type") == "candidate" ? "candidate" : "createsuccess";
        body = m["payload"];
    }
    if (command == "clipboard") {
        // A text copied on the host: {"command":"clipboard","text":"..."}.
        _clipboard->SetText(JsonText(m, "text"));
        return;
    }
    if (command == "hostclose") {
        // A test or a person asks the host to end the session with a reason:
        // {"command":"hostclose","frame":"CCloseTU"}.
        const std::string frame = JsonText(m, "frame");
        // Only frames starting with "CClose" are sent. Any other frame text is dropped silently.
        if (frame.rfind("CClose", 0) == 0)
            _control->SendFrame(_o.viewerId, Frame({frame}));
        return;
    }
    if (command == "createsuccess") {
        const std::string type = JsonText(body, "type");
        // Only answers are applied, because this host always makes the offer.
        if (type == "answer")
            _client->SetAndReorderRemoteSDP(_o.viewerId, type, JsonText(body, "sdp"));
    } else if (command == "candidate") {
        _client->AddIceCandidate(_o.viewerId, JsonText(body, "id"), JsonText(body, "label"),
                                 JsonText(body, "candidate"));
    }
}

void THostApp::OnTransferEvent(const THostFileEvent& e) {
    // What the host sent and received, one JSON line per start and end.
    if (_quitting || e.event == TFT_Progress)
        return;
    static const char* const kStatus[] = {"TRANSFERING", "COMPLETED", "VERIFING",
                                          "ERROR",       "CANCELLED", "FILEINUSE"};
    nlohmann::ordered_json t = nlohmann::ordered_json::object();
    t["id"] = e.idFile;
    t["file"] = e.fileName;
    t["size"] = e.fileSize;
    t["operation"] = e.transferType == TTReceive ? "RECEIVE" : "SEND";
    t["event"] = e.event == TFT_Add ? "ADD" : "END";
    // The status is clamped into the table's six entries. For example, 9 reads as FILEINUSE and -1
    // as TRANSFERING.
    t["status"] = kStatus[std::clamp(static_cast<int>(e.status), 0, 5)];
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["transfer"] = t;
    EmitEvent(line);
}

// Returns false when the browser did not take the request. Frames go out before lists. A list of
// type 'L' goes straight to the peer, in the hash-joined form when asked.
bool THostApp::AnswerBrowser(const std::string& idPeer, const TBrowserAnswer& a) {
    if (!a.taken)
        return false;
    for (const auto& f : a.frames)
        _control->SendFrame(idPeer, f);
    IPeerPtr peer = _control->GetPeer(idPeer);
    for (const auto& list : a.lists) {
        if (a.listType != 'L')
            _control->SendFileList(idPeer, list, a.listType, a.hashJoined);  // cut when long
        else if (peer && a.hashJoined)
            peer->SendFileListToPeerOO(list, 'L');
        else if (peer)
            peer->SendFileListToPeer(list, 'L');
    }
    // After the answer went out, so that a test waiting on the line finds it sent.
    if (!a.event.empty())
        EmitEvent(a.event);
    return true;
}

void THostApp::NoteQuestion(const std::string& peer, const TTextFrame& f) {
    // Rights, privacy state and display modes: what a viewer asks at each connection.
    const std::string& cmd = f.Command();
    std::string asked;
    // Only these questions become "asked" events. CRBlScr counts only with field 2 equal to "2".
    if (cmd == "RERIGHTS" || cmd == "RMonRes")
        asked = cmd;
    else if (cmd == "CRBlScr" && f.Field(2) == "2")
        asked = "CRBlScr|2";
    if (!asked.empty())
        EmitEvent({{"peer", peer}, {"asked", asked}});
}

void THostApp::EmitEvent(const nlohmann::ordered_json& event) {
    if (_quitting)
        return;
    const std::string line = JsonLine(event);
    std::lock_guard lock(_outMutex);
    std::fprintf(_events, "%s\n", line.c_str());
    std::fflush(_events);
}

void THostApp::OnApplicationCommand(const std::string& peer, const std::string& frame) {
    // Commands for the host's program. This host never updates or restarts
    // itself: it logs the command and says goodbye as the program would before
    // doing so, and the viewer reconnects by its own rules.
    const TTextFrame f(frame);
    // "Exec" frames carry the real command in field 2. Any other frame's command is used as it is.
    const std::string what = f.Command() == "Exec" ? f.Field(2) : f.Command();
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    e["peer"] = peer;
    e["command"] = what;
    EmitEvent(e);
    std::string goodbye;
    // Each command that would update or restart gets its own close reason, and any other command
    // gets no goodbye.
    if (what == "CAutoUpdate")
        goodbye = "CCloseTU";
    else if (what == "CReboot")
        goodbye = "CCloseTR";
    else if (what == "CRebPC")
        goodbye = "CCloseRS";
    if (!goodbye.empty())
        _control->SendFrame(peer, Frame({goodbye}));
}

void THostApp::OnDesktopEvent(const std::string& peer, const std::string& frame) {
    if (_quitting)
        return;
    // A drop on the viewer's picture: the folder it goes into.
    if (_browser && frame.rfind("|MouseTrap|", 0) == 0) {
        _browserWorker->Push([this, peer] {
            if (!_quitting)
                AnswerBrowser(peer, _browser->MouseTrap());
        });
        // Test aid: a host that answers the same drop again, late.
        if (_o.dropAnswerAgainMs > 0)
            QMetaObject::invokeMethod(
                this,
                [this, peer] {
                    QTimer::singleShot(_o.dropAnswerAgainMs, this, [this, peer] {
                        _browserWorker->Push([this, peer] {
                            if (!_quitting)
                                AnswerBrowser(peer, _browser->MouseTrap());
                        });
                    });
                },
                Qt::QueuedConnection);
    }
    // One JSON line per event, the frame exactly as it came.
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    e["peer"] = peer;
    e["frame"] = frame;
    // Arrival time (wall clock, microseconds) for latency measurements on the same machine.
    e["us"] = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    EmitEvent(e);
    _screen->SetLastEvent(frame);
    // JSON frames, such as a dumped SimulateInput, are typed as text when "Value" is a string.
    // They never reach the text-frame parsing below.
    if (!frame.empty() && frame[0] == '{') {
        const auto msg = nlohmann::ordered_json::parse(frame, nullptr, false);
        if (_injector && msg.is_object() &&
            msg.value("Value", nlohmann::ordered_json()).is_string()) {
            // The injector is locked because OnDesktopEvent may be called from more than one
            // thread.
            std::lock_guard lock(_injectMutex);
            _injector->TypeText(msg["Value"].get<std::string>());
        }
        return;
    }
    const TTextFrame f(frame);
    // Wheel and double-click frames do not move the drawn pointer. A missing or non-numeric
    // coordinate counts as 0.
    if (f.Command() == "Mouse" && f.Field(2) != "Wheel" && f.Field(2) != "DBLClick")
        _screen->SetPointer(f.IntField(3, 0), f.IntField(4, 0));
    if (_injector) {
        std::lock_guard lock(_injectMutex);
        _injector->Inject(f);
    }
}

void THostApp::PushFrame() {
    const QImage image = _screen->NextFrame();
    if (_hostileVideo) {
        IPeerPtr peer = _control->GetPeer(_o.viewerId);
        // The hostile filter is told whether the call is up, so it can act differently before and
        // after connection.
        const bool connected = peer && (peer->GetConnectionStatus() == pcCONNECTED ||
                                        peer->GetConnectionStatus() == pcCOMPLETED);
        const auto f = _hostileVideo->Next(image.constBits(), image.width(), image.height(),
                                           static_cast<int>(image.bytesPerLine()), connected);
        // The filtered frame may have a different size, stride and rotation from the screen image.
        _client->PushLocalFrame(f.pixels, f.width, f.height, f.stride, f.rotation);
        return;
    }
    _client->PushLocalFrame(image.constBits(), image.width(), image.height(),
                            static_cast<int>(image.bytesPerLine()));
}

void THostApp::Tick() {
    if (g_signalled) {
        Quit("signal");
        return;
    }
    ++_ticks;
    IPeerPtr peer = _control->GetPeer(_o.viewerId);
    // Nothing is sent until the peer leaves NEW and CONNECTING. _connectedTicks counts only the
    // ticks that pass this check.
    if (!peer || peer->GetConnectionStatus() == pcCONNECTING ||
        peer->GetConnectionStatus() == pcNEW)
        return;
    // Twice a second the pointer, every 2 s a heartbeat, every 10 s a custom cursor.
    if (_ticks % 2 == 0) {
        // The sent x is 100 + (_ticks * 7) % 400, in 100..499. For example, tick 10 gives 170, and
        // y is always 300.
        const char* cursor = kCursorNames[(_ticks / 8) % 4];
        // The pointer where input last put it, else wandering over the screen.
        _control->SendFrameDirect(_o.viewerId, "|Mouse|Position|" +
                                                   std::to_string(100 + (_ticks * 7) % 400) +
                                                   "|300|" + std::string(cursor) + "|GUI|0|0||0|");
    }
    // Every eighth tick, so one heartbeat each 2 s.
    if (_ticks % 8 == 0)
        _control->SendFrameDirect(_o.viewerId, Frame({"HeartBeat", "GUI"}));
    // Once the viewer has had a moment to set up: the start-up clipboard and document.
    if (++_connectedTicks == 8) {
        if (!_o.hostile.empty()) {
            _hostile = std::make_unique<THostileSession>(_control, _o.viewerId, _o.hostile);
            _hostile->Start();
        }
        if (!_o.clipboardText.empty())
            _clipboard->SetText(_o.clipboardText);
        if (!_o.printFile.empty()) {
            // Its announcement retries for up to 3 s: off the event loop, on a
            // worker the destructor stops before the control goes.
            _printSender = std::make_unique<TSerialWorker>();
            std::weak_ptr<TVRTCDesktopControl> weak = _control;
            _printSender->Push([weak, viewer = _o.viewerId, file = _o.printFile] {
                if (auto control = weak.lock())
                    control->PrintRelay().SendFileToControlPrinter(viewer, file);
            });
        }
    }
    // True for _ticks 20, 60, 100 and so on: the first icon at 5 s of run time, then every 10 s.
    if (_ticks % 40 == 20)
        peer->SendIconToPeer(BuildCursorIcon({"CUSTOM", 8, 8, CursorPng()}));
}

bool THostApp::StartAudio() {
    std::string error;
    // The word "tone" generates a sound instead of reading a WAV file. An empty result is an
    // error, and for "tone" the error text stays empty.
    THostSound sound = _o.audio == "tone" ? MakeTone(440, 1) : ReadWav(_o.audio, &error);
    if (sound.samples.empty()) {
        std::cerr << "orvane-host: --audio " << _o.audio << ": " << error << std::endl;
        return false;
    }
    if (!_client->UseProgramSystemAudio()) {
        std::cerr << "orvane-host: the engine cannot send sound" << std::endl;
        return false;
    }
    _client->EnableSystemAudio();
    // The audio callback holds a plain pointer to the client, not a shared one. Shutdown stops
    // _audio before anything else that touches the call.
    TWebRtcClientVcl* client = _client.get();
    _audio = std::make_unique<THostAudio>(
        std::move(sound),
        [client](const int16_t* s, int n, int ch) { client->PushSystemAudio(s, n, ch); });
    return true;
}

// Timers and audio stop before _quitting is set. After that, emits and queued browser jobs do
// nothing. The transfer is detached, desktop events are unhooked, and the call is closed only if
// the viewer's peer still exists.
void THostApp::Shutdown() {
    _hostile.reset();
    if (_audio)
        _audio->Stop();
    _frameTimer.stop();
    _tickTimer.stop();
    _quitting = true;
    if (_hostileTransfer)
        _hostileTransfer->Stop();
    if (_transfer)
        DetachFileTransfer(_control, _transfer);
    if (_control) {
        _control->OnDesktopEvent = nullptr;
        if (_client && _client->ContainPeer(_o.viewerId))
            _client->CloseCall(_o.viewerId, true);
    }
    if (_events && _events != stderr)
        std::fflush(_events);
}

// Runs once. Setting _quitting here silences all further output before the event loop is told to
// exit with code 0.
void THostApp::Quit(const std::string& why) {
    if (_quitting)
        return;
    _quitting = true;
    std::cerr << "orvane-host: " << why << ": exiting" << std::endl;
    QCoreApplication::exit(0);
}

}  // namespace orvane
