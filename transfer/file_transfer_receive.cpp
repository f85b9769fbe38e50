// The receiving half of the engine: every transfer message and chunk pack
// the peer sends, the final placement of received files, ends and cancels.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "app/main_thread.h"
#include "transfer/file_naming.h"
#include "transfer/file_transfer.h"
#include "transfer/transfer_log_lines.h"

namespace orvane {

// ----------------------------------------------------------- receive side

void TVRTCFileTransfer::ReceiveMessage(const std::string& idPeer, const TFtMessage& m) {
    // When timing is on, the arrival of each message that carries a FileId is marked before it is
    // queued.
    if (Timed() && m.Has("FileId"))
        Mark(m.Str("FileId"), "got " + m.command);
    try {
        // Messages are handled one at a time on the inbox's worker, not on the caller's thread. A
        // Push that throws means the inbox is no longer taking work.
        _inbox->Push([this, idPeer, m] { HandleMessage(idPeer, m); });
    } catch (const std::exception&) {
        // The engine is shutting down: the message is dropped.
    }
}

void TVRTCFileTransfer::HandleMessage(const std::string& idPeer, const TFtMessage& m) {
    if (Timed() && m.Has("FileId"))
        Mark(m.Str("FileId"), "handle " + m.command);
    try {
        const std::string& c = m.command;
        // The dispatch goes by the command string. Any command not matched here, including the end
        // and error replies, falls through to OnEndMessage, which ignores commands it does not
        // know.
        if (c == "SendMeFile")
            OnSendMeFile(idPeer, m);
        else if (c == "ReceiveFile")
            OnReceiveFile(idPeer, m);
        else if (c == "SendMeDir")
            OnSendMeDir(idPeer, m);
        else if (c == "InfoFile")
            OnInfoFile(idPeer, m);
        else if (c == "SendFile")
            OnSendFile(idPeer, m);
        else if (c == "ProgFile")
            OnProgFile(m);
        else if (c == "SendMeChunk")
            SendFileChunk(idPeer, m);
        else if (c == "Checkusum10OK")
            OnChecksumOk(idPeer, m);
        else if (c == "StopTransferFile" || c == "STDDFI" || c == "STCLFI" || c == "STRECLI")
            OnStopMessage(idPeer, m);
        else if (c == "RCPFILE")
            OnRcpFile(idPeer, m);
        else
            OnEndMessage(idPeer, m);
    } catch (const std::exception& e) {
        Write("[TVRTCFileTransfer] " + m.command + " EX " + e.what(), true);
    }
}

void TVRTCFileTransfer::OnSendMeFile(const std::string& idPeer, const TFtMessage& m) {
    TCallerRole role = TCallerRole::Control;
    // The CallerType letter must map to a known role, or the request is only logged.
    if (!RoleFromLetter(m.Str("CallerType"), role)) {
        Write("[SendFileInfo] unknown role " + m.Str("CallerType"), true);
        return;
    }
    // A viewer asks a host for a file ("C"); a host asks the viewer for an
    // upload it was offered ("H"). Anything else is not this side's to answer.
    if ((role == TCallerRole::Control) != _hostRole) {
        Write("[SendFileInfo] " + m.Str("FileId") + " refused: role " + m.Str("CallerType") +
                  " is not for this side",
              true);
        Send(idPeer, TFtMessage("FileError")
                         .Set("CallerType", m.Str("CallerType"))
                         .Set("FileId", m.Str("FileId")));
        return;
    }
    SendFileInfo(idPeer, m, role);
}

void TVRTCFileTransfer::SendFileInfo(const std::string& idPeer, const TFtMessage& request,
                                     TCallerRole role) {
    const std::string id = request.Str("FileId");
    const std::string fname = request.Str("Fname");
    // Each failure is logged, clears an outstanding offer when this side acted as host, and sends
    // the peer a FileError with this role's letter. It returns nothing, so it can be written as
    // "return fail(...)".
    auto fail = [&](const std::string& why) {
        Write("[SendFileInfo]:File " + fname + " not found (" + why + ")", true);
        if (role == TCallerRole::Host)
            FailOffer(id, FTS_FileError);
        Send(idPeer, TFtMessage("FileError")
                         .Set("CallerType", std::string(1, RoleLetter(role)))
                         .Set("FileId", id));
    };
    // The identifier must be exactly 32 uppercase hexadecimal characters. Lowercase or any other
    // length is refused.
    if (id.size() != 32 || id.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return fail("bad identifier");
    std::string source = fname;
    if (role == TCallerRole::Host) {
        // Only a file this side offered under that identifier, by the name it
        // was offered with; the local path is this side's own.
        IFileInfo offer = _offers.TryGet(id);
        // The offer must exist, belong to this peer, and match the requested name. The name
        // compared is wireName, or fileName when wireName is empty. The peer's Fname is then
        // replaced by this side's own local path.
        if (!offer || offer->Host != idPeer ||
            (offer->wireName.empty() ? offer->fileName : offer->wireName) != fname)
            return fail("not offered to this peer");
        source = offer->fileName;
        // A clipboard file goes only while the operator's clipboard holds it.
        auto* op = dynamic_cast<TOperatorFileAccess*>(_access.get());
        if (offer->OnClipboard && op && !op->IsClipboardFile(offer->fileName))
            return fail("no longer on the operator's clipboard");
    }
    // The chunk length defaults to ChunkLength and must lie between 1 and MaxChunkLength. An empty
    // compression string and "ZLIB" and "NCOMP" are the only values accepted.
    const int chunk = request.Int("LungChunk", ChunkLength);
    if (chunk < 1 || chunk > MaxChunkLength)
        return fail("chunk length out of range");
    const std::string compression = request.Str("FileCompression");
    if (!compression.empty() && compression != "ZLIB" && compression != "NCOMP")
        return fail("unknown compression");
    std::string local, why;
    // The access object opens the source and returns the resolved local path in local. The
    // descriptor is handed to the record as sourceFd.
    const int fd = _access->OpenForSending(source, local, why);
    if (fd < 0)
        return fail(why);
    const TTransferPeer peer = _link->Peer(idPeer);
    TFileControlInit init;
    // A checksum is computed only for peers that do not accept JSON.
    init.calculateChecksum = !peer.acceptJson;
    init.onFileTransfer = request.Flag("OnFileTransfer");
    init.onClipboard = request.Flag("OnClipboard");
    init.chunkSize = chunk;
    init.idDesktopControl = _link->LocalId();
    init.idPeer = idPeer;
    // The asking side's path style shows in the folder it names.
    init.deviceDest =
        request.Str("DestPath").find('/') != std::string::npos ? kDeviceMac : kDevicePC;
    init.id = id;
    init.destPath = request.Str("DestPath");
    init.fileName = local;
    init.local = true;
    init.compression = compression;
    init.transferAttempts = request.Int("Attempt", 1);
    init.sourceFd = fd;
    auto rec = std::make_shared<TFileControl>(std::move(init));
    RecordLog(transfer_lines::kRecordCreated + id + " send " + rec->FileName() + " size " +
              std::to_string(rec->Size()) + " chunks " + std::to_string(rec->TotalChunks()) +
              " compression " + rec->Compression() +
              " LiveCount: " + std::to_string(TFileControl::LiveCount()));
    // The record remembers the peer connection it started on, but only when the peer is connected
    // now.
    if (peer.connected)
        rec->startedOn = peer.connection;
    // An offer is used once: after the request for it is accepted, the same identifier cannot be
    // requested again.
    if (role == TCallerRole::Host)
        _offers.RemoveById(id);
    {
        std::lock_guard lock(_CS);
        // The sender lists are changed under _CS.
        List(SenderList(role)).AddOrReplace(id, rec);
    }
    if (role == TCallerRole::Control && OnTrasnferFileHostEvent) {
        auto ev = HostEvent(rec);
        ev.event = TFT_Add;
        RaiseHostEvent(ev);
    }
    // InfoFile tells the receiver the chunk count, size, last chunk size, checksum, lock state,
    // attributes, write time and compression. OnInfoFile on the other side checks these values
    // before it reserves anything.
    TFtMessage info("InfoFile");
    info.Set("CallerType", std::string(1, RoleLetter(role)))
        .Set("FileId", id)
        .Set("NChunks", rec->TotalChunks())
        .Set("FCheckSum", rec->Checksum())
        .Set("FileSize", rec->Size())
        .Set("FLastChunkSize", rec->LastChunkSize())
        .SetFlag("FileInUse", rec->FileLocked())
        .Set("FileAttribute", static_cast<int64_t>(rec->Attribute()))
        .SetFlag("OnFileTransfer", rec->OnFileTransfer())
        .Set("FLastWrite", rec->LastWriteTime())
        .Set("FileCompression", rec->Compression());
    // If the announcement cannot be sent, the new record is removed at once as an error.
    if (!Send(idPeer, info))
        DeleteFileFromList(id, FTS_FileError, SenderList(role), role);
}

void TVRTCFileTransfer::OnReceiveFile(const std::string& idPeer, const TFtMessage& m) {
    if (!_hostRole) {
        Write("[ReceiveFile] refused: only a host takes uploads (" + m.Str("Fname") + ")", true);
        return;
    }
    const TTransferPeer peer = _link->Peer(idPeer);
    std::string localFolder, why;
    bool existed = false;
    {
        // Checks, before the request, whether the destination folder already resolves. After the
        // request it is checked again. If it is new, the peer is sent a folder-created frame, with
        // 3000 passed as that send's timeout.
        const int fd = _access->OpenDestination(m.Str("DestPath"), false, localFolder, why);
        existed = fd >= 0;
        if (fd >= 0)
            close(fd);
    }
    // The upload request defaults to ChunkLength chunks, a size of -1 when none is given, and
    // attempt 1. The source device is the peer's, and the destination device is always PC.
    RequestFile(m.Int("LungChunk", ChunkLength), idPeer, m.Str("Fname"), m.Int64("FileSize", -1),
                m.Str("DestPath"), m.Int("Attempt", 1), TCallerRole::Host, peer.device, kDevicePC,
                m.Flag("OnFileTransfer"), m.Flag("OnClipboard"));
    if (!existed) {
        const int fd = _access->OpenDestination(m.Str("DestPath"), false, localFolder, why);
        if (fd >= 0) {
            close(fd);
            _link->SendText(idPeer, FolderCreatedFrame(m.Str("DestPath")), 3000);
        }
    }
}

void TVRTCFileTransfer::OnSendMeDir(const std::string& idPeer, const TFtMessage& m) {
    if (!_hostRole) {
        Write("[SendMeDir] refused: only a host lists its folders", true);
        return;
    }
    // The files of the folder and its subfolders, never following a link.
    std::string local, why;
    const std::string folder = m.Str("Fname");
    const int fd = _access->OpenDestination(folder, false, local, why);
    if (fd < 0) {
        Write("[SendMeDir] " + folder + " refused: " + why, true);
        return;
    }
    std::vector<std::string> lines;
    // The folder counts as PC-style when it contains a backslash or has ':' as its second
    // character, as in "C:". That choice sets the separator used in the listing's remote paths.
    const bool pc =
        folder.find('\\') != std::string::npos || (folder.size() >= 2 && folder[1] == ':');
    const char sep = pc ? '\\' : '/';
    std::string dest = m.Str("DestPath");
    // The destination always gets a backslash appended, whatever its style, before the folder's
    // own name is added.
    if (!dest.empty() && dest.back() != '\\' && dest.back() != '/')
        dest += '\\';
    // A trailing separator is removed first, then the name part is taken under the Linux rules and
    // again under the PC rules. The result is the folder's last component, which the listing is
    // placed under on the asking side.
    dest += FileNamePart(
        FileNamePart(folder.back() == sep ? folder.substr(0, folder.size() - 1) : folder,
                     kDeviceLinux),
        kDevicePC);
    std::function<void(int, const std::string&, const std::string&, int)> walk =
        [&](int dirFd, const std::string& remote, const std::string& destFolder, int depth) {
            // The walk stops descending below 64 levels. Once more than 100000 lines exist, it
            // adds no further folders, but a folder already being read is still read to the end.
            if (depth > 64 || lines.size() > 100000)
                return;
            // fdopendir takes ownership of the descriptor it is given, and closedir closes it.
            // Passing a dup keeps dirFd open for the fstatat and openat calls and for the caller's
            // own close.
            DIR* d = fdopendir(dup(dirFd));
            if (!d)
                return;
            std::vector<std::pair<std::string, bool>> entries;
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n == "." || n == "..")
                    continue;
                struct stat st {};
                if (fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                // Each regular file becomes a "remote|size|destination" line, for example
                // "/data/a.txt|12|D:\\Docs\\data". Links, devices and other types are not listed,
                // because fstatat does not follow links here.
                if (S_ISREG(st.st_mode))
                    lines.push_back(remote + sep + n + "|" + std::to_string(st.st_size) + "|" +
                                    destFolder);
                else if (S_ISDIR(st.st_mode))
                    entries.emplace_back(n, true);
            }
            closedir(d);
            for (const auto& [n, isDir] : entries) {
                // O_NOFOLLOW and O_DIRECTORY make the open fail if the subfolder was replaced by a
                // link or a file after it was read. In that case it is skipped.
                const int sub =
                    openat(dirFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0)
                    continue;
                // Remote paths use the detected separator, but the destination subfolder always
                // uses a backslash.
                walk(sub, remote + sep + n, destFolder + "\\" + n, depth + 1);
                close(sub);
            }
        };
    std::string remote = folder;
    // Trailing separators are trimmed, but a single character such as "/" is kept, so a root
    // folder still has a name.
    while (remote.size() > 1 && (remote.back() == '/' || remote.back() == '\\'))
        remote.pop_back();
    walk(fd, remote, dest, 0);
    close(fd);
    if (OnSendFolderList)
        OnSendFolderList(idPeer, lines);
}

void TVRTCFileTransfer::OnInfoFile(const std::string& idPeer, const TFtMessage& m) {
    TCallerRole role = TCallerRole::Control;
    if (!RoleFromLetter(m.Str("CallerType"), role))
        return;
    const std::string id = m.Str("FileId");
    IFileControl rec = List(ReceiverList(role)).TryGet(id);
    // Only a record that is waiting to receive, from this peer, and not local may accept an
    // announcement.
    if (!rec || rec->IdPeer() != idPeer || rec->Local()) {
        Write("[ StartRequestChunks] er " + id + " not found ", true);
        return;
    }
    const int64_t size = m.Int64("FileSize", -1);
    const int64_t chunks = m.Int64("NChunks", -1);
    // If the source is in use on the other side, a host-role receiver marks the file as in use. A
    // control-role receiver removes it as in use.
    if (m.Flag("FileInUse")) {
        // The source is held by another program on the other side.
        if (role == TCallerRole::Host)
            SetFileInUse(id, role);
        else
            DeleteFileFromList(id, FTS_FileInUse, ReceiverList(role), role);
        return;
    }
    // What the sender announces must agree with itself and with the size the
    // request was made for before anything is reserved for it.
    const int64_t expected = size < 1 ? 1 : (size + rec->ChunkSize() - 1) / rec->ChunkSize();
    const int64_t last = m.Int64("FLastChunkSize", -1);
    const int64_t expectedLast = size < 1                   ? 0
                                 : size <= rec->ChunkSize() ? size
                                                            : size % rec->ChunkSize();
    const std::string compression =
        m.Has("FileCompression") ? m.Str("FileCompression") : rec->Compression();
    struct statvfs vfs {};
    const bool known = compression.empty() || compression == "ZLIB" || compression == "NCOMP";
    // The announced size is refused if it is negative, more than MaxChunkCount chunks,
    // inconsistent with the chunk count or last chunk size, or uses an unknown compression. Both
    // sides are then told, and the record is removed.
    if (size < 0 || size > MaxChunkCount * static_cast<int64_t>(rec->ChunkSize()) ||
        !(chunks == expected || (size == 0 && chunks == 0)) || last != expectedLast || !known) {
        Write("[StartRequestChunks] " + id + " announcement refused: size " + m.Str("FileSize") +
                  " chunks " + m.Str("NChunks") + " last " + m.Str("FLastChunkSize") +
                  " compression " + compression,
              true);
        Send(idPeer,
             TFtMessage("FileError").Set("CallerType", m.Str("CallerType")).Set("FileId", id));
        DeleteFileFromList(id, FTS_FileError, ReceiverList(role), role);
        return;
    }
    // Free space is checked only when the announced size is larger than the size the request was
    // made for. The folder checked is the record's path up to its last '/'. If statvfs fails, the
    // check is skipped and the transfer goes ahead.
    if (size > rec->Size() &&
        statvfs(rec->FileName().substr(0, rec->FileName().find_last_of('/') + 1).c_str(), &vfs) ==
            0 &&
        size > static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize)) {
        Write("[StartRequestChunks] " + id + " not enough free space for " + std::to_string(size) +
                  " bytes",
              true);
        Send(idPeer,
             TFtMessage("FileError").Set("CallerType", m.Str("CallerType")).Set("FileId", id));
        DeleteFileFromList(id, FTS_FileError, ReceiverList(role), role);
        return;
    }
    rec->SetCompression(compression);
    rec->SetSize(size);
    // The total chunk count is stored as at least 1, so an empty file still has a chunk 1 to
    // complete.
    rec->SetTotalChunks(std::max<int64_t>(chunks, 1));
    rec->SetChecksum(m.Str("FCheckSum"));
    rec->SetAttribute(static_cast<uint32_t>(m.Int64("FileAttribute", 0)));
    rec->SetLastWriteTime(m.Str("FLastWrite"));
    // An empty file needs no chunks, so it is finished at once.
    if (size == 0 || chunks == 0) {
        Close0kFileTransfer(rec, role);
        return;
    }
    StartRequestChunks(rec, role);
}

