#pragma once
// One remote party of the session: its engine connection, four data channels
// and any extra transfer channels, the last received picture, and the
// party's description. Messages arriving on its channels are classified by
// their first byte and handed to the client.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/host_profile.h"
#include "engine/kest_api.h"
#include "rtc/kest_library.h"
#include "rtc/sdp_reorder.h"

namespace orvane {

// Raw bytes (binary-safe).
using TBytes = std::string;

// The most a clipboard text in pieces may hold while it is put together:
// 4 MiB of UTF-16LE (two million characters, 67 pieces).
inline constexpr std::size_t kClipboardCacheLimit = 4 * 1024 * 1024;

enum TPeerType { TPType_Control, TPType_Host };
enum TPeerConnectionStatus {
    pcCHECKING,
    pcCLOSED,
    pcCONNECTING,
    pcCONNECTED,
    pcDISCONNECTED,
    pcFAILED,
    pcCOMPLETED,
    pcNEW
};
enum TWebrtcState {
    CHECKING,
    CLOSED,
    COMPLETED,
    CONNECTING,
    CONNECTED,
    DISCONNECTED,
    FAILED,
    RNEW,
    MAX
};
enum TVRTCDataChannelPriority { DCP_kVeryLow, DPC_kLow, DPC_kMedium, DPC_kHigh };
enum class TAudioCodec { OPUS, ISAC };

// The ICE state numbers of the engine as session states; nullopt for others.
std::optional<TWebrtcState> StateFromIce(int iceState);

// The host's description as signalling delivers it.
struct TPeerValues {
    std::string Computer_descr, Computer_name, Ipaddress_lan, Ipaddress_public, Organization_name;
    std::string Device = kDevicePC;
    std::string VersionRemote = "0";
    int FullRemoteVersion = 0;
    bool ShareClipboard = false, AllowOnlyWieving = false, NeedApprovation = false,
         PrivateMode = false, ShareFiles = false, UseDefaultICE = false, isSession0 = false;
    std::string Guid;
    TVideoCodec VideoCodec = TVideoCodec::VP8;
    int JSONVer = 0;
    bool IsNotElevated = false, SystemAudioEnabled = false, Revert = false;

