// The session's part in file transfers: the engine made at start-up, files
// the parent asks for (RECLFI), clipboard and drop transfers reported to the
// parent (FILETRANS), and local files dropped on the remote screen: once the
// host's pointer is at the drop point, the host is asked which folder lies
// under it ("MouseTrap"), and its one timely answer ("DropPath") queues the
// upload into that folder.

#include <QPointer>
#include <QTimer>

#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_server.h"
#include "platform/split.h"
#include "transfer/clipboard_files.h"
#include "transfer/session_link.h"
#include "transfer/transfer_report.h"
#include "ui/file_transfer_form.h"
#include "ui/ui_log_lines.h"
#include "ui/viewer_session.h"

namespace orvane {

void TViewerSession::SetUpFileTransfer() {
    _fileAccess = std::make_shared<TOperatorFileAccess>();
    _transfer = AttachFileTransfer(_control, _fileAccess, false);
    // The engine's logs go with the desktop control's, in the session's log folder.
    _transfer->SetLogActive(GV_LogPath, true, GV_Debug);
    TPipeServer* pipe = _pipe.get();
    // The parent hears when the engine stops taking the host's clipboard files.
    _transfer->OnStopReceiveClipboardFiles = [pipe] {
        GF_Log(ui_lines::kStopReceiveClipboardFiles);
        pipe->SendStopToReceiveCliboard();
    };
    _transfer->OnTrasnferFileHostEvent = [pipe](const THostFileEvent& e) {
        if (e.status == FTS_FileError && e.event == TFT_Complete)
            GF_Log(
                "[TDesktopView.ViewerTrasnferFileHostEvent] ERROR " + e.idFile + " " + e.fileName,
                true);
        if (e.status == FTS_FileInUse && e.event == TFT_Complete)
            GF_Log("[TDesktopView.ViewerTrasnferFileHostEvent] FILEINUSE " + e.idFile + " " +
                   e.fileName);
        if (GV_FatherPipeID == 0) {
            GF_Log("[TDesktopView.ViewerTrasnferFileHostEvent]  GV_FatherPipeID 0 ", true);
            return;
        }
        const TFileTransReport r = FileTransReport(e);
        pipe->SendInfoFileToViewer(e.idFile, e.idHost, e.fileSize, e.fileName, e.destPath,
                                   r.operation, r.status, r.progress, e.onClipboard, e.dragAndDrop);
    };
}

void TViewerSession::StartThreadPrepareToRequestRemoteFiles(const std::string& fileList,
                                                            const std::string& hostId,
                                                            const std::string& destination,
                                                            const std::string& device,
                                                            bool onFileTransfer, bool clipboard) {
    GF_Log("[TDesktopView] StartThreadPrepareToRequestRemoteFiles " + fileList + " host " + hostId +
           " destination " + destination + " device " + device + " transfer window " +
           (onFileTransfer ? "1" : "0") + " clipboard " + (clipboard ? "1" : "0"));
    if (!_transfer)
        return;
    std::vector<std::string> entries;
    for (auto& line : SplitAt(fileList, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            entries.push_back(line);
    }
    if (!destination.empty())
        _fileAccess->Grant(destination);
    _transfer->StartThreadPrepareToRequestRemoteFiles(std::move(entries), hostId, destination,
                                                      device, onFileTransfer, clipboard);
}

TFileTransferLinks TViewerSession::TransferLinks() {
    const THostPC& host = _viewer->HostPC();
    std::string remoteText = host.pcdescription;
    if (!host.pcdescription.empty() && !host.organization_name.empty())
        remoteText += " / " + host.organization_name;
    if (!host.os_version_number.empty())
        remoteText += " - " + host.os_version_number;
    remoteText += " (" + host.ipaddress_lan + "/" + host.ipaddress_public + ") ";
    TFileTransferLinks links;
    links.engine = _transfer;
    links.control = _control;
    links.idHost = GV_IdHost;
    links.device = host.device.empty() ? GV_Device : host.device;
    links.remoteText = remoteText;
    QPointer<TViewerSession> self(this);
    links.remoteProtocol = [self] {
        return self ? self->_viewer->Candidates().RemoteCandidateType : std::string();
    };
    links.storeLocalFolder = [self](const std::string& folder) {
        if (self && self->_durationThread)
            self->_durationThread->UpdateLocalBrowserLastDirectiory(folder);
    };
    links.storeRemoteFolder = [self](const std::string& folder) {
        if (self && self->_durationThread)
            self->_durationThread->UpdateRemoteBrowserLastDirectiory(folder);
    };
    links.remoteLastFolder = [self] {
        return self && self->_durationThread
                   ? self->_durationThread->GetRemoteBrowserLastDirectiory()
                   : GV_HostLastPath;
    };
    return links;
}

void TViewerSession::OfferClipboardFiles(const std::string& values) {
    // The clipboard now holds these files and nothing else: the host may
    // fetch them (RCPFILE), and none of an earlier copy.
    const std::vector<std::string> paths = ClipboardFilePaths(values);
    GF_Log("[TDesktopView.OfferClipboardFiles] " + std::to_string(paths.size()) +
           " file(s) offered to the host");
    if (_fileAccess)
        _fileAccess->SetClipboardFiles(paths);
}

namespace {
// How long the drop waits for the host's pointer to reach the drop point.
constexpr int kPointerWaitMs = 2000;
constexpr int kPointerPollMs = 5;
}  // namespace

void TViewerSession::SetUpDrops() {
    _viewer->OnFilesDropped = [this](const std::vector<std::string>& paths, int x, int y) {
        FilesDropped(paths, x, y);
    };
    _viewer->OnMouseTrap = [this](const std::string& path) { OnMouseTrapReceived(path); };
}

void TViewerSession::FilesDropped(const std::vector<std::string>& paths, int x, int y) {
    GF_Log("[TDesktopView.WMDropFiles] Catcher.FileCount " + std::to_string(paths.size()));
    if (paths.empty() || !_viewer->FileSharing() || _viewer->OnlyViewing())
        return;
    _dropGate.Begin();
    const int drop = ++_dropSerial;
    // The pointer moves are sent as they come (at most one per 8 ms); the trap goes out
    // once the last one handed to the host is the drop point, or not at all.
    auto* timer = new QTimer(this);
    auto waited = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, waited, paths, x, y, drop] {
        int mx = 0, my = 0;
        _viewer->GetMouseCoord(mx, my);
        GF_Log("[TDesktopView.WMDropFiles] DRAGDROP 1 GetMouseCoord " + std::to_string(mx) + ":" +
               std::to_string(my));
        const bool arrived = mx == x && my == y;
        if (drop != _dropSerial) {
            timer->deleteLater();  // a later drop took over
            return;
        }
        if (!arrived && (*waited += kPointerPollMs) < kPointerWaitMs)
            return;
        timer->deleteLater();
        if (!arrived) {
            GF_Log(
                "[TDesktopView.WMDropFiles] the remote pointer did not reach the drop point in " +
                    std::to_string(kPointerWaitMs) + " ms: drop abandoned",
                true);
            return;
        }
        GF_Log("[TDesktopView.WMDropFiles] DRAGDROP 2 TrapMouseAndSendFiles ");
        TrapMouseAndSendFiles(paths);
    });
    timer->start(kPointerPollMs);
}

