/*
 * The transfer engine, which moves files both ways over a peer link. `Create` builds it and starts
 * a dispatcher thread that wakes on `Wake` or once a period, gives up offers and transfers that
 * can no longer finish, and starts waiting files in order, clipboard files first and with no
 * limit, the others while fewer than MaxFilesInQueue are running. A send is offered with
 * ReceiveFile and kept in `_offers` until the peer asks for it; a receive goes through
 * `RequestFile`, which checks every figure the peer supplied, opens the destination under the
 * access policy, lists a `TFileControl` and asks for the file with SendMeFile. Every exit before
 * the record is listed gives the queue place back, and progress and end events are handed to
 * `Deliver` (by default the main thread).
 */
#include "transfer/file_transfer.h"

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
#include "transfer/stream_pacer.h"
#include "transfer/transfer_log_lines.h"

namespace orvane {

using namespace std::chrono_literals;

// Frame layout: "|DCreated|" followed by the folder and a closing "|".
std::string FolderCreatedFrame(const std::string& folder) {
    return "|DCreated|" + folder + "|";
}

// The object is built inside a shared pointer because workers and events call `shared_from_this`;
// the dispatcher gets a raw pointer so it does not keep the engine alive, and `Shutdown`, run from
// the destructor, joins it.
std::shared_ptr<TVRTCFileTransfer> TVRTCFileTransfer::Create(
    std::shared_ptr<ITransferLink> link, std::shared_ptr<IFileAccessPolicy> access, bool hostRole) {
    std::shared_ptr<TVRTCFileTransfer> t(
        new TVRTCFileTransfer(std::move(link), std::move(access), hostRole));
    t->_dispatcher = std::thread([raw = t.get()] { raw->DispatcherLoop(); });
    return t;
}

TVRTCFileTransfer::TVRTCFileTransfer(std::shared_ptr<ITransferLink> link,
                                     std::shared_ptr<IFileAccessPolicy> access, bool hostRole)
    : _link(std::move(link)), _access(std::move(access)), _hostRole(hostRole) {
    // An unset or empty TMPDIR falls back to "/tmp".
    const char* tmp = std::getenv("TMPDIR");
    SetTempPath(std::string(tmp && *tmp ? tmp : "/tmp"));
    // `Raise` calls the function directly when `Deliver` has been cleared.
    Deliver = [](std::function<void()> fn) { PostToMain(std::move(fn)); };
    _inbox = std::make_unique<TThreadPool<std::function<void()>>>(
        [](std::function<void()>& fn) { fn(); });
}

void TVRTCFileTransfer::SetTempPath(const std::string& base) {
    // Fetched clipboard files wait here: another account must not be able to
    // read or swap them through a folder it made first.
    std::string why;
    _tempPath = platform::PrivateFolderIn(base, "OrvaneRemoteTemp", &why);
    // `why` may be filled even when a folder was still returned; the log line names the folder in
    // use or "none".
    if (!why.empty())
        Write("[TVRTCFileTransfer] temporary folder " + why + "; using " +
                  (_tempPath.empty() ? std::string("none") : _tempPath),
              true);
    if (_tempPath.empty())
        return;
    // Only an operator-style access policy receives the grant, letting the temporary folder serve
    // as a destination.
    if (auto* op = dynamic_cast<TOperatorFileAccess*>(_access.get()))
        op->Grant(_tempPath);
}

TVRTCFileTransfer::~TVRTCFileTransfer() {
    Shutdown();
}

void TVRTCFileTransfer::Shutdown() {
    // The flags are set first so the dispatcher and workers see them, then every listed record is
    // stopped, and `Wake` spares the dispatcher the rest of its period.
    _StopTransfer = true;
    _terminateAllThread = true;
    for (auto list : {&_FilesInQueue, &_RequestFile})
        for (const auto& rec : list->ToArray())
            rec->StopTransferFile();
    Wake();
    // A thread cannot join itself: when `Shutdown` runs on the dispatcher, the join is skipped.
    if (_dispatcher.joinable() && _dispatcher.get_id() != std::this_thread::get_id())
        _dispatcher.join();
    _inbox->Stop();
    _pool.Stop();
    CloseIdleChannels();
    std::unique_lock lock(_workersMutex);
    // Waits at most ten seconds for running workers; after that, shutdown continues whether they
    // have finished or not.
    _workersCv.wait_for(lock, 10s, [&] { return _workers == 0; });
}

void TVRTCFileTransfer::SetDebugOn(bool on) {
    _debugOn = on;
    for (TComponentLog* log : {&_log, &_recordLog, &_infoLog})
        log->SetDebugOn(on);
}

void TVRTCFileTransfer::SetLogActive(const std::string& folder, bool active, bool debugOn) {
    _debugOn = debugOn;
    for (TComponentLog* log : {&_log, &_recordLog, &_infoLog})
        log->SetLogActive(folder, active, debugOn);
}

void TVRTCFileTransfer::Write(const std::string& line, bool error) {
    // Lines go to the file log when it is open, otherwise to the `Log` callback; with neither,
    // they are dropped.
    if (_log.IsOpen())
        _log.WriteLog(line, error, true);
    else if (Log)
        Log(line, error);
}

namespace {
std::string ThreadTag() {
    char tag[16];
    // The last four digits of the thread id: thread 123456 gives "<3456> ".
    std::snprintf(tag, sizeof tag, "<%04ld> ", static_cast<long>(gettid()) % 10000);
    return tag;
}
}  // namespace

void TVRTCFileTransfer::RecordLog(const std::string& line, bool error) {
    // Only errors are written unless debug is on.
    if (_recordLog.IsOpen() && (error || _debugOn))
        _recordLog.WriteLog(ThreadTag() + line, error);
}

void TVRTCFileTransfer::InfoLog(const std::string& line, bool error) {
    if (_infoLog.IsOpen() && (error || _debugOn))
        _infoLog.WriteLog(ThreadTag() + line, error);
}

void TVRTCFileTransfer::Raise(std::function<void()> fn) {
    if (Deliver)
        Deliver(std::move(fn));
    else
        fn();
}

void TVRTCFileTransfer::Spawn(std::function<void()> work) {
    {
        std::lock_guard lock(_workersMutex);
        // The count rises before the work is queued, so `Shutdown` also waits for work not yet
        // started.
        ++_workers;
    }
    // `self` keeps the engine alive until the work ends; a std::exception is logged and the count
    // still falls.
    _pool.Run([self = shared_from_this(), work = std::move(work)]() mutable {
        try {
            work();
        } catch (const std::exception& e) {
            self->Write(std::string("[TVRTCFileTransfer] worker EX ") + e.what(), true);
        }
        std::lock_guard lock(self->_workersMutex);
        --self->_workers;
        self->_workersCv.notify_all();
    });
}

bool TVRTCFileTransfer::AcceptsJson(const std::string& idPeer) const {
    return _link->AcceptsJson(idPeer);
}

bool TVRTCFileTransfer::Send(const std::string& idPeer, TFtMessage m) {
    // The encoding is chosen per peer, JSON or text, according to what that peer accepts.
    const std::string text = Encode(m, AcceptsJson(idPeer));
    const bool ok = _link->SendText(idPeer, text, 3000);
    if (Timed() && m.Has("FileId"))
        Mark(m.Str("FileId"), "sent " + m.command);
    if (!ok)
        Write("[TVRTCFileTransfer] " + m.command + " not sent to " + idPeer, true);
    return ok;
}

IFileControl TVRTCFileTransfer::TryGetFileInfo(TListCode list, const std::string& idFile) const {
    return List(list).TryGet(idFile);
}

void TVRTCFileTransfer::ResetInfo() {
    // The waiting list and both start orders are emptied together; the order lists would otherwise
    // keep ids of files no longer waiting.
    _TotalBytesToSend = _TotalBytesToReceive = _BytesSended = _BytesReceived = 0;
    _TotalFileToSend = _TotalFileToReceive = 0;
    _StopTransfer = false;
    _PreparingQueue = false;
    _listFiles.Clear();
    std::lock_guard lock(_orderMutex);
    _order.clear();
    _clipboardOrder.clear();
}

void TVRTCFileTransfer::PushOrder(const IFileInfo& info) {
    // Clipboard files get their own order list so they can start ahead of the limit.
    std::lock_guard lock(_orderMutex);
    (info->OnClipboard ? _clipboardOrder : _order).push_back(info->ID);
}

IFileInfo TVRTCFileTransfer::TakeNextToStart() {
    std::lock_guard lock(_orderMutex);
    // Entries whose file left the waiting list (cancelled) are dropped on the way.
    auto take = [&](std::deque<std::string>& order) -> IFileInfo {
        while (!order.empty()) {
            IFileInfo info = _listFiles.TryGet(order.front());
            order.pop_front();
            if (info)
                return info;
        }
        return nullptr;
    };
    // With a limit of 3 and 3 running, only a clipboard file can still start.
    if (IFileInfo clip = take(_clipboardOrder))
        return clip;
    if (_numFileInQueue < MaxFilesInQueue)
        return take(_order);
    return nullptr;
}

// ------------------------------------------------------------- dispatcher

void TVRTCFileTransfer::Wake() {
    {
        // The flag is set under the mutex so a notify that lands before the wait is not lost: the
        // predicate sees it.
        std::lock_guard lock(_wakeMutex);
        _wake = true;
    }
    _wakeCv.notify_one();
}

void TVRTCFileTransfer::DispatcherLoop() {
    auto lastExpiry = std::chrono::steady_clock::now();
    while (!_terminateAllThread) {
        {
            std::unique_lock lock(_wakeMutex);
            // Wakes on `Wake` or after at most DispatcherPeriodMs; the flag is cleared either way.
            _wakeCv.wait_for(lock, std::chrono::milliseconds(DispatcherPeriodMs),
                             [&] { return _wake; });
            _wake = false;
        }
        if (_terminateAllThread)
            break;
        // The checks for stalled transfers ask the session about each
        // peer: once a period, not at every file's start.
        if (const auto now = std::chrono::steady_clock::now();
            now - lastExpiry >= std::chrono::milliseconds(DispatcherPeriodMs)) {
            lastExpiry = now;
            ExpireOffers();
            ExpireStalled();
        }
        // Start as many as the limit allows (clipboard files bypass it).
        while (!_terminateAllThread) {
            const IFileInfo next = TakeNextToStart();
            if (!next)
                break;
            // The file leaves the waiting list and takes a running place before it starts;
            // receives are started here in the Control role.
            _listFiles.RemoveById(next->ID);
            ++_numFileInQueue;
            Mark(next->ID, "started");
            Write(std::string("[TTHStartTransfer] Added file to queue ") +
                  (next->TransferType == TTSend ? "(send " : "(receive ") +
                  std::to_string(_numFileInQueue) + ") " + next->ID + " " + next->fileName +
                  " A: " + std::to_string(next->attempt) + (next->OnClipboard ? " CLipboard" : "") +
                  (next->OnFileTrasnfer ? " FileTrasnfer" : ""));
            if (next->TransferType == TTSend)
                SendFile(next);
            else
                RequestFile(ChunkLength, next->Host, next->fileName, next->size, next->destPath,
                            next->attempt, TCallerRole::Control, next->DeviceSource, kViewerDevice,
                            next->OnFileTrasnfer, next->OnClipboard, next->mayReplace);
        }
    }
}

void TVRTCFileTransfer::ExpireStalled() {
    // A transfer ends here only when it has no way left to finish: its peer is
    // gone, the connection it ran on was replaced, or the peer's channels have
    // closed. A slow one is not given up while its connection lives: on a lossy
    // link a chunk can take seconds, and the sender's queue (which it does not
    // see) can hold half a minute of chunks. A sender that fails says so with
    // FileError; the temporary file stays, the final name is untouched.
    for (TListCode list : {TListCode::Queue, TListCode::Request})
        for (const auto& rec : List(list).ToArray()) {
            if (rec->TransferStatus() != FTS_Transferring)
                continue;
            // `startedOn` is recorded the first time the peer is seen connected on a non-zero
            // connection; later verdicts compare the peer's current connection with it.
            const TTransferPeer peer = _link->Peer(rec->IdPeer());
            uint64_t startedOn = rec->startedOn;
            if (startedOn == 0 && peer.connected && peer.connection != 0) {
                rec->startedOn = peer.connection;
                startedOn = peer.connection;
            }
            const TLiveness verdict = TransferLiveness(peer, startedOn, rec->IdleMs());
            // In the Queue list a local record is the Host's and a remote one the Control's; the
            // Request list is the other way round.
            const TCallerRole role =
                list == TListCode::Queue
                    ? (rec->Local() ? TCallerRole::Host : TCallerRole::Control)
                    : (rec->Local() ? TCallerRole::Control : TCallerRole::Host);
            if (verdict == TLiveness::Alive) {
                // A sender that stops while its connection lives: the file
                // being received would hold the queue for ever.
                if (rec->Local() || rec->IdleMs() < _receiveIdleLimitMs)
                    continue;
                Write("[TTHStartTransfer] " + rec->Id() + " " + rec->FileName() +
                          transfer_lines::kNoChunkReceived + std::to_string(rec->IdleMs() / 1000) +
                          " s; FileError",
                      true);
                rec->StopTransferFile();
                Send(rec->IdPeer(), TFtMessage("FileError")
                                        .Set("CallerType", std::string(1, RoleLetter(role)))
                                        .Set("FileId", rec->Id()));
                DeleteFileFromList(rec->Id(), FTS_FileError, list, role);
                continue;
            }
            Write("[TTHStartTransfer] " + rec->Id() + " " + rec->FileName() + ": " +
                      LivenessText(verdict) + " (nothing moved for " +
                      std::to_string(rec->IdleMs() / 1000) + " s)",
                  true);
            // With the peer gone or reconnected, the record is stopped and removed without a
            // message to the peer.
            rec->StopTransferFile();
            DeleteFileFromList(rec->Id(), FTS_FileError, list, role);
        }
}

void TVRTCFileTransfer::ExpireOffers() {
    // An offer the peer never takes up would hold its queue place for ever.
    const auto now = std::chrono::steady_clock::now();
    for (const auto& offer : _offers.ToArray())
        if (now - offer->offeredAt > std::chrono::milliseconds(StallLimitMs)) {
            Write(
                "[SendFile] " + offer->ID + " " + offer->fileName + ": the host never asked for it",
                true);
            FailOffer(offer->ID, FTS_FileError);
        }
}

void TVRTCFileTransfer::FailOffer(const std::string& idFile, TVRTCFileTrasnferStatus status) {
    // `RemoveById` returns null for an offer already removed, so a second call for the same id
    // changes nothing and the count falls once at most, never below zero.
    if (IFileInfo offer = _offers.RemoveById(idFile)) {
        if (_numFileInQueue > 0)
            --_numFileInQueue;
        ReportInfo(offer, status, TFT_Complete);
        Wake();
    }
}

// ---------------------------------------------------------------- starting

void TVRTCFileTransfer::SendFile(const IFileInfo& info) {
    // The time is taken before listing, so `ExpireOffers` measures from the offer itself.
    info->offeredAt = std::chrono::steady_clock::now();
    _offers.AddOrReplace(info->ID, info);
    TFtMessage m("ReceiveFile");
    m.Set("Fname", info->wireName.empty() ? info->fileName : info->wireName)
        .Set("DestPath", info->destPath)
        .Set("Attempt", info->attempt)
        .Set("LungChunk", ChunkLength)
        .Set("FileSize", info->size)
        .SetFlag("OnFileTransfer", info->OnFileTrasnfer)
        .SetFlag("OnClipboard", info->OnClipboard);
    const bool sent = Send(info->Host, m);
    Mark(info->ID, "sent ReceiveFile");
    // An offer that could not be sent fails at once instead of waiting out StallLimitMs.
    if (!sent)
        FailOffer(info->ID, FTS_FileError);
}

void TVRTCFileTransfer::RequestFile(int lungChunk, const std::string& idDest,
                                    const std::string& fileName, int64_t fSize,
                                    const std::string& destPath, int attempt, TCallerRole role,
                                    const std::string& deviceSource, const std::string& deviceDest,
                                    bool onFileTransfer, bool onClipboard, bool mayReplace) {
    const bool control = role == TCallerRole::Control;
    const std::string id = FileIdentifier(fileName, destPath, deviceDest, _link->LocalId(), idDest);
    // Sends FileLocked for FTS_FileInUse and FileError for any other status; in the Control role
    // it also frees the queue place and reports a stand-alone item so the end still appears in the
    // list.
    auto refuse = [&](const std::string& why, TVRTCFileTrasnferStatus status) {
        Write("[RequestFile] " + id + " <" + fileName + "> to <" + destPath + "> refused: " + why,
              true);
        Send(idDest, TFtMessage(status == FTS_FileInUse ? "FileLocked" : "FileError")
                         .Set("CallerType", std::string(1, RoleLetter(role)))
                         .Set("FileId", id)
                         .SetFlag("OnFileTransfer", onFileTransfer)
                         .Set("FileSize", fSize));
        if (control) {
            if (_numFileInQueue > 0)
                --_numFileInQueue;
            auto info = std::make_shared<TFileInfo>();
            info->ID = id;
            info->fileName = fileName;
            info->destPath = destPath;
            info->size = fSize;
            info->Host = idDest;
            info->TransferType = TTReceive;
            info->OnFileTrasnfer = onFileTransfer;
            info->OnClipboard = onClipboard;
            ReportInfo(info, status, TFT_Complete);
            Wake();
        }
    };
    // Every way out before the record is listed goes through `refuse`, which
    // gives the queue place back: a refused file never stalls the queue.
    int folderFd = -1;
    try {
        // The name is cut as the source writes paths ("/" counts on a PC too).
        std::string name = FileNamePart(fileName, deviceSource);
        if (PathStyleOf(deviceSource) == TPathStyle::Windows)
            name = FileNamePart(name, kDeviceLinux);
        if (!IsPlainName(name))
            return refuse("the file name is not a plain name", FTS_FileError);
        const TTransferPeer peer = _link->Peer(idDest);
        // A peer without JSON gets "|"-separated text messages, in which a "|" inside the name
        // would split a field.
        if (!peer.acceptJson && fileName.find('|') != std::string::npos)
            return refuse("a name holding \"|\" cannot travel in this peer's text messages",
                          FTS_FileError);
        if (fSize < 0)
            return refuse("negative size", FTS_FileError);
        const int chunk = lungChunk;
        if (chunk < 1 || chunk > MaxChunkLength)
            return refuse("chunk length out of range", FTS_FileError);
        // The size is the peer's figure: checked before anything is made for it.
        if (fSize > MaxChunkCount * static_cast<int64_t>(chunk))
            return refuse("size " + std::to_string(fSize) +
                              " needs more chunks than a chunk "
                              "number can carry",
                          FTS_FileError);
        std::string localFolder, why;
        // The destination is opened under the access policy, which also fills in the local folder
        // path.
        folderFd = _access->OpenDestination(destPath, true, localFolder, why);
        if (folderFd < 0)
            return refuse("destination " + why, FTS_FileError);
        auto closeFolder = [&] {
            if (folderFd >= 0)
                close(folderFd);
            folderFd = -1;
        };
        // Free space bounds what a peer can make this side reserve.
        struct statvfs vfs {};
        // When fstatvfs fails the free-space check is skipped; f_bavail times f_frsize is the
        // space available to unprivileged callers.
        if (fstatvfs(folderFd, &vfs) == 0 &&
            fSize > static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize)) {
            closeFolder();
            return refuse("not enough free space for " + std::to_string(fSize) + " bytes",
                          FTS_FileError);
        }
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a symbolic link, even a dangling one, count as an existing
        // file.
        if (!mayReplace && fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            closeFolder();
            return refuse(JoinPath(localFolder, name) +
                              " exists and the operator was not asked about replacing it",
                          FTS_FileError);
        }
        TFileControlInit init;
        // A block checksum is computed only for peers that do not accept JSON.
        init.calculateChecksum = !peer.acceptJson;
        init.onFileTransfer = onFileTransfer;
        init.onClipboard = onClipboard;
        init.chunkSize = chunk;
        init.idDesktopControl = _link->LocalId();
        init.idPeer = idDest;
        init.deviceSource = deviceSource;
        init.deviceDest = deviceDest;
        init.id = id;
        init.destPath = destPath;
        init.fileName = JoinPath(localFolder, name);
        init.local = false;
        init.fileSize = fSize;
        init.compression = CompressionFor(name, peer.fullVersion, peer.device, peer.acceptJson);
        init.transferAttempts = attempt;
        init.destFolderFd = folderFd;
        init.destName = name;
        init.noReplace = !mayReplace;
        const std::string temp = NormalLocalPath(_tempPath);
        // Below the temporary folder means equal to it or starting with it plus "/": for "/tmp/x",
        // "/tmp/x/a" matches while "/tmp/xy" does not.
        init.privateFile =
            !temp.empty() &&
            (localFolder == temp || localFolder.compare(0, temp.size() + 1, temp + "/") == 0);
        // Cleared before the record is built so the catch block does not close a descriptor the
        // record owns.
        folderFd = -1;  // the record owns it now
        auto rec = std::make_shared<TFileControl>(std::move(init));
        RecordLog(transfer_lines::kRecordCreated + id + " receive " + rec->FileName() + " size " +
                  std::to_string(fSize) + " chunks " + std::to_string(rec->TotalChunks()) +
                  " compression " + rec->Compression() +
                  " LiveCount: " + std::to_string(TFileControl::LiveCount()));
        if (peer.connected)
            rec->startedOn = peer.connection;
        // A locked destination is refused; the record is dropped when it leaves scope and closes
        // its descriptors.
        if (rec->FileLocked())
            return refuse("the destination file is in use", FTS_FileInUse);
        // TryAdd fails when the same id is already listed: the place is given back and no message
        // is sent, so the running transfer is left alone.
        if (!List(ReceiverList(role)).TryAdd(id, rec)) {
            Write("[RequestFile] " + id + " is already in transfer", true);
            if (control && _numFileInQueue > 0)
                --_numFileInQueue;
            return;
        }
        if (!control && OnTrasnferFileHostEvent) {
            auto ev = HostEvent(rec);
            ev.event = TFT_Add;
            RaiseHostEvent(ev);
        }
        TFtMessage m("SendMeFile");
        m.Set("CallerType", std::string(1, RoleLetter(role)))
            .Set("Fname", fileName)
            .Set("FileId", id)
            .Set("DestPath", destPath)
            .Set("Attempt", attempt)
            .Set("LungChunk", chunk)
            .SetFlag("OnFileTransfer", onFileTransfer)
            .SetFlag("OnClipboard", onClipboard)
            .Set("FileCompression", rec->Compression());
        // A request that cannot be sent removes the listed record through the normal end path.
        if (!Send(idDest, m))
            DeleteFileFromList(id, FTS_FileError, ReceiverList(role), role);
    } catch (const std::exception& e) {
        if (folderFd >= 0)
            close(folderFd);
        Write(std::string("[RequestFile]:EX ") + e.what(), true);
        // `refuse` runs only when the record was never listed; once listed, its end goes through
        // the list.
        if (!List(ReceiverList(role)).Exists(id))
            refuse(std::string("EX ") + e.what(), FTS_FileError);
    }
}