void TVRTCFileTransfer::StartRequestChunks(const IFileControl& rec, TCallerRole role) {
    // With no compression, this side requests the chunks itself, starting at chunk 1. With
    // compression, it asks the sender to push the whole file with SendFile.
    if (rec->Compression().empty()) {
        ReqFileChunk(rec, role, 1);
        return;
    }
    // Sent from the engine's own message worker, which may wait for it: a
    // thread of its own only added a wake-up to every file.
    TFtMessage m("SendFile");
    m.Set("CallerType", std::string(1, RoleLetter(role))).Set("FileId", rec->Id());
    if (!Send(rec->IdPeer(), m)) {
        Write("[TTHStartRequestChunks] " + rec->Id() +
                  "> exited because SendMSGToPeer fails  DeleteFileFromList FTS_FileError ",
              true);
        DeleteFileFromList(rec->Id(), FTS_FileError, ReceiverList(role), role);
    }
}

void TVRTCFileTransfer::OnSendFile(const std::string& idPeer, const TFtMessage& m) {
    TCallerRole role = TCallerRole::Control;
    if (!RoleFromLetter(m.Str("CallerType"), role))
        return;
    IFileControl rec = List(SenderList(role)).TryGet(m.Str("FileId"));
    if (!rec || rec->IdPeer() != idPeer || !rec->Local()) {
        Write("[SendCompleteFile] " + m.Str("FileId") + " not found ", true);
        return;
    }
    // The whole-file send runs on its own thread, so the inbox worker is not held up for the
    // length of the file.
    Spawn([this, rec, role] { SendCompleteFile(rec, role); });
}

