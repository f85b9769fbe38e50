#pragma once
// What the transfer engine needs of the session: who this side is, what it
// knows of a peer, and the sends. The desktop control provides it in the
// programs; a unit test may provide its own.

#include <cstdint>
#include <string>

#include "app/host_profile.h"

namespace orvane {

struct TTransferPeer {
    bool known = false;
    bool connected = false;
    bool lost = false;  // disconnected, failed or closed
    bool acceptJson = false;
    int fullVersion = 0;
    std::string device = kDevicePC;
    // The connection the peer is reached on now (0: unknown); a reconnection
    // gives another, and whatever was in flight on the old one is lost.
    uint64_t connection = 0;
    // False once the peer's channels have closed under a connection that may
    // still report itself connected (the data transport gave up).
    bool channelsOpen = true;
};

class ITransferLink {
  public:
    virtual ~ITransferLink() = default;
    virtual std::string LocalId() const = 0;
    virtual TTransferPeer Peer(const std::string& id) const = 0;
    // Whether messages to the peer go as JSON: asked before every message, so
    // it must cost less than the whole of Peer().
    virtual bool AcceptsJson(const std::string& id) const { return Peer(id).acceptJson; }
    // A text command (or JSON message) on the general channel, with retry.
    virtual bool SendText(const std::string& idPeer, const std::string& text, int timeoutMs) = 0;
    // A chunk pack on `channel`; with `create` a new ordered channel is opened
    // first and returned in `channel`.
    virtual bool SendChunk(const std::string& idPeer, uint64_t& channel, bool create,
                           const std::string& pack, int timeoutMs) = 0;
    // Bytes queued on a channel and its largest send queue (0: unknown).
    virtual int64_t BufferedAmount(uint64_t channel) const = 0;
    virtual int64_t MaxSendQueue(uint64_t channel) const = 0;
    virtual void CloseChannel(const std::string& idPeer, uint64_t channel) = 0;
};

}  // namespace orvane