    // The host's rules, from its device, full version and JSON version.
    THostProfile Profile() const { return THostProfile(Device, FullRemoteVersion, JSONVer); }
};

class IPeer;
using IPeerPtr = std::shared_ptr<IPeer>;

// What a peer reports back to its client. Called on engine threads.
class IWebrtcClient {
  public:
    virtual ~IWebrtcClient() = default;
    virtual const TKestApi& Engine() const = 0;
    virtual void RemovePeer(const std::string& id) = 0;
    virtual void DoReceiveData(const IPeerPtr& peer, const std::string& data) = 0;
    virtual void DoReceiveDataByte(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveFilesList(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveFilesListFOO(const IPeerPtr& peer, char listType, const TBytes& data) = 0;
    virtual void DoReceiveFilesToDelete(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveFilesDeleted(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveFilesToSend(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveDesktopEvent(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveClipboard(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveClipboardEX(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveClipboardHDROP(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveChatMessage(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoReceiveCustomScreenIcon(const IPeerPtr& peer, const TBytes& data) = 0;
    virtual void DoStatusChanged(const IPeerPtr& peer, TWebrtcState state) = 0;
    virtual void DoReceiveFileToPrint(const IPeerPtr& peer, const std::string& idFile, int chunk,
                                      int numChunk, int chunkSize, const std::string& checksum,
                                      const TBytes& data) = 0;
    virtual void DoCreateSuccess(const IPeerPtr& peer, rtc_handle sdp) = 0;
    virtual void DoAddRemoteStream(const IPeerPtr& peer, rtc_handle stream) = 0;
    virtual void AddLocalStream(rtc_handle pc) = 0;
    virtual void DoAddIceCandidate(const IPeerPtr& peer, rtc_handle candidate) = 0;
    virtual rtc_handle CreatePeerConnection(const PeerConnectionCallback* observer) = 0;
    // One decoded remote frame (the engine's render thread), turned upright
    // by `rotation` degrees clockwise from the host's own picture.
    virtual void RenderRemoteFrame(const IPeerPtr& peer, const uint8_t* pixels, int width,
                                   int height, int rotation = 0) = 0;
    // As RenderRemoteFrame, from an engine that tells what changed: outside
    // the `count` rectangles (x, y, width, height each) of `rects` the pixels
    // are those of the frame before; `count` -1 when that is not known.
    virtual void RenderRemoteFrameDelta(const IPeerPtr& peer, const uint8_t* pixels, int width,
                                        int height, int rotation, const int32_t* rects, int count) {
        (void)rects;
        (void)count;
        RenderRemoteFrame(peer, pixels, width, height, rotation);
    }
    // A step of the engine failed for this peer: `what` says which and why.
    virtual void DoError(const IPeerPtr& peer, const std::string& what) {
        (void)peer;
        (void)what;
    }
};

// The last picture of a peer: blue, green, red, alpha bytes, rows top to bottom.
struct TFrameCopy {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
};

// A picture as the peer hands it on: rows `stride` bytes apart, top to bottom
// (blue, green, red, alpha when 4 bytes a pixel). The peer fills it before it
// publishes it and never writes it again, so readers on any thread share it
// without a lock and without a copy; its bytes go back to the peer's pool
// when the last reader lets go.
struct TPicture {
    // What changed is kept in tiles of this many pixels, row by row.
    static constexpr int kTileWidth = 64, kTileHeight = 16;
    // How many pictures back the changes are kept: enough for a buffer that
    // comes back from the pool after the panel, its scaler and the pool's
    // other buffers had their turn, so that it is brought up to date tile by
    // tile rather than copied whole.
    static constexpr std::size_t kChangesKept = 8;

    int width = 0;
    int height = 0;
    int bpp = 0;
    int stride = 0;
    // How far (0, 90, 180, 270 degrees clockwise) the picture was turned from
    // the host's own: positions on it map back through this.
    int rotation = 0;
    // Counts the peer's pictures from 1.
    uint64_t sequence = 0;
    // changes[0]: the tiles (1 = changed) that differ from the picture before;
    // changes[1]: those of that picture against the one before it, and so on.
    // Empty when the picture before had another size, or there was none.
    std::vector<std::vector<uint8_t>> changes;

    const uint8_t* Pixels() const { return bytes.get(); }
    int64_t Length() const { return static_cast<int64_t>(stride) * height; }
    int TilesAcross() const { return (width + kTileWidth - 1) / kTileWidth; }
    int TilesDown() const { return (height + kTileHeight - 1) / kTileHeight; }
    // The tiles that may differ between picture `since` (of the same peer) and
    // this one; false when that is not known (too old, another size).
    bool ChangedSince(uint64_t since, std::vector<uint8_t>& tiles) const;

    std::unique_ptr<uint8_t[]> bytes;
    std::size_t capacity = 0;
};
using TPicturePtr = std::shared_ptr<const TPicture>;

class IPeer {
  public:
    virtual ~IPeer() = default;
    virtual std::string GetIdPeer() const = 0;
    virtual int GetEndPoint() const = 0;
    virtual TPeerType GetPeerType() const = 0;
    virtual TPeerConnectionStatus GetConnectionStatus() const = 0;
    virtual void SetConnectionStatus(TPeerConnectionStatus status) = 0;
    // The description values (copied under a lock).
    virtual TPeerValues GetValues() const = 0;
    virtual void SetValues(const TPeerValues& values) = 0;
    // Reads, changes and writes the values as one step: the engine's threads
    // (rights from the host) and the main thread (signalling) both change them.
    virtual void UpdateValues(const std::function<void(TPeerValues&)>& change) {
        TPeerValues v = GetValues();
        change(v);
        SetValues(v);
    }
    virtual std::string GetDevice() const = 0;
    // The host's rules from the current values.
    THostProfile GetProfile() const { return GetValues().Profile(); }
    virtual int GetFullversionRemote() const = 0;
    virtual void SetFullversionRemote(int version) = 0;
    virtual int GetActiveMonitor() const = 0;
    virtual void SetActiveMonitor(int monitor) = 0;
    virtual bool GetAllowJSONFileTransfer() const = 0;
    // Adds a piece (bytes) of a clipboard text in pieces and gives the whole
    // so far; the last piece empties the cache. nullopt while a text that
    // grew past kClipboardCacheLimit is being dropped, up to its last piece.
    virtual std::optional<std::string> TakeClipboardPiece(const std::string& piece, bool last) = 0;
    virtual rtc_handle GetPc() const = 0;
    virtual rtc_handle GetSenderInterface() const = 0;
    virtual rtc_handle GetRemoteVideoTrack() const = 0;
    virtual void SetRemoteVideoTrack(rtc_handle track) = 0;
    virtual rtc_handle GetRemoteAudioTrack() const = 0;
    virtual void SetRemoteAudioTrack(rtc_handle track) = 0;
    virtual void SetLocalVideoTrack(rtc_handle track) = 0;
    virtual void SetLocalAudioTrack(rtc_handle track) = 0;
    virtual const SDPCallback* GetSdpObserver() const = 0;
    // Copies a frame in; false when it is not a picture or larger than
    // kMaxPictureSide on a side.
    virtual bool SetFrame(const uint8_t* pixels, int width, int height, int bpp, int srcStride) = 0;
    // Copies the last picture out under the frame lock; false when there is none.
    virtual bool CopyFrame(TFrameCopy& out) const = 0;
    // Runs `read` on the last picture under the frame lock (rows width*4 apart);
    // false when there is none. `read` must not keep the pointer.
    virtual bool WithFrame(
        const std::function<void(const uint8_t* pixels, int width, int height)>& read) const = 0;
    // The last picture itself, shared (null when there is none): what the
    // viewer shows and what thumbnails, screenshots and recordings read.
    virtual TPicturePtr GetPicture() const = 0;
    virtual int GetFrameWidth() const = 0;
    virtual int GetFrameHeight() const = 0;
    virtual int64_t GetFrameLength() const = 0;
    virtual rtc_handle CreateDataChannelOrdered(std::string& label,
                                                TVRTCDataChannelPriority priority) = 0;
    virtual void CloseDataChannel(rtc_handle channel) = 0;
    virtual bool SendDataToPeer(const std::string& text) = 0;
    virtual bool SendDataToPeer(const TBytes& data, rtc_handle channel) = 0;
    virtual bool SendFileListToPeer(const std::vector<std::string>& list, char listType) = 0;
    virtual bool SendFileListToPeerOO(const std::vector<std::string>& list, char listType) = 0;
    virtual bool SendFileListToPeer(const TBytes& data) = 0;
    virtual bool SendFileToPrinter(const TBytes& data) = 0;
    virtual bool SendDesktopEvent(const TBytes& data) = 0;
    virtual bool SendClipboard(const TBytes& data) = 0;
    virtual bool SednClipboardEX(const TBytes& data, bool last, std::string& error) = 0;
    virtual bool SendClipboardHDROP(const TBytes& data) = 0;
    virtual bool SendChatMessage(const TBytes& data) = 0;
    virtual bool SendIconToPeer(const TBytes& data) = 0;
    // The channel handles: general, desktop events, file lists, file chunks.
    virtual rtc_handle DataChannel() const = 0;
    virtual rtc_handle DataChannelDE() const = 0;
    virtual rtc_handle DataChannelFB() const = 0;
    virtual rtc_handle DataChannelFT() const = 0;
    // What engine callbacks about this peer carry as their `arg`.
    virtual void* CallbackArg() const = 0;
    virtual std::shared_ptr<IWebrtcClient> GetClient() const = 0;
};

// The peer behind a callback's `arg`; null once it is gone.
IPeerPtr PeerFromCallbackArg(void* arg);

// The largest picture side a peer takes (the engine's cap, the recorder's too).
inline constexpr int kMaxPictureSide = RTC_MAX_FRAME_SIDE;

// Every frame copy of the process goes through this lock; the render callback
// only tries it, dropping the copy of a frame that arrives while another is made.
std::mutex& FrameLock();

class TPeer : public IPeer, public std::enable_shared_from_this<TPeer> {
  public:
    // Use Create: the peer's callbacks need a shared owner.
    static std::shared_ptr<TPeer> Create(std::weak_ptr<IWebrtcClient> client, std::string id,
                                         int endPoint, std::string device, TPeerType type);
    ~TPeer() override;

    std::string GetIdPeer() const override { return _id; }
    int GetEndPoint() const override { return _endPoint; }
    TPeerType GetPeerType() const override { return _type; }
    TPeerConnectionStatus GetConnectionStatus() const override { return _status; }
    void SetConnectionStatus(TPeerConnectionStatus s) override { _status = s; }
    TPeerValues GetValues() const override;
    void SetValues(const TPeerValues& values) override;
    void UpdateValues(const std::function<void(TPeerValues&)>& change) override;
    std::string GetDevice() const override;
    int GetFullversionRemote() const override { return _fullVersion; }
    void SetFullversionRemote(int v) override { _fullVersion = v; }
    int GetActiveMonitor() const override { return _activeMonitor; }
    void SetActiveMonitor(int m) override { _activeMonitor = m; }
    bool GetAllowJSONFileTransfer() const override;
    std::optional<std::string> TakeClipboardPiece(const std::string& piece, bool last) override;
    rtc_handle GetPc() const override { return _pc; }
    rtc_handle GetSenderInterface() const override { return _sender; }
    rtc_handle GetRemoteVideoTrack() const override { return _remoteVideo; }
    void SetRemoteVideoTrack(rtc_handle t) override { _remoteVideo = t; }
    rtc_handle GetRemoteAudioTrack() const override { return _remoteAudio; }
    void SetRemoteAudioTrack(rtc_handle t) override { _remoteAudio = t; }
    void SetLocalVideoTrack(rtc_handle track) override;
    void SetLocalAudioTrack(rtc_handle t) override { _localAudio = t; }
    const SDPCallback* GetSdpObserver() const override { return &_sdpObserver; }
    bool SetFrame(const uint8_t* pixels, int width, int height, int bpp, int srcStride) override;
    bool CopyFrame(TFrameCopy& out) const override;
    bool WithFrame(const std::function<void(const uint8_t*, int, int)>& read) const override;
    TPicturePtr GetPicture() const override;
    int GetFrameWidth() const override;
    int GetFrameHeight() const override;
    int64_t GetFrameLength() const override;
    // As SetFrame, for a picture that differs from the one before only inside
    // `rects` (`count` rectangles of x, y, width, height), as the engine
    // reports it: nothing outside them is compared. The report is used only
    // when it relates to the picture this peer holds (no frame was missed in
    // between, see FrameMissed); otherwise, and with `count` -1, the picture
    // is compared as SetFrame does.
    bool SetFrameDelta(const uint8_t* pixels, int width, int height, int srcStride,
                       const int32_t* rects, int count);
    // A frame of the engine went by without being copied: the next report of
    // what changed does not relate to the picture held.
    void FrameMissed() { _deltaMissed = true; }
    void ClearFrame();
    // The rotation the next pictures carry (set by the render path before SetFrame).
    void SetFrameRotation(int rotation) { _rotation = rotation; }
    rtc_handle CreateDataChannelOrdered(std::string& label,
                                        TVRTCDataChannelPriority priority) override;
    void CloseDataChannel(rtc_handle channel) override;
    bool SendDataToPeer(const std::string& text) override;
    bool SendDataToPeer(const TBytes& data, rtc_handle channel) override;
    bool SendFileListToPeer(const std::vector<std::string>& list, char listType) override;
    bool SendFileListToPeerOO(const std::vector<std::string>& list, char listType) override;
    bool SendFileListToPeer(const TBytes& data) override;
    bool SendFileToPrinter(const TBytes& data) override;
    bool SendDesktopEvent(const TBytes& data) override;
    bool SendClipboard(const TBytes& data) override;
    bool SednClipboardEX(const TBytes& data, bool last, std::string& error) override;
    bool SendClipboardHDROP(const TBytes& data) override;
    bool SendChatMessage(const TBytes& data) override;
    bool SendIconToPeer(const TBytes& data) override;
    rtc_handle DataChannel() const override { return _dc; }
    rtc_handle DataChannelDE() const override { return _dcDE; }
    rtc_handle DataChannelFB() const override { return _dcFB; }
    rtc_handle DataChannelFT() const override { return _dcFT; }
    void* CallbackArg() const override { return _anchor.get(); }
    std::shared_ptr<IWebrtcClient> GetClient() const override { return _client.lock(); }

    // The receiving half of the framing: one message from any channel.
    void ReceiveMessage(const uint8_t* data, size_t length);
    // The engine callbacks, by the peer's anchor.
    void OnCreateSdp(rtc_handle sdp, int error);
    void OnAddStream(rtc_handle stream);
    void OnRemoveStream();
    void OnOpenDataChannel(rtc_handle channel);
    void OnIceStateChanged(int state);
    void OnIceCandidate(rtc_handle candidate);

    struct Anchor;  // what engine callbacks hold: outlives the peer

  private:
    TPeer(std::weak_ptr<IWebrtcClient> client, std::string id, int endPoint, std::string device,
          TPeerType type);
    void Connect();
    // Reports a failure the session cannot get past and marks it failed (once).
    void Fail(const std::shared_ptr<IWebrtcClient>& client, const std::string& what);
    std::shared_ptr<IWebrtcClient> Client() const { return _client.lock(); }
    bool Send(rtc_handle channel, const TBytes& message, bool binary);

    std::weak_ptr<IWebrtcClient> _client;
    const std::string _id;
    const int _endPoint;
    const TPeerType _type;
    std::atomic<TPeerConnectionStatus> _status{pcNEW};
    mutable std::mutex _valuesMutex;
    TPeerValues _values;
    std::atomic<int> _fullVersion{0};
    std::atomic<int> _activeMonitor{0};
    std::atomic<int> _jsonVer{0};
    std::mutex _clipboardMutex;
    std::string _clipboardCache;
    bool _clipboardDropping = false;
    std::atomic<rtc_handle> _pc{0}, _sender{0}, _remoteVideo{0}, _remoteAudio{0}, _localVideo{0},
        _localAudio{0};
    rtc_handle _dc = 0, _dcDE = 0, _dcFB = 0, _dcFT = 0;
    std::atomic<rtc_handle> _receiveChannel{0};
    std::mutex _extraMutex;
    std::vector<rtc_handle> _fileTransferChannels;
    // The last picture, guarded by FrameLock(); its bytes come from the pool,
    // which keeps a few released buffers so that a frame costs no allocation.
    class TPicturePool;
    std::shared_ptr<TPicturePool> _pool;
    TPicturePtr _picture;
    uint64_t _pictures = 0;
    // The picture the engine's last report of changes relates to (0: none).
    uint64_t _deltaBase = 0;
    std::atomic<bool> _deltaMissed{false};
    bool Store(const uint8_t* pixels, int width, int height, int bpp, int srcStride,
               const int32_t* rects, int count);
    std::atomic<int> _rotation{0};
    std::atomic<bool> _failed{false};  // a fatal failure was reported
    std::shared_ptr<Anchor> _anchor;
    PeerConnectionCallback _pcObserver{};
    SDPCallback _sdpObserver{};
    DCCallback _dcObserver{};
};

// The client's map of peers by id (case-sensitive).
class TPeersConnected {
  public:
    std::size_t Count() const;
    void Clear();
    bool AddOrReplace(const IPeerPtr& peer);
    bool TryGetPeer(const std::string& id, IPeerPtr& peer) const;
    std::vector<IPeerPtr> ToArray() const;
    bool Exists(const std::string& id) const;
    IPeerPtr RemoveById(const std::string& id);
    bool Remove(const IPeerPtr& peer);
    bool ExtractById(const std::string& id, IPeerPtr& peer);
    bool WithPeer(const std::string& id, const std::function<void(const IPeerPtr&)>& proc) const;
    bool GetOrAdd(const std::string& id, const std::function<IPeerPtr()>& factory, IPeerPtr& peer);

  private:
    mutable std::shared_mutex _lock;
    std::map<std::string, IPeerPtr> _map;
};

}  // namespace orvane
