/*
 * Turns the operator's choices into pending transfer entries (TFileInfo) and queues them. The
 * StartThread methods copy their arguments into a spawned worker, which calls the matching Prepare
 * method. For uploads, each chosen path is walked recursively by QueueLocalPath, and every
 * readable regular file becomes a send entry. For downloads, a "path|size" entry becomes a receive
 * entry through QueueDownload. A "."-prefixed entry instead registers a folder request in _folders
 * and asks the host for its listing, and ReceiveFolderList later turns the host's checked answer
 * into more receive entries. Every new entry goes into _listFiles, updates the totals, is pushed
 * into the order, is reported, and wakes the engine.
 */
#include "transfer/file_transfer.h"
#include "transfer/transfer_log_lines.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cmdline.h"
#include "app/main_thread.h"
#include "platform/private_folder.h"
#include "transfer/file_naming.h"

// Putting files in the queue: the operator's local files and folders for upload, the host's
// files and folders for download, and the host's answer to a folder request.

namespace orvane {

using namespace std::chrono_literals;

// Runs the upload preparation on a spawned thread, with the first attempt numbered 1. The lambda
// holds its own copies of the strings and takes over the path list, so the caller's arguments need
// not outlive this call.
void TVRTCFileTransfer::StartThreadPrepareToTransferLocalFiles(
    std::vector<std::string> paths, const std::string& idHost, const std::string& destPath,
    const std::string& deviceSource, const std::string& deviceDest, bool onFileTransfer,
    bool onClipboard) {
    Spawn([this, paths = std::move(paths), idHost, destPath, deviceSource, deviceDest,
           onFileTransfer, onClipboard] {
        PrepareToTransferLocalFiles(paths, idHost, destPath, deviceSource, deviceDest,
                                    onFileTransfer, onClipboard, 1);
    });
}

// Download counterpart of the upload starter above: the entries and strings are copied or moved
// into the spawned lambda, and the attempt is numbered 1.
void TVRTCFileTransfer::StartThreadPrepareToRequestRemoteFiles(
    std::vector<std::string> entries, const std::string& idHost, const std::string& destPath,
    const std::string& deviceType, bool onFileTransfer, bool onClipboard) {
    Spawn([this, entries = std::move(entries), idHost, destPath, deviceType, onFileTransfer,
           onClipboard] {
        PrepareToRequestRemoteFiles(entries, idHost, destPath, deviceType, onFileTransfer,
                                    onClipboard, 1);
    });
}

namespace {
// Makes sure a non-empty folder ends in a separator so a name can be appended directly. A folder
// already ending in '/' or '\' is returned as it is, and an empty folder stays empty. Otherwise
// the separator comes from the profile of the given device.
std::string WithSeparator(const std::string& folder, const std::string& device) {
    if (folder.empty())
        return folder;
    if (folder.back() == '/' || folder.back() == '\\')
        return folder;
    return folder + THostProfile(device).PathSeparator();
}
}  // namespace

void TVRTCFileTransfer::PrepareToTransferLocalFiles(
    const std::vector<std::string>& paths, const std::string& idHost, const std::string& destPath,
    const std::string& deviceSource, const std::string& deviceDest, bool onFileTransfer,
    bool onClipboard, int attempt) {
    Write("[PrepareToTransferLocalFiles] Total File to send " + std::to_string(paths.size()) +
          " To host <" + idHost + "> dest path " + destPath);
    // Marks the queue as being filled for the length of the loop. It is cleared again after the
    // loop, whether the loop ends normally or by the stop check.
    _PreparingQueue = true;
    const std::string dest = WithSeparator(destPath, deviceDest);
    for (const auto& path : paths) {
        // A stop request during preparation resets the transfer info and abandons the remaining
        // paths. Entries already queued are left to that reset.
        if (_StopTransfer) {
            ResetInfo();
            break;
        }
        // Each top-level path starts at depth 0 and is not inside a folder, so a link the operator
        // picked directly is still followed.
        QueueLocalPath(path, idHost, dest, deviceSource, deviceDest, onFileTransfer, onClipboard,
                       attempt, false, 0);
    }
    _PreparingQueue = false;
    Debug("[PrepareToTransferLocalFiles] queued; files to send " +
          std::to_string(_TotalFileToSend) + " bytes " + std::to_string(_TotalBytesToSend));
}

void TVRTCFileTransfer::QueueLocalPath(const std::string& path, const std::string& idHost,
                                       const std::string& dest, const std::string& deviceSource,
                                       const std::string& deviceDest, bool onFileTransfer,
                                       bool onClipboard, int attempt, bool inFolder, int depth) {
    // What the operator picked is taken as it is (a link they chose included);
    // inside a folder a link is never followed: a loop would recurse without
    // end and a link to "/" would upload the disk.
    struct stat st {};
    // stat follows a link and lstat does not. So a link is seen as S_ISLNK only inside a folder,
    // and a chosen top-level link resolves to its target. A failing call is logged with errno's
    // text, and the path is skipped.
    if ((inFolder ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) != 0) {
        Write("[PrepareToTransferLocalFiles] " + path + " : " + std::strerror(errno), true);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        Write("[PrepareToTransferLocalFiles] " + path + transfer_lines::kSymlinkNotFollowed, true);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        // Folder recursion stops at 64 levels below the chosen path. A deeper folder is logged and
        // skipped, along with everything under it.
        if (depth >= 64) {
            Write("[PrepareToTransferLocalFiles] " + path + " is nested too deep: skipped", true);
            return;
        }
        std::vector<std::string> children;
        // If the folder cannot be opened, children stays empty and the folder contributes no
        // files, with no log line.
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..")
                    children.push_back(JoinPath(path, n));
            }
            closedir(d);
        }
        // Sorting the children gives a stable order of queueing within each folder, independent of
        // the order readdir returns.
        std::sort(children.begin(), children.end());
        // The folder is made on the host under a name it reads as one component.
        const std::string sub = WithSeparator(dest + UploadName(NormalLocalPath(path)), deviceDest);
        for (const auto& child : children) {
            if (_StopTransfer)
                return;
            // Children are queued under the host-side subfolder sub, with the attempt reset to 1.
            // inFolder is set, so links are no longer followed from here down.
            QueueLocalPath(child, idHost, sub, deviceSource, deviceDest, onFileTransfer,
                           onClipboard, 1, true, depth + 1);
        }
        return;
    }
    // Anything that is neither a folder nor a regular file (a device, socket or pipe) is skipped
    // without a log line.
    if (!S_ISREG(st.st_mode))
        return;
    auto info = std::make_shared<TFileInfo>();
    info->fileName = NormalLocalPath(path);
    info->wireName = UploadName(info->fileName);
    info->destPath = dest;
    info->size = st.st_size;
    info->Host = idHost;
    info->DeviceSource = deviceSource;
    info->DeviceDest = deviceDest;
    info->TransferType = TTSend;
    info->OnFileTrasnfer = onFileTransfer;
    info->OnClipboard = onClipboard;
    info->attempt = attempt;
    // The host names the file with itself as a Windows destination, whatever it is.
    info->ID = FileIdentifier(info->wireName, dest, kDevicePC, _link->LocalId(), idHost);
    // The open call only checks that the file can be read, and it is closed straight away. Inside
    // a folder, O_NOFOLLOW also refuses a link that took the file's place after the lstat above.
    const int fd = open(info->fileName.c_str(), O_RDONLY | O_CLOEXEC | (inFolder ? O_NOFOLLOW : 0));
    if (fd < 0 || !_access->MayOffer(info->fileName)) {
        if (fd >= 0)
            close(fd);
        Write("[PrepareToTransferLocalFiles] " + info->fileName + " Locked for reading ", true);
        // An unreadable or refused file is not queued. For a clipboard file, the host is told with
        // STRECLI. Otherwise the file is added to the visible list, if that callback exists, and
        // reported as in use and complete.
        if (onClipboard) {
            Send(idHost, TFtMessage("STRECLI").Set("FileId", info->ID));
        } else {
            if (onFileTransfer && OnAddFileToList)
                Raise([self = shared_from_this(), info] {
                    if (self->OnAddFileToList)
                        self->OnAddFileToList(info->ID, info->Host, info->size, info->fileName,
                                              info->destPath, TTSend);
                });
            ReportInfo(info, FTS_FileInUse, TFT_Complete);
        }
        return;
    }
    close(fd);
    // Only operator-side access keeps a record of the files it has offered; any other access type
    // skips this.
    if (auto* op = dynamic_cast<TOperatorFileAccess*>(_access.get()))
        op->Offer(info->fileName);
    // The totals and the send order change only when AddOrReplace returns true. The log line, the
    // Add report and the wake below run in either case.
    if (_listFiles.AddOrReplace(info->ID, info)) {
        ++_TotalFileToSend;
        _TotalBytesToSend += info->size;
        PushOrder(info);
    }
    InfoLog(transfer_lines::kWaitingFileCreated + info->ID + " send " + info->fileName + " size " +
            std::to_string(info->size) + " to " + info->Host + " dest " + info->destPath);
    ReportInfo(info, FTS_Transferring, TFT_Add);
    // Wakes the engine so that it can pick up the new entry.
    Wake();
}

