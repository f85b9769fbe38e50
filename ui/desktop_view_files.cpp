// The main window's part in file transfers: the engine made at start-up,
// files the parent asks for (RECLFI), and clipboard and drop transfers
// reported to the parent (FILETRANS).

#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_server.h"
#include "platform/split.h"
#include "transfer/clipboard_files.h"
#include "transfer/session_link.h"
#include "transfer/transfer_report.h"
#include "ui/desktop_view.h"
#include "ui/file_transfer_form.h"
#include "ui/remote_files_view.h"

namespace orvane {

void TDesktopView::SetUpFileTransfer() {
    // This file-access object is shared with the engine; the methods below grant destinations to
    // it and offer host-bound files through it.
    _fileAccess = std::make_shared<TOperatorFileAccess>();
    _transfer = AttachFileTransfer(_control, _fileAccess, false);
    // The engine's logs go with the desktop control's, in the session's log folder.
    _transfer->SetLogActive(GV_LogPath, true, GV_Debug);
    // Both handlers capture this raw pointer, so _pipe must already exist when this runs.
    TPipeServer* pipe = _pipe.get();
    // The parent hears when the engine stops taking the host's clipboard files.
    _transfer->OnStopReceiveClipboardFiles = [pipe] {
        GF_Log("[TDesktopView.FTOnStopReceiveClipboardFiles] STOCLIP");
        pipe->SendStopToReceiveCliboard();
    };
    // Errors and in-use files are logged only on their completing event, but every event is passed
    // on to the parent when a parent pipe id is known.
    _transfer->OnTrasnferFileHostEvent = [pipe](const THostFileEvent& e) {
        if (e.status == FTS_FileError && e.event == TFT_Complete)
            GF_Log(
                "[TDesktopView.ViewerTrasnferFileHostEvent] ERROR " + e.idFile + " " + e.fileName,
                true);
        if (e.status == FTS_FileInUse && e.event == TFT_Complete)
            GF_Log("[TDesktopView.ViewerTrasnferFileHostEvent] FILEINUSE " + e.idFile + " " +
                   e.fileName);
        // With no parent pipe id there is nowhere to report, so each event ends here after this
        // log line.
        if (GV_FatherPipeID == 0) {
            GF_Log("[TDesktopView.ViewerTrasnferFileHostEvent]  GV_FatherPipeID 0 ", true);
            return;
        }
        // FileTransReport turns the engine's event into the operation, status and progress codes
        // that the parent's message carries.
        const TFileTransReport r = FileTransReport(e);
        pipe->SendInfoFileToViewer(e.idFile, e.idHost, e.fileSize, e.fileName, e.destPath,
                                   r.operation, r.status, r.progress, e.onClipboard, e.dragAndDrop);
    };
}

void TDesktopView::StartThreadPrepareToRequestRemoteFiles(const std::string& fileList,
                                                          const std::string& hostId,
                                                          const std::string& destination,
                                                          const std::string& device,
                                                          bool onFileTransfer, bool clipboard) {
    GF_Log("[TDesktopView] StartThreadPrepareToRequestRemoteFiles " + fileList + " host " + hostId +
           " destination " + destination + " device " + device + " transfer window " +
           (onFileTransfer ? "1" : "0") + " clipboard " + (clipboard ? "1" : "0"));
    // Before SetUpFileTransfer has made the engine, the request is only logged and then dropped.
    if (!_transfer)
        return;
    std::vector<std::string> entries;
    for (auto& line : SplitAt(fileList, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines are split at '\n' and a trailing '\r' is dropped, so LF and CRLF lists both work;
        // blank lines are skipped. For example, "a\r\n\r\nb" splits into "a\r", "\r" and "b",
        // which become "a", "" and "b", and only "a" and "b" are passed on.
        if (!line.empty())
            entries.push_back(line);
    }
    // The destination is granted before the engine starts with it; an empty destination grants
    // nothing.
    if (!destination.empty())
        _fileAccess->Grant(destination);
    _transfer->StartThreadPrepareToRequestRemoteFiles(std::move(entries), hostId, destination,
                                                      device, onFileTransfer, clipboard);
}

void TDesktopView::ShowFileTransferWindow() {
    // The form is built on the first call only, and later calls go straight to showing it.
    if (!_fileTransferForm) {
        // CreateFileViewer: once; afterwards the window is only hidden and shown again.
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
        // The host's own device is used first, and GV_Device is the fallback when it is empty.
        links.device = host.device.empty() ? GV_Device : host.device;
        links.remoteText = remoteText;
        links.remoteProtocol = [this] { return _remoteCandidateType; };
        // Entries are joined one per line, each ending in "\n", so that
        // StartThreadPrepareToRequestRemoteFiles can split them again. These downloads always go
        // to GV_IdHost on the explorer's current device, with the transfer window flag set and the
        // clipboard flag clear.
        links.download = [this](const std::vector<std::string>& entries,
                                const std::string& destination) {
            std::string list;
            for (const std::string& e : entries)
                list += e + "\n";
            StartThreadPrepareToRequestRemoteFiles(list, GV_IdHost, destination,
                                                   _fileTransferForm->RemoteList().Device(), true,
                                                   false);
        };
        // Without a duration thread the folder is not stored anywhere.
        links.storeLocalFolder = [this](const std::string& folder) {
            if (_durationThread)
                _durationThread->UpdateLocalBrowserLastDirectiory(folder);
        };
        links.storeRemoteFolder = [this](const std::string& folder) {
            if (_durationThread)
                _durationThread->UpdateRemoteBrowserLastDirectiory(folder);
        };
        // GV_HostLastPath is the fallback when there is no duration thread.
        links.remoteLastFolder = [this] {
            return _durationThread ? _durationThread->GetRemoteBrowserLastDirectiory()
                                   : GV_HostLastPath;
        };
        // Parented to nothing: it is a window of its own; the main window deletes it.
        _fileTransferForm = std::make_unique<TFileTrasferForm>(std::move(links));
        // The explorer is captured as a raw pointer; it belongs to the form, which is never
        // rebuilt once made.
        TVRTCFilesExplorer* explorer = &_fileTransferForm->RemoteList();
        // The viewer hands the host's listings and notices to the explorer it shows.
        _viewer->OnFileList = [explorer](const std::string& folder,
                                         const std::vector<std::string>& lines) {
            explorer->UpdateFileList(folder, lines);
        };
        _viewer->OnFilesRemoved = [explorer](const std::vector<std::string>& paths) {
            explorer->RemoveFiles(paths);
        };
        _viewer->OnDirectoryCreated = [explorer](const std::string& folder) {
            explorer->AddDirToFileBrowser(folder);
        };
    }
    // Show, raise and activate run on every call, so a hidden window or one behind others comes to
    // the front.
    _fileTransferForm->show();
    _fileTransferForm->raise();
    _fileTransferForm->activateWindow();
}

// This does nothing until SetUpFileTransfer has created the file-access object.
void TDesktopView::OfferFilesToHost(const std::vector<std::string>& paths) {
    if (_fileAccess)
        _fileAccess->Offer(paths);
}

void TDesktopView::OfferClipboardFiles(const std::string& values) {
    // The clipboard now holds these files and nothing else: the host may
    // fetch them (RCPFILE), and none of an earlier copy.
    const std::vector<std::string> paths = ClipboardFilePaths(values);
    GF_Log("[TDesktopView.OfferClipboardFiles] " + std::to_string(paths.size()) +
           " file(s) offered to the host");
    // The whole list replaces the clipboard set. An empty list leaves nothing for the host to
    // fetch.
    if (_fileAccess)
        _fileAccess->SetClipboardFiles(paths);
}

}  // namespace orvane
