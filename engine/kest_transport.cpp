#include "engine/kest_transport.h"

#include <atomic>
#include <string>

#include "engine/kest_internal.h"
#include "media/sctp/dcsctp_transport.h"
#include "net/dcsctp/public/dcsctp_socket_factory.h"
#include "p2p/base/basic_packet_socket_factory.h"
#include "rtc_base/async_packet_socket.h"
#include "rtc_base/async_udp_socket.h"
#include "rtc_base/socket.h"
#include "system_wrappers/include/clock.h"

namespace kest {

namespace {

// Received packets wait in the socket's kernel buffer until the network
// thread reads them. The kernel's default (about 200 KB, some 90 packets on
// loopback) overflows whenever that thread is held for a few milliseconds at
// 100 Mbit/s, and each overflow is a loss that halves the SCTP congestion
// window: on a long link the window then grows back by one packet per round
// trip, and the transfer never fills the link.
//
// The library's video channel sets its own sizes (256 KiB to receive, 64 KiB
// to send) on the transport it shares with the data channels once the call
// has video; the socket keeps whichever is larger.
class TunedUdpSocket : public rtc::AsyncUDPSocket {
  public:
    TunedUdpSocket(rtc::Socket* socket, int floor) : rtc::AsyncUDPSocket(socket), _floor(floor) {}
    int SetOption(rtc::Socket::Option opt, int value) override {
        if ((opt == rtc::Socket::OPT_RCVBUF || opt == rtc::Socket::OPT_SNDBUF) && value < _floor)
            value = _floor;
        return rtc::AsyncUDPSocket::SetOption(opt, value);
    }

  private:
    const int _floor;
};

class TunedPacketSockets : public rtc::BasicPacketSocketFactory {
  public:
    explicit TunedPacketSockets(rtc::SocketFactory* sockets)
        : rtc::BasicPacketSocketFactory(sockets), _sockets(sockets) {}

    rtc::AsyncPacketSocket* CreateUdpSocket(const rtc::SocketAddress& local, uint16_t min_port,
                                            uint16_t max_port) override {
        const int asked = kSocketBufferBytes;
        std::unique_ptr<rtc::Socket> socket(_sockets->CreateSocket(local.family(), SOCK_DGRAM));
        if (!socket)
            return nullptr;
        // As the library binds: the system's choice of port, or the first free in the range.
        int bound = -1;
        if (min_port == 0 && max_port == 0)
            bound = socket->Bind(local);
        for (int port = min_port; bound < 0 && port != 0 && port <= max_port; ++port)
            bound = socket->Bind(rtc::SocketAddress(local.ipaddr(), port));
        if (bound < 0) {
            Log(1, "UDP bind failed: error " + std::to_string(socket->GetError()));
            return nullptr;
        }
        auto* udp = new TunedUdpSocket(socket.release(), asked);
        udp->SetOption(rtc::Socket::OPT_RCVBUF, asked);
        udp->SetOption(rtc::Socket::OPT_SNDBUF, asked);
        Report(*udp, asked);
        return udp;
    }

  private:
    // Once per process: what the kernel granted, and what limits it when short.
    static void Report(rtc::AsyncPacketSocket& socket, int asked) {
        static std::atomic<bool> reported{false};
        if (reported.exchange(true))
            return;
        int received = 0, sent = 0;
        socket.GetOption(rtc::Socket::OPT_RCVBUF, &received);
        socket.GetOption(rtc::Socket::OPT_SNDBUF, &sent);
        // Linux reports twice what it grants the data (the rest is its bookkeeping).
        const std::string text = "UDP socket buffers: asked " + std::to_string(asked) +
                                 " bytes, the kernel gave " + std::to_string(received / 2) +
                                 " to receive and " + std::to_string(sent / 2) + " to send";
        if (received / 2 < asked || sent / 2 < asked)
            Log(1, text +
                       ": a fast link loses packets whenever the network thread is held "
                       "(raise net.core.rmem_max and net.core.wmem_max)");
        else
            Log(0, text);
    }

    rtc::SocketFactory* _sockets;
};

class TunedSctpSockets : public dcsctp::DcSctpSocketFactory {
  public:
    std::unique_ptr<dcsctp::DcSctpSocketInterface> Create(
        absl::string_view log_prefix, dcsctp::DcSctpSocketCallbacks& callbacks,
        std::unique_ptr<dcsctp::PacketObserver> packet_observer,
        const dcsctp::DcSctpOptions& options) override {
        return dcsctp::DcSctpSocketFactory::Create(
            log_prefix, callbacks, std::move(packet_observer), TunedSctpOptions(options));
    }
};

class TunedSctp : public webrtc::SctpTransportFactoryInterface {
  public:
    explicit TunedSctp(rtc::Thread* network) : _network(network) {}
    std::unique_ptr<cricket::SctpTransportInternal> CreateSctpTransport(
        rtc::PacketTransportInternal* transport) override {
        return std::make_unique<webrtc::DcSctpTransport>(_network, transport,
                                                         webrtc::Clock::GetRealTimeClock(),
                                                         std::make_unique<TunedSctpSockets>());
    }

  private:
    rtc::Thread* _network;
};

}  // namespace

dcsctp::DcSctpOptions TunedSctpOptions(const dcsctp::DcSctpOptions& library) {
    dcsctp::DcSctpOptions o = library;
    o.max_receiver_window_buffer_size = kSctpReceiveWindowBytes;
    return o;
}

std::unique_ptr<rtc::PacketSocketFactory> CreateTunedPacketSockets(rtc::SocketFactory* sockets) {
    return std::make_unique<TunedPacketSockets>(sockets);
}

std::unique_ptr<webrtc::SctpTransportFactoryInterface> CreateTunedSctp(rtc::Thread* network) {
    return std::make_unique<TunedSctp>(network);
}

}  // namespace kest
