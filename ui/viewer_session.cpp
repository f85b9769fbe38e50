/*
 * Drives one remote-control session behind the window. It creates the engine client and desktop
 * control, routes their callbacks to the pipe that talks to the parent process, and feeds the
 * window through ISessionWindow calls and Qt signals. The constructor starts the periodic timers,
 * the pipe server and a startup watchdog that halts the process without HELLO; SetRTCViewer stops
 * that watchdog. InitializeWindow reads the quality and ICE servers set earlier, so those setters
 * take effect only before it. Jobs that must leave the main thread go to a worker pool, and the
 * duration thread reads the viewer through TViewerFigures.
 */
#include "ui/viewer_session.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "app/cmdline.h"
#include "app/lang.h"
#include "app/main_thread.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "platform/os.h"
#include "rtc/kest_library.h"
#include "ui/signalling.h"
#include "ui/ui_log_lines.h"

namespace orvane {

namespace {

// Prefix of this file's own log lines.
const std::string kView = "[TDesktopView] ";

// What the duration thread reads of the viewer.
class TViewerFigures : public IViewerFigures {
  public:
    TViewerFigures(TVRTCWinViewer* viewer, std::function<void()> refresh)
        : _viewer(viewer), _refresh(std::move(refresh)) {}
    // Called from the duration thread. These reads go straight to the viewer.
    int64_t EffectiveConnectionSeconds() override { return _viewer->ConnectionSeconds(); }
    double FramesPerSecond() override { return _viewer->RenderPanel().FPS(); }
    std::optional<TThumbnail> Thumbnail() override {
        const QImage picture = _viewer->Picture();
        if (picture.isNull())
            return std::nullopt;
        // Thumbnail size from HELLO; its proportions follow the picture.
        const QSize box(GV_ThumbnailWidth > 0 ? GV_ThumbnailWidth : 192,
                        GV_ThumbnailHeight > 0 ? GV_ThumbnailHeight : 108);
        // The picture is fitted inside the box. For example, 1280x1024 into 192x108 gives about
        // 135x108.
        const QImage small = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!small.save(&buffer, "BMP"))
            return std::nullopt;
        // The BMP bytes travel with the full picture's size, not the thumbnail's.
        return TThumbnail{std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                          picture.width(), picture.height()};
    }
    // The refresh is posted to the main thread because the caller is the duration thread.
    void UpdateConnectionInfos() override { PostToMain(_refresh); }

  private:
    TVRTCWinViewer* _viewer;
    std::function<void()> _refresh;
};

}  // namespace

TViewerSession::TViewerSession(TVRTCWinViewer* viewer, ISessionWindow* window)
    : _viewer(viewer), _window(window) {
    // The viewer is shared with the desktop control, which holds it by id; the window owns it.
    _viewerOwner = std::shared_ptr<TVRTCWinViewer>(_viewer, [](TVRTCWinViewer*) {});
    _worker = std::make_unique<TThreadPool<std::function<void()>>>(
        [](std::function<void()>& work) { work(); });
    // What a session frees (pictures, transfer buffers, a closed call) the allocator keeps for
    // reuse that may never come; a pass a minute hands it back (about a millisecond).
    auto* memoryTimer = new QTimer(this);
    connect(memoryTimer, &QTimer::timeout, this, [] { GF_ReturnFreedMemory(); });
    // Every 60 000 ms.
    memoryTimer->start(60000);
    auto* infoTimer = new QTimer(this);
    connect(infoTimer, &QTimer::timeout, this, [this] { UpdateConnectionInfos(); });
    // Connection infos refresh every second. The diagnostics timer is only configured here and
    // stays stopped until started elsewhere.
    infoTimer->start(1000);
    _diagnosticsTimer = new QTimer(this);
    _diagnosticsTimer->setInterval(1000);
    connect(_diagnosticsTimer, &QTimer::timeout, this, [this] { DiagnosticsTick(); });

    _pipe = std::make_unique<TPipeServer>(this);
    // A failed Listen is not reported; only success is logged.
    if (_pipe->Listen())
        GF_Log("[TDesktopView.FormCreate] Listening pipe " + TPipeServer::PipeName());

    // Without the parent's HELLO within 15 s there is no session to serve.
    _startupWatchdog = std::make_unique<TWatchdog>(
        kStartupWatchdogTimeout, [] { return GV_HelloReceived.load(); },
        [] {
            GF_Log("[TDesktopView] no HELLO from the parent in time: exiting", true);
            GF_HaltProcess();
        });
    _startupWatchdog->Start();
}