void TVRTCFileTransfer::OnProgFile(const TFtMessage& m) {
    TCallerRole role = TCallerRole::Control;
    if (!RoleFromLetter(m.Str("CallerType"), role))
        return;
    IFileControl rec = List(SenderList(role)).TryGet(m.Str("FileId"));
    if (!rec)
        return;
    // The receiver's report is the sender's evidence that the file moves: the
    // chunks it has handed over may sit in the transport's queue for a while.
    rec->Touch();
    // The statistics are updated only when their mutex is free at once. A report that arrives
    // during a chunk write is dropped, but the Touch above still counts.
    std::unique_lock lock(rec->statsMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    rec->msToReceiveLastChunk = m.Int64("MSEcToReceiveChunk", 0);
    rec->sizeLastChunkSended = m.Int("RealLengthLastChunk", 0);
    // The reported progress is clamped to the range from 0 to the file size.
    rec->bytesOfFileReceived = std::clamp<int64_t>(m.Int64("FileProg", 0), 0, rec->Size());
}

// -------------------------------------------------------------- chunks in

void TVRTCFileTransfer::DoWriteChunkReceived(const std::string& idPeer, std::string_view pack) {
    TChunkHeader h;
    std::string_view data;
    const TChunkPackError e = ParseChunkPack(pack, h, data);
    // A length mismatch on a pack of at least 48 bytes is logged with bytes 1 to 32 of the pack
    // and bytes 42 to 47. These are set beside the payload length, which is the pack size minus
    // 48.
    if (e == TChunkPackError::LengthMismatch && pack.size() >= 48) {
        Write("[ClientWebRTCReceiveDataByte]: " + std::string(pack.substr(1, 32)) +
                  " wrong packet " + std::to_string(pack.size() - 48) + "<>" +
                  std::string(pack.substr(42, 6)),
              true);
        return;
    }
    if (e != TChunkPackError::None) {
        Write(std::string("[ClientWebRTCReceiveDataByte]: chunk pack dropped: ") +
                  ChunkPackErrorText(e),
              true);
        return;
    }
    // The role letter 'C' means Control, and any other letter that parsed is treated as Host.
    const TCallerRole role = h.role == 'C' ? TCallerRole::Control : TCallerRole::Host;
    if (h.chunk == 1)
        Mark(h.idFile, "got chunk 1");
    IFileControl rec = List(ReceiverList(role)).TryGet(h.idFile);
    std::string why;
    // A chunk for an unknown record, another peer's record, or a local (sending) record gets a
    // FileError. Nothing is removed, because this side holds no record to remove.
    if (!rec || rec->IdPeer() != idPeer || rec->Local()) {
        Write("[WriteFileChunk] File " + h.idFile + " <" + std::to_string(h.chunk) + "> not found ",
              true);
        Send(idPeer, TFtMessage("FileError")
                         .Set("CallerType", std::string(1, h.role))
                         .Set("FileId", h.idFile));
        return;
    }
    // A failed write, including a chunk that arrived twice, is reported to the peer, and the file
    // is removed with an error.
    if (!WriteFileChunk(h.idFile, data, h.chunk, role, why)) {
        Write("[WriteFileChunk] " + h.idFile + " chunk " + std::to_string(h.chunk) + ": " + why,
              true);
        Send(idPeer, TFtMessage("FileError")
                         .Set("CallerType", std::string(1, h.role))
                         .Set("FileId", h.idFile));
        DeleteFileFromList(h.idFile, FTS_FileError, ReceiverList(role), role);
        return;
    }
    if (h.chunk == rec->TotalChunks())
        Mark(h.idFile, "wrote last chunk");
    AfterChunkWritten(idPeer, rec, role, h.chunk);
}

bool TVRTCFileTransfer::WriteFileChunk(const std::string& idFile, std::string_view data,
                                       int64_t chunk, TCallerRole role, std::string& why) {
    IFileControl rec = List(ReceiverList(role)).TryGet(idFile);
    if (!rec || rec->Id() != idFile) {
        why = "[WriteFileChunk] File " + idFile + " <" + std::to_string(chunk) + "> not found ";
        return false;
    }
    if (rec->IsChunkReceived(chunk)) {
        why = "chunk " + std::to_string(chunk) + " just received ";
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(rec->statsMutex);
        // The first chunk finds a default time and records no interval. Each later chunk stores
        // the milliseconds since the previous one.
        if (rec->previousChunkAt != std::chrono::steady_clock::time_point{})
            rec->msToReceiveLastChunk =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - rec->previousChunkAt)
                    .count();
        rec->previousChunkAt = now;
    }
    const int written = rec->WriteChunk(data, chunk, why);
    // A write of less than 1 byte is a failure, unless the file is empty and chunk 1 is already
    // marked as received.
    if (written < 1 && !(rec->Size() == 0 && rec->IsChunkReceived(1))) {
        if (why.empty())
            why = "write " + std::to_string(written) + " byte ";
        RecordLog("[WriteChunk] " + idFile + " chunk " + std::to_string(chunk) + ": " + why, true);
        return false;
    }
    _BytesReceived += written;
    // For example, with a chunk size of 4096, 3 of 5 chunks received and a size of 18000, progress
    // is min(12288, 18000) = 12288. With all 5 received, progress is 18000.
    const int64_t progress =
        rec->ReceivedChunks() >= rec->TotalChunks()
            ? rec->Size()
            : std::min<int64_t>(rec->ReceivedChunks() * rec->ChunkSize(), rec->Size());
    // Progress reports go to the sender only for compressed transfers, and only at chunk 1, every
    // tenth chunk and the last chunk.
    if (!rec->Compression().empty() &&
        (chunk == 1 || chunk % 10 == 0 || chunk == rec->TotalChunks())) {
        TFtMessage p("ProgFile");
        p.Set("FileId", rec->Id())
            .Set("IdPeer", _link->LocalId())
            .Set("FileSize", rec->Size())
            .Set("Fname", FileNamePart(rec->FileName(), kDeviceLinux))
            .Set("DestPath", rec->DestPath())
            .Set("TransferType", std::string(1, TransferTypeLetter(rec->TransferType())))
            .Set("ByteReceive", static_cast<int64_t>(data.size()))
            .Set("FileProg", progress)
            .SetFlag("OnClipboard", rec->OnClipboard())
            .Set("CallerType", std::string(1, RoleLetter(role)))
            .Set("MSEcToReceiveChunk", rec->msToReceiveLastChunk)
            .Set("RealLengthLastChunk", static_cast<int64_t>(data.size()))
            .SetFlag("OnFileTransfer", rec->OnFileTransfer());
        if (!Send(rec->IdPeer(), p))
            Write("[WriteFileChunk] not set msg to peer ", true);
    }
    ReportProgress(rec, false, written, progress);
    return true;
}

