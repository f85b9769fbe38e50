#pragma once
// The owner of the WebRTC engine for the whole process: loads the engine,
// creates the factory and ICE list, keeps the peers, turns signalling calls
// into engine calls and engine callbacks into events. Events are raised on
// the engine's threads; receivers move work where it belongs.

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/txtlog.h"
#include "rtc/kest_library.h"
#include "rtc/peer.h"
#include "rtc/sdp_sections.h"
#include "rtc/video_quality.h"

namespace orvane {

class TWebRtcClientVcl : public IWebrtcClient,
                         public std::enable_shared_from_this<TWebRtcClientVcl> {
  public:
    static constexpr int kEndPoints = 20;

    // Loads the engine from `engineFolder` (the first client of the process
    // only: a second one stays not ready).
    static std::shared_ptr<TWebRtcClientVcl> Create(const std::string& engineFolder);
    ~TWebRtcClientVcl() override;

    // Events (Sender is the peer unless said).
    std::function<void(const IPeerPtr&, TWebrtcState)> OnStatusChanged;
    std::function<void(bool local, bool yuv, int rotation, const std::string& id, int width,
                       int height)>
        OnRenderFrame;
    std::function<void(const IPeerPtr&, const std::string& type, const std::string& sdp)>
        OnSdpCreateSuccess;
    std::function<void(const IPeerPtr&, int label, const std::string& mid,
                       const std::string& candidate)>
        OnIceCandidate;
    // A step of the engine failed (what and why, no secrets); once per failure.
    std::function<void(const IPeerPtr&, const std::string&)> OnError;
    std::function<void(const IPeerPtr&, const std::string&)> OnReceiveData;
    using BytesEvent = std::function<void(const IPeerPtr&, const TBytes&)>;
    BytesEvent OnReceiveDataByte, OnReceiveFilesList, OnReceiveFilesToDelete, OnReceiveFilesDeleted,
        OnReceiveFilesToSend, OnReceiveDesktopEvent, OnReceiveCliBoard, OnReceiveCliBoardHDROP,
        OnReceiveChatMessage, OnReceiveCustomScreenIcon;
    std::function<void(const IPeerPtr&, char listType, const TBytes&)> OnReceiveFilesListFOO;
    std::function<void(const IPeerPtr&, const std::string& idFile, int chunk, int numChunk,
                       int chunkSize, const std::string& checksum, const TBytes& data)>
        OnReceiveFileToPrint;
    std::function<void(uint64_t sender, const std::string& id, int64_t timestamp,
                       const std::string& type, const std::string& key, const std::string& value)>
        OnGetStats;
    // After the last value of one statistics request.
    std::function<void(uint64_t sender)> OnGetStatsComplete;
    std::function<void(const IPeerPtr&)> OnAddRemoteStream, OnRemoveRemoteStream;
    // What the answer to each offer of the host refused (no codec in common), often nothing;
    // on an engine thread.
    std::function<void(const IPeerPtr&, const std::vector<TRefusedSection>&)> OnSectionsRefused;
    std::function<void()> OnAddLocalStream;

    // Settings (change them before Active or before a call).
    TVideoConstraints VideoConstraints;
    TPeerConnectionConstraints PeerConnectionConstraints;
    TIceServers IceServers;
    TVideoCodec VideoCodec = TVideoCodec::VP8;
    bool VideoCallEnabled = true;
    bool AudioCallEnabled = true;
    bool IsControl = false;
    int CameraId = 0;

    bool ReadyForConnection() const { return _dllCheck; }
    int EngineMajor() const;
    const std::string& Errors() const { return _errors; }

    void SetLogFileName(const std::string& stem);
    void Log(const std::string& text);

    bool Active() const { return _active; }
    void SetActive(bool active);

    int FindEndPoint() const;
    IPeerPtr AddPeer(const std::string& id, int endPoint, bool peerIsControl,
                     const TPeerValues& values);
    void CreateOffer(const std::string& peerId);
    void CreateAnswer(const std::string& peerId, const std::string& sdpType,
                      const std::string& sdp);
    std::string SetAndReorderRemoteSDP(const std::string& peerId, const std::string& sdpType,
                                       const std::string& sdp);
    void AddIceCandidate(const std::string& peerId, const std::string& mid,
                         const std::string& label, const std::string& candidate);
    bool CloseCall(const std::string& id, bool lastConnection);
    bool GetPeer(const std::string& id, IPeerPtr& peer) const {
        return _peers.TryGetPeer(id, peer);
    }
    bool ContainPeer(const std::string& id) const { return _peers.Exists(id); }
    int CountPeer() const { return static_cast<int>(_peers.Count()); }
    TPeersConnected& PeersList() { return _peers; }
    void GetStats(const std::string& peerId);
    bool GetDcStatistics(rtc_handle dc, int64_t& maxSendQueue, int64_t& messagesSent,
                         int64_t& messagesReceived, int64_t& bytesSent, int64_t& bytesReceived);
    int64_t GetDCBufferedAmount(rtc_handle dc);
    // Frames the engine's video decoders decoded and the processor time they
    // took (nanoseconds); false from an engine that does not tell.
    bool DecodeStatistics(int64_t& frames, int64_t& cpuNs) const;
    // Applies a preset's bit rates to a peer and the frame rate to the source.
    // The streaming side: the preset's bit rates for the peer, then its frame rate.
    bool ChangeVideoQuality(const IPeerPtr& peer, const TVRTCVideoQualityParameter& p);
    // The most frames a second the local source sends; true when the engine took it.
    bool ChangeFPS(int fps);

    // Sending side (a host): a local stream with a program-fed video source.
    // `display` names an X display to capture; empty: the program feeds the
    // pictures itself (PushLocalFrame).
    bool StartStreaming(const std::string& display = {}, int fps = 15);
    void StopStreaming();
    bool InStreaming() const { return _inStreaming; }
    // Hands one picture (blue, green, red, alpha) to the video source;
    // `rotation` (degrees clockwise) tells the receiver to turn it upright.
    bool PushLocalFrame(const uint8_t* pixels, int width, int height, int stride, int rotation = 0);

    // Sound. SystemAudioEnabled (host side): streaming sends the computer's
    // sound as "ARDAMSa0_system". Viewer side: the remote sound plays on the
    // microphone-and-speaker module's output device.
    bool SystemAudioEnabled() const { return _systemAudioEnabled; }
    void EnableSystemAudio();
    void DisableSystemAudio();
    // The host's system sound: mute = true silences it, false plays it again.
    // Any thread; false (and a log line) while no remote sound exists.
    bool MuteRemoteSystemAudio(bool mute);
    bool RemoteAudioMuted() const { return _remoteAudioMuted; }
    // Output devices for the remote sound; -1 selects the default device.
    int GetAudioSourceCount();
    std::string GetAudioSourceName(int index);
    bool SetAudioSource(int index);
    // Host side, before Active: the system sound is what PushSystemAudio
    // hands over (48 kHz, 16-bit, 1 or 2 channels) instead of the sound
    // server's monitor.
    bool UseProgramSystemAudio();
    bool PushSystemAudio(const int16_t* samples, int frames, int channels);

    // IWebrtcClient
    const TKestApi& Engine() const override { return _library.Api(); }
    void RemovePeer(const std::string& id) override;
    void DoReceiveData(const IPeerPtr& p, const std::string& d) override;
    void DoReceiveDataByte(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveFilesList(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveFilesListFOO(const IPeerPtr& p, char t, const TBytes& d) override;
    void DoReceiveFilesToDelete(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveFilesDeleted(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveFilesToSend(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveDesktopEvent(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveClipboard(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveClipboardEX(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveClipboardHDROP(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveChatMessage(const IPeerPtr& p, const TBytes& d) override;
    void DoReceiveCustomScreenIcon(const IPeerPtr& p, const TBytes& d) override;
    void DoStatusChanged(const IPeerPtr& p, TWebrtcState state) override;
    void DoReceiveFileToPrint(const IPeerPtr& p, const std::string& idFile, int chunk, int numChunk,
                              int chunkSize, const std::string& checksum,
                              const TBytes& data) override;
    void DoCreateSuccess(const IPeerPtr& p, rtc_handle sdp) override;
    void ReportRefusedSections(const IPeerPtr& p, const std::string& answer);
    void DoAddRemoteStream(const IPeerPtr& p, rtc_handle stream) override;
    void AddLocalStream(rtc_handle pc) override;
    void DoAddIceCandidate(const IPeerPtr& p, rtc_handle candidate) override;
    rtc_handle CreatePeerConnection(const PeerConnectionCallback* observer) override;

    void RenderRemoteFrame(const IPeerPtr& peer, const uint8_t* pixels, int width, int height,
                           int rotation = 0) override;
    void RenderRemoteFrameDelta(const IPeerPtr& peer, const uint8_t* pixels, int width, int height,
                                int rotation, const int32_t* rects, int count) override;
    // Into the client's log and OnError (the program log).
    void DoError(const IPeerPtr& peer, const std::string& what) override;

  private:
    TWebRtcClientVcl() = default;
    void Construct(const std::string& engineFolder);
    void KeepTempPeer(const IPeerPtr& peer);
    void ApplyBitRates(const IPeerPtr& peer);
    // Reorders and sets the host's description; false when the engine refused it.
    bool ApplyRemoteSdp(const IPeerPtr& peer, const std::string& sdpType, const std::string& sdp,
                        std::string& text);
    void DestroyAudioModules();
    void AddSystemAudioTrack();  // _streamMutex held
    template <class F>
    void Forward(const IPeerPtr& peer, const F& event);

    TKestLibrary _library;
    bool _dllCheck = false;
    std::string _errors;
    rtc_handle _admSystem = 0, _admMicrophone = 0, _factory = 0, _factoryMicrophone = 0,
               _iceServersHandle = 0, _pcConstraints = 0, _remoteStream = 0, _localStream = 0,
               _videoSource = 0, _localVideoTrack = 0, _localAudioTrack = 0;
    std::mutex _streamMutex;
    std::array<bool, kEndPoints> _endPoints{};
    mutable std::mutex _endPointsMutex;
    TPeersConnected _peers;
    std::mutex _tempPeerMutex;
    IPeerPtr _tempPeerRef;
    VideoRendererCallback _remoteRenderer{};
    std::mutex _activeMutex;
    bool _active = false;
    bool _inStreaming = false;
    std::atomic<bool> _systemAudioEnabled{false}, _remoteAudioMuted{false};
    rtc_handle _remoteAudioTrack = 0, _localAudioTrackSystem = 0;  // under _streamMutex
    // The log: lines before a file name is known wait in _earlyLog.
    std::mutex _logMutex;
    // The last offer of each host, to tell what the answer to it refused.
    std::mutex _offersMutex;
    std::map<std::string, std::string> _remoteOffers;
    std::unique_ptr<TTxtFileLog> _log;
    std::string _earlyLog;
};

}  // namespace orvane
