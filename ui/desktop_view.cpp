#include "ui/desktop_view.h"
#include "ui/file_transfer_form.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>

#include <thread>
#include "app/cmdline.h"
#include "app/main_thread.h"
#include "app/process.h"
#include "platform/os.h"
#include "ui/form_language.h"

#include "app/lang.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "rtc/kest_library.h"
#include "ui/info_panel.h"
#include "ui/message_form.h"
#include "ui/session_note.h"
#include "ui/session_rules.h"
#include "ui/side_menu.h"
#include "ui/signalling.h"
#include "viewer/video_rec.h"

namespace orvane {

namespace {
const std::string kView = "[TDesktopView] ";
}  // namespace

TDesktopView::TDesktopView() {
    setObjectName("TDesktopView");
    setWindowTitle(QString::fromStdString(GF_ProductName()));
    resize(1024, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The viewer is shared with the desktop control, which holds it by id.
    _viewerOwner = std::shared_ptr<TVRTCWinViewer>(new TVRTCWinViewer(this), [](TVRTCWinViewer*) {
        // Owned by the window (a child widget): freed with it.
    });
    _viewer = _viewerOwner.get();
    // The body: the information panel over the picture; the side menus,
    // pop-outs and zoom bar float over it.
    _body = new QWidget(this);
    _body->setObjectName("Pan_Body");
    auto* bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    _viewer->setParent(_body);
    bodyLayout->addWidget(_viewer, 1);
    layout->addWidget(_body, 1);
    _keyHook = new TSystemKeyHook(this, _viewer);
    SetUpDiagnostics();
    _statusBar = new QWidget(this);
    _statusBar->setObjectName("Pan_Botom");
    auto* bar = new QHBoxLayout(_statusBar);
    bar->setContentsMargins(6, 2, 6, 2);
    _status = new QLabel(QString::fromStdString(LF_TradStr("Waiting for the remote computer...")));
    _status->setObjectName("LAB_status");
    _infos = new QLabel();
    _infos->setObjectName("scGPLabel_Figures");
    bar->addWidget(_status, 1);
    bar->addWidget(_infos);
    SetUpSessionControls(_body);
    AddStatusControls(bar);
    AddRecordingControls(bar);
    layout->addWidget(_statusBar);
    _infoTimer = new QTimer(this);
    connect(_infoTimer, &QTimer::timeout, this, [this] { UpdateConnectionInfos(); });
    _infoTimer->start(1000);
    // What a session frees (pictures, transfer buffers, a closed call) the allocator keeps for
    // reuse that may never come; a pass a minute hands it back (about a millisecond).
    auto* memoryTimer = new QTimer(this);
    connect(memoryTimer, &QTimer::timeout, this, [] { GF_ReturnFreedMemory(); });
    memoryTimer->start(60000);

    LF_LoadFormLanguage(this);
    LF_ModifyFontsFor(this, "Roboto");
    CalculateFormDim();

    _pipe = std::make_unique<TPipeServer>(this);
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

TDesktopView::~TDesktopView() = default;

void TDesktopView::SetRTCViewer() {
    _startupWatchdog->Stop();
    _viewer->SetLogActive(GV_LogPath, true, GV_Debug);
    _viewer->OnStatusChanged = [this](ViewerStatus s) { OnViewerStatus(s); };
    _viewer->OnReconnection = [this](int attempt) { OnViewerReconnection(attempt); };
}

void TDesktopView::OnViewerReconnection(int attempt) {
    // The parent relays the answer so that the host starts the negotiation again.
    if (attempt <= 3) {
        SendAnswerToHost();
        return;
    }
    if (_control && _viewer->GetPeer())
        _control->ResetCalltoReconnect(_viewer->GetID(), false);
    _viewer->SetStatus(AutoConnectionFailed);
}

void TDesktopView::ChangeRenderMode(const std::string& mode) {
    _viewer->SwitchRenderMode(RenderingModeFromText(mode));
}

namespace {

// What the duration thread reads of the viewer.
class TViewerFigures : public IViewerFigures {
  public:
    TViewerFigures(TVRTCWinViewer* viewer, std::function<void()> refresh)
        : _viewer(viewer), _refresh(std::move(refresh)) {}
    int64_t EffectiveConnectionSeconds() override { return _viewer->ConnectionSeconds(); }
    double FramesPerSecond() override { return _viewer->RenderPanel().FPS(); }
    std::optional<TThumbnail> Thumbnail() override {
        const QImage picture = _viewer->Picture();
        if (picture.isNull())
            return std::nullopt;
        // Thumbnail size from HELLO; its proportions follow the picture.
        const QSize box(GV_ThumbnailWidth > 0 ? GV_ThumbnailWidth : 192,
                        GV_ThumbnailHeight > 0 ? GV_ThumbnailHeight : 108);
        const QImage small = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!small.save(&buffer, "BMP"))
            return std::nullopt;
        return TThumbnail{std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                          picture.width(), picture.height()};
    }
    void UpdateConnectionInfos() override { PostToMain(_refresh); }

  private:
    TVRTCWinViewer* _viewer;
    std::function<void()> _refresh;
};

}  // namespace

void TDesktopView::CreateAndStartAllThread() {
    GF_Log(kView + "CreateAndStartAllThread dbuserpath " + GV_DbUserPath);
    QPointer<TDesktopView> self(this);
    _figures = std::make_shared<TViewerFigures>(_viewer, [self] {
        if (self)
            self->UpdateConnectionInfos();
    });
    const std::string folder =
        GV_DbUserPath.empty() ? std::string() : platform::WithTrailingSlash(GV_DbUserPath);
    _durationThread = std::make_unique<TTHAggiornaDurConDb>(folder, _figures, GV_IdHost);
    StartCapsLockThread();
}

void TDesktopView::KEST_SetVideoStreamingParameter(const std::string& quality) {
    if (auto q = VideoQualityFromName(quality); q && *q != VQ_NONE && *q != VQ_Ultra)
        _videoQuality = *q;
}

void TDesktopView::KEST_SetIceServers(const TIceServerDictionary& servers) {
    if (!_client)
        _client = TWebRtcClientVcl::Create(TKestLibrary::DefaultFolder());
    _client->IceServers.clear();
    for (const auto& [key, s] : servers) {
        const std::string url = MakeIceUrl(s.TType, s.URL, s.port, s.Transport);
        GF_Log("[TDesktopView.SetIceServers] url : " + url);
        _client->IceServers.push_back({url, s.username, s.password});
    }
}

void TDesktopView::InitializeWindow() {
    if (!_client)
        _client = TWebRtcClientVcl::Create(TKestLibrary::DefaultFolder());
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
    TPipeServer* pipeServer = _pipe.get();
    // A chat message from the host goes to the parent, which shows the chat.
    _control->OnReceiveChatMessage = [pipeServer](const std::string& idPeer,
                                                  const std::string& msg) {
        std::optional<pipemsg::TChatFields> chat = pipemsg::ChatFieldsFromMessage(msg);
        if (!chat)
            return;
        chat->IdHostChat = idPeer;
        pipeServer->TryToSendToClient(pipemsg::ReceiveChat(*chat));
    };
    // The rights the host grants go to the parent.
    _control->OnReceiveRigths = [pipeServer](const IPeerPtr& peer, bool allowControl,
                                             bool allowFileSharing) {
        pipeServer->TryToSendToClient(pipemsg::Rights(GV_IdHost, allowControl, allowFileSharing,
                                                      peer && peer->GetValues().ShareClipboard));
    };
    SetUpClipboardAndPrint();
    SetUpFileTransfer();
    SetUpDrops();
    _client->OnError = [](const IPeerPtr&, const std::string& text) {
        GF_Log("[TDesktopView.KestClientError] : " + text, true);
    };

    SetUpRefusedSections();

    // Answers and candidates go to the host through the parent.
    TPipeServer* pipe = _pipe.get();
    _client->OnSdpCreateSuccess = [pipe](const IPeerPtr&, const std::string& type,
                                         const std::string& sdp) {
        pipe->TryToSendToClient(pipemsg::CreateSuccess(type, sdp));
    };
    _client->OnIceCandidate = [pipe](const IPeerPtr&, int label, const std::string& mid,
                                     const std::string& c) {
        pipe->TryToSendToClient(pipemsg::Candidate(label, mid, c));
    };
    // Statistics arrive one value at a time on the engine's threads.
    QPointer<TDesktopView> self(this);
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
    setWindowTitle(QString::fromStdString(_titleText));
    _menuButton->show();
    _viewer->SetLock1To1MAX(OriginalSizeAtConnection(GV_Device, GV_FitToWindowAtConnection));
    EnableMuteButton();
    EnableElevateButton();
    ShowZoomState();
    FillQualityList();
    PlaceOverlays();
}

void TDesktopView::ShowMainForm() {
    GF_Log("[TDesktopView.ShowMainForm]");
    show();
    GF_Log("[TDesktopView.SendMakeMeForeground]");
    _pipe->TryToSendToClient(pipemsg::WakeUp(GetWindowHandle()));
}

void TDesktopView::DoOnPeerMessage(const std::string& line) {
    try {
        auto msg = ParsePeerMessage(line);
        if (!msg)
            return;
        if (msg->type == "conerr") {
            // The signalling gave up on this session: nobody is asked anything.
            GF_Log(kView + "conerr: closing the session");
            CloseWithoutQuestions();
            return;
        }
        if (!_client || !_control) {
            GF_Log(kView + "peer message before the session exists: dropped", true);
            return;
        }
        const std::string& id = msg->from;
        IPeerPtr existing = _control->GetPeer(id);
        const std::string offerSdp =
            msg->type == "offer" && msg->payload ? JsonText(*msg->payload, "sdp") : "";
        // Only an offer over a call that already took one counts: a call just created by the
        // host's "init" is the new one.
        if (existing && existing == _hostFingerprintPeer.lock() &&
            IsOfferOfANewCall(_hostFingerprint, offerSdp)) {
            // The host came back (a new process) before the watchdog saw the old call die:
            // close that call and take the new one as a reconnection.
            GF_Log("[TDesktopView.DoOnPeerMessage] " + id +
                   " offers a new call: the previous one is closed");
            _control->ResetCalltoReconnect(id, false);
            _viewer->HostStartsNewCall();
            _connected = false;
            _reconnecting = true;
            existing = nullptr;
        }
        if (existing) {
            existing->UpdateValues([&](TPeerValues& v) { UpdateHostValues(v, *msg); });
        } else {
            const int endPoint = _client->FindEndPoint();
            GF_Log("[TDesktopView.DoOnPeerMessage]: AddPeer " + id + "|" + msg->values.Device);
            IPeerPtr peer = _control->AddPeer(id, endPoint, false, 0, msg->values);
            _viewer->SetPeer(peer);
            THostPC& host = _viewer->HostPC();
            host.device = msg->values.Device;
            host.pcname = msg->values.Computer_name;
            host.pcdescription = msg->values.Computer_descr;
            host.organization_name = msg->values.Organization_name;
            host.ipaddress_lan = msg->values.Ipaddress_lan;
            host.ipaddress_public = msg->values.Ipaddress_public;
            host.only_viewing = msg->values.AllowOnlyWieving;
            host.num_monitor = 0;
            host.version_remote = msg->values.VersionRemote;
            host.ShareFiles = msg->values.ShareFiles;
            _viewer->Connect(id, Connecting);
            _control->AddDViewer(id, _viewerOwner);
        }
        if (msg->values.IsNotElevated != GV_IsNotElevated) {
            GV_IsNotElevated = msg->values.IsNotElevated;
            EnableElevateButton();
        }
        if (!msg->payload)
            return;
        const auto& p = *msg->payload;
        if (msg->type == "offer") {
            _hostFingerprint = SdpFingerprint(offerSdp);
            _hostFingerprintPeer = _control->GetPeer(id);
            _client->CreateAnswer(id, JsonText(p, "type"), JsonText(p, "sdp"));
        } else if (msg->type == "answer")
            _client->SetAndReorderRemoteSDP(id, JsonText(p, "type"), JsonText(p, "sdp"));
        else if (msg->type == "candidate")
            _client->AddIceCandidate(id, JsonText(p, "id"), JsonText(p, "label"),
                                     JsonText(p, "candidate"));
    } catch (const std::exception& e) {
        // The line itself stays out of the log: it carries ICE credentials.
        GF_Log("[TDesktopView.DoOnPeerMessage] EX " + std::string(e.what()) + " (a line of " +
                   std::to_string(line.size()) + " bytes)",
               true);
    }
}

void TDesktopView::OnViewerStatus(ViewerStatus status) {
    UpdateStatusLabel(status);
    if (status == Connected) {
        OnViewerConnected();
    } else if (status == TryToReconnect) {
        GF_Log("[RTCViewerStatusChanging]  TryToReconnect ");
        // The host's privacy state is unknown until it is asked again: shown off, so that
        // the button does not send the wrong toggle.
        _viewer->PrivateModeEvent(false);
        SetPrivateMode(false);
        _connected = false;
        _reconnecting = true;
    }
}

void TDesktopView::OnViewerConnected() {
    if (_connected)
        return;
    GF_Log("[TDesktopView.RTCViewerStatusChanging] Connected");
    _connected = true;
    if (_reconnecting) {
        _reconnecting = false;
        GF_Log("[TDesktopView.RTCViewerReconnectedToHost] ");
        _pipe->TryToSendToClient(pipemsg::ConnectedToHost(GV_IdHost));
        // The previous call's buffers are all freed by now.
        GF_ReturnFreedMemory();
    } else {
        GF_Log("[RTCViewerStatusChanging]Connected  SendCreateChat");
        _pipe->TryToSendToClient(pipemsg::CreateChat(GV_IdHost));
        GF_Log("[RTCViewerStatusChanging]Connected  NotifyControlConnectToHost");
        _pipe->TryToSendToClient(pipemsg::ConnectedToHost(GV_IdHost));
        _keyHook->SetHost(_viewer->HostPC().device, _viewer->HostPC().version_remote);
    }
    // Ask the host for what the window shows, at every connection: a host that restarted
    // or changed its settings while the viewer reconnected answers afresh.
    const std::string id = _viewer->GetID();
    if (_control) {
        const std::string device = _viewer->HostPC().device;
        if (device == "PC" || device == "MAC" || GV_Device == "LNX")
            _control->SendFrame(id, Frame({"RERIGHTS"}));
        if (device == "PC")
            _control->SendFrame(id, Frame({"CRBlScr", "2"}));
        _control->SendFrame(id, Frame({"RMonRes"}));
        // Other hosts take the quality chosen in HELLO from the viewer itself.
        if (device != "PC" && _videoQuality != VQ_NONE)
            _viewer->SendChangeVideoQuality(_videoQuality);
    }
}

void TDesktopView::UpdateStatusLabel(ViewerStatus status) {
    const std::string text = status == Connected ? LF_TradStr("Connected (secure connection)")
                                                 : LF_TradStr(StatusText(status));
    _status->setText(QString::fromStdString(text));
}

void TDesktopView::UpdateConnectionInfos() {
    try {
        // Who the host is: description / organisation - OS (LAN/public) full OS version.
        const THostPC& host = _viewer->HostPC();
        std::string info = host.pcdescription;
        if (!info.empty() && !host.organization_name.empty())
            info += " / " + host.organization_name;
        if (info.find_first_not_of(' ') != std::string::npos && !host.os_version_number.empty())
            info += " - ";
        if (!host.ipaddress_lan.empty() && !host.ipaddress_public.empty())
            info += " (" + host.ipaddress_lan + "/" + host.ipaddress_public + ") ";
        else if (!host.ipaddress_lan.empty() || !host.ipaddress_public.empty())
            info += " (" + host.ipaddress_lan + host.ipaddress_public + ") ";
        if (!host.os_version_full.empty())
            info += " " + host.os_version_full;
        _infoPanel->SetConnectionInfo(info);
        if (!_viewer || _viewer->Status() != Connected) {
            _infos->clear();
            return;
        }
        const int64_t t = _viewer->ConnectionSeconds();
        // Asked again until the connection type is known (the relay's size limit depends on it).
        const auto now = std::chrono::steady_clock::now();
        const int64_t sinceAsked =
            _statsAsked
                ? std::chrono::duration_cast<std::chrono::seconds>(now - _statsAskedAt).count()
                : -1;
        if (ShouldAskConnectionStats(!_remoteCandidateType.empty(), !GV_GuidHost.empty(), t,
                                     sinceAsked)) {
            _statsAsked = true;
            _statsAskedAt = now;
            GetConnectionStats(false);
        }
        const int fps = static_cast<int>(_viewer->RenderPanel().FPS());
        char text[64];
        if (t >= 3600)
            std::snprintf(text, sizeof text, "%02lldh %02lld' %02lld'' (%02d fps)",
                          static_cast<long long>(t / 3600), static_cast<long long>(t / 60 % 60),
                          static_cast<long long>(t % 60), fps);
        else
            std::snprintf(text, sizeof text, "%02lld' %02lld'' (%02d fps)",
                          static_cast<long long>(t / 60 % 60), static_cast<long long>(t % 60), fps);
        _infoPanel->SetSessionText(LF_TradStr("Session duration") + ": " + text);
        _infoPanel->SetRecordingText(RecordingLabelText(LF_TradStr("Recording in progress"),
                                                        _viewer->IsRecording(),
                                                        _viewer->GetRecordingTime()));
        _infos->setText(
            QString("%1x%2").arg(_viewer->DesktopHostWidth()).arg(_viewer->DesktopHostHeight()));
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.UpdateConnectionInfos] EX ") + e.what(), true);
    }
}

void TDesktopView::SendAnswerToHost() {
    const TVRTCVideoQualty q =
        (_videoQuality >= VQ_Poor && _videoQuality <= VQ_Highest) ? _videoQuality : VQ_Medium;
    _pipe->TryToSendToClient(pipemsg::Answer(GV_IdHost, VideoQualityName(q)));
}

void TDesktopView::BringAppToFront() {
    GF_Log(kView + "BringAppToFront");
    // Shown, restored and raised here; the parent is then asked to let it to the front.
    if (!_closing) {
        if (isHidden())
            show();
        if (isMinimized())
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        raise();
        activateWindow();
    }
    _pipe->MakeMeForegroundWindow(GetWindowHandle());
}

void TDesktopView::CloseWithoutQuestions() {
    _noQuestions = true;
    CloseConnectionAndApp(false, false, false, false, false, false, {});
}

bool TDesktopView::SendLogonInfoStatusMessage(const std::string& text) {
    return _control && _control->SendLogonInfoStatusMessage(_viewer->GetID(), text);
}

bool TDesktopView::SecureSendClipboardToPeer(const std::string& bytes, int timeoutMs) {
    return _control && _control->SecureSendClipboardToPeer(_viewer->GetID(), bytes, timeoutMs);
}

bool TDesktopView::SecureSendPackToPeer(TPackType type, const std::string& text,
                                        uint64_t& dataChannel, bool createChannel,
                                        const std::string& bytes, int timeoutMs) {
    if (!_control)
        return false;
    return _control->SecureSendPackToPeer(_viewer->GetID(), type, text, dataChannel, createChannel,
                                          bytes, timeoutMs);
}

void TDesktopView::InsertHistory(const THistoryRow& row) {
    GF_Log(kView + "InsertHistory " + row.HostId + " " + row.ComputerName + " " +
           row.LastConnectionDateTime);
    if (_durationThread)
        _durationThread->InsertHistory(row);
}

bool TDesktopView::AdviceToUpdateHost(int64_t fullRemoteVersion) {
    return GV_Device == "PC" && (fullRemoteVersion == 0 || fullRemoteVersion == 40301001);
}

void TDesktopView::SetApplicationTitle() {
    const THostPC& host = _viewer->HostPC();
    const std::string id = GF_FormatId(GV_IdHost);
    std::string title = host.pcname.empty() ? id : host.pcname + " (" + id + ")";
    if (!GV_IdTicket.empty())
        title += " Ticket [" + GV_IdTicket + "]";
    _titleText = title;
    setWindowTitle(QString::fromStdString(title));
    setWindowIconText(QString::fromStdString(title));
    GF_Log(kView + "SetApplicationTitle");
    // The hints name the host.
    const std::string who = host.pcname.empty() ? id : host.pcname + " (" + id + ")";
    for (auto* menu : _menus)
        for (const char* name :
             {"butFVAddAddressBook", "butFVAddAddressBook_c", "butFVAddAddressBook_iOS"})
            menu->SetHint(name,
                          LF_TradStr("Add") + " " + who + " " + LF_TradStr("to your address book"));
    _menus[0]->SetHint("scGPCharGlyphButton_SNFeature",
                       LF_TradStr("Switch Connection with") + " " + who);
    _verRemote->setText(QString::fromStdString(GF_ProductName() + " " + host.version_remote));
    FillQualityList();
    if (_viewer->AdviseToUpdateHost()) {
        _advice->setText(QString::fromStdString(LF_TradStr(
            "Please update @1 also on the remote computer (some features may not work as expected)",
            {GF_ProductName()})));
        if (!_adviceAsked) {
            _adviceAsked = true;
            // Asked without blocking: this runs while the parent's CONTOHOST is being handled.
            QPointer<TDesktopView> self(this);
            ShowMessage(this, TMessageKind::Confirmation, "Remote client update",
                        "Please update @1 also on the remote computer (some features may not work "
                        "as expected). "
                        "Do you want to update it now? You will be reconnected automatically",
                        {GF_ProductName()}, 0, false, [self](int result) {
                            if (!self || result != kMessageResultYes)
                                return;
                            self->_viewer->SetLastContact(std::chrono::system_clock::now());
                            self->_viewer->SendAutoUpdate();
                        });
        }
    } else {
        _advice->clear();
    }
    UpdateConnectionInfos();
}

void TDesktopView::CloseConnectionAndApp(bool notify, bool toRevertConnection, bool forceNotes,
                                         bool allowRemoteControl, bool allowFileSharing,
                                         bool shareClipboard,
                                         const std::vector<std::string>& monitorList) {
    if (_closing)
        return;
    if (notify && MessageConfirmation(this, "Close connection", "Close the remote connection ?") !=
                      kMessageResultYes)
        return;
    _closing = true;
    try {
        if (GV_Customize)
            SaveFormDim();
        // The recording ends before the parent hears of the end; its folder is not opened then.
        if (_viewer->IsRecording()) {
            _viewer->StopRecording();
            ShowRecordingState(false);
        }
        const std::string sessionId = _viewer->SessionId();
        const int64_t seconds = sessionId.empty() ? 0 : _viewer->ConnectionSeconds();
        GF_Log("[TDesktopView.CloseConnectionAndApp] NotifyControlDisconnectToHost " + sessionId +
               " " + std::to_string(seconds));
        _pipe->SendAndWaitForActionDone(
            pipemsg::DisconnectedFromHost(GV_IdHost, seconds, sessionId), kDisToHostAckWait);
        // The background work stops before the call closes.
        StopThreads();
        ReleaseSharedScreenshot();
        if (GV_PromptForNote && !sessionId.empty() && (notify || forceNotes)) {
            AskForSessionNote(sessionId);
        } else if (!GV_IdTicket.empty() && !_noQuestions) {
            // With a ticket and no note to ask for, the operator may close the ticket.
            if (MessageConfirmation(this, "Ticket status", "Mark the ticket as resolved?") ==
                kMessageResultYes)
                _pipe->TryToSendToClient(pipemsg::TicketSolved());
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        _durationThread.reset();
        TVideoRecClass::FinalizeWrapper();
        if (toRevertConnection) {
            GF_Log("[TDesktopView.CloseConnectionAndApp] SendRevertConnection ");
            _pipe->SendRevertConnection(allowRemoteControl, allowFileSharing, shareClipboard,
                                        monitorList);
        }
        hide();
        _pipe->SendGoInForeground();
        _pipe->FlushOutput(std::chrono::milliseconds(1000));
        // Closing the call must not hang the exit.
        TWatchdog closeWatchdog(kCloseWatchdogTimeout, [] { return false; });
        closeWatchdog.Start();
        const std::string id = _viewer->GetID();
        const ViewerStatus status = _viewer->Status();
        if (status == Disconnected) {
            GF_Log("[TDesktopView.CloseConnectionAndApp] Is disconnected ");
        } else if (_control && !id.empty()) {
            const bool notifyHost = status == Connecting || status == Connected ||
                                    status == Freezed || status == RDPMinimized ||
                                    status == TryToReconnect || status == ChangingScreen;
            if (notifyHost)
                _viewer->SetStatus(Disconnecting);
            _control->CloseViewerCall(id, notifyHost);
        }
        closeWatchdog.Stop();
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.CloseConnectionAndApp] force exit for EX ") + e.what(),
               true);
    }
    GF_HaltProcess();
}