TVRTCFileTrasnferStatus TVRTCFileTransfer::FileTransferStatus(const std::string& idFile,
                                                              TCallerRole role) {
    IFileControl rec = List(ReceiverList(role)).TryGet(idFile);
    if (!rec) {
        Write("[FileTransferStatus] File not found " + idFile, true);
        return FTS_FileError;
    }
    // While chunks are missing, the file is still transferring. The first call that finds all
    // chunks switches to Verifying and starts the finalizer. Later calls see Verifying and return
    // without starting another.
    if (rec->ReceivedChunks() < rec->TotalChunks())
        return FTS_Transferring;
    if (rec->TransferStatus() == FTS_Verifying)
        return FTS_Verifying;
    rec->SetFileTransferStatus(FTS_Verifying);
    ReportEnd(rec, FTS_Verifying);
    StartFinalizer(rec, role);
    return FTS_Verifying;
}

void TVRTCFileTransfer::Close0kFileTransfer(const IFileControl& rec, TCallerRole role) {
    std::string why;
    // An empty file gets an empty chunk 1, unless one was already written, so that it can be
    // placed like any other file.
    if (!rec->IsChunkReceived(1))
        rec->WriteChunk("", 1, why);
    FinalizeFile(rec, role);
}

void TVRTCFileTransfer::StartFinalizer(const IFileControl& rec, TCallerRole role) {
    // Placement runs on its own thread, so the caller is not held up while the file is finalized.
    Spawn([this, rec, role] { FinalizeFile(rec, role); });
}

