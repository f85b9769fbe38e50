// The peers' data-channel messages handed on to the client's events, the peer
// kept alive for the time of the event.

#include "rtc/webrtc_client.h"

namespace orvane {

// Hands each data-channel message a peer delivers on to the matching client event. Every DoReceive
// method wraps its event call in Forward, which drops a message that comes with no peer, calls
// KeepTempPeer with the peer and then runs the handler at once on the calling thread. An event
// left unset is skipped, so a message nobody listens for is discarded. Clipboard text sent in
// pieces is joined on the peer, and OnReceiveCliBoard then gets the joined result rather than the
// last piece.
template <class F>
void TWebRtcClientVcl::Forward(const IPeerPtr& peer, const F& event) {
    // A null peer means no event fires at all, whatever the payload.
    if (!peer)
        return;
    // KeepTempPeer runs first, so the peer is handed over before any handler sees it.
    KeepTempPeer(peer);
    // The lambdas capture the arguments by reference; this holds because they run here, before the
    // DoReceive method that built them returns.
    event();
}

void TWebRtcClientVcl::DoReceiveData(const IPeerPtr& p, const std::string& d) {
    Forward(p, [&] {
        if (OnReceiveData)
            OnReceiveData(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveDataByte(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveDataByte)
            OnReceiveDataByte(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveFilesList(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveFilesList)
            OnReceiveFilesList(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveFilesListFOO(const IPeerPtr& p, char t, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveFilesListFOO)
            OnReceiveFilesListFOO(p, t, d);
    });
}
void TWebRtcClientVcl::DoReceiveFilesToDelete(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveFilesToDelete)
            OnReceiveFilesToDelete(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveFilesDeleted(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveFilesDeleted)
            OnReceiveFilesDeleted(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveFilesToSend(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveFilesToSend)
            OnReceiveFilesToSend(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveDesktopEvent(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveDesktopEvent)
            OnReceiveDesktopEvent(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveClipboard(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveCliBoard)
            OnReceiveCliBoard(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveClipboardHDROP(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveCliBoardHDROP)
            OnReceiveCliBoardHDROP(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveChatMessage(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveChatMessage)
            OnReceiveChatMessage(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveCustomScreenIcon(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        if (OnReceiveCustomScreenIcon)
            OnReceiveCustomScreenIcon(p, d);
    });
}
void TWebRtcClientVcl::DoReceiveFileToPrint(const IPeerPtr& p, const std::string& idFile, int chunk,
                                            int numChunk, int chunkSize,
                                            const std::string& checksum, const TBytes& data) {
    Forward(p, [&] {
        if (OnReceiveFileToPrint)
            OnReceiveFileToPrint(p, idFile, chunk, numChunk, chunkSize, checksum, data);
    });
}

void TWebRtcClientVcl::DoReceiveClipboardEX(const IPeerPtr& p, const TBytes& d) {
    Forward(p, [&] {
        // A message shorter than the two-byte marker is dropped, and with no OnReceiveCliBoard
        // listener the pieces are not stored on the peer at all.
        if (!OnReceiveCliBoard || d.size() < 2)
            return;
        // A long clipboard text in pieces: "E" marks the last, "C" more to
        // come, as one UTF-16LE unit. The pieces are joined as bytes, so a
        // character cut between two pieces is whole again.
        const bool last = d[0] == 'E' && d[1] == '\0';
        // Only the bytes after the marker are content: for "C\0abc" the peer is given "abc" with
        // last false.
        const auto whole = p->TakeClipboardPiece(d.substr(2), last);
        // An empty result is taken as the joined text having passed kClipboardCacheLimit, so the
        // text is dropped with a log line and no event fires.
        if (!whole) {
            Log("[DoReceiveClipboardEX] a clipboard text in pieces passed " +
                std::to_string(kClipboardCacheLimit) + " bytes: dropped");
            return;
        }
        OnReceiveCliBoard(p, *whole);
    });
}

}  // namespace orvane
