// The session's signalling with the host (offers, answers and candidates
// relayed by the parent), what the viewer's status means for the parent and
// the window, and what the host offered that the viewer could not take (a
// picture in a format no decoder here knows): the rest of the call goes on,
// and the operator reads why there is no picture.

#include <QPointer>

#include <cstdio>

#include "app/cmdline.h"
#include "app/lang.h"
#include "app/main_thread.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "ui/signalling.h"
#include "ui/ui_log_lines.h"
#include "ui/viewer_session.h"

namespace orvane {

namespace {
const std::string kView = "[TDesktopView] ";
}  // namespace

void TViewerSession::OnViewerReconnection(int attempt) {
    // The parent relays the answer so that the host starts the negotiation again.
    if (attempt <= 3) {
        SendAnswerToHost();
        return;
    }
    if (_control && _viewer->GetPeer())
        _control->ResetCalltoReconnect(_viewer->GetID(), false);
    _viewer->SetStatus(AutoConnectionFailed);
}

void TViewerSession::DoOnPeerMessage(const std::string& line) {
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
            GF_Log(ui_lines::kPeerMessage + id + " offers a new call: the previous one is closed");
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
            GF_Log(ui_lines::kAddPeer + id + "|" + msg->values.Device);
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

void TViewerSession::OnViewerStatus(ViewerStatus status) {
    emit statusChanged(QString::fromStdString(status == Connected
                                                  ? LF_TradStr("Connected (secure connection)")
                                                  : LF_TradStr(StatusText(status))));
    if (status == Connected) {
        OnViewerConnected();
    } else if (status == TryToReconnect) {
        GF_Log(ui_lines::kTryToReconnect);
        // The host's privacy state is unknown until it is asked again: shown off, so that
        // the button does not send the wrong toggle.
        _viewer->PrivateModeEvent(false);
        emit privateModeChanged(false);
        _connected = false;
        _reconnecting = true;
    }
}

void TViewerSession::OnViewerConnected() {
    if (_connected)
        return;
    GF_Log(ui_lines::kConnected);
    _connected = true;
    if (_reconnecting) {
        _reconnecting = false;
        GF_Log(ui_lines::kReconnected);
        _pipe->TryToSendToClient(pipemsg::ConnectedToHost(GV_IdHost));
        // The previous call's buffers are all freed by now.
        GF_ReturnFreedMemory();
    } else {
        GF_Log("[RTCViewerStatusChanging]Connected  SendCreateChat");
        _pipe->TryToSendToClient(pipemsg::CreateChat(GV_IdHost));
        GF_Log("[RTCViewerStatusChanging]Connected  NotifyControlConnectToHost");
        _pipe->TryToSendToClient(pipemsg::ConnectedToHost(GV_IdHost));
        emit hostConnected(_viewer->HostPC().device, _viewer->HostPC().version_remote);
    }
    // Ask the host for what the window shows, at every connection: a host that restarted
    // or changed its settings while the viewer reconnected answers afresh.
    const std::string id = _viewer->GetID();
    if (_control) {
        const std::string device = _viewer->HostPC().device;
        const THostProfile profile(device);
        if (AsksControlRightsOnConnect(device, GV_Device))
            _control->SendFrame(id, Frame({"RERIGHTS"}));
        if (profile.HasPrivacyStatus())
            _control->SendFrame(id, Frame({"CRBlScr", "2"}));
        _control->SendFrame(id, Frame({"RMonRes"}));
        // Other hosts take the quality chosen in HELLO from the viewer itself.
        if (profile.TakesQualityOnConnect() && _videoQuality != VQ_NONE)
            _viewer->SendChangeVideoQuality(_videoQuality);
    }
}

void TViewerSession::UpdateConnectionInfos() {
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
        TSessionInfos infos;
        infos.connectionInfo = info;
        if (!_viewer || _viewer->Status() != Connected) {
            emit infosChanged(infos);
            return;
        }
        infos.connected = true;
        const int64_t t = _viewer->ConnectionSeconds();
        // Asked again until the connection type is known (the relay's size limit depends on it).
        const auto now = std::chrono::steady_clock::now();
        const int64_t sinceAsked =
            _statsAsked
                ? std::chrono::duration_cast<std::chrono::seconds>(now - _statsAskedAt).count()
                : -1;
        if (ShouldAskConnectionStats(!_viewer->Candidates().RemoteCandidateType.empty(),
                                     !GV_GuidHost.empty(), t, sinceAsked)) {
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
        infos.sessionText = LF_TradStr("Session duration") + ": " + text;
        infos.recordingText =
            RecordingLabelText(LF_TradStr("Recording in progress"), _viewer->IsRecording(),
                               _viewer->GetRecordingTime());
        infos.sizeText = std::to_string(_viewer->DesktopHostWidth()) + "x" +
                         std::to_string(_viewer->DesktopHostHeight());
        emit infosChanged(infos);
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.UpdateConnectionInfos] EX ") + e.what(), true);
    }
}

void TViewerSession::SendAnswerToHost() {
    const TVRTCVideoQualty q =
        (_videoQuality >= VQ_Poor && _videoQuality <= VQ_Highest) ? _videoQuality : VQ_Medium;
    _pipe->TryToSendToClient(pipemsg::Answer(GV_IdHost, VideoQualityName(q)));
}

void TViewerSession::SetUpRefusedSections() {
    QPointer<TViewerSession> self(this);
    // Raised on the engine's thread once the answer exists.
    _client->OnSectionsRefused = [self](const IPeerPtr& peer,
                                        const std::vector<TRefusedSection>& refused) {
        std::string picture;
        for (const TRefusedSection& s : refused) {
            GF_Log("[TDesktopView.SectionsRefused] " + (peer ? peer->GetIdPeer() : std::string()) +
                       " offered no format this viewer takes, refused: " + DescribeRefused(s),
                   true);
            if (s.Kind == "video" && picture.empty()) {
                std::string codecs;
                for (const auto& c : s.Codecs)
                    codecs += (codecs.empty() ? "" : ", ") + c;
                picture = LF_TradStr(
                    "The remote picture cannot be shown: the host sends it as @1, which this "
                    "viewer cannot decode.",
                    {codecs.empty() ? std::string("?") : codecs});
            }
        }
        // An empty text takes back an earlier refusal: this offer's picture is taken.
        PostToMain([self, picture] {
            if (self)
                self->_viewer->PictureRefused(picture);
        });
    };
}

}  // namespace orvane