void TVRTCFileTransfer::FinalizeFile(const IFileControl& rec, TCallerRole role) {
    Mark(rec->Id(), "finalizing");
    rec->SetFileTransferStatus(FTS_Verifying);
    std::string why;
    // Finalize does the final placement. On success the peer gets FileComplete. On failure the
    // peer gets VerFFailed, with the reason left in why. Either way, the record then leaves the
    // receiver list with the matching status.
    const bool ok = rec->Finalize(why);
    Mark(rec->Id(), "placed");
    const std::string letter(1, RoleLetter(role));
    if (ok) {
        const bool sent =
            Send(rec->IdPeer(),
                 TFtMessage("FileComplete").Set("CallerType", letter).Set("FileId", rec->Id()));
        Debug("[FinalizeFile] " + rec->Id() + " msg to peer " +
              (sent ? " sended." : " not sended."));
        rec->SetFileTransferStatus(FTS_Completed);
        DeleteFileFromList(rec->Id(), FTS_Completed, ReceiverList(role), role);
    } else {
        Write("[FinalizeFile] " + rec->Id() + why, true);
        rec->SetFileTransferStatus(FTS_FileError);
        Send(rec->IdPeer(),
             TFtMessage("VerFFailed")
                 .Set("CallerType", letter)
                 .Set("FileId", rec->Id())
                 .SetFlag("FileInUse", false)
                 .Set("Fname", rec->FileName())
                 .Set("FileSize", rec->Size())
                 .Set("TransferType", std::string(1, TransferTypeLetter(rec->TransferType())))
                 .SetFlag("OnFileTransfer", rec->OnFileTransfer())
                 .SetFlag("OnClipboard", rec->OnClipboard()));
        DeleteFileFromList(rec->Id(), FTS_FileError, ReceiverList(role), role);
    }
}