// ------------------------------------------------------------------ events

void TVRTCFileTransfer::RaiseHostEvent(const THostFileEvent& ev) {
    if (!OnTrasnferFileHostEvent)
        return;
    // The event is copied into the call, and the callback is checked again at delivery since it
    // may have been cleared meanwhile.
    Raise([self = shared_from_this(), ev] {
        if (self->OnTrasnferFileHostEvent)
            self->OnTrasnferFileHostEvent(ev);
    });
}

THostFileEvent TVRTCFileTransfer::HostEvent(const IFileControl& rec) const {
    THostFileEvent ev;
    ev.idFile = rec->Id();
    ev.idHost = rec->IdPeer();
    ev.fileSize = rec->Size();
    ev.fileName = rec->FileName();
    ev.destPath = rec->DestPath();
    ev.transferType = rec->TransferType();
    ev.status = rec->TransferStatus();
    ev.bytesTotal = rec->bytesDone;
    ev.onClipboard = rec->OnClipboard();
    // Neither clipboard nor file-transfer window means the file came by drag and drop.
    ev.dragAndDrop = !rec->OnClipboard() && !rec->OnFileTransfer();
    return ev;
}

void TVRTCFileTransfer::ReportProgress(const IFileControl& rec, bool sending, int64_t step,
                                       int64_t total) {
    // A viewer whose file belongs to the file-transfer window gets byte callbacks; the host role
    // and every other file get host events.
    if (!_hostRole && rec->OnFileTransfer()) {
        auto& ev = sending ? OnSendBytes : OnReceiveBytes;
        if (!ev)
            return;
        Raise(
            [self = shared_from_this(), sending, id = rec->Id(), step, size = rec->Size(), total] {
                auto& e = sending ? self->OnSendBytes : self->OnReceiveBytes;
                if (e)
                    e(id, step, size, total);
            });
        return;
    }
    if (!OnTrasnferFileHostEvent)
        return;
    THostFileEvent ev = HostEvent(rec);
    ev.status = FTS_Transferring;
    ev.event = TFT_Progress;
    ev.bytesStep = step;
    ev.bytesTotal = total;
    RaiseHostEvent(ev);
}