TViewerSession::~TViewerSession() {
    // The worker's jobs reach the desktop control (weakly) and log: they end first.
    _worker.reset();
    _startupWatchdog.reset();
}

void TViewerSession::RunOffMainThread(std::function<void()> work) {
    try {
        // Push can throw once the pool has stopped. The job is then dropped and the failure
        // logged.
        _worker->Push(std::move(work));
    } catch (const std::exception& e) {
        GF_Log(kView + "the session's worker has stopped: " + e.what(), true);
    }
}

void TViewerSession::SetRTCViewer() {
    // Once the viewer is set up, the missing-HELLO halt can no longer fire.
    _startupWatchdog->Stop();
    _viewer->SetLogActive(GV_LogPath, true, GV_Debug);
    _viewer->OnStatusChanged = [this](ViewerStatus s) { OnViewerStatus(s); };
    _viewer->OnReconnection = [this](int attempt) { OnViewerReconnection(attempt); };
}

void TViewerSession::ChangeRenderMode(const std::string& mode) {
    _viewer->SwitchRenderMode(RenderingModeFromText(mode));
}

void TViewerSession::CreateAndStartAllThread() {
    GF_Log(kView + "CreateAndStartAllThread dbuserpath " + GV_DbUserPath);
    QPointer<TViewerSession> self(this);
    // The refresh checks the QPointer, so a refresh reaching a destroyed session does nothing.
    _figures = std::make_shared<TViewerFigures>(_viewer, [self] {
        if (self)
            self->UpdateConnectionInfos();
    });
    const std::string folder =
        GV_DbUserPath.empty() ? std::string() : platform::WithTrailingSlash(GV_DbUserPath);
    _durationThread = std::make_unique<TTHAggiornaDurConDb>(folder, _figures, GV_IdHost);
    StartCapsLockPoll();
}

void TViewerSession::KEST_SetVideoStreamingParameter(const std::string& quality) {
    // Only a recognised name other than VQ_NONE and VQ_Ultra replaces the quality. Any other name
    // keeps the previous one.
    if (auto q = VideoQualityFromName(quality); q && *q != VQ_NONE && *q != VQ_Ultra)
        _videoQuality = *q;
}

void TViewerSession::KEST_SetIceServers(const TIceServerDictionary& servers) {
    // The client is created by whichever of this method and InitializeWindow runs first. The list
    // is cleared, so each call replaces the servers.
    if (!_client)
        _client = TWebRtcClientVcl::Create(TKestLibrary::DefaultFolder());
    _client->IceServers.clear();
    for (const auto& [key, s] : servers) {
        const std::string url = MakeIceUrl(s.TType, s.URL, s.port, s.Transport);
        GF_Log("[TDesktopView.SetIceServers] url : " + url);
        _client->IceServers.push_back({url, s.username, s.password});
    }
}