// ------------------------------------------------------------ ends, cancels

void TVRTCFileTransfer::OnEndMessage(const std::string& idPeer, const TFtMessage& m) {
    TCallerRole role = TCallerRole::Control;
    const std::string& c = m.command;
    const std::string id = m.Str("FileId");
    const bool hasRole = RoleFromLetter(m.Str("CallerType"), role);
    // Returns the record only when it belongs to the peer that sent the message. Another peer's id
    // is ignored.
    auto fromPeer = [&](TListCode list) {
        IFileControl rec = List(list).TryGet(id);
        return rec && rec->IdPeer() == idPeer ? rec : nullptr;
    };
    if (c == "FileError") {
        if (!hasRole)
            return;
        Write(transfer_lines::kFileError + id + " from " + idPeer, true);
        // A FileError for one of this side's open offers only closes the offer. Otherwise any
        // matching receive or send record from this peer is stopped and removed.
        if (_offers.Exists(id)) {
            FailOffer(id, FTS_FileError);
            return;
        }
        for (TListCode list : {ReceiverList(role), SenderList(role)})
            if (auto rec = fromPeer(list)) {
                rec->StopTransferFile();
                rec->SetFileTransferStatus(FTS_FileError);
                DeleteFileFromList(id, FTS_FileError, list, role);
            }
    } else if (c == "FileLocked") {
        if (_offers.Exists(id))
            FailOffer(id, FTS_FileInUse);
    } else if (c == "CheckingFile") {
        if (!hasRole)
            return;
        if (auto rec = fromPeer(SenderList(role))) {
            rec->SetFileTransferStatus(FTS_Verifying);
            ReportEnd(rec, FTS_Verifying);
        }
    } else if (c == "FileComplete") {
        if (!hasRole)
            return;
        if (fromPeer(SenderList(role)))
            DeleteFileFromList(id, FTS_Completed, SenderList(role), role);
    } else if (c == "VerFFailed") {
        if (!hasRole)
            return;
        if (fromPeer(SenderList(role)))
            DeleteFileFromList(id, m.Flag("FileInUse") ? FTS_FileInUse : FTS_FileError,
                               SenderList(role), role);
    } else if (c == "IsVerifyEnded") {
        if (!hasRole)
            return;
        // The peer asks whether verification has finished. Once the send record is gone, the
        // answer is FileComplete. While it still exists, no reply is sent.
        if (!List(SenderList(role)).Exists(id))
            Send(idPeer, TFtMessage("FileComplete")
                             .Set("CallerType", m.Str("CallerType"))
                             .Set("FileId", id));
    }
}