void TViewerSession::TrapMouseAndSendFiles(const std::vector<std::string>& paths) {
    const std::string remoteType = _viewer->Candidates().RemoteCandidateType;
    const bool direct = IsDirectConnection(remoteType);
    GF_Log("[TDesktopView.TrapMouseAndSendFiles] DRAGDROP 3 File count: " +
           std::to_string(paths.size()) + " " + remoteType);
    const TDropCheck check =
        CheckDroppedFiles(paths, direct, [](const std::string& line) { GF_Log(line); });
    if (check.folder) {
        GF_Log("[TDesktopView.TrapMouseAndSendFiles] Try to transfer folder ");
        _dropGate.Cancel();
        _window->Warn("notice", "The drag and drop folders transfer is not permitted");
        return;
    }
    GF_Log("[TDesktopView.TrapMouseAndSendFiles] Byte total to transfer:  " +
           std::to_string(check.total) + " MB " + std::to_string(check.total / 1000000) + "." +
           std::to_string(check.total % 1000000));
    if (!check.allowed) {
        _dropGate.Cancel();
        _window->TellTransferLimit(check.limit);
        return;
    }
    GF_Log("[TDesktopView.TrapMouseAndSendFiles] DRAGDROP 3 can_trasnfer TrapMouseClickPath ");
    int x = 0, y = 0;
    _viewer->GetMouseCoord(x, y);
    if (_viewer->TrapMouseClickPath(x, y))
        _dropGate.Armed(check.files, TDropGate::Clock::now());
    else
        _dropGate.Cancel();
}

void TViewerSession::OnMouseTrapReceived(const std::string& path) {
    GF_Log("[TDesktopView.OnMouseTrapReceived] DRAGDROP 6 - click path: " + path);
    // An empty answer leaves the drop waiting for a better one.
    if (path.empty())
        return;
    std::string why;
    const auto files = _dropGate.Take(TDropGate::Clock::now(), why);
    if (!files) {
        GF_Log("[TDesktopView.OnMouseTrapReceived] DropPath ignored: " + why, true);
        return;
    }
    const std::string destination =
        DropDestination(path, GV_Device.empty() ? _viewer->HostPC().device : GV_Device);
    GF_Log("[TDesktopView.OnMouseTrapReceived] DestDevice: " + GV_Device +
           " DestPath: " + destination);
    if (files->empty()) {
        _window->Warn("Warning", "Please select at least one item to transfer");
        return;
    }
    GF_Log("[TDesktopView.OnMouseTrapReceived] StartThreadPrepareToTransferLocalFiles " +
           std::to_string(files->size()));
    if (_transfer)
        _transfer->StartThreadPrepareToTransferLocalFiles(*files, GV_IdHost, destination,
                                                          kViewerDevice, GV_Device, false, false);
}

}  // namespace orvane