void TViewerSession::InitializeWindow() {
    if (!_client)
        _client = TWebRtcClientVcl::Create(TKestLibrary::DefaultFolder());
    // An engine that is not ready is only logged; setup continues.
    if (!_client->ReadyForConnection())
        GF_Log(kView + "the engine is not usable: " + _client->Errors(), true);
    GF_Log("[TDesktopView.InitializeWindow] KestClient.active ");
    if (GV_Debug) {
        GF_Log("[TDesktopView.InitializeWindow] DEBUG MODE ON ");
        _client->SetLogFileName(GV_LogPath + "KEST_Client");
    }
    // The video parameters of the selected quality.
    const TVRTCVideoQualityParameter p = GetVideoParameters(_videoQuality);
    _client->VideoConstraints.Apply(p);
    // The primary screen's size overrides the quality's maximum frame size. Without a screen, the
    // quality's values stay.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        _client->VideoConstraints.MaxWidth = screen->size().width();
        _client->VideoConstraints.MaxHeight = screen->size().height();
    }
    _client->CameraId = 999;
    _client->VideoCallEnabled = true;
    _client->AudioCallEnabled = false;
    _client->PeerConnectionConstraints.ReceiveAudio = GV_SystemAudioEnabled;
    _client->VideoCodec = TVideoCodec::H264;
    _client->IsControl = true;
    _client->SetActive(true);

    _control = TVRTCDesktopControl::Create();
    _control->ID = GV_Id;
    _control->SetLogActive(GV_LogPath, true, GV_Debug);
    _control->SetClientWebRTC(_client);
    _control->Connect();
    // A raw pointer is captured; the callbacks rely on _pipe living as long as the control.
    TPipeServer* pipe = _pipe.get();
    // A chat message from the host goes to the parent, which shows the chat.
    _control->OnReceiveChatMessage = [pipe](const std::string& idPeer, const std::string& msg) {
        std::optional<pipemsg::TChatFields> chat = pipemsg::ChatFieldsFromMessage(msg);
        // Messages that do not parse as chat fields are dropped.
        if (!chat)
            return;
        chat->IdHostChat = idPeer;
        pipe->TryToSendToClient(pipemsg::ReceiveChat(*chat));
    };
    // The rights the host grants go to the parent.
    _control->OnReceiveRigths = [pipe](const IPeerPtr& peer, bool allowControl,
                                       bool allowFileSharing) {
        pipe->TryToSendToClient(pipemsg::Rights(GV_IdHost, allowControl, allowFileSharing,
                                                peer && peer->GetValues().ShareClipboard));
    };
    SetUpClipboardAndPrint();
    SetUpFileTransfer();
    SetUpDrops();
    _client->OnError = [](const IPeerPtr&, const std::string& text) {
        GF_Log(ui_lines::kEngineClientError + text, true);
    };

    SetUpRefusedSections();

    // Answers and candidates go to the host through the parent.
    _client->OnSdpCreateSuccess = [pipe](const IPeerPtr&, const std::string& type,
                                         const std::string& sdp) {
        pipe->TryToSendToClient(pipemsg::CreateSuccess(type, sdp));
    };
    _client->OnIceCandidate = [pipe](const IPeerPtr&, int label, const std::string& mid,
                                     const std::string& c) {
        pipe->TryToSendToClient(pipemsg::Candidate(label, mid, c));
    };
    // Statistics arrive one value at a time on the engine's threads.
    QPointer<TViewerSession> self(this);
    // Each statistic value arrives separately and is forwarded only while the session exists.
    _client->OnGetStats = [self](uint64_t sender, const std::string& id, int64_t ts,
                                 const std::string& type, const std::string& key,
                                 const std::string& value) {
        if (self)
            self->OnStatsValue(sender, id, ts, type, key, value);
    };
    _client->OnGetStatsComplete = [self](uint64_t) {
        if (self)
            self->OnStatsComplete();
    };
    SetUpMonitorEvents();
    InitializeRecording();
    // InitializeUpdateForm: the menu button, the title and the fit choice.
    _titleText = GF_FormatId(GV_IdHost);
    _viewer->SetLock1To1MAX(OriginalSizeAtConnection(GV_Device, GV_FitToWindowAtConnection));
    // The window learns the session is ready only after all callbacks above are attached.
    emit sessionReady(QString::fromStdString(_titleText));
    EnableMuteButton();
    EnableElevateButton();
    // The quality list is filled here and again in SetApplicationTitle.
    FillQualityList();
}

void TViewerSession::ShowMainForm() {
    GF_Log(ui_lines::kShowMainForm);
    _window->ShowWindow();
    GF_Log("[TDesktopView.SendMakeMeForeground]");
    _pipe->TryToSendToClient(pipemsg::WakeUp(GetWindowHandle()));
}

void TViewerSession::BringAppToFront() {
    GF_Log(ui_lines::kBringAppToFront);
    // Shown, restored and raised here; the parent is then asked to let it to the front.
    if (!_closing)
        _window->BringToFront();
    _pipe->MakeMeForegroundWindow(GetWindowHandle());
}

void TViewerSession::EnableMuteButton() {
    emit muteButtonShown(GV_SystemAudioEnabled);
}

void TViewerSession::EnableElevateButton() {
    emit elevateButtonShown(GV_IsNotElevated);
}

