// The viewer control's requests to its host and its reactions to the host's
// screen messages.

#include "app/txtlog.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

// Every request goes through the weak control link: once the control is gone the lock yields
// nothing and the send reports false without trying.
bool TVRTCWinViewer::Send(const std::string& frame) {
    auto c = _control.lock();
    return c && c->SendFrame(_idRemote, frame);
}

// Like Send, but through the control's direct path; a failure is logged as an error only when a
// failure line is given, so a null one keeps it silent.
bool TVRTCWinViewer::SendDirect(const std::string& frame, const char* failureLine) {
    auto c = _control.lock();
    const bool ok = c && c->SendFrameDirect(_idRemote, frame);
    if (!ok && failureLine)
        WriteLog(failureLine, true);
    return ok;
}

void TVRTCWinViewer::RequestChangetActiveMonitor(int monitor) {
    WriteLog("[RequestChangetActiveMonitor] : from " + std::to_string(monitor) + " to " +
             std::to_string(_activeMonitor.load()));
    // A request for the monitor already active sends nothing.
    if (monitor != _activeMonitor)
        Send(Frame({"ChangeActiveMonitor", std::to_string(monitor)}));
}

void TVRTCWinViewer::RequestMonitorResolutions() {
    if (!Send(Frame({"RMonRes"})))
        WriteLog("[TVRTCWinViewer.RequestMonitorResolutions] fails ", true);
}

void TVRTCWinViewer::RequestHostInfo() {
    if (!Send(Frame({"RHostInfo"})))
        WriteLog("[TVRTCWinViewer.RequestHostInfo] fails ", true);
}

void TVRTCWinViewer::RequestControlRights() {
    Send(Frame({"RERIGHTS"}));
}

void TVRTCWinViewer::ChangeScreenResolution(const TVRTCScreenResolution& mode) {
    if (!GetPeer())
        return;
    // The frame carries the active monitor's number, so the host applies the mode to that monitor.
    const std::string frame =
        Frame({"CHSRes", mode.id, mode.Name, std::to_string(_activeMonitor.load())});
    SendDirect(frame);
    // Logged whether or not the send succeeded, since SendDirect is given no failure line here.
    WriteLog("[ChangeScreenResolution] send " + frame);
}

void TVRTCWinViewer::SendChangeVideoQuality(TVRTCVideoQualty quality) {
    if (!GetPeer()) {
        WriteLog("[SendChangeVideoQuality] Peer not found");
        return;
    }
    // VQ_NONE asks for no change, so nothing is sent.
    if (quality != VQ_NONE)
        Send(Frame({"CVQuality", VideoQualityName(quality)}));
}

void TVRTCWinViewer::SetPrivacyMode(bool activate, const std::string& message,
                                    const std::string& title) {
    // "1" switches privacy on and carries the message and title; "0" switches it off and needs
    // neither.
    const std::string frame =
        activate ? Frame({"CRBlScr", "1", message, title}) : Frame({"CRBlScr", "0"});
    Send(frame);
    WriteLog("[RequestBlackScreen] " + frame + " to " + _idRemote);
}

void TVRTCWinViewer::GetPrivacyModeStatus() {
    // "2" asks the host for the current privacy state.
    Send(Frame({"CRBlScr", "2"}));
}
void TVRTCWinViewer::SendAutoUpdate() {
    SendDirect(Frame({"Exec", "CAutoUpdate"}), "[SendAutoUpdate]: EX");
}
void TVRTCWinViewer::SendRebootRemote() {
    SendDirect(Frame({"Exec", "CReboot"}), "[SendRebootRemote]: EX");
}
void TVRTCWinViewer::SendRebootPC() {
    SendDirect(Frame({"Exec", "CRebPC"}), "[SendRebootPC]: EX");
}
void TVRTCWinViewer::SendYouAreFreezed() {
    SendDirect(Frame({"UAreFreezed"}), "[SendYouAreFreezed]: EX");
}
void TVRTCWinViewer::QueryGUIStatus() {
    SendDirect(Frame({"QGUIS"}), "[QueryGUIStatus]: EX");
}

void TVRTCWinViewer::SendRevConnection() {
    auto c = _control.lock();
    // Needs both the control and a peer; without either nothing is sent.
    if (!c || !GetPeer())
        return;
    // No closing bar: the token ends the frame.
    c->SendFrameDirect(_idRemote, "|Exec|CInvCon|" + c->InvitationToken());
}

void TVRTCWinViewer::SendToDevice(const std::string& command) {
    IPeerPtr peer = GetPeer();
    if (!peer || !peer->GetProfile().HasDeviceButtons())
        return;
    // Only a desktop control can reach the device; any other kind of control drops the command.
    if (auto c = std::dynamic_pointer_cast<TVRTCDesktopControl>(_control.lock()))
        c->SendToDevice(_idRemote, command);
}

void TVRTCWinViewer::SendChatText(const std::string& msg) {
    IPeerPtr peer = GetPeer();
    if (!peer) {
        WriteLog("[SendChatMessage] Peer not found");
        return;
    }
    peer->SendChatMessage(msg);
}

bool TVRTCWinViewer::SendSimulateInput(const std::string& value,
                                       const std::string& keyboardLayout) {
    auto c = _control.lock();
    return c && c->SendSimulateInput(_idRemote, value, keyboardLayout);
}

bool TVRTCWinViewer::SendSimulateInput(const std::string& value) {
    // Without a layout given, the keyboard's own code goes along.
    return SendSimulateInput(value, _keys->DosCode());
}

std::string TVRTCWinViewer::ClipboardOnLogon() const {
    auto c = _control.lock();
    // An empty string when the control is gone.
    return c ? c->ClipboardOnLogon() : std::string();
}

std::vector<TVRTCScreenResolution> TVRTCWinViewer::ScreenSettings() const {
    // Returns a copy taken under the lock, so the caller's list does not change when the host
    // reports new modes.
    std::lock_guard lock(_mutex);
    return _modes;
}

}  // namespace orvane
