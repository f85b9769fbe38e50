// The transports below the data channels, sized for bulk transfers over
// long, fast links: the UDP sockets' kernel buffers and the SCTP
// association's receive window.
#pragma once

#include <cstddef>
#include <memory>

#include "api/packet_socket_factory.h"
#include "api/transport/sctp_transport_factory_interface.h"
#include "net/dcsctp/public/dcsctp_options.h"
#include "rtc_base/socket_factory.h"
#include "rtc_base/thread.h"

namespace kest {

// What the engine asks of the kernel for each UDP socket, both ways. The
// kernel may give less (net.core.rmem_max / wmem_max); the first socket logs
// what it got.
constexpr int kSocketBufferBytes = 4 << 20;

// What this side lets a peer have in flight towards it (the receive window
// it advertises). The library's 5 MiB let a sender in slow start run far
// past a long link's bottleneck queue, and the library's SCTP recovers
// slowly from the burst of losses that follows (20 Mbit/s with 150 ms round
// trip and a 300 ms queue: 16 % of the link, against 89 % with 1 MiB). 1 MiB covers the
// bandwidth-delay product of 100 Mbit/s at 80 ms, or 50 Mbit/s at 160 ms.
constexpr std::size_t kSctpReceiveWindowBytes = 1 << 20;

// The library's SCTP options with the engine's receive window. Only a local
// limit changes: the peer sees the advertised window in the handshake and in
// each acknowledgement, as with any other window; the description (and its
// a=max-message-size) is unchanged.
dcsctp::DcSctpOptions TunedSctpOptions(const dcsctp::DcSctpOptions& library);

std::unique_ptr<rtc::PacketSocketFactory> CreateTunedPacketSockets(rtc::SocketFactory* sockets);
std::unique_ptr<webrtc::SctpTransportFactoryInterface> CreateTunedSctp(rtc::Thread* network);

}  // namespace kest
