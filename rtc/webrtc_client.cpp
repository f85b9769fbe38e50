#include "rtc/webrtc_client.h"

#include <atomic>
#include <cstdio>

#include "app/cmdline.h"
#include "app/text_codec.h"
#include "rtc/log_gate.h"
#include "rtc/rtc_log_lines.h"
#include "rtc/sdp_reorder.h"
#include "rtc/sdp_sections.h"

namespace orvane {

namespace {

// Only the first client of a process loads the engine.
std::atomic<bool> g_engineClaimed{false};

std::string Clock() {
    const LocalTime t = ToLocalTime(std::chrono::system_clock::now());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second,
                  t.millisecond);
    return buf;
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// The render callbacks run under the engine's frame lock: they call nothing
// in the engine, only copy the picture and raise the event.
void RenderCallback(void* arg, const uint8_t* pixels, int width, int height) {
    try {
        if (IPeerPtr peer = PeerFromCallbackArg(arg))
            if (auto client = peer->GetClient())
                client->RenderRemoteFrame(peer, pixels, width, height, 0);
    } catch (...) {
        // Never into the engine.
    }
}

// The engine's errors (a description or candidate it could not apply, a
// section it refused) are errors of the session: logged whatever the debug
// setting. They may quote a description line; its secrets stay out.
void EngineErrorToProgramLog(const char* text) {
    // A host can make the engine fail as often as it sends: 20 lines in 10 s at most.
    static TLogGate gate(20, std::chrono::seconds(10));
    try {
        if (!text)
            return;
        const TLogGate::Verdict v = gate.Take();
        if (v.droppedBefore > 0)
            GF_Log(rtc_lines::kEngineError + std::to_string(v.droppedBefore) +
                       " more engine errors were not logged",
                   true);
        if (v.pass)
            GF_Log(rtc_lines::kEngineError + RedactSdpSecrets(text), true);
    } catch (...) {
        // Never into the engine.
    }
}

void RenderRotatedCallback(void* arg, const uint8_t* pixels, int width, int height, int rotation) {
    try {
        if (IPeerPtr peer = PeerFromCallbackArg(arg))
            if (auto client = peer->GetClient())
                client->RenderRemoteFrame(peer, pixels, width, height, rotation);
    } catch (...) {
    }
}

void RenderDeltaCallback(void* arg, const uint8_t* pixels, int width, int height, int rotation,
                         const int32_t* rects, int count) {
    try {
        if (IPeerPtr peer = PeerFromCallbackArg(arg))
            if (auto client = peer->GetClient())
                client->RenderRemoteFrameDelta(peer, pixels, width, height, rotation, rects, count);
    } catch (...) {
    }
}

void FrameDroppedCallback(void* arg, const char* reason) {
    try {
        if (IPeerPtr peer = PeerFromCallbackArg(arg))
            if (auto client = peer->GetClient())
                client->DoError(
                    peer, std::string("[RenderFrame] ") + (reason ? reason : "frame dropped"));
    } catch (...) {
    }
}

}  // namespace

std::shared_ptr<TWebRtcClientVcl> TWebRtcClientVcl::Create(const std::string& engineFolder) {
    std::shared_ptr<TWebRtcClientVcl> client(new TWebRtcClientVcl());
    client->Construct(engineFolder);
    return client;
}

void TWebRtcClientVcl::Construct(const std::string& engineFolder) {
    Log("[Constructor] Start");
    bool expected = false;
    if (!g_engineClaimed.compare_exchange_strong(expected, true)) {
        _errors = "the engine is already in use by another client of this process";
        Log("[Constructor] " + _errors);
        return;
    }
    _dllCheck = _library.Load(engineFolder);
    if (!_dllCheck) {
        _errors = _library.Errors();
        g_engineClaimed = false;
        Log("[Constructor] End");
        return;
    }
    const TKestApi& e = Engine();
    e.rtc_init();
    e.rtc_set_debug_level(2);
    e.rtc_set_error_callback(&EngineErrorToProgramLog);
    Log("[Constructor] rtc_init");
    if (EngineMajor() > 7) {
        _admSystem = e.rtc_create_loopback_audio_module();
        Log(_admSystem ? "[Constructor] FAdmSystem (LOOPBACK - audio sistema) creato OK"
                       : "[Constructor] ERRORE: FAdmSystem NON creato!");
        _admMicrophone = e.rtc_create_audio_module();
        Log(_admMicrophone ? rtc_lines::kMicrophoneModuleCreated
                           : "[Constructor] ERRORE: FAdmMicrophone NON creato!");
        if (_admSystem) {
            const int init = e.rtc_audio_module_init(_admSystem);
            if (init != 0) {
                Log("[Constructor] FAdmSystem not initialized (init=" + std::to_string(init) +
                    ") - ADM distrutto, factory usera nil");
                e.rtc_destroy_audio_module(_admSystem);
                _admSystem = 0;
            }
        }
        if (_admMicrophone) {
            const int init = e.rtc_audio_module_init(_admMicrophone);
            if (init != 0) {
                Log("[Constructor] FAdmMicrophone not initialized (init=" + std::to_string(init) +
                    ")");
                e.rtc_destroy_audio_module(_admMicrophone);
                _admMicrophone = 0;
            }
        }
    }
    _remoteRenderer = VideoRendererCallback{nullptr, RenderCallback};
    Log("[Constructor] End");
}

TWebRtcClientVcl::~TWebRtcClientVcl() {
    if (!_dllCheck)
        return;
    const TKestApi& e = Engine();
    e.rtc_set_error_callback(nullptr);
    e.rtc_set_log_file(nullptr);
    for (const IPeerPtr& p : _peers.ToArray())
        e.rtc_close(p->GetPc(), 1);
    _peers.Clear();
    if (_active)
        SetActive(false);
    if (_factoryMicrophone)
        e.rtc_destroy_factory(_factoryMicrophone);
    DestroyAudioModules();
    g_engineClaimed = false;
}

void TWebRtcClientVcl::DestroyAudioModules() {
    const TKestApi& e = Engine();
    for (rtc_handle* m : {&_admSystem, &_admMicrophone}) {
        if (!*m)
            continue;
        e.rtc_audio_module_stop_recording(*m);
        e.rtc_audio_module_stop_playout(*m);
        e.rtc_audio_module_terminate(*m);
        e.rtc_destroy_audio_module(*m);
        *m = 0;
    }
}

int TWebRtcClientVcl::EngineMajor() const {
    return _dllCheck ? Engine().rtc_version() / 1000000 : 0;
}

void TWebRtcClientVcl::SetLogFileName(const std::string& stem) {
    std::lock_guard lock(_logMutex);
    if (stem.empty())
        return;
    // The engine's own lines go to a file of its own beside it (stem_yyyymmdd.log).
    if (_dllCheck)
        Engine().rtc_set_log_file(stem.c_str());
    _log = std::make_unique<TTxtFileLog>(stem, ".log", true, TTxtFileLog::Variant::Client);
    _log->Log("--- INIT LOG (costruttore) ---");
    std::size_t start = 0;
    while (start < _earlyLog.size()) {
        std::size_t end = _earlyLog.find("\r\n", start);
        if (end == std::string::npos)
            end = _earlyLog.size();
        if (end > start)
            _log->Log(_earlyLog.substr(start, end - start));
        start = end + 2;
    }
    _log->Log("--- FINE INIT LOG ---");
    _earlyLog.clear();
    if (!_errors.empty())
        _log->Log("[Errors] : " + _errors);
}

void TWebRtcClientVcl::Log(const std::string& text) {
    std::lock_guard lock(_logMutex);
    if (_log)
        _log->Log(text);
    else
        _earlyLog += Clock() + " " + text + "\r\n";
}

void TWebRtcClientVcl::SetActive(bool active) {
    std::lock_guard lock(_activeMutex);
    if (!_dllCheck) {
        _active = active;
        return;
    }
    const TKestApi& e = Engine();
    if (active) {
        _peers.Clear();
        try {
            if (EngineMajor() < 8) {
                _factory = e.rtc_create_factory(_admSystem);
            } else {
                // A module serves one factory: the one that carries the calls
                // (and plays the host's sound on a viewer) takes it first.
                _factory = e.rtc_create_factory(IsControl ? _admMicrophone : _admSystem);
                if (_admMicrophone && !_factoryMicrophone)
                    _factoryMicrophone = e.rtc_create_factory(_admMicrophone);
            }
            Log("[SetActive] FFactory created " + std::to_string(_factory));
        } catch (const std::exception& ex) {
            Log(std::string("[SetActive] FFactory create EX ") + ex.what());
        }
        _iceServersHandle = e.rtc_create_iceservers();
        for (const TIceServer& s : IceServers)
            e.rtc_add_iceserver(_iceServersHandle, s.Url.c_str(), s.UserName.c_str(),
                                s.Password.c_str());
        _pcConstraints = e.rtc_create_constraints();
        const rtc_handle mandatory = e.rtc_get_options(_pcConstraints, 1);
        e.rtc_add_option(mandatory, "OfferToReceiveAudio",
                         PeerConnectionConstraints.ReceiveAudio ? "true" : "false");
        e.rtc_add_option(mandatory, "OfferToReceiveVideo",
                         PeerConnectionConstraints.ReceiveVideo ? "true" : "false");
        const rtc_handle optional = e.rtc_get_options(_pcConstraints, 0);
        e.rtc_add_option(optional, "DtlsSrtpKeyAgreement",
                         PeerConnectionConstraints.DtlsSrtpKeyAgreement ? "true" : "false");
    } else {
        if (_inStreaming)
            StopStreaming();
        e.rtc_destroy_constraints(_pcConstraints);
        e.rtc_destroy_iceservers(_iceServersHandle);
        _pcConstraints = _iceServersHandle = 0;
        Log(e.rtc_destroy_factory(_factory) == 0
                ? "[SetActive] rtc_destroy_factory destroyed "
                : "[SetActive] rtc_destroy_factory not destroyed ");
        _factory = 0;
    }
    _active = active;
}

int TWebRtcClientVcl::FindEndPoint() const {
    std::lock_guard lock(_endPointsMutex);
    for (int i = 0; i < kEndPoints; ++i)
        if (!_endPoints[i])
            return i;
    return kEndPoints;
}

IPeerPtr TWebRtcClientVcl::AddPeer(const std::string& id, int endPoint, bool peerIsControl,
                                   const TPeerValues& values) {
    try {
        Log("[AddPeer] Start");
        Log("[AddPeer] Create Peer");
        auto peer = TPeer::Create(weak_from_this(), id, endPoint, values.Device,
                                  peerIsControl ? TPType_Control : TPType_Host);
        peer->SetValues(values);
        Log("[AddPeer] AddOrReplace");
        _peers.AddOrReplace(peer);
        if (peerIsControl) {
            Log("[AddPeer] isControl");
            if (_localVideoTrack)
                peer->SetLocalVideoTrack(_localVideoTrack);
            if (AudioCallEnabled && _localAudioTrack)
                peer->SetLocalAudioTrack(_localAudioTrack);
        }
        if (endPoint >= 0 && endPoint < kEndPoints) {
            Log("[AddPeer] set endpoint");
            std::lock_guard lock(_endPointsMutex);
            _endPoints[endPoint] = true;
        }
        return peer;
    } catch (const std::exception& ex) {
        Log(std::string("[AddPeer] EX ") + ex.what());
        return nullptr;
    }
}

std::string TWebRtcClientVcl::SetAndReorderRemoteSDP(const std::string& peerId,
                                                     const std::string& sdpType,
                                                     const std::string& sdp) {
    IPeerPtr peer;
    if (!_dllCheck || !_peers.TryGetPeer(peerId, peer))
        return sdp;
    std::string text;
    ApplyRemoteSdp(peer, sdpType, sdp, text);
    return text;
}

bool TWebRtcClientVcl::ApplyRemoteSdp(const IPeerPtr& peer, const std::string& sdpType,
                                      const std::string& sdp, std::string& text) {
    text = VideoCallEnabled ? ReorderVideoCodecs(sdp, CodecOrderFor(VideoCodec)) : sdp;
    if (sdpType == "offer") {
        std::lock_guard lock(_offersMutex);
        _remoteOffers[peer->GetIdPeer()] = text;
    }
    const TKestApi& e = Engine();
    const rtc_handle h = e.rtc_create_sdp(sdpType.c_str(), text.c_str());
    if (h == 0) {
        DoError(peer, "[SetAndReorderRemoteSDP] rtc_create_sdp failed");
        return false;
    }
    // A refusal comes back through the peer's description callback, with its reason.
    const bool set = e.rtc_set_sdp(peer->GetPc(), h, 0, peer->GetSdpObserver()) != 0;
    e.rtc_destroy_sdp(h);
    return set;
}

void TWebRtcClientVcl::CreateAnswer(const std::string& peerId, const std::string& sdpType,
                                    const std::string& sdp) {
    IPeerPtr peer;
    if (!_dllCheck || !_peers.TryGetPeer(peerId, peer))
        return;
    std::string text;
    // An offer that was refused has been reported; an answer to it would only fail again.
    if (!ApplyRemoteSdp(peer, sdpType, sdp, text))
        return;
    // Failures of the answer come back through the peer's description callback.
    Engine().rtc_create_answer(peer->GetPc(), peer->GetSdpObserver(), VideoConstraints.StartBitRate,
                               VideoConstraints.MinBitRate, VideoConstraints.MaxBitRate);
}

void TWebRtcClientVcl::CreateOffer(const std::string& peerId) {
    IPeerPtr peer;
    if (!_dllCheck || !_peers.TryGetPeer(peerId, peer))
        return;
    Engine().rtc_create_offer(peer->GetPc(), peer->GetSdpObserver(), VideoConstraints.StartBitRate,
                              VideoConstraints.MinBitRate, VideoConstraints.MaxBitRate);
}

void TWebRtcClientVcl::AddIceCandidate(const std::string& peerId, const std::string& mid,
                                       const std::string& label, const std::string& candidate) {
    try {
        IPeerPtr peer;
        if (!_dllCheck || !_peers.TryGetPeer(peerId, peer))
            return;
        const int index = StrToIntDef(label, -1);
        // The host's text in the log: cut, as it may be anything.
        const std::string shown =
            "mid \"" + mid.substr(0, 16) + "\" index \"" + label.substr(0, 16) + "\"";
        if (index < 0) {
            DoError(peer, "[AddIceCandidate] candidate dropped: its index is not a number (" +
                              shown + ")");
            return;
        }
        const TKestApi& e = Engine();
        const rtc_handle c = e.rtc_create_candidate(mid.c_str(), index, candidate.c_str());
        if (c == 0 || e.rtc_add_candidate(peer->GetPc(), c) == 0)
            DoError(peer, "[AddIceCandidate] candidate refused by the engine (" + shown + ")");
        e.rtc_destroy_candidate(c);
    } catch (const std::exception& ex) {
        Log(std::string("[AddIceCandidate] EX ") + ex.what());
    }
}

bool TWebRtcClientVcl::CloseCall(const std::string& id, bool lastConnection) {
    IPeerPtr peer = _peers.RemoveById(id);
    if (!peer)
        return false;
    {
        std::lock_guard lock(_offersMutex);
        _remoteOffers.erase(id);
    }
    if (_dllCheck)
        Engine().rtc_close(peer->GetPc(), lastConnection ? 1 : 0);
    {
        std::lock_guard lock(_endPointsMutex);
        const int ep = peer->GetEndPoint();
        if (ep >= 0 && ep < kEndPoints)
            _endPoints[ep] = false;
    }
    if (OnRemoveRemoteStream)
        OnRemoveRemoteStream(peer);
    return true;
}

void TWebRtcClientVcl::RemovePeer(const std::string& id) {
    IPeerPtr peer = _peers.RemoveById(id);
    if (!peer)
        return;
    if (_dllCheck)
        Engine().rtc_close(peer->GetPc(), 0);
    {
        std::lock_guard lock(_endPointsMutex);
        const int ep = peer->GetEndPoint();
        if (ep >= 0 && ep < kEndPoints)
            _endPoints[ep] = false;
    }
    if (OnRemoveRemoteStream)
        OnRemoveRemoteStream(peer);
}

void TWebRtcClientVcl::GetStats(const std::string& peerId) {
    IPeerPtr peer;
    if (!_dllCheck || !_peers.TryGetPeer(peerId, peer))
        return;
    struct StatsTarget {
        std::weak_ptr<TWebRtcClientVcl> client;
        uint64_t pc;
    };
    // One target per request, freed by the completion callback.
    auto* target = new StatsTarget{weak_from_this(), reinterpret_cast<uint64_t>(peer.get())};
    StatsCallback cb{target, reinterpret_cast<uint64_t>(peer.get()),
                     [](void* arg, uint64_t pc, const char* id, int64_t ts, const char* type,
                        const char* key, const char* value) {
                         auto* t = static_cast<StatsTarget*>(arg);
                         if (auto c = t->client.lock(); c && c->OnGetStats)
                             c->OnGetStats(pc, id ? id : "", ts, type ? type : "", key ? key : "",
                                           value ? value : "");
                     },
                     [](void* arg) {
                         std::unique_ptr<StatsTarget> t(static_cast<StatsTarget*>(arg));
                         if (auto c = t->client.lock(); c && c->OnGetStatsComplete)
                             c->OnGetStatsComplete(t->pc);
                     }};
    if (!Engine().rtc_get_stats(peer->GetPc(), &cb))
        delete target;
}

bool TWebRtcClientVcl::GetDcStatistics(rtc_handle dc, int64_t& maxSendQueue, int64_t& messagesSent,
                                       int64_t& messagesReceived, int64_t& bytesSent,
                                       int64_t& bytesReceived) {
    if (!_dllCheck)
        return false;
    return Engine().rtc_get_dc_statistics(dc, &maxSendQueue, &messagesSent, &messagesReceived,
                                          &bytesSent, &bytesReceived) != 0;
}

int64_t TWebRtcClientVcl::GetDCBufferedAmount(rtc_handle dc) {
    if (!_dllCheck)
        return -2;
    return Engine().rtc_get_buffered_amount(dc);
}

void TWebRtcClientVcl::KeepTempPeer(const IPeerPtr& peer) {
    // The last peer that raised an event stays alive until the next one.
    std::lock_guard lock(_tempPeerMutex);
    _tempPeerRef = peer;
}

void TWebRtcClientVcl::DoStatusChanged(const IPeerPtr& p, TWebrtcState state) {
    if (!p)
        return;
    if (state == COMPLETED && _peers.Count() == 1)
        ApplyBitRates(p);
    if (state == FAILED)
        GF_Log("[TWebRtcClientVcl.DoStatusChanged] ICE failed with " + p->GetIdPeer(), true);
    KeepTempPeer(p);
    if (OnStatusChanged)
        OnStatusChanged(p, state);
}

void TWebRtcClientVcl::ApplyBitRates(const IPeerPtr& peer) {
    if (!_dllCheck)
        return;
    const TKestApi& e = Engine();
    if (const rtc_handle sender = peer->GetSenderInterface())
        e.rtc_set_video_bitrate(sender, VideoConstraints.MinBitRate, VideoConstraints.MaxBitRate,
                                VideoConstraints.MaxFramerate);
    if (e.rtc_setBitrate(peer->GetPc(), VideoConstraints.StartBitRate, VideoConstraints.MinBitRate,
                         VideoConstraints.MaxBitRate) == 0)
        DoError(peer, "[ApplyBitRates] rtc_setBitrate refused start " +
                          std::to_string(VideoConstraints.StartBitRate) + " min " +
                          std::to_string(VideoConstraints.MinBitRate) + " max " +
                          std::to_string(VideoConstraints.MaxBitRate));
}

void TWebRtcClientVcl::DoError(const IPeerPtr& peer, const std::string& what) {
    Log(what);
    if (OnError)
        OnError(peer, what);
}

bool TWebRtcClientVcl::ChangeVideoQuality(const IPeerPtr& peer,
                                          const TVRTCVideoQualityParameter& p) {
    if (!peer || !_videoSource)
        return false;
    VideoConstraints.Apply(p);
    ApplyBitRates(peer);
    return ChangeFPS(p.MaxFramerate);
}

bool TWebRtcClientVcl::ChangeFPS(int fps) {
    if (!_dllCheck || !_videoSource)
        return false;
    const int result = Engine().rtc_set_fps(_videoSource, fps);
    if (result != 0)
        Log("[ChangeFPS] rtc_set_fps " + std::to_string(fps) + " failed " + std::to_string(result));
    return result == 0;
}

void TWebRtcClientVcl::DoCreateSuccess(const IPeerPtr& p, rtc_handle sdp) {
    const TKestApi& e = Engine();
    const int typeSize = e.rtc_get_sdpTypeSize(sdp);
    const int textSize = e.rtc_get_sdpSize(sdp);
    if (typeSize <= 0 || textSize <= 0) {
        Log("[DoCreateSuccess] sdp length 0 ");
        return;
    }
    std::string type(static_cast<std::size_t>(typeSize) + 1, '\0');
    std::string text(static_cast<std::size_t>(textSize) + 1, '\0');
    if (!e.rtc_get_sdp_var(sdp, type.data(), typeSize + 1, text.data(), textSize + 1)) {
        Log("[DoCreateSuccess] rtc_get_sdp_var false ");
        return;
    }
    type.resize(static_cast<std::size_t>(typeSize));
    text.resize(static_cast<std::size_t>(textSize));
    Log("[SDP VERIFICATION] ========================================");
    Log("[SDP TYPE] " + type);
    Log("[SDP AUDIO COUNT] Numero sezioni m=audio trovate: " +
        std::to_string(CountOf(text, "m=audio")));
    Log(std::string("[SDP CHECK] ARDAMSa0_system ") +
        (text.find("ARDAMSa0_system") != std::string::npos ? "presente" : "assente"));
    Log(std::string("[SDP CHECK] ARDAMSa0_mic ") +
        (text.find("ARDAMSa0_mic") != std::string::npos ? "presente" : "assente"));
    Log("[SDP VERIFICATION] ========================================");
    // The engine keeps the description it made; only the copy for the host is reordered.
    if (VideoCallEnabled)
        text = ReorderVideoCodecs(text, CodecOrderFor(VideoCodec));
    KeepTempPeer(p);
    if (OnSdpCreateSuccess)
        OnSdpCreateSuccess(p, type, text);
    if (type == "answer" && p)
        ReportRefusedSections(p, text);
}

void TWebRtcClientVcl::ReportRefusedSections(const IPeerPtr& p, const std::string& answer) {
    std::string offer;
    {
        std::lock_guard lock(_offersMutex);
        auto it = _remoteOffers.find(p->GetIdPeer());
        if (it == _remoteOffers.end())
            return;
        offer = std::move(it->second);
        _remoteOffers.erase(it);
    }
    // Raised for every answer, an empty list included: a later offer may bring what an
    // earlier one lacked.
    const std::vector<TRefusedSection> refused = RefusedSections(offer, answer);
    for (const TRefusedSection& s : refused)
        Log("[DoCreateSuccess] section refused, no codec in common: " + DescribeRefused(s));
    if (OnSectionsRefused)
        OnSectionsRefused(p, refused);
}

void TWebRtcClientVcl::DoAddIceCandidate(const IPeerPtr& p, rtc_handle candidate) {
    const TKestApi& e = Engine();
    const int midSize = e.rtc_get_CandidateMidSize(candidate);
    const int textSize = e.rtc_get_CandidateSize(candidate);
    if (midSize <= 0 || textSize <= 0) {
        Log("[DoAddIceCandidate] candidate size 0 ");
        return;
    }
    std::string mid(static_cast<std::size_t>(midSize) + 1, '\0');
    std::string text(static_cast<std::size_t>(textSize) + 1, '\0');
    int index = 0;
    if (!e.rtc_get_candidate_var(candidate, mid.data(), midSize + 1, &index, text.data(),
                                 textSize + 1)) {
        Log("[DoAddIceCandidate] rtc_get_candidate_var false ");
        return;
    }
    mid.resize(static_cast<std::size_t>(midSize));
    text.resize(static_cast<std::size_t>(textSize));
    KeepTempPeer(p);
    if (OnIceCandidate)
        OnIceCandidate(p, index, mid, text);
}

void TWebRtcClientVcl::DoAddRemoteStream(const IPeerPtr& p, rtc_handle stream) {
    const TKestApi& e = Engine();
    {
        std::lock_guard lock(_streamMutex);
        if (_remoteStream && _remoteStream != stream)
            e.rtc_destroy_stream(_remoteStream);
        _remoteStream = stream;
    }
    const rtc_handle video = e.rtc_get_videotrack(stream, 0);
    p->SetRemoteVideoTrack(video);
    // The engine that tells what changed spares the peer comparing each frame.
    if (e.rtc_add_renderer_delta) {
        VideoRendererCallbackDelta renderer{p->CallbackArg(), RenderDeltaCallback,
                                            FrameDroppedCallback};
        e.rtc_add_renderer_delta(video, &renderer);
    } else if (e.rtc_add_renderer_ex) {
        VideoRendererCallbackEx renderer{p->CallbackArg(), RenderRotatedCallback,
                                         FrameDroppedCallback};
        e.rtc_add_renderer_ex(video, &renderer);
    } else {
        VideoRendererCallback renderer{p->CallbackArg(), _remoteRenderer.render_frame};
        e.rtc_add_renderer(video, &renderer);
    }
    if (EngineMajor() < 8) {
        Log("[DoAddRemoteStream] Audio functions not enabled DLL version < 8");
    } else {
        const rtc_handle audio = e.rtc_get_audiotrack(stream, 1);
        p->SetRemoteAudioTrack(audio);
        bool muted = false;
        {
            std::lock_guard lock(_streamMutex);
            _remoteAudioTrack = audio;
            muted = _remoteAudioMuted;
        }
        // A muted host stays muted when its stream comes again.
        if (audio && muted)
            e.rtc_track_setstate(audio, 0);
        if (_admMicrophone) {
            Log(std::string("[DoAddRemoteStream] playout ") +
                (e.rtc_audio_module_is_playing(_admMicrophone) == 1 ? "already active"
                                                                    : "not active"));
            if (e.rtc_audio_module_init_playout(_admMicrophone) != 0)
                Log("[DoAddRemoteStream] ERRORE: Playout init failed (return -1) - Check audio "
                    "output device!");
            else if (e.rtc_audio_module_start_playout(_admMicrophone) != 0)
                Log("[DoAddRemoteStream] ERRORE: Playout start failed (return -1)");
            else
                Log(rtc_lines::kPlayoutStarted);
        } else {
            Log(rtc_lines::kNoMicrophoneModule);
        }
    }
    KeepTempPeer(p);
    if (OnAddRemoteStream)
        OnAddRemoteStream(p);
}

void TWebRtcClientVcl::RenderRemoteFrame(const IPeerPtr& peer, const uint8_t* pixels, int width,
                                         int height, int rotation) {
    if (!peer)
        return;
    // Never wait here: a frame that arrives while another copy is in progress is not copied.
    if (FrameLock().try_lock()) {
        if (auto* own = dynamic_cast<TPeer*>(peer.get()))
            own->SetFrameRotation(rotation);
        peer->SetFrame(pixels, width, height, 4, 0);
        FrameLock().unlock();
    }
    const std::string id = peer->GetIdPeer();
    if (!id.empty() && OnRenderFrame)
        OnRenderFrame(false, false, rotation, id, width, height);
}

void TWebRtcClientVcl::RenderRemoteFrameDelta(const IPeerPtr& peer, const uint8_t* pixels,
                                              int width, int height, int rotation,
                                              const int32_t* rects, int count) {
    auto* own = dynamic_cast<TPeer*>(peer.get());
    if (!own) {
        RenderRemoteFrame(peer, pixels, width, height, rotation);
        return;
    }
    // As RenderRemoteFrame; a frame not copied leaves the peer to compare the next one.
    if (FrameLock().try_lock()) {
        own->SetFrameRotation(rotation);
        own->SetFrameDelta(pixels, width, height, 0, rects, count);
        FrameLock().unlock();
    } else {
        own->FrameMissed();
    }
    const std::string id = peer->GetIdPeer();
    if (!id.empty() && OnRenderFrame)
        OnRenderFrame(false, false, rotation, id, width, height);
}

bool TWebRtcClientVcl::DecodeStatistics(int64_t& frames, int64_t& cpuNs) const {
    frames = cpuNs = 0;
    return _dllCheck && Engine().rtc_get_decode_statistics &&
           Engine().rtc_get_decode_statistics(&frames, &cpuNs) == 1;
}

}  // namespace orvane
