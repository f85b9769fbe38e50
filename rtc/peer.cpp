/*
 * Implements one remote peer of a WebRTC session and the map of connected peers. TPeer::Create
 * puts the peer in a shared_ptr and then calls Connect. Connect registers an anchor, creates the
 * engine connection and four labelled data channels, and reports CONNECTING. Engine callbacks then
 * reach the peer through the anchor and forward events to the client. Outgoing messages start with
 * a one-character tag and go out on one of the channels, and ReceiveMessage dispatches on that
 * tag. TPeersConnected keeps peers by id under a shared mutex: readers take shared locks and
 * writers exclusive ones.
 */
#include "rtc/peer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "app/cmdline.h"
#include "app/txtlog.h"

namespace orvane {

// Maps engine ICE codes to session states; any other code gives nullopt, which OnIceStateChanged
// ignores.
std::optional<TWebrtcState> StateFromIce(int s) {
    switch (s) {
        case RTC_ICE_NEW:
            return RNEW;
        case RTC_ICE_CHECKING:
            return CHECKING;
        case RTC_ICE_CONNECTED:
            return CONNECTED;
        case RTC_ICE_COMPLETED:
            return COMPLETED;
        case RTC_ICE_FAILED:
            return FAILED;
        case RTC_ICE_DISCONNECTED:
            return DISCONNECTED;
        case RTC_ICE_CLOSED:
            return CLOSED;
        case RTC_ICE_MAX:
            return MAX;
        default:
            return std::nullopt;
    }
}

// Function-local static, so the mutex is built on first use no matter which translation unit calls
// first.
std::mutex& FrameLock() {
    static std::mutex lock;
    return lock;
}

// Engine callbacks carry a pointer to an anchor, not to the peer: a callback
// that races with the peer's end finds the peer gone instead of freed memory.
// Anchors are a few bytes each and live until the process ends.
struct TPeer::Anchor {
    // Weak, so an anchor never keeps its peer alive; lock() gives null once the last owner has
    // released the peer.
    std::weak_ptr<TPeer> peer;
};

namespace {

std::mutex g_anchorsMutex;
std::vector<std::shared_ptr<TPeer::Anchor>>& Anchors() {
    // Allocated and never deleted, so anchor addresses held by the engine stay valid even while
    // static objects are destroyed at exit.
    static auto* anchors = new std::vector<std::shared_ptr<TPeer::Anchor>>;
    return *anchors;
}

// A null argument gives null; otherwise the peer is returned only while some owner still holds it.
std::shared_ptr<TPeer> PeerOf(void* arg) {
    auto* a = static_cast<TPeer::Anchor*>(arg);
    return a ? a->peer.lock() : nullptr;
}

}  // namespace

IPeerPtr PeerFromCallbackArg(void* arg) {
    return PeerOf(arg);
}

namespace {

// No exception may unwind into the engine.
template <class F>
void Guarded(void* arg, F&& f) {
    // A callback for a peer that is gone does nothing. Exceptions from the handler are swallowed,
    // so a failing handler drops that event silently.
    try {
        if (auto p = PeerOf(arg))
            f(*p);
    } catch (...) {
    }
}

void CbAddStream(void* a, rtc_handle s) {
    Guarded(a, [&](TPeer& p) { p.OnAddStream(s); });
}
void CbRemoveStream(void* a, rtc_handle) {
    Guarded(a, [&](TPeer& p) { p.OnRemoveStream(); });
}
void CbOpenChannel(void* a, rtc_handle c) {
    Guarded(a, [&](TPeer& p) { p.OnOpenDataChannel(c); });
}
void CbIceState(void* a, int s) {
    Guarded(a, [&](TPeer& p) { p.OnIceStateChanged(s); });
}
void CbCandidate(void* a, rtc_handle c) {
    Guarded(a, [&](TPeer& p) { p.OnIceCandidate(c); });
}
void CbSdp(void* a, rtc_handle s, int e) {
    Guarded(a, [&](TPeer& p) { p.OnCreateSdp(s, e); });
}
void CbMessage(void* a, const uint8_t* d, size_t n) {
    Guarded(a, [&](TPeer& p) { p.ReceiveMessage(d, n); });
}

// Builds an 18-character label: one random letter or digit followed by the 17-digit local time to
// the millisecond. Since sizeof counts the terminator, the modulus is 62, so rng() % 62 picks an
// index from 0 to 61. The shared generator is not locked here; callers must serialise it.
std::string ChannelLabel(std::mt19937& rng) {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    const auto now = std::chrono::system_clock::now();
    const LocalTime t = ToLocalTime(now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return std::string(1, kChars[rng() % (sizeof kChars - 1)]) + stamp;
}

}  // namespace

std::shared_ptr<TPeer> TPeer::Create(std::weak_ptr<IWebrtcClient> client, std::string id,
                                     int endPoint, std::string device, TPeerType type) {
    std::shared_ptr<TPeer> peer(
        new TPeer(std::move(client), std::move(id), endPoint, std::move(device), type));
    // Connect needs weak_from_this and shared_from_this, which work only once a shared_ptr owns
    // the object, so Connect cannot run inside the constructor.
    peer->Connect();
    return peer;
}

TPeer::TPeer(std::weak_ptr<IWebrtcClient> client, std::string id, int endPoint, std::string device,
             TPeerType type)
    : _client(std::move(client)), _id(std::move(id)), _endPoint(endPoint), _type(type) {
    _values.Device = std::move(device);
    // Clipboard and file sharing start on; the other values keep their defaults.
    _values.ShareClipboard = true;
    _values.ShareFiles = true;
}

void TPeer::Connect() {
    // The global list owns the anchor, so the raw pointer handed to the engine stays valid after
    // this peer is freed.
    _anchor = std::make_shared<Anchor>();
    _anchor->peer = weak_from_this();
    {
        std::lock_guard lock(g_anchorsMutex);
        Anchors().push_back(_anchor);
    }
    // Each observer carries the anchor as its argument, never this, so every callback goes through
    // PeerOf.
    _pcObserver = {_anchor.get(), CbAddStream, CbRemoveStream,
                   CbOpenChannel, CbIceState,  CbCandidate};
    _sdpObserver = {_anchor.get(), CbSdp};
    _dcObserver = {_anchor.get(), CbMessage};

    // Without a live client the observers are set up, but no connection is made and no status is
    // reported.
    auto client = Client();
    if (!client)
        return;
    _pc = client->CreatePeerConnection(&_pcObserver);
    const TKestApi& e = client->Engine();
    if (_pc == 0 && e.rtc_create_peerconnection) {
        // The engine is there but made no connection: nothing can follow, and
        // the session says so instead of connecting for ever. (Without an
        // engine at all, its loading already said why.)
        Fail(client, "[Connect] rtc_create_peerconnection failed: no connection to the host");
        return;
    }
    // Opens a channel only if it is not open yet and a connection exists; the label is the prefix
    // followed by the peer id. A failure is reported, but the remaining channels are still tried.
    auto open = [&](rtc_handle& channel, const std::string& prefix, TVRTCDataChannelPriority prio) {
        if (channel != 0 || _pc == 0)
            return;
        channel = e.rtc_create_datachannel(_pc, (prefix + _id).c_str(), &_dcObserver, 1, prio);
        if (channel == 0)
            client->DoError(shared_from_this(),
                            "[Connect] rtc_create_datachannel failed for " + prefix + _id);
    };
    // _dc and _dcDE get high priority; _dcFB and _dcFT get very low priority.
    open(_dc, "DataChannel_", DPC_kHigh);
    open(_dcDE, "DataChannelDE_", DPC_kHigh);
    open(_dcFB, "DataChannelFB_", DCP_kVeryLow);
    open(_dcFT, "DataChannelFT_", DCP_kVeryLow);
    client->AddLocalStream(_pc);
    // The first status comes before the peer is in any list.
    client->DoStatusChanged(shared_from_this(), CONNECTING);
}

void TPeer::Fail(const std::shared_ptr<IWebrtcClient>& client, const std::string& what) {
    // The first failure is the news: steps queued behind it (an answer to an
    // offer that was refused) fail only because of it.
    if (_failed.exchange(true))
        return;
    client->DoError(shared_from_this(), what);
    client->DoStatusChanged(shared_from_this(), FAILED);
}

TPeer::~TPeer() {
    ClearFrame();
    auto client = Client();
    // File transfer channels are closed newest first while the lock is held.
    std::lock_guard lock(_extraMutex);
    if (client && client->Engine().rtc_close_datachannel)
        for (auto it = _fileTransferChannels.rbegin(); it != _fileTransferChannels.rend(); ++it)
            client->Engine().rtc_close_datachannel(*it);
    _fileTransferChannels.clear();
}

// The copy is taken under the lock, and the version fields, which are stored apart from _values,
// are merged into it.
TPeerValues TPeer::GetValues() const {
    std::lock_guard lock(_valuesMutex);
    TPeerValues v = _values;
    v.FullRemoteVersion = _fullVersion;
    v.JSONVer = _jsonVer;
    return v;
}

// The version fields are kept both inside _values and in their separate members, so GetValues
// reads back what was set.
void TPeer::SetValues(const TPeerValues& values) {
    std::lock_guard lock(_valuesMutex);
    _values = values;
    _fullVersion = values.FullRemoteVersion;
    _jsonVer = values.JSONVer;
}

// Read, change and write-back all happen under one lock, so two concurrent updates cannot
// overwrite each other. Note that change runs while the lock is held.
void TPeer::UpdateValues(const std::function<void(TPeerValues&)>& change) {
    std::lock_guard lock(_valuesMutex);
    TPeerValues v = _values;
    v.FullRemoteVersion = _fullVersion;
    v.JSONVer = _jsonVer;
    change(v);
    _values = v;
    _fullVersion = v.FullRemoteVersion;
    _jsonVer = v.JSONVer;
}

std::string TPeer::GetDevice() const {
    std::lock_guard lock(_valuesMutex);
    return _values.Device;
}

bool TPeer::GetAllowJSONFileTransfer() const {
    return GetProfile().AcceptsJson();
}

// Gathers pieces until one arrives with last set. Each accepted piece returns everything gathered
// so far, and last empties the cache. If a piece would push the cache past kClipboardCacheLimit,
// the cache is freed. That piece and every later one, up to and including the next last, then
// return nullopt. For example, with the cache one byte below the limit, a 2-byte piece starts
// dropping.
std::optional<std::string> TPeer::TakeClipboardPiece(const std::string& piece, bool last) {
    std::lock_guard lock(_clipboardMutex);
    if (!_clipboardDropping && _clipboardCache.size() + piece.size() > kClipboardCacheLimit) {
        _clipboardDropping = true;
        // Swapping with an empty string releases the buffer, where clear() would keep its
        // capacity.
        std::string().swap(_clipboardCache);
    }
    if (_clipboardDropping) {
        if (last)
            _clipboardDropping = false;
        return std::nullopt;
    }
    _clipboardCache += piece;
    // A copy, so the cache can be cleared while the caller keeps the result.
    std::string whole = _clipboardCache;
    if (last)
        _clipboardCache.clear();
    return whole;
}

void TPeer::SetLocalVideoTrack(rtc_handle track) {
    _localVideo = track;
    // Without the lookup function, _sender keeps its earlier value.
    if (auto c = Client(); c && c->Engine().rtc_get_sender_for_track)
        _sender = c->Engine().rtc_get_sender_for_track(_pc, track);
}

rtc_handle TPeer::CreateDataChannelOrdered(std::string& label, TVRTCDataChannelPriority priority) {
    auto client = Client();
    if (!client || _pc == 0 || !client->Engine().rtc_create_datachannel)
        return 0;
    // The generator and its mutex are shared by all peers, hence the lock around ChannelLabel.
    static std::mt19937 rng{std::random_device{}()};
    static std::mutex rngMutex;
    {
        std::lock_guard lock(rngMutex);
        label = ChannelLabel(rng);
    }
    const rtc_handle channel =
        client->Engine().rtc_create_datachannel(_pc, label.c_str(), &_dcObserver, 1, priority);
    // Only channels actually created are recorded, and the destructor closes them.
    if (channel) {
        std::lock_guard lock(_extraMutex);
        _fileTransferChannels.push_back(channel);
    }
    return channel;
}

// Closes the channel even when it is not recorded. erase removes every recorded copy of the
// handle.
void TPeer::CloseDataChannel(rtc_handle channel) {
    if (auto c = Client(); c && c->Engine().rtc_close_datachannel)
        c->Engine().rtc_close_datachannel(channel);
    std::lock_guard lock(_extraMutex);
    std::erase(_fileTransferChannels, channel);
}

// A non-zero engine result counts as accepted. Both send functions must be present, even though
// each call uses only one of them.
bool TPeer::Send(rtc_handle channel, const TBytes& message, bool binary) {
    auto client = Client();
    if (!client)
        return false;
    const TKestApi& e = client->Engine();
    if (!e.rtc_send_data || !e.rtc_send_dataByte)
        return false;  // no engine
    return binary ? e.rtc_send_dataByte(channel, reinterpret_cast<const uint8_t*>(message.data()),
                                        message.size()) != 0
                  : e.rtc_send_data(channel, message.data(), message.size()) != 0;
}

// Tags by channel: _dc carries '0' text, '8' print data, '4' clipboard, '9' HDROP, '5' chat, '6'
// icon and the 'C' clipboard pieces. _dcDE carries '3' desktop events, and '1' bytes go to the
// given channel. ReceiveMessage reads the same tags.
bool TPeer::SendDataToPeer(const std::string& text) {
    return Send(_dc, "0" + text, false);
}
bool TPeer::SendDataToPeer(const TBytes& data, rtc_handle channel) {
    return Send(channel, "1" + data, true);
}
// Tag '2', then the list type, then each entry followed by CR LF, the last one included.
bool TPeer::SendFileListToPeer(const std::vector<std::string>& list, char listType) {
    std::string message = std::string("2") + listType;
    for (const auto& line : list)
        message += line + "\r\n";
    return Send(_dcFB, message, false);
}
// Tag '7', then the list type, then the entries joined by '#' with no trailing separator.
bool TPeer::SendFileListToPeerOO(const std::vector<std::string>& list, char listType) {
    std::string message = std::string("7") + listType;
    for (std::size_t i = 0; i < list.size(); ++i)
        message += (i ? "#" : "") + list[i];
    return Send(_dcFB, message, false);
}
// Sent without a tag, so data must already start with one.
bool TPeer::SendFileListToPeer(const TBytes& data) {
    return Send(_dcFB, data, false);
}
bool TPeer::SendFileToPrinter(const TBytes& data) {
    return Send(_dc, "8" + data, false);
}
bool TPeer::SendDesktopEvent(const TBytes& data) {
    return Send(_dcDE, "3" + data, true);
}
bool TPeer::SendClipboard(const TBytes& data) {
    return Send(_dc, "4" + data, true);
}
// A 4-byte prefix that differs between the last piece and the others. error is filled only when
// the engine refuses the piece.
bool TPeer::SednClipboardEX(const TBytes& data, bool last, std::string& error) {
    error.clear();
    const TBytes prefix = last ? TBytes("C\0E\0", 4) : TBytes("C\0C\0", 4);
    const bool ok = Send(_dc, prefix + data, true);
    if (!ok)
        error = "the clipboard piece was not accepted";
    return ok;
}
bool TPeer::SendClipboardHDROP(const TBytes& data) {
    return Send(_dc, "9" + data, true);
}
bool TPeer::SendChatMessage(const TBytes& data) {
    return Send(_dc, "5" + data, true);
}
bool TPeer::SendIconToPeer(const TBytes& data) {
    return Send(_dc, "6" + data, true);
}

// Empty or null input is ignored, so message[0] is always readable.
void TPeer::ReceiveMessage(const uint8_t* data, size_t length) {
    auto client = Client();
    if (!client || !data || length == 0)
        return;
    const TBytes message(reinterpret_cast<const char*>(data), length);
    const IPeerPtr self = shared_from_this();
    // Returns the message after its first drop bytes, or empty when nothing is left; for example,
    // rest(1) of "0abc" is "abc" and rest(5) is empty.
    const auto rest = [&](std::size_t drop) {
        return drop >= message.size() ? TBytes() : message.substr(drop);
    };
    // A tag or list type is one ASCII character; anything else reads as 'X'.
    const auto charAt = [&](std::size_t i) {
        return i < message.size() && static_cast<unsigned char>(message[i]) < 0x80 ? message[i]
                                                                                   : 'X';
    };
    switch (message[0]) {
        case '0':
            client->DoReceiveData(self, rest(1));
            break;
        case '1':
            client->DoReceiveDataByte(self, rest(1));
            break;
        case '2':
            switch (charAt(1)) {
                case 'D':
                    client->DoReceiveFilesDeleted(self, rest(2));
                    break;
                case 'L':
                    client->DoReceiveFilesList(self, rest(2));
                    break;
                case 'R':
                    client->DoReceiveFilesToDelete(self, rest(2));
                    break;
                case 'S':
                    client->DoReceiveFilesToSend(self, rest(2));
                    break;
                // An unknown list type keeps its character as the first byte of the passed list.
                default:
                    client->DoReceiveFilesList(self, rest(1));
                    break;
            }
            break;
        case '3':
            client->DoReceiveDesktopEvent(self, rest(1));
            break;
        case '4':
            // When the peer profile sends the clipboard in pieces, one more byte after the tag is
            // dropped.
            client->DoReceiveClipboard(self, rest(GetProfile().ClipboardInPieces() ? 2 : 1));
            break;
        case '5':
            client->DoReceiveChatMessage(self, rest(1));
            break;
        case '6':
            client->DoReceiveCustomScreenIcon(self, rest(1));
            break;
        case '7': {
            const char type = charAt(1);
            // A missing or non-ASCII type, or a literal 'X', drops the message.
            if (type != 'X')
                client->DoReceiveFilesListFOO(self, type, rest(2));
            break;
        }
        // Body layout: an 18-character id, 3-character chunk, 3-character count and 6-character
        // size fields, size bytes of data, then the rest. For example, a size field of "   100"
        // needs at least 130 bytes; data is bytes 30 to 129 and the rest starts at 130. Fields
        // that are not numbers read as 0.
        case '8': {
            const TBytes body = rest(1);
            if (body.size() < 30)
                return;
            const std::string id = body.substr(0, 18);
            const int chunk = StrToIntDef(TrimText(body.substr(18, 3)), 0);
            const int count = StrToIntDef(TrimText(body.substr(21, 3)), 0);
            const int size = StrToIntDef(TrimText(body.substr(24, 6)), 0);
            if (size < 0 || body.size() < 30 + static_cast<std::size_t>(size))
                return;
            client->DoReceiveFileToPrint(self, id, chunk, count, size, body.substr(30 + size),
                                         body.substr(30, size));
            break;
        }
        case '9':
            client->DoReceiveClipboardHDROP(self, rest(1));
            break;
        // Both bytes of the prefix that SednClipboardEX adds are dropped.
        case 'C':
            client->DoReceiveClipboardEX(self, rest(2));
            break;
        default:
            break;
    }
}

void TPeer::OnCreateSdp(rtc_handle sdp, int error) {
    auto client = Client();
    if (!client || !client->Engine().rtc_set_sdp)
        return;
    if (error != 0) {
        // The engine hands the reason over as the text of an "error" description.
        std::string why = "no reason given";
        const TKestApi& e = client->Engine();
        const int typeSize = e.rtc_get_sdpTypeSize(sdp), textSize = e.rtc_get_sdpSize(sdp);
        // Both sizes must be positive and the text under 4096 bytes; each buffer gets one extra
        // byte for the terminator, which the resize then cuts off.
        if (typeSize > 0 && textSize > 0 && textSize < 4096) {
            std::string type(static_cast<std::size_t>(typeSize) + 1, '\0');
            std::string text(static_cast<std::size_t>(textSize) + 1, '\0');
            if (e.rtc_get_sdp_var(sdp, type.data(), typeSize + 1, text.data(), textSize + 1)) {
                type.resize(static_cast<std::size_t>(typeSize));
                text.resize(static_cast<std::size_t>(textSize));
                if (type == "error")
                    why = text;
            }
        }
        Fail(client, "[OnCreateSdp] " + why);
        return;
    }
    // Failures of setting it come back through this callback with an error.
    client->Engine().rtc_set_sdp(_pc, sdp, 1, &_sdpObserver);
    // Reported right after the set request, before the engine answers it.
    client->DoCreateSuccess(shared_from_this(), sdp);
}

void TPeer::OnAddStream(rtc_handle stream) {
    if (auto c = Client())
        c->DoAddRemoteStream(shared_from_this(), stream);
}

void TPeer::OnRemoveStream() {
    // Losing the remote stream removes the whole peer from the client by id.
    if (auto c = Client())
        c->RemovePeer(_id);
}

void TPeer::OnOpenDataChannel(rtc_handle channel) {
    // A newly opened remote channel replaces the previous one, and it is observed by the same
    // observer, so its messages reach ReceiveMessage.
    _receiveChannel = channel;
    if (auto c = Client(); c && c->Engine().rtc_datachannel_observe)
        c->Engine().rtc_datachannel_observe(channel, &_dcObserver);
}

void TPeer::OnIceStateChanged(int state) {
    const auto mapped = StateFromIce(state);
    if (!mapped)
        return;
    if (auto c = Client())
        c->DoStatusChanged(shared_from_this(), *mapped);
}

void TPeer::OnIceCandidate(rtc_handle candidate) {
    if (auto c = Client())
        c->DoAddIceCandidate(shared_from_this(), candidate);
}

// ---- TPeersConnected --------------------------------------------------------

std::size_t TPeersConnected::Count() const {
    std::shared_lock lock(_lock);
    return _map.size();
}

void TPeersConnected::Clear() {
    // The peers are released only after the lock is dropped, so their destructors run outside it.
    std::map<std::string, IPeerPtr> doomed;
    {
        std::unique_lock lock(_lock);
        doomed.swap(_map);
    }
}

bool TPeersConnected::AddOrReplace(const IPeerPtr& peer) {
    if (!peer)
        return false;
    IPeerPtr previous;
    {
        std::unique_lock lock(_lock);
        // operator[] creates an empty slot for a new id. The peer being replaced moves into
        // previous, so it is released after the lock is dropped.
        auto& slot = _map[peer->GetIdPeer()];
        previous = std::move(slot);
        slot = peer;
    }
    return true;
}

bool TPeersConnected::TryGetPeer(const std::string& id, IPeerPtr& peer) const {
    std::shared_lock lock(_lock);
    auto it = _map.find(id);
    if (it == _map.end())
        return false;
    peer = it->second;
    return true;
}

std::vector<IPeerPtr> TPeersConnected::ToArray() const {
    std::shared_lock lock(_lock);
    std::vector<IPeerPtr> out;
    for (auto& [id, p] : _map)
        out.push_back(p);
    return out;
}

bool TPeersConnected::Exists(const std::string& id) const {
    std::shared_lock lock(_lock);
    return _map.count(id) != 0;
}

IPeerPtr TPeersConnected::RemoveById(const std::string& id) {
    std::unique_lock lock(_lock);
    auto it = _map.find(id);
    if (it == _map.end())
        return nullptr;
    IPeerPtr p = std::move(it->second);
    _map.erase(it);
    return p;
}

bool TPeersConnected::Remove(const IPeerPtr& peer) {
    if (!peer)
        return false;
    std::unique_lock lock(_lock);
    auto it = _map.find(peer->GetIdPeer());
    // Only the very same object is removed, so a newer peer stored under the same id stays.
    if (it == _map.end() || it->second != peer)
        return false;
    _map.erase(it);
    return true;
}

bool TPeersConnected::ExtractById(const std::string& id, IPeerPtr& peer) {
    peer = RemoveById(id);
    return peer != nullptr;
}

bool TPeersConnected::WithPeer(const std::string& id,
                               const std::function<void(const IPeerPtr&)>& proc) const {
    if (!proc)
        return false;
    std::shared_lock lock(_lock);
    auto it = _map.find(id);
    if (it == _map.end())
        return false;
    // proc runs while the shared lock is held, so writers wait until it returns.
    proc(it->second);
    return true;
}

bool TPeersConnected::GetOrAdd(const std::string& id, const std::function<IPeerPtr()>& factory,
                               IPeerPtr& peer) {
    // The factory runs under the exclusive lock, so only one caller can create a peer for an id.
    // False means an existing peer was found (and is returned), or no peer was made. Without a
    // factory, peer is left unchanged.
    std::unique_lock lock(_lock);
    auto it = _map.find(id);
    if (it != _map.end()) {
        peer = it->second;
        return false;
    }
    if (!factory)
        return false;
    peer = factory();
    if (!peer)
        return false;
    _map[id] = peer;
    return true;
}

}  // namespace orvane
