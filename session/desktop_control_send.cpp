// Sending from the desktop control: text frames and packs with their retries,
// chat, input, the logon text, and the requests a viewer makes of its host.

#include "session/desktop_control.h"

namespace orvane {

// Builds the callbacks used by the free SecureSendPackToPeer. Peer lookup goes through the client
// pointer copied at this moment, and a null client gives an empty peer. Logging holds only a weak
// reference, so a log call made after this control is gone is dropped. If the control is not owned
// by a shared_ptr, weak_from_this is empty and nothing is logged.
TSendContext TVRTCDesktopControl::SendContext() const {
    TSendContext ctx;
    auto client = _client;
    ctx.findPeer = [client](const std::string& id) {
        IPeerPtr p;
        if (client)
            client->GetPeer(id, p);
        return p;
    };
    std::weak_ptr<const TVRTCDesktopControl> weak = weak_from_this();
    ctx.log = [weak](const std::string& line, bool error) {
        if (auto self = weak.lock())
            const_cast<TVRTCDesktopControl&>(*self).WriteLog(line, error);
    };
    return ctx;
}

bool TVRTCDesktopControl::SecureSendPackToPeer(const std::string& idPeer, int sendType,
                                               const std::string& msgTxt, uint64_t& dataChannel,
                                               bool createDataChannel, const std::string& msgData,
                                               int msTimeOut) {
    // Without a new data channel and while MustNotWait holds, the send and its retries run on the
    // sending worker instead of blocking the caller. The returned value then only says whether the
    // job was queued.
    if (!createDataChannel && MustNotWait()) {
        // An unknown peer fails at once, as before; otherwise the result is the
        // queueing's, and a failure to send is logged by the worker.
        if (!GetPeer(idPeer))
            return false;
        return QueueSend("type " + std::to_string(sendType) + " to " + idPeer,
                         [this, idPeer, sendType, msgTxt, msgData, msTimeOut] {
                             // The job keeps its own channel because the caller's dataChannel
                             // reference may no longer exist when the job runs. On this path the
                             // caller's dataChannel is left untouched.
                             uint64_t channel = 0;
                             return orvane::SecureSendPackToPeer(SendContext(), idPeer, sendType,
                                                                 msgTxt, channel, false, msgData,
                                                                 msTimeOut);
                         });
    }
    // Otherwise the send runs in the caller's thread, and any channel it uses is written back
    // through dataChannel.
    return orvane::SecureSendPackToPeer(SendContext(), idPeer, sendType, msgTxt, dataChannel,
                                        createDataChannel, msgData, msTimeOut);
}

bool TVRTCDesktopControl::SendFrame(const std::string& idPeer, const std::string& frame) {
    // The viewer's read signal invites the host to take the clipboard now.
    if (OnClipboardRequested && frame == Frame({"RECBR"}))
        _clipboardInvitation.Invite(TClipboardInvitation::TClock::now());
    // A text frame never asks for a new channel, so under MustNotWait it takes the queued path.
    uint64_t channel = 0;
    return SecureSendPackToPeer(idPeer, PkT_TXT, frame, channel, false, "", kTextCommandTimeoutMs);
}

// Skips the pack layer and its retries: one attempt on the peer's data channel, and false for an
// unknown peer.
bool TVRTCDesktopControl::SendFrameDirect(const std::string& idPeer, const std::string& frame) {
    IPeerPtr peer = GetPeer(idPeer);
    return peer && peer->SendDataToPeer(frame);
}

void TVRTCDesktopControl::SendChatMessage(const std::string& idDest, const std::string& msg) {
    // Without a client, a destination or a message, nothing is queued and nothing is reported.
    if (!_client || idDest.empty() || msg.empty())
        return;
    // Always on the sending worker: whoever writes to the host never waits for its retries.
    QueueSend("chat to " + idDest, [this, idDest, msg] {
        // The chat text travels in the data part of the pack; the text part stays empty.
        uint64_t channel = 0;
        return orvane::SecureSendPackToPeer(SendContext(), idDest, PkT_ChatMSG, "", channel, false,
                                            msg, kTextCommandTimeoutMs);
    });
}

bool TVRTCDesktopControl::SendSimulateInput(const std::string& idPeer, const std::string& value,
                                            const std::string& keyboardLayout) {
    // An empty input value sends nothing and returns false.
    if (value.empty())
        return false;
    uint64_t channel = 0;
    return SecureSendPackToPeer(idPeer, PkT_TXT, SimulateInputMessage(value, keyboardLayout),
                                channel, false, "", kTextCommandTimeoutMs);
}

std::string TVRTCDesktopControl::ClipboardOnLogon() const {
    // The copy is taken under _logonMutex, so a reader never sees a string that is half written.
    std::lock_guard lock(_logonMutex);
    return _clipboardOnLogon;
}

bool TVRTCDesktopControl::SendLogonInfoStatusMessage(const std::string& idPeer,
                                                     const std::string& value) {
    // Only peers whose profile accepts JSON get the logon status; an unknown peer counts as not
    // accepting it.
    if (!PeerAcceptJSON(idPeer))
        return false;
    uint64_t channel = 0;
    return SecureSendPackToPeer(idPeer, PkT_TXT, LogonActiveMessage(value), channel, false, "",
                                kTextCommandTimeoutMs);
}

bool TVRTCDesktopControl::PeerAcceptJSON(const std::string& idPeer) const {
    IPeerPtr peer = GetPeer(idPeer);
    if (!peer)
        return false;
    return peer->GetProfile().AcceptsJson();
}

void TVRTCDesktopControl::PowerOffPeerMonitor(const std::string& id, bool off) {
    // Goes direct: a single attempt with no retries, and its result is dropped.
    SendFrameDirect(id, Frame({off ? "PowerOFFMon" : "PowerONMon"}));
}

void TVRTCDesktopControl::SendToDevice(const std::string& id, const std::string& command) {
    // An unknown id sends nothing; the command becomes a one-field frame.
    if (GetPeer(id))
        SendFrame(id, Frame({command}));
}

bool TVRTCDesktopControl::ResponceContactToHost(const std::string& idHost) {
    return SendFrame(idHost, Frame({"IAMAL"}));
}

bool TVRTCDesktopControl::SendRigthsToControl(const std::string& id, bool onlyViewing,
                                              bool shareFiles, bool privateMode) {
    // The three flags go out as "1"/"0" in the order the viewer's CORIGHTS handler reads them:
    // only viewing, share files, private mode.
    return SendFrame(id, Frame({"CORIGHTS", onlyViewing ? "1" : "0", shareFiles ? "1" : "0",
                                privateMode ? "1" : "0"}));
}

std::string TVRTCDesktopControl::InvitationToken() const {
    // The token is built from the current system-clock time, ID, Password and the invite key taken
    // from the environment.
    return orvane::InvitationToken(std::chrono::system_clock::now(), ID, Password,
                                   InviteKeyFromEnvironment());
}

}  // namespace orvane