void TDesktopView::AskForSessionNote(const std::string& sessionId) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const THostPC& host = _viewer->HostPC();
        const std::string hostText = host.pcname + " (" + GF_FormatId(GV_IdHost) + ")";
        TForm_SessionNote dialog(this, hostText, sessionId, [this] { DisablePromptForNote(); });
        if (GV_IdTicket.empty())
            dialog.HideTicketFunctions();
        QApplication::restoreOverrideCursor();
        dialog.exec();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (dialog.DisbaleNote())
            DisablePromptForNote();
        if (!dialog.Note().empty()) {
            GF_Log("[TDesktopView.CloseConnectionAndApp] AddNoteToSession " + sessionId);
            const bool acked = _pipe->SendAndWaitForActionDone(
                pipemsg::AddNote(GV_IdHost, sessionId, dialog.Note(), dialog.Ticket_solved()),
                kAddNoteAckWait);
            QApplication::restoreOverrideCursor();
            if (acked && GV_NoteSuccess)
                MessageInformation(this, "Success", "The note has been added successfully!");
            else
                MessageWarning(this, "Alert", "An error occurred while inserting a note");
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.CloseButton_DWClick] GV_PromptForNote EX ") + e.what(),
               true);
    }
    QApplication::restoreOverrideCursor();
}