void TVRTCFileTransfer::ReportEnd(const IFileControl& rec, TVRTCFileTrasnferStatus status) {
    if (!_hostRole && rec->OnFileTransfer()) {
        if (!OnFileComplete)
            return;
        // The values are copied when the end is raised, so later changes to the record do not
        // alter the report.
        Raise([self = shared_from_this(), id = rec->Id(), host = rec->IdPeer(), size = rec->Size(),
               name = rec->FileName(), attr = rec->Attribute(), status,
               attempt = rec->TransferAttempts()] {
            if (self->OnFileComplete)
                self->OnFileComplete(id, host, size, name, attr, status, attempt);
        });
        return;
    }
    if (!OnTrasnferFileHostEvent) {
        Debug(
            "[TVRTCFileTransfer.SyncOnHostEventFileTransfer] : OnTrasnferFileHostEvent not "
            "assigned ");
        return;
    }
    THostFileEvent ev = HostEvent(rec);
    ev.status = status;
    ev.event = TFT_Complete;
    RaiseHostEvent(ev);
}

void TVRTCFileTransfer::ReportInfo(const IFileInfo& info, TVRTCFileTrasnferStatus status,
                                   TFT_Event event) {
    // Used for files that have no record, such as a refused request; the attribute is reported as
    // 0.
    if (!_hostRole && info->OnFileTrasnfer) {
        if (event == TFT_Add) {
            if (!OnAddFileToList)
                return;
            Raise([self = shared_from_this(), info] {
                if (self->OnAddFileToList)
                    self->OnAddFileToList(info->ID, info->Host, info->size, info->fileName,
                                          info->destPath, info->TransferType);
            });
        } else if (OnFileComplete) {
            Raise([self = shared_from_this(), info, status] {
                if (self->OnFileComplete)
                    self->OnFileComplete(info->ID, info->Host, info->size, info->fileName, 0,
                                         status, info->attempt);
            });
        }
        return;
    }
    if (!OnTrasnferFileHostEvent)
        return;
    THostFileEvent ev;
    ev.idFile = info->ID;
    ev.idHost = info->Host;
    ev.fileSize = info->size;
    ev.fileName = info->fileName;
    ev.destPath = info->destPath;
    ev.transferType = info->TransferType;
    ev.status = status;
    ev.event = event;
    ev.onClipboard = info->OnClipboard;
    ev.dragAndDrop = !info->OnClipboard && !info->OnFileTrasnfer;
    RaiseHostEvent(ev);
}

}  // namespace orvane