void TVRTCFileTransfer::SetFileInUse(const std::string& idFile, TCallerRole role) {
    // The receiver list is changed under _CS.
    std::lock_guard lock(_CS);
    DeleteFileFromList(idFile, FTS_FileInUse, ReceiverList(role), role);
    Write("[SetFileInUse] " + idFile + " NumFileInQueue: " + std::to_string(_numFileInQueue));
}

void TVRTCFileTransfer::SetFileInError(const std::string& idFile, TCallerRole role) {
    DeleteFileFromList(idFile, FTS_FileError, ReceiverList(role), role);
    DeleteFileFromList(idFile, FTS_FileError, SenderList(role), role);
}

void TVRTCFileTransfer::OnStopMessage(const std::string& idPeer, const TFtMessage& m) {
    const std::string id = m.Str("FileId");
    // STRECLI stops clipboard receiving as a whole, through the raised callback, and is not tied
    // to one file.
    if (m.command == "STRECLI") {
        if (OnStopReceiveClipboardFiles)
            Raise([self = shared_from_this()] {
                if (self->OnStopReceiveClipboardFiles)
                    self->OnStopReceiveClipboardFiles();
            });
        return;
    }
    if (_offers.Exists(id)) {
        FailOffer(id, FTS_Cancelled);
        return;
    }
    // The peer cancelled: whichever list holds the file from that peer.
    for (TListCode list : {TListCode::Request, TListCode::Queue}) {
        IFileControl rec = List(list).TryGet(id);
        if (!rec || rec->IdPeer() != idPeer)
            continue;
        rec->StopTransferFile();
        // Only a receiving record has a temporary file to discard.
        if (!rec->Local())
            rec->DiscardTemporary();
        DeleteFileFromList(id, FTS_Cancelled, list,
                           list == TListCode::Queue
                               ? (rec->Local() ? TCallerRole::Host : TCallerRole::Control)
                               : (rec->Local() ? TCallerRole::Control : TCallerRole::Host));
        return;
    }
    Write("[StopTransferFile] FcP " + id + " nil");
}

void TVRTCFileTransfer::OnRcpFile(const std::string& idPeer, const TFtMessage& m) {
    // Only the non-host side answers RCPFILE.
    if (_hostRole)
        return;
    const std::string name = m.Str("FName");
    // Only what the operator's clipboard holds now: a file uploaded, dropped
    // or copied earlier stays the operator's.
    auto* op = dynamic_cast<TOperatorFileAccess*>(_access.get());
    if (!op || !op->IsClipboardFile(name)) {
        Write(transfer_lines::kClipboardFileRequest + name + transfer_lines::kNotInClipboard, true);
        // The refusal carries Md5Hex of the requested name as its FileId.
        Send(idPeer, TFtMessage("FileError").Set("CallerType", "H").Set("FileId", Md5Hex(name)));
        return;
    }
    Spawn([this, idPeer, name, device = m.Str("DeviceType")] {
        // The clipboard file is queued as an upload with no destination, a PC source, and the
        // peer's device (PC when none is given). It is not added to the transfer list.
        PrepareToTransferLocalFiles({name}, idPeer, "", kDevicePC,
                                    device.empty() ? kDevicePC : device, false, true, 1);
    });
}