bool TViewerSession::SendLogonInfoStatusMessage(const std::string& text) {
    // False before InitializeWindow has created the control, as in both send methods below.
    return _control && _control->SendLogonInfoStatusMessage(_viewer->GetID(), text);
}

bool TViewerSession::SecureSendClipboardToPeer(const std::string& bytes, int timeoutMs) {
    return _control && _control->SecureSendClipboardToPeer(_viewer->GetID(), bytes, timeoutMs);
}

bool TViewerSession::SecureSendPackToPeer(TPackType type, const std::string& text,
                                          uint64_t& dataChannel, bool createChannel,
                                          const std::string& bytes, int timeoutMs) {
    if (!_control)
        return false;
    return _control->SecureSendPackToPeer(_viewer->GetID(), type, text, dataChannel, createChannel,
                                          bytes, timeoutMs);
}

void TViewerSession::InsertHistory(const THistoryRow& row) {
    GF_Log(ui_lines::kInsertHistory + row.HostId + " " + row.ComputerName + " " +
           row.LastConnectionDateTime);
    if (_durationThread)
        _durationThread->InsertHistory(row);
}

bool TViewerSession::AdviceToUpdateHost(int64_t fullRemoteVersion) {
    return THostProfile(GV_Device, fullRemoteVersion).AdviseUpdate();
}

void TViewerSession::SetApplicationTitle() {
    const THostPC& host = _viewer->HostPC();
    const std::string id = GF_FormatId(GV_IdHost);
    // With no host name the title is the formatted id. Otherwise it is "name (id)", and a ticket
    // appends " Ticket [id]".
    std::string title = host.pcname.empty() ? id : host.pcname + " (" + id + ")";
    if (!GV_IdTicket.empty())
        title += " Ticket [" + GV_IdTicket + "]";
    _titleText = title;
    GF_Log(kView + "SetApplicationTitle");
    TSessionTitle shown;
    shown.title = title;
    // The hints name the host.
    shown.who = host.pcname.empty() ? id : host.pcname + " (" + id + ")";
    shown.version = GF_ProductName() + " " + host.version_remote;
    if (_viewer->AdviseToUpdateHost())
        shown.advice = LF_TradStr(
            "Please update @1 also on the remote computer (some features may not work as expected)",
            {GF_ProductName()});
    emit titleChanged(shown);
    FillQualityList();
    // _adviceAsked limits the update question to once per session, though this method can run
    // again.
    if (_viewer->AdviseToUpdateHost() && !_adviceAsked) {
        _adviceAsked = true;
        // Asked without blocking: this runs while the parent's CONTOHOST is being handled.
        QPointer<TViewerSession> self(this);
        _window->Notify(TNoticeKind::Confirmation, "Remote client update",
                        "Please update @1 also on the remote computer (some features may not work "
                        "as expected). "
                        "Do you want to update it now? You will be reconnected automatically",
                        {GF_ProductName()}, [self](bool yes) {
                            // A "no", or a session already gone, ends here. A "yes" stamps the
                            // last contact, then asks the host to update.
                            if (!self || !yes)
                                return;
                            self->_viewer->SetLastContact(std::chrono::system_clock::now());
                            self->_viewer->SendAutoUpdate();
                        });
    }
    UpdateConnectionInfos();
}

void TViewerSession::ReleaseSharedScreenshot() {
    // This only logs; nothing is released here.
    GF_Log(kView + "ReleaseSharedScreenshot");
}

void TViewerSession::ShowMessageBox(TMsgBoxKind kind, const std::string& title,
                                    const std::string& text) {
    GF_Log(kView + "message box " + title + ": " + text);
    // The parent's notices must not hold up the link that brought them.
    const TNoticeKind k = kind == TMsgBoxKind::Error          ? TNoticeKind::Error
                          : kind == TMsgBoxKind::Warning      ? TNoticeKind::Warning
                          : kind == TMsgBoxKind::Confirmation ? TNoticeKind::Confirmation
                                                              : TNoticeKind::Information;
    _window->Notify(k, title, text);
}

uint64_t TViewerSession::GetWindowHandle() {
    return _window->WindowHandle();
}

}  // namespace orvane