void TVRTCFileTransfer::PrepareToRequestRemoteFiles(
    const std::vector<std::string>& entries, const std::string& idHost, const std::string& destPath,
    const std::string& deviceType, bool onFileTransfer, bool onClipboard, int attempt) {
    Write("[PrepareToRequestRemoteFiles] Total File to receive " + std::to_string(entries.size()) +
          " From host <" + idHost + "> dest path " + destPath);
    _PreparingQueue = true;
    for (const auto& entry : entries) {
        if (_StopTransfer) {
            ResetInfo();
            break;
        }
        if (entry.empty())
            continue;
        // An entry starting with '.' names a remote folder, whose listing is requested instead of
        // a file. The rest of the entry is the host-side folder path.
        if (entry[0] == '.') {
            // The host's answer (its "S" list) is taken once, and only below
            // <destination>/<this folder's name>.
            const std::string folder = entry.substr(1);
            const std::string chosen = NormalLocalPath(destPath);
            const std::string name = RequestedFolderName(folder, deviceType);
            // When that folder is here already, the transfer window asked the
            // operator whether to replace what it holds.
            struct stat st {};
            // lstat is used, so a link at <chosen>/<name> also counts as an existing folder. The
            // check is skipped when either part is empty.
            const bool existed =
                !chosen.empty() && !name.empty() && lstat(JoinPath(chosen, name).c_str(), &st) == 0;
            std::string why;
            // An empty normalized destination means no usable local folder, so the folder request
            // is dropped before anything is recorded.
            if (chosen.empty()) {
                Write("[PrepareToRequestRemoteFiles] " + folder +
                          " refused: the destination is not an absolute local folder",
                      true);
                continue;
            }
            // Records the pending request with its time and whether the target existed, which is
            // what the later answer is checked against. A refusal fills why, which is logged, and
            // nothing is sent.
            if (!_folders.Add(idHost, folder, destPath, chosen, deviceType, existed,
                              std::chrono::steady_clock::now(), &why)) {
                Write("[PrepareToRequestRemoteFiles] " + why, true);
                continue;
            }
            // Asks the host for the folder's listing. The reply arrives later through
            // ReceiveFolderList.
            Send(idHost, TFtMessage("SendMeDir").Set("Fname", folder).Set("DestPath", destPath));
            continue;
        }
        // "path|size", or "path|size|" as the parent relays a clipboard file;
        // the size follows the last "|", so a name may hold one.
        std::string e = entry;
        // For example, "a|b|10|" loses its trailing bar and becomes "a|b|10", so the name is "a|b"
        // and the size is 10. In "x|", the only bar is the last character, so it is kept.
        if (e.size() > 1 && e.back() == '|' && e.find('|') != e.size() - 1)
            e.pop_back();
        const auto bar = e.rfind('|');
        // A missing bar, or a bar at position 0 (which would give an empty name), makes the entry
        // unusable.
        if (bar == std::string::npos || bar == 0) {
            Write("[PrepareToRequestRemoteFiles] bad entry " + entry, true);
            continue;
        }
        auto info = std::make_shared<TFileInfo>();
        info->fileName = e.substr(0, bar);
        info->size = StrToInt64Def(e.substr(bar + 1), -1);
        info->destPath = destPath;
        // A clipboard download with no destination is placed in the engine's temporary folder.
        if (info->destPath.empty() && onClipboard)
            info->destPath = _tempPath;
        // A size that could not be read comes back as the default of -1 and is refused here, after
        // the destination has already been set.
        if (info->size < 0) {
            Write("[PrepareToRequestRemoteFiles] bad entry " + entry, true);
            continue;
        }
        info->Host = idHost;
        info->DeviceSource = deviceType;
        info->OnFileTrasnfer = onFileTransfer;
        info->OnClipboard = onClipboard;
        info->attempt = attempt;
        QueueDownload(info);
    }
    _PreparingQueue = false;
}