void TVRTCFileTransfer::StopTransferFile(const std::string& idFile, TListCode list,
                                         TCallerRole role) {
    // When called on the main thread, the stop reruns on a spawned thread, so the main thread is
    // never held up by it.
    if (MainThread() && MainThread()->isMainThread()) {
        Spawn([this, idFile, list, role] { StopTransferFile(idFile, list, role); });
        return;
    }
    // A file still waiting in _listFiles has not started, so it is simply removed and reported as
    // cancelled. The totals are corrected only on the non-host side.
    if (IFileInfo info = _listFiles.RemoveById(idFile)) {
        if (!_hostRole) {
            if (info->TransferType == TTSend) {
                _TotalBytesToSend -= info->size;
                --_TotalFileToSend;
            } else {
                _TotalBytesToReceive -= info->size;
                --_TotalFileToReceive;
            }
        }
        InfoLog("[TFileInfo] " + idFile + " " + info->fileName + " cancelled before it started");
        ReportInfo(info, FTS_Cancelled, TFT_Complete);
        return;
    }
    // Cancelling an outstanding offer tells its host and closes the offer, without touching the
    // lists.
    if (IFileInfo offer = _offers.TryGet(idFile)) {
        Send(offer->Host, TFtMessage("StopTransferFile").Set("FileId", idFile));
        FailOffer(idFile, FTS_Cancelled);
        return;
    }
    IFileControl rec = List(list).TryGet(idFile);
    if (!rec) {
        Write("[StopTransferFile] FcP " + idFile + " nil");
        return;
    }
    rec->StopTransferFile();
    // Only the non-host side corrects its byte totals and tells the peer. The record is removed
    // with a cancelled status in either role.
    if (!_hostRole) {
        if (rec->Local())
            _TotalBytesToSend -= rec->Size();
        else
            _TotalBytesToReceive -= rec->Size();
        Send(rec->IdPeer(), TFtMessage("StopTransferFile").Set("FileId", idFile));
    }
    if (!rec->Local())
        rec->DiscardTemporary();
    DeleteFileFromList(idFile, FTS_Cancelled, list, role);
}

void TVRTCFileTransfer::StopSendingAllFiles() {
    if (MainThread() && MainThread()->isMainThread()) {
        Spawn([this] { StopSendingAllFiles(); });
        return;
    }
    // Pending entries are reported as cancelled before the list and both orders are cleared. The
    // order lists are cleared under _orderMutex.
    for (const auto& info : _listFiles.ToArray())
        ReportInfo(info, FTS_Cancelled, TFT_Complete);
    _listFiles.Clear();
    {
        std::lock_guard lock(_orderMutex);
        _order.clear();
        _clipboardOrder.clear();
    }
    for (const auto& offer : _offers.ToArray()) {
        Send(offer->Host, TFtMessage("StopTransferFile").Set("FileId", offer->ID));
        FailOffer(offer->ID, FTS_Cancelled);
    }
    // Every active queue record is stopped, the peer is told, and a receiving record's temporary
    // file is discarded. The record is removed with the role derived from whether it is local.
    for (const auto& rec : _FilesInQueue.ToArray()) {
        rec->StopTransferFile();
        Send(rec->IdPeer(), TFtMessage("StopTransferFile").Set("FileId", rec->Id()));
        if (!rec->Local())
            rec->DiscardTemporary();
        DeleteFileFromList(rec->Id(), FTS_Cancelled, TListCode::Queue,
                           rec->Local() ? TCallerRole::Host : TCallerRole::Control);
    }
    // The queue count is set to zero after the loop, whatever the removals above left in it.
    _numFileInQueue = 0;
}

void TVRTCFileTransfer::StopTransferDragAndDropFile(const std::string& idFile) {
    // Only a record in _RequestFile produces an STDDFI to its peer. Nothing is removed locally
    // here.
    if (IFileControl rec = _RequestFile.TryGet(idFile))
        Send(rec->IdPeer(), TFtMessage("STDDFI").Set("FileId", idFile));
}

void TVRTCFileTransfer::DeleteFileFromList(const std::string& idFile,
                                           TVRTCFileTrasnferStatus status, TListCode list,
                                           TCallerRole role) {
    (void)role;
    // Removing a record that is already gone is logged at debug level and does nothing else, so
    // the same file may be removed twice without harm.
    IFileControl rec = List(list).RemoveById(idFile);
    Mark(idFile, "removed");
    if (!rec) {
        Debug("[DeleteFileFromList] File not found in _FilesInQueue " + idFile + " cause " +
              StatusName(status));
        return;
    }
    rec->StopTransferFile();
    if (list == TListCode::Queue) {
        int n = _numFileInQueue.load();
        // The queue count is decremented with compare-and-swap and never goes below zero. If it is
        // already 0, it stays 0.
        while (n > 0 && !_numFileInQueue.compare_exchange_weak(n, n - 1)) {
        }
    }
    // A record that holds a data channel releases it, passing whether the file completed. A
    // channel value of 0 means there is none.
    if (const uint64_t channel = rec->DataChannel())
        ReleaseChannel(rec->IdPeer(), channel, status == FTS_Completed);
    rec->SetFileTransferStatus(status);
    ReportEnd(rec, status);
    rec->ReleaseFile();
    RecordLog(transfer_lines::kRecordDestroyed + idFile + " File: " + rec->FileName() +
              " LiveCount: " + std::to_string(TFileControl::LiveCount()));
    Debug("[DeleteFileFromList] " + idFile + " " + StatusName(status) + " live records " +
          std::to_string(TFileControl::LiveCount()));
    // Wakes the engine, since a slot may have opened for the next file.
    Wake();
}

}  // namespace orvane