void TDesktopView::DisablePromptForNote() {
    if (_noteDisabledSent)
        return;
    _noteDisabledSent = true;
    _pipe->TryToSendToClient(pipemsg::DisableNote());
}

void TDesktopView::closeEvent(QCloseEvent* event) {
    event->ignore();
    CloseConnectionAndApp(GV_ConfirmClosing, false, false, false, false, false, {});
}

void TDesktopView::CalculateFormDim() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    int left = area.left() + 15, top = area.top() + 10, width = area.width() - 30,
        height = area.height() - 20;
    const std::string path = GV_UserDataPath + "CustomForm";
    if (GV_Customize && QFile::exists(QString::fromStdString(path))) {
        try {
            std::ifstream in(path);
            const auto j = nlohmann::ordered_json::parse(in, nullptr, false);
            if (j.is_discarded())
                throw std::runtime_error("not JSON");
            auto read = [&](const char* group, const char* key, int& target) {
                if (JsonHas(j, group) && JsonHas(j[group], key))
                    target = StrToIntDef(JsonText(j[group], key), 0);
            };
            read("Position", "Top", top);
            read("Position", "Left", left);
            read("Size", "Width", width);
            read("Size", "Height", height);
        } catch (const std::exception& e) {
            GF_Log(std::string("[TDesktopView.SendMakeMeForeground] EX ") + e.what(), true);
        }
    }
    GF_Log("[TDesktopView.CalculateFormDim] area di lavoro " + std::to_string(area.left()) + "," +
           std::to_string(area.top()) + " " + std::to_string(area.width()) + "x" +
           std::to_string(area.height()) + " -> finestra " + std::to_string(left) + "," +
           std::to_string(top) + " " + std::to_string(width) + "x" + std::to_string(height));
    resize(std::max(320, width), std::max(200, height));
    if (GV_Customize && QGuiApplication::platformName().startsWith("wayland"))
        GF_Log(
            "[TDesktopView.CalculateFormDim] on Wayland the compositor places the window: the "
            "saved "
            "position is not applied",
            true);
    move(left, top);
}

