// The operator's intents that reach the host or the parent: the side menu's
// session commands, the maintenance pop-out, privacy mode, elevation, sound,
// the address book, a switch of direction, screenshots and recording. Each
// asks the operator through the window and acts through the viewer control,
// the desktop control or the parent link.

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

#include "app/cmdline.h"
#include "app/lang.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "ui/credential_prompt.h"
#include "ui/ui_log_lines.h"
#include "ui/viewer_session.h"
#include "viewer/video_rec_client.h"

namespace orvane {

namespace {

// Formats a time as local year-month-day hour:minute:second.millisecond, zero-padded. The result
// is 23 characters, which fits the 40-byte buffer.
std::string FormatDateTime(std::chrono::system_clock::time_point when) {
    const LocalTime t = ToLocalTime(when);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

}  // namespace

void TViewerSession::SendCtrlAltDel() {
    _viewer->SendCtrlAltCanc();
}

void TViewerSession::UpdateRemoteClient() {
    // The @1 and @2 placeholders are filled in order from the list: the product name, then the
    // formatted host id.
    if (!_window->Confirm("Remote client update",
                          "Do you want to update @1 on the remote client @2 ? (the connection "
                          "will be closed and "
                          "will be start again in a few seconds)",
                          {GF_ProductName(), GF_FormatId(GV_IdHost)}))
        return;
    // The last contact is set to the time of the request before the update is sent. The same time
    // is logged.
    const auto now = std::chrono::system_clock::now();
    _viewer->SetLastContact(now);
    GF_Log("[AutoUpdate] Send Auto Update " + FormatDateTime(now));
    _viewer->SendAutoUpdate();
}

void TViewerSession::RestartRemoteProgram() {
    if (!_window->Confirm("Confirm",
                          "Do you want to restart @1 on the remote client @2 ? (the connection "
                          "will be closed and "
                          "will be start again in a few seconds)",
                          {GF_ProductName(), GF_FormatId(GV_IdHost)}))
        return;
    // Unlike the update and PC reboot commands, the last contact here is set one second after the
    // request.
    const auto when = std::chrono::system_clock::now() + std::chrono::milliseconds(1000);
    _viewer->SetLastContact(when);
    GF_Log("[TDesktopView.scGPButton_RebootClick] Send restart " + FormatDateTime(when));
    _viewer->SendRebootRemote();
}

void TViewerSession::RestartRemotePC() {
    if (!_window->Confirm("Confirm", "Are you sure you want to restart the remote PC?"))
        return;
    _viewer->SetLastContact(std::chrono::system_clock::now());
    GF_Log("[AutoUpdate] Send SendRebootPC ");
    _viewer->SendRebootPC();
}

void TViewerSession::OpenChat() {
    _pipe->TryToSendToClient(pipemsg::OpenChat(GV_IdHost));
}

void TViewerSession::SendDeviceKey(const std::string& key) {
    // Each device key also moves the last contact one second ahead before it is sent.
    _viewer->SetLastContact(std::chrono::system_clock::now() + std::chrono::milliseconds(1000));
    _viewer->SendToDevice(key);
}

bool TViewerSession::FileTransferCommand() {
    const std::string device = _viewer->HostPC().device;
    // The checks run in this order: view-only, then file sharing, then the device pair. The first
    // one that fails tells the operator why and returns false.
    if (_viewer->OnlyViewing()) {
        _window->Warn("Warning",
                      "The remote computer has explicitly disabled the mouse and keyboard "
                      "control, therefore file "
                      "transfer is disabled too");
        return false;
    }
    if (!_viewer->FileSharing()) {
        _window->Warn("Warning", "The remote computer has explicitly disabled file transfer");
        return false;
    }
    // Whether transfer is offered depends on both the host's device and this viewer's own device.
    if (!FileTransferOffered(device, GV_Device)) {
        GF_Log("[TDesktopView.butFVFileTrasferClick] Device not allowed to open browser for" +
               device);
        _window->Inform(
            "Notice",
            "File transfer between Linux and @1 will be available in a later version of @2.",
            {THostProfile(device).MobilePlatformName(), GF_ProductName()});
        return false;
    }
    return true;
}

void TViewerSession::AddToAddressBookCommand() {
    const THostPC& host = _viewer->HostPC();
    if (host.is_onBook) {
        _window->Inform("Notice", "The remote computer is already in your address book");
        return;
    }
    if (host.not_allow_add_addressbook) {
        _window->Warn("Warning",
                      "The remote computer has explicitly disabled the permission to be added to "
                      "an address book");
        return;
    }
    // The dialog gets two callbacks: one asks the parent for the groups and the other fills the
    // dialog's list from them.
    _adbListPopulated = true;
    const std::optional<TGroupChoice> group = _window->AskAddressBookGroup(
        [this] { GetGroupsPopupMenu(); }, [this] { PopulateGroupsPopupMenu(); });
    // Nothing is added if the dialog was cancelled or the connection dropped while it was open.
    if (!group || !_connected)
        return;
    const std::string id = GF_FormatId(GV_IdHost);
    bool yes;
    // The wording has four cases, depending on whether the host has a name and whether a group was
    // picked. The empty group name stands for no group.
    if (!host.pcname.empty())
        yes = group->name.empty()
                  ? _window->Confirm("Confirm", "Add @1 (@2) to your address book?",
                                     {host.pcname, id})
                  : _window->Confirm("Confirm", "Add @1 (@2) to group @3 of your address book?",
                                     {host.pcname, id, group->name});
    else
        yes = group->name.empty()
                  ? _window->Confirm("Confirm", "Add @1 to your address book?", {id})
                  : _window->Confirm("Confirm", "Add @1 to group @2 of your address book?",
                                     {id, group->name});
    if (yes)
        _pipe->SendAddHostToAddressBook(host.password_remote, group->id);
}

void TViewerSession::SwitchConnection() {
    // A switch needs a live connection, a host kind that supports it, and a choice with at least
    // one monitor.
    if (!_connected)
        return;
    if (!THostProfile(_viewer->HostPC().device).CanSwitchConnection()) {
        _window->Inform(
            "Notice",
            "Switching the connection direction with this kind of computer will be available in a "
            "later version of @1.",
            {GF_ProductName()});
        return;
    }
    const std::optional<TRevertChoice> choice = _window->AskRevertConnection();
    if (!choice || choice->monitors.empty())
        return;
    // Switching is a close with a revert request. There is no close confirmation (notify false),
    // but a note may still be asked for (forceNotes true).
    CloseConnectionAndApp(false, true, true, choice->allowRemoteControl, choice->allowFileSharing,
                          choice->shareClipboard, choice->monitors);
}

void TViewerSession::TogglePrivacyMode() {
    if (!_viewer->PrivateModeAvailable()) {
        _window->Warn("Warning", "Privacy Mode is not enabled on the remote computer");
        return;
    }
    // Turning privacy mode off sends no text. Turning it on builds the host's notice from this
    // operator's own identity.
    if (_viewer->PrivateModeOn()) {
        _viewer->SetPrivacyMode(false, "", "");
        return;
    }
    TPrivacyTextInput in;
    in.name = GV_Name;
    in.id = GF_FormatId(GV_Id);
    in.ip = GV_Ip;
    in.computerName = GV_ComputerName;
    in.organizationName = GV_OrganizationName;
    in.remotelyControlledBy = LF_TradStr("This computer is being remotely controlled by");
    _viewer->SetPrivacyMode(true, PrivacyModeText(in), GV_Name);
}

void TViewerSession::Elevate() {
    if (!_connected)
        return;
    GF_Log("[TDesktopView.scGPCharGlyphButton_autoElevateClick] WF_LogonUser ");
    auto credentials = _window->AskAdministratorCredentials();
    if (!credentials)
        return;
    _pipe->TryToSendToClient(
        pipemsg::AutoElevate(credentials->User, credentials->Password, credentials->Domain));
    // The credentials are wiped as soon as the request has been handed to the pipe.
    credentials->Wipe();
}

void TViewerSession::ToggleMute() {
    // The mute state flips and is shown even when there is no client, or when the host sends no
    // system audio yet. In that last case the refusal is only logged.
    _muted = !_muted;
    emit muteChanged(_muted);
    GF_Log(std::string("[TDesktopView.scGPCharGlyphButton_muteClick] ") +
           (_muted ? "mute" : "unmute"));
    if (_client && !_client->MuteRemoteSystemAudio(_muted))
        GF_Log("[TDesktopView.scGPCharGlyphButton_muteClick] no system audio from the host yet");
}

// Returns empty when there is no picture or when anything fails. The snapshot folder is created
// when missing, and the file is written as BMP. A failed write is thrown and then caught below.
std::string TViewerSession::GetDesktopSnapshot() {
    try {
        const QImage picture = _viewer->Picture();
        if (picture.isNull())
            return {};
        const std::string path =
            SnapshotPath(GV_LocalSnapshotsPath, _viewer->GetID(), std::chrono::system_clock::now());
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
        GF_Log(ui_lines::kSnapshotSaved + path);
        if (!picture.save(QString::fromStdString(path), "BMP"))
            throw std::runtime_error("cannot write " + path);
        return path;
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.getDesktopSnapshot] EX: ") + e.what(), true);
        return {};
    }
}

void TViewerSession::TakeScreenshot() {
    const std::string path = GetDesktopSnapshot();
    if (path.empty())
        return;
    // Opens the folder that holds the snapshot, not the image itself.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath()));
}

void TViewerSession::InitializeRecording() {
    // The library is looked for once; without it the button only logs that it cannot record.
    const std::string folder = TVideoRecClass::DefaultFolder();
    std::string msgErr;
    if (!TVideoRecClass::InitializeWrapper(folder, msgErr))
        GF_Log(ui_lines::kRecorderUnusable + folder + " : " + msgErr, true);
    // The auto-start flag and the recording path are handed to the viewer. The callback below only
    // updates the button's state.
    _viewer->SetAutoStartRecording(GV_AutoRecordingSession);
    _viewer->SetRecordingPath(GV_RecordingPath);
    _viewer->OnAutoStartRecording = [this] { emit recordingChanged(true); };
}

void TViewerSession::ToggleRecording() {
    try {
        // Stopping opens the returned recording path when it is not empty. Starting reports
        // "recording" only if the viewer actually started. Exceptions from either branch are
        // logged.
        if (_viewer->IsRecording()) {
            GF_Log(ui_lines::kRecordingStop);
            const std::string path = _viewer->StopRecording();
            GF_Log(ui_lines::kRecordingPath + path);
            emit recordingChanged(false);
            GF_Log(ui_lines::kRecordingOpen + path);
            if (!path.empty())
                QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
        } else {
            GF_Log(ui_lines::kRecordingStart);
            if (_viewer->StartRecording())
                emit recordingChanged(true);
            else
                GF_Log("[StartStopRecording] not recording");
        }
    } catch (const std::exception& e) {
        GF_Log(std::string("[StartStopRecording] EX: ") + e.what(), true);
    }
}

}  // namespace orvane
