#include "ui/desktop_view_stub.h"

#include <QApplication>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/lang.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"

namespace orvane {

namespace {
const std::string kView = "[TDesktopView] ";
// Boolean flags are logged as "1" or "0".
const char* YesNo(bool b) { return b ? "1" : "0"; }
}  // namespace

void TViewerStub::SetLastContact(std::chrono::system_clock::time_point when) {
    // The time is logged as an offset from now in milliseconds, negative when it lies in the past.
    // For example, a time two seconds ago logs "-2000".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        when - std::chrono::system_clock::now())
                        .count();
    GF_Log("[TVRTCWinViewer] last contact set to now + " + std::to_string(ms) + " ms");
}
void TViewerStub::SendChatMessage(const std::string& json) {
    GF_Log("[TVRTCWinViewer] chat for the host " + json);
}
void TViewerStub::SetSessionId(const std::string& sessionId) {
    GF_Log("[TVRTCWinViewer] session id " + sessionId);
}
void TViewerStub::SetOnlyViewing(bool onlyViewing) {
    GF_Log(std::string("[TVRTCWinViewer] only viewing ") + YesNo(onlyViewing));
}
void TViewerStub::SetActiveMonitor(int monitor) {
    GF_Log("[TVRTCWinViewer] active monitor " + std::to_string(monitor));
}
void TViewerStub::SetAdviseToUpdateHost(bool advise) {
    GF_Log(std::string("[TVRTCWinViewer] advise to update host ") + YesNo(advise));
}
void TViewerStub::SetDesktop(int width, int height) {
    GF_Log("[TVRTCWinViewer] desktop " + std::to_string(width) + "x" + std::to_string(height));
}

TDesktopViewStub::TDesktopViewStub() {
    setObjectName("TDesktopView");
    setWindowTitle(QString::fromStdString(GF_ProductName()));
    resize(960, 600);
    auto* layout = new QVBoxLayout(this);
    _status = new QLabel(QString::fromStdString(LF_TradStr("Waiting for the remote computer...")));
    _status->setAlignment(Qt::AlignCenter);
    layout->addWidget(_status);

    // The pipe server is made before the watchdog. A failed Listen is not logged here, and
    // construction goes on.
    _pipe = std::make_unique<TPipeServer>(this);
    if (_pipe->Listen())
        GF_Log("[TDesktopView.FormCreate] Listening pipe " + TPipeServer::PipeName());

    // Without the parent's HELLO within 15 s there is no session to serve.
    _startupWatchdog = std::make_unique<TWatchdog>(
        kStartupWatchdogTimeout, [] { return GV_HelloReceived.load(); },
        [] {
            GF_Log("[TDesktopView] no HELLO from the parent in time: exiting", true);
            GF_HaltProcess();
        });
    _startupWatchdog->Start();
}

TDesktopViewStub::~TDesktopViewStub() = default;

void TDesktopViewStub::DoOnPeerMessage(const std::string& line) {
    GF_Log(kView + "DoOnPeerMessage " + std::to_string(line.size()) + " bytes");
}
void TDesktopViewStub::SetRTCViewer() {
    // Once the viewer is set, the startup timeout can no longer halt the process.
    _startupWatchdog->Stop();
    GF_Log(kView + "SetRTCViewer");
}
void TDesktopViewStub::EnableMuteButton() {
    GF_Log(kView + "EnableMuteButton " + YesNo(GV_SystemAudioEnabled));
}
void TDesktopViewStub::ChangeRenderMode(const std::string& mode) {
    GF_Log(kView + "ChangeRenderMode " + mode);
}
void TDesktopViewStub::CreateAndStartAllThread() {
    GF_Log(kView + "CreateAndStartAllThread dbuserpath " + GV_DbUserPath);
}
void TDesktopViewStub::KEST_SetVideoStreamingParameter(const std::string& quality) {
    GF_Log(kView + "KEST_SetVideoStreamingParameter " + quality);
}
void TDesktopViewStub::EnableElevateButton() {
    GF_Log(kView + "EnableElevateButton " + YesNo(GV_IsNotElevated));
}
void TDesktopViewStub::KEST_SetIceServers(const TIceServerDictionary& servers) {
    // Credentials stay out of the log.
    for (const auto& [key, s] : servers)
        GF_Log(kView + "ice server " + key + " " + s.URL + " type " + s.TType + " transport " +
               s.Transport + " port " + std::to_string(s.port) +
               (s.username.empty() ? "" : " with credentials"));
}
void TDesktopViewStub::InitializeWindow() { GF_Log(kView + "InitializeWindow"); }
void TDesktopViewStub::ShowMainForm() {
    // The window is shown before its handle is sent with WakeUp.
    show();
    GF_Log(kView + "ShowMainForm");
    _pipe->TryToSendToClient(pipemsg::WakeUp(GetWindowHandle()));
}
void TDesktopViewStub::BringAppToFront() {
    GF_Log(kView + "BringAppToFront");
    _pipe->MakeMeForegroundWindow(GetWindowHandle());
}
IPipeViewer* TDesktopViewStub::GetViewer() {
    // The viewer stub is created on first request. Until then, Viewer() returns null.
    if (!_viewer) _viewer = std::make_unique<TViewerStub>();
    return _viewer.get();
}
bool TDesktopViewStub::SendLogonInfoStatusMessage(const std::string& text) {
    GF_Log(kView + "SendLogonInfoStatusMessage " + std::to_string(text.size()) + " bytes");
    // This always returns false, as do both SecureSend methods below.
    return false;
}
bool TDesktopViewStub::SecureSendClipboardToPeer(const std::string& bytes, int timeoutMs) {
    GF_Log(kView + "SecureSendClipboardToPeer " + std::to_string(bytes.size()) + " bytes, " +
           std::to_string(timeoutMs) + " ms: no host");
    return false;
}
bool TDesktopViewStub::SecureSendPackToPeer(TPackType type, const std::string&, uint64_t&, bool,
                                            const std::string& bytes, int timeoutMs) {
    GF_Log(kView + "SecureSendPackToPeer type " + std::to_string(type) + ", " +
           std::to_string(bytes.size()) + " bytes, " + std::to_string(timeoutMs) + " ms: no host");
    return false;
}
void TDesktopViewStub::StartThreadPrepareToRequestRemoteFiles(const std::string& fileList,
                                                              const std::string& hostId,
                                                              const std::string& destination,
                                                              const std::string& device,
                                                              bool onFileTransfer,
                                                              bool clipboard) {
    GF_Log(kView + "StartThreadPrepareToRequestRemoteFiles " + fileList + " host " + hostId +
           " destination " + destination + " device " + device + " transfer window " +
           YesNo(onFileTransfer) + " clipboard " + YesNo(clipboard));
}
void TDesktopViewStub::ResetADDBList() { GF_Log(kView + "ResetADDBList"); }
void TDesktopViewStub::AddToADDBList(const std::string& id, const std::string& name) {
    GF_Log(kView + "AddToADDBList " + id + " " + name);
}
void TDesktopViewStub::SetADBListPopulated(bool populated) {
    GF_Log(kView + "SetADBListPopulated " + YesNo(populated));
}
void TDesktopViewStub::InsertHistory(const THistoryRow& row) {
    GF_Log(kView + "InsertHistory " + row.HostId + " " + row.ComputerName + " " +
           row.LastConnectionDateTime);
}
bool TDesktopViewStub::AdviceToUpdateHost(int64_t fullRemoteVersion) {
    // This is true only for device "PC" when the version is 0 or exactly 40301001.
    return GV_Device == "PC" && (fullRemoteVersion == 0 || fullRemoteVersion == 40301001);
}
void TDesktopViewStub::SetApplicationTitle() {
    // The title becomes the product name, then " - ", then the formatted host id.
    setWindowTitle(QString::fromStdString(GF_ProductName() + " - " + GF_FormatId(GV_IdHost)));
    GF_Log(kView + "SetApplicationTitle");
}
void TDesktopViewStub::StartPopulateGroupsPopMenu() {
    GF_Log(kView + "StartPopulateGroupsPopMenu");
}
void TDesktopViewStub::CloseConnectionAndApp(bool notify, bool toRevertConnection, bool forceNotes,
                                             bool, bool, bool, const std::vector<std::string>&) {
    // Only the first three flags are logged; the remaining arguments are ignored.
    GF_Log(kView + "CloseConnectionAndApp notify " + YesNo(notify) + " revert " +
           YesNo(toRevertConnection) + " notes " + YesNo(forceNotes));
    // Output queued for the parent gets up to one second to be sent before the application quits.
    _pipe->FlushOutput(std::chrono::milliseconds(1000));
    hide();
    QApplication::quit();
}
void TDesktopViewStub::ReleaseSharedScreenshot() { GF_Log(kView + "ReleaseSharedScreenshot"); }
void TDesktopViewStub::ShowMessageBox(TMsgBoxKind kind, const std::string& title,
                                      const std::string& text) {
    GF_Log(kView + "message box " + title + ": " + text);
    // Error maps to Critical and Warning maps to Warning; any other kind shows as Information.
    const auto icon = kind == TMsgBoxKind::Error     ? QMessageBox::Critical
                      : kind == TMsgBoxKind::Warning ? QMessageBox::Warning
                                                     : QMessageBox::Information;
    auto* box = new QMessageBox(icon, QString::fromStdString(title),
                                QString::fromStdString(text), QMessageBox::Ok, this);
    // The box is not modal and deletes itself when closed, so this method returns at once.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}
// winId() returns the native window id, which is widened to 64 bits for the pipe messages.
uint64_t TDesktopViewStub::GetWindowHandle() { return static_cast<uint64_t>(winId()); }

}  // namespace orvane