void TDesktopView::SaveFormDim() {
    try {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["Position"] = {{"Top", std::to_string(y())}, {"Left", std::to_string(x())}};
        j["Size"] = {{"Width", std::to_string(width())}, {"Height", std::to_string(height())}};
        std::ofstream out(GV_UserDataPath + "CustomForm", std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + GV_UserDataPath + "CustomForm");
        out << JsonLine(j);
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.SaveFormDim] EX ") + e.what(), true);
    }
}

void TDesktopView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // A minimised window stops rendering; restored, it renders again.
        if (isMinimized()) {
            GF_Log("[TDesktopView.WMWindowPosChanging] window is minimized ");
            _viewer->SetActive(false);
        } else {
            _viewer->SetActive(true);
        }
    } else if (event->type() == QEvent::ActivationChange) {
        _keyHook->Activated(isActiveWindow());
        ClipboardActivationChanged(isActiveWindow());
    }
    QWidget::changeEvent(event);
}

void TDesktopView::ReleaseSharedScreenshot() {
    GF_Log(kView + "ReleaseSharedScreenshot");
}

void TDesktopView::ShowMessageBox(TMsgBoxKind kind, const std::string& title,
                                  const std::string& text) {
    GF_Log(kView + "message box " + title + ": " + text);
    // The parent's notices must not hold up the link that brought them.
    const TMessageKind k = kind == TMsgBoxKind::Error          ? TMessageKind::Error
                           : kind == TMsgBoxKind::Warning      ? TMessageKind::Warning
                           : kind == TMsgBoxKind::Confirmation ? TMessageKind::Confirmation
                                                               : TMessageKind::Information;
    ShowMessage(this, k, title, text);
}

uint64_t TDesktopView::GetWindowHandle() {
    return static_cast<uint64_t>(winId());
}

std::string TDesktopView::GetDesktopSnapshot() {
    try {
        const QImage picture = _viewer->Picture();
        if (picture.isNull())
            return {};
        const std::string path =
            SnapshotPath(GV_LocalSnapshotsPath, _viewer->GetID(), std::chrono::system_clock::now());
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
        GF_Log("[getDesktopSnapshot] Save to " + path);
        if (!picture.save(QString::fromStdString(path), "BMP"))
            throw std::runtime_error("cannot write " + path);
        return path;
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.getDesktopSnapshot] EX: ") + e.what(), true);
        return {};
    }
}

}  // namespace orvane
