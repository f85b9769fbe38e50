/*
 * Adapts a desktop control to the transfer engine's link interface and wires the two together.
 * TDesktopControlLink holds the control only weakly, so each method first locks it and answers
 * with an empty id, an unknown peer, false, -1 or 0 once the control is gone. AttachFileTransfer
 * creates the engine on such a link. It routes the control's incoming transfer text, JSON, chunk
 * packs and folder lists into the engine through weak pointers, and sends the engine's folder
 * lists and log lines back through the control. DetachFileTransfer clears those control callbacks
 * before it shuts the engine down, so no new message arrives during shutdown.
 */
#include "transfer/session_link.h"

#include <thread>

#include "app/shared_types.h"
#include "session/protocol.h"
#include "session/session_log_lines.h"

namespace orvane {

using namespace std::chrono;

std::string TDesktopControlLink::LocalId() const {
    auto c = _control.lock();
    return c ? c->GetID() : std::string();
}

// Builds a snapshot of the peer. While the control or the peer is missing, the result keeps its
// defaults with known false, which TransferLiveness reads as PeerGone.
TTransferPeer TDesktopControlLink::Peer(const std::string& id) const {
    TTransferPeer p;
    auto c = _control.lock();
    if (!c)
        return p;
    IPeerPtr peer = c->GetPeer(id);
    if (!peer)
        return p;
    const TPeerValues v = peer->GetValues();
    p.known = true;
    const auto s = peer->GetConnectionStatus();
    // A status in neither list leaves both connected and lost false, so such a peer is still
    // waited on until TransferLiveness reports NeverConnected after the stall limit.
    p.connected = s == pcCONNECTED || s == pcCOMPLETED;
    p.lost = s == pcDISCONNECTED || s == pcFAILED || s == pcCLOSED;
    p.acceptJson = c->PeerAcceptJSON(id);
    p.fullVersion = v.FullRemoteVersion;
    p.device = v.Device;
    p.connection = peer->GetPc();
    // The general channel closes with the data transport (also when the
    // transport gives up under a connection that still reports itself up).
    if (auto client = c->GetClientWebRTC(); client && client->Engine().rtc_datachannel_state)
        if (const auto channel = peer->DataChannel())
            p.channelsOpen = client->Engine().rtc_datachannel_state(channel) < 2;
    return p;
}

bool TDesktopControlLink::AcceptsJson(const std::string& id) const {
    auto c = _control.lock();
    return c && c->PeerAcceptJSON(id);
}

bool TDesktopControlLink::SendText(const std::string& idPeer, const std::string& text,
                                   int timeoutMs) {
    auto c = _control.lock();
    // Text goes on the general channel, named by a zero channel value.
    uint64_t none = 0;
    return c && c->SecureSendPackToPeer(idPeer, PkT_TXT, text, none, false, "", timeoutMs);
}

bool TDesktopControlLink::SendChunk(const std::string& idPeer, uint64_t& channel, bool create,
                                    const std::string& pack, int timeoutMs) {
    auto c = _control.lock();
    if (!c)
        return false;
    if (create) {
        IPeerPtr peer = c->GetPeer(idPeer);
        auto client = c->GetClientWebRTC();
        if (!peer || !client)
            return false;
        std::string label;
        // The new channel is written to the caller's `channel` at once, so the caller learns it
        // even when the later send fails; a zero result means none was created.
        channel = peer->CreateDataChannelOrdered(label, DPC_kLow);
        if (!channel)
            return false;
        c->WriteLog(session_lines::kDataChannelCreated + label);
        // A new channel takes a moment to open; sending before would only be
        // retried 50 ms later.
        const auto state = client->Engine().rtc_datachannel_state;
        // Polls every 1 ms while the state reads 0, for at most timeoutMs. The chunk is then sent
        // whatever the state, and a missing state hook skips the wait.
        const auto until = steady_clock::now() + milliseconds(timeoutMs);
        while (state && state(channel) == 0 && steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
    }
    return c->SecureSendPackToPeer(idPeer, PkT_FileChunk, "", channel, false, pack, timeoutMs);
}

int64_t TDesktopControlLink::BufferedAmount(uint64_t channel) const {
    auto c = _control.lock();
    auto client = c ? c->GetClientWebRTC() : nullptr;
    // -1 means unknown: TDrainRate::Sample skips such samples and WaitForRoom treats a negative
    // amount as room, so the following send is what reports the failure.
    if (!client || !client->Engine().rtc_get_buffered_amount)
        return -1;
    return client->Engine().rtc_get_buffered_amount(channel);
}

int64_t TDesktopControlLink::MaxSendQueue(uint64_t channel) const {
    auto c = _control.lock();
    auto client = c ? c->GetClientWebRTC() : nullptr;
    // 0 stands for unknown, which WaterMarks and AdaptiveHighWater read as no channel limit.
    if (!client || !client->Engine().rtc_get_dc_statistics)
        return 0;
    int64_t maxQueue = 0;
    if (!client->Engine().rtc_get_dc_statistics(channel, &maxQueue, nullptr, nullptr, nullptr,
                                                nullptr))
        return 0;
    return maxQueue;
}

void TDesktopControlLink::CloseChannel(const std::string& idPeer, uint64_t channel) {
    auto c = _control.lock();
    if (!c)
        return;
    if (IPeerPtr peer = c->GetPeer(idPeer))
        peer->CloseDataChannel(channel);
}

std::shared_ptr<TVRTCFileTransfer> AttachFileTransfer(
    const std::shared_ptr<TVRTCDesktopControl>& control, std::shared_ptr<IFileAccessPolicy> access,
    bool hostRole) {
    auto engine = TVRTCFileTransfer::Create(std::make_shared<TDesktopControlLink>(control),
                                            std::move(access), hostRole);
    std::weak_ptr<TVRTCFileTransfer> weak = engine;
    std::weak_ptr<TVRTCDesktopControl> weakControl = control;
    // Log lines go through the control while it lives and are dropped after.
    engine->Log = [weakControl](const std::string& line, bool error) {
        if (auto c = weakControl.lock())
            c->WriteLog(line, error);
    };
    // Returns false for a frame that is not a transfer command, so the control can treat it
    // otherwise. A parsed message counts as handled even when the engine is already gone.
    control->OnTransferText = [weak](const IPeerPtr& peer, const TTextFrame& frame) {
        auto m = ParseText(frame);
        if (!m)
            return false;
        if (auto e = weak.lock())
            e->ReceiveMessage(peer->GetIdPeer(), *m);
        return true;
    };
    control->OnTransferJson = [weak](const IPeerPtr& peer, const nlohmann::ordered_json& msg) {
        auto m = ParseJson(msg);
        if (!m)
            return false;
        if (auto e = weak.lock())
            e->ReceiveMessage(peer->GetIdPeer(), *m);
        return true;
    };
    control->OnFileChunk = [weak](const IPeerPtr& peer, const TBytes& pack) {
        if (auto e = weak.lock())
            e->DoWriteChunkReceived(peer->GetIdPeer(), pack);
    };
    control->OnReceiveFolderList = [weak](const IPeerPtr& peer,
                                          const std::vector<std::string>& lines) {
        if (auto e = weak.lock())
            e->ReceiveFolderList(peer->GetIdPeer(), lines, peer->GetDevice());
    };
    // Folder lists go out in pieces of at most about 200000 bytes, each line counted with 2 extra
    // bytes; a peer that is no longer known gets nothing.
    engine->OnSendFolderList = [weakControl](const std::string& idPeer,
                                             const std::vector<std::string>& lines) {
        auto c = weakControl.lock();
        IPeerPtr peer = c ? c->GetPeer(idPeer) : nullptr;
        if (!peer)
            return;
        // One message stays below the channel's limit: cut long lists.
        std::vector<std::string> part;
        std::size_t bytes = 0;
        for (const auto& line : lines) {
            // With lines of 99998 bytes, the first two fill exactly 200000 and stay together, and
            // the third would exceed the limit and starts a new piece. A single line longer than
            // the limit still goes, alone, because a piece is only cut when it already holds
            // something.
            if (bytes + line.size() + 2 > 200000 && !part.empty()) {
                peer->SendFileListToPeer(part, 'S');
                part.clear();
                bytes = 0;
            }
            part.push_back(line);
            bytes += line.size() + 2;
        }
        if (!part.empty())
            peer->SendFileListToPeer(part, 'S');
    };
    return engine;
}

void DetachFileTransfer(const std::shared_ptr<TVRTCDesktopControl>& control,
                        const std::shared_ptr<TVRTCFileTransfer>& engine) {
    // Callbacks are cleared first so the control hands nothing more to an engine that is stopping;
    // either argument may be null.
    if (control) {
        control->OnTransferText = nullptr;
        control->OnTransferJson = nullptr;
        control->OnFileChunk = nullptr;
        control->OnReceiveFolderList = nullptr;
    }
    if (engine)
        engine->Shutdown();
}

}  // namespace orvane