// Completes a receive entry: this side is always the viewer destination, and the ID is built from
// the name, destination, viewer device, local id and host. The totals and order are updated only
// when AddOrReplace returns true. The log, report and wake happen either way.
void TVRTCFileTransfer::QueueDownload(const IFileInfo& info) {
    info->DeviceDest = kViewerDevice;
    info->TransferType = TTReceive;
    info->ID =
        FileIdentifier(info->fileName, info->destPath, kViewerDevice, _link->LocalId(), info->Host);
    if (_listFiles.AddOrReplace(info->ID, info)) {
        ++_TotalFileToReceive;
        _TotalBytesToReceive += info->size;
        PushOrder(info);
    }
    InfoLog(transfer_lines::kWaitingFileCreated + info->ID + " receive " + info->fileName +
            " size " + std::to_string(info->size) + " from " + info->Host + " dest " +
            info->destPath);
    ReportInfo(info, FTS_Transferring, TFT_Add);
    Wake();
}

void TVRTCFileTransfer::ReceiveFolderList(const std::string& idPeer,
                                          const std::vector<std::string>& lines,
                                          const std::string& device) {
    // A folder list is an answer: unasked, a second time, or for another
    // place, it would let a host push files the operator never chose.
    try {
        // Any exception while checking or queueing the answer is logged here, and the answer is
        // dropped.
        TakeFolderAnswer(idPeer, lines, device);
    } catch (const std::exception& e) {
        Write(std::string("[ReceiveFolderList] EX ") + e.what(), true);
    }
}

void TVRTCFileTransfer::TakeFolderAnswer(const std::string& idPeer,
                                         const std::vector<std::string>& lines,
                                         const std::string& device) {
    std::vector<std::string> refused;
    // Take checks the answer against the pending folder requests and returns the files it accepts.
    // Each rejected line's reason is appended to refused. The free-space lambda returns 0 when
    // statvfs fails on the folder.
    const auto files = _folders.Take(
        idPeer, lines, device, std::chrono::steady_clock::now(),
        [](const std::string& folder) -> int64_t {
            struct statvfs vfs {};
            if (statvfs(folder.c_str(), &vfs) != 0)
                return 0;
            // Free space is the count of blocks available to unprivileged users times the fragment
            // size. For example, 1000 blocks of 4096 bytes give 4096000 bytes.
            return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
        },
        refused);
    for (const auto& r : refused)
        Write(transfer_lines::kFolderListRefused + r, true);
    for (const auto& f : files) {
        auto info = std::make_shared<TFileInfo>();
        info->fileName = f.remotePath;
        info->size = f.size;
        info->destPath = f.localFolder;
        info->Host = idPeer;
        info->DeviceSource = device;
        info->OnFileTrasnfer = true;
        // Whether a file may overwrite a local one comes from Take's decision for that file. Every
        // file from a folder answer is shown in the transfer list.
        info->mayReplace = f.mayReplace;
        QueueDownload(info);
    }
}

}  // namespace orvane
