// The two ways chunks travel: the streaming sender, which pushes every chunk
// back to back paced on the channel's queue, and the chunk-by-chunk protocol
// of older peers, where the receiver asks for each chunk (and may skip blocks
// of ten it already holds).

#include <cinttypes>
#include <cstdio>
#include <thread>

#include "transfer/file_naming.h"
#include "transfer/file_transfer.h"
#include "transfer/stream_pacer.h"

namespace orvane {

using namespace std::chrono;

// Sends file chunks to a peer in one of two ways. In streaming mode, SendCompleteFile has
// StreamChunks read, pace and send every chunk in order on one data channel, and ReportStreamEnd
// then logs or reports how the stream ended. In the older chunk-by-chunk mode, the receiver's
// ReqFileChunk starts a thread that repeats a SendMeChunk request. The sender's SendFileChunk
// answers with either the chunk or a Checkusum10OK for a block the receiver already holds, and
// OnChecksumOk and AfterChunkWritten then request the next chunk. Channels are shared per peer
// through _idleChannels and the cached _maxSendQueue, both guarded by _channelsMutex. TakeChannel
// returns a pooled channel, or 0 when the peer has none idle, and a send on channel 0 creates one.
uint64_t TVRTCFileTransfer::TakeChannel(const std::string& idPeer) {
    std::lock_guard lock(_channelsMutex);
    auto& idle = _idleChannels[idPeer];
    if (idle.empty())
        return 0;
    // The most recently released channel is taken first.
    const uint64_t channel = idle.back();
    idle.pop_back();
    return channel;
}

void TVRTCFileTransfer::ReleaseChannel(const std::string& idPeer, uint64_t channel, bool reusable) {
    // A channel whose file ended cleanly carries the next file; opening a
    // channel per file would cost every small file a round trip. One that
    // may still hold chunks of a stopped file is closed.
    if (reusable && !_terminateAllThread) {
        std::lock_guard lock(_channelsMutex);
        auto& idle = _idleChannels[idPeer];
        // Each peer keeps at most four idle channels; a fifth reusable one falls through and is
        // closed like a dirty one.
        if (idle.size() < 4) {
            idle.push_back(channel);
            return;
        }
    }
    {
        std::lock_guard lock(_channelsMutex);
        // Drops the cached limit together with the channel, so the map does not keep an entry for
        // a closed channel.
        _maxSendQueue.erase(channel);
    }
    _link->CloseChannel(idPeer, channel);
}

int64_t TVRTCFileTransfer::MaxSendQueueOf(uint64_t channel) {
    // The channel's limit does not change: asked once per channel, not per file.
    std::lock_guard lock(_channelsMutex);
    auto it = _maxSendQueue.find(channel);
    if (it != _maxSendQueue.end())
        return it->second;
    const int64_t value = _link->MaxSendQueue(channel);
    // Only positive answers are cached, so a zero or negative limit is asked again on the next
    // call.
    if (value > 0)
        _maxSendQueue[channel] = value;
    return value;
}

void TVRTCFileTransfer::CloseIdleChannels() {
    std::map<std::string, std::vector<uint64_t>> idle;
    {
        std::lock_guard lock(_channelsMutex);
        // The pool is swapped out under the lock and closed after it is released, so no _link call
        // runs while _channelsMutex is held.
        idle.swap(_idleChannels);
        _maxSendQueue.clear();
    }
    for (const auto& [peer, channels] : idle)
        for (uint64_t c : channels)
            _link->CloseChannel(peer, c);
}

void TVRTCFileTransfer::SendCompleteFile(const IFileControl& rec, TCallerRole role) {
    // Pace and send every chunk, then report how the stream ended.
    Mark(rec->Id(), "streaming");
    TStreamRun run;
    run.end = StreamChunks(rec, role, run);
    ReportStreamEnd(rec, role, run);
}

TVRTCFileTransfer::TStreamEnd TVRTCFileTransfer::StreamChunks(const IFileControl& rec,
                                                              TCallerRole role, TStreamRun& run) {
    const std::string id = rec->Id();
    const std::string peer = rec->IdPeer();
    const int64_t total = rec->TotalChunks();
    // Prefers the channel the record already uses, then an idle pooled one; 0 from both means the
    // first send must create a channel.
    uint64_t channel = rec->DataChannel();
    if (!channel) {
        channel = TakeChannel(peer);
        rec->SetDataChannel(channel);
    }
    run.channel = channel;
    // A channel is taken up again only after its last file ended cleanly (the
    // receiver had every chunk), and a new one is empty.
    TStreamPacer pacer(rec->ChunkSize(), channel ? MaxSendQueueOf(channel) : 0,
                       [&] { return _link->BufferedAmount(channel); });
    std::string data, pack, error;
    // A slow queue is waited for as long as the connection that carries it lives.
    const auto alive = [&] {
        if (!rec->startedOn)
            return false;
        return TransferLiveness(_link->Peer(peer), rec->startedOn, 0) == TLiveness::Alive;
    };
    // Noted when the record was made; asked here only for one made without it.
    if (!rec->startedOn) {
        const TTransferPeer p = _link->Peer(peer);
        if (p.connected)
            rec->startedOn = p.connection;
    }
    // Chunks are numbered from 1 to total inclusive; with total 0 the loop is skipped and the
    // stream ends as Done.
    for (int64_t i = 1; i <= total; ++i) {
        // Checked before each chunk is read, so a stop takes effect between chunks and the logged
        // index is the first chunk not sent.
        if (rec->StopToTransferFile() || _terminateAllThread) {
            char line[160];
            std::snprintf(line, sizeof line, "%s break by user at %" PRId64 "/%" PRId64, id.c_str(),
                          i, total);
            Write(line);
            return TStreamEnd::Stopped;
        }
        int uncompressed = 0;
        // A negative result means the chunk could not be read; the error text explains why.
        const int64_t n = rec->GetChunk(i, data, uncompressed, error);
        if (n < 0) {
            Write("[TTHSendCompleteFile] " + id + " Data not read ERR:" + error, true);
            return TStreamEnd::Failed;
        }
        // The pacer is charged for the whole pack, header included, not just the payload.
        const auto packSize = static_cast<int64_t>(ChunkHeaderLength + data.size());
        // With no channel yet, the first chunk is sent unpaced because the channel has no limit to
        // pace against.
        if (channel) {
            int64_t waited = 0;
            const TRoomResult result = pacer.Acquire(
                packSize, [&] { return rec->StopToTransferFile() || _terminateAllThread.load(); },
                alive, &waited);
            // Waits are in milliseconds; waits of 200 ms and 50 ms give waitedTotal 250 and
            // waitedLongest 200.
            run.waitedTotal += waited;
            run.waitedLongest = std::max(run.waitedLongest, waited);
            if (result == TRoomResult::Stopped) {
                Write(id + " break by user at " + std::to_string(i) + "/" + std::to_string(total));
                return TStreamEnd::Stopped;
            }
            if (result == TRoomResult::Stalled) {
                char line[256];
                std::snprintf(line, sizeof line,
                              "TIMEOUT: Buffer stall detected at chunk %" PRId64 "/%" PRId64
                              " (buffer=%" PRId64 ", highWater=%" PRId64
                              "). Connection may be blocked. Aborting transfer.",
                              i, total, _link->BufferedAmount(channel), pacer.High());
                Write(line, true);
                return TStreamEnd::Failed;
            }
        }
        // One buffer is reused for every chunk; it is resized to header plus payload before the
        // header and data are written into it.
        pack.resize(ChunkHeaderLength + data.size());
        WriteChunkHeader(pack.data(), RoleLetter(role), id, i, static_cast<int>(data.size()));
        std::copy(data.begin(), data.end(), pack.begin() + ChunkHeaderLength);
        // When create is set, SendChunk fills in the new channel id, which is checked right after
        // the call.
        const bool create = channel == 0;
        if (!_link->SendChunk(peer, channel, create, pack, 3000)) {
            Write("[TTHSendCompleteFile] " + id + " break: connection broken (chunk " +
                      std::to_string(i) + ")",
                  true);
            return TStreamEnd::Failed;
        }
        // Once a channel is created, it is stored on the record and its limit is given to the
        // pacer, so pacing starts with chunk 2.
        if (create && channel) {
            rec->SetDataChannel(channel);
            run.channel = channel;
            pacer.SetMaxSendQueue(MaxSendQueueOf(channel));
        }
        pacer.Handed(packSize);
        if (i == 1 || i == total)
            Mark(id, i == total ? "sent last chunk" : "sent chunk 1");
        // Progress counts uncompressed bytes, while pacing counts bytes on the wire.
        run.sentTotal += uncompressed;
        rec->bytesDone = run.sentTotal;
        _BytesSended += uncompressed;
        ReportProgress(rec, true, uncompressed, run.sentTotal);
        // Only in debug mode, and only on every 50th chunk, so logging does not slow the loop.
        if (_debugOn && i % 50 == 0) {
            const double elapsed = duration<double>(steady_clock::now() - run.start).count();
            const int64_t buffered = _link->BufferedAmount(channel);
            char line[256];
            std::snprintf(line, sizeof line,
                          "PROGRESS: Chunk %d/%d (%.1f%%) | Buffer: %d/%d (%.1f%%) | Throughput: "
                          "%.2f Mbps | Elapsed: %.1fs",
                          static_cast<int>(i), static_cast<int>(total), 100.0 * i / total,
                          static_cast<int>(buffered), static_cast<int>(pacer.High()),
                          100.0 * buffered / pacer.High(),
                          elapsed > 0 ? run.sentTotal * 8 / elapsed / 1e6 : 0.0, elapsed);
            Write(line);
        }
    }
    return TStreamEnd::Done;
}

void TVRTCFileTransfer::ReportStreamEnd(const IFileControl& rec, TCallerRole role,
                                        const TStreamRun& run) {
    const std::string id = rec->Id();
    const std::string peer = rec->IdPeer();
    // A stopped stream is neither reported as an error nor removed from the list here.
    if (run.end == TStreamEnd::Stopped)
        return;
    if (run.end == TStreamEnd::Failed) {
        Write("[OnSendCompleteFileError] " + id + " Connection broken or buffer stall", true);
        // The receiver waits for chunks as long as the connection lives: tell it
        // the file will not come (it may still hear us when only reading failed).
        if (_link->Peer(peer).connected)
            Send(peer, TFtMessage("FileError")
                           .Set("CallerType", std::string(1, RoleLetter(role)))
                           .Set("FileId", id));
        // The failed file leaves the sender list with status FTS_FileError.
        DeleteFileFromList(id, FTS_FileError, SenderList(role), role);
        return;
    }
    // What the channel and the receiver made of the stream: on a slow link
    // most of the file is still in the transport's queue at this point.
    int64_t confirmed = 0;
    {
        // statsMutex is taken because the receiver's confirmations update this count from another
        // thread.
        std::lock_guard lock(rec->statsMutex);
        confirmed = rec->bytesOfFileReceived;
    }
    char line[320];
    std::snprintf(line, sizeof line,
                  "[TTHSendCompleteFile] %s %" PRId64 " chunks (%" PRId64
                  " bytes) handed to the channel in %.1f s, %.1f s waiting for room (longest "
                  "%" PRId64 " ms); the receiver has confirmed %" PRId64 " bytes",
                  id.c_str(), rec->TotalChunks(), run.sentTotal,
                  duration<double>(steady_clock::now() - run.start).count(),
                  run.waitedTotal / 1000.0, run.waitedLongest, confirmed);
    Write(line);
    // Waiting for the queue to drain is only for debug measurement; without debug, the method
    // returns right after the log line.
    if (_debugOn)
        DrainAfterStream(rec, run, role);
}

void TVRTCFileTransfer::DrainAfterStream(const IFileControl& rec, const TStreamRun& run,
                                         TCallerRole role) {
    // How long the channel took to hand the rest on: at most 5 s, ending as
    // soon as the queue is down to the low mark and a chunk, the file is
    // stopped or over (the receiver has it all), or the engine stops. This
    // thread is the file's own; nothing waits for it.
    if (!run.channel)
        return;
    // The loop below ends once fewer than the pacer's low mark plus one chunk of bytes remain
    // queued.
    const int64_t target =
        WaterMarks(rec->ChunkSize(), MaxSendQueueOf(run.channel)).low + rec->ChunkSize();
    const auto until = steady_clock::now() + milliseconds(DrainWaitMs);
    const TFilesControl& list = List(SenderList(role));
    int64_t buffered = _link->BufferedAmount(run.channel);
    // The pause doubles up to a cap: 0.5, 1, 2, 4, 8, 16 ms, then 20 ms for every later poll.
    auto pause = microseconds(500);
    while (buffered >= target && steady_clock::now() < until && !_terminateAllThread &&
           !rec->StopToTransferFile() && list.Exists(rec->Id())) {
        std::this_thread::sleep_for(pause);
        pause = std::min<microseconds>(pause * 2, milliseconds(20));
        buffered = _link->BufferedAmount(run.channel);
    }
    const double seconds = duration<double>(steady_clock::now() - run.start).count();
    char line[320];
    std::snprintf(line, sizeof line,
                  "[TTHSendCompleteFile] %s sent in %.3f s, %.2f Mbps on average; %" PRId64
                  " bytes still queued",
                  rec->Id().c_str(), seconds,
                  seconds > 0 ? static_cast<double>(run.sentTotal) * 8 / seconds / 1e6 : 0.0,
                  std::max<int64_t>(buffered, 0));
    Write(line);
}

// ------------------------------------------------------- chunk by chunk

void TVRTCFileTransfer::ReqFileChunk(const IFileControl& rec, TCallerRole role, int64_t n) {
    // The checksum is computed before the thread starts, and the lambda owns its own copy.
    std::string checksum = rec->LocalBlockChecksum(n);
    // The record is captured by value, so it stays alive for as long as the request loop runs on
    // its own thread.
    Spawn([this, rec, role, n, checksum = std::move(checksum)] {
        RequestChunkLoop(rec, role, n, checksum);
    });
}

void TVRTCFileTransfer::RequestChunkLoop(IFileControl rec, TCallerRole role, int64_t n,
                                         std::string checksum) {
    const std::string id = rec->Id();
    const auto start = steady_clock::now();
    auto lastSend = steady_clock::time_point{};
    int sends = 0;
    // In practice the loop gives up well before 7 s. Sends go out at about 0, 1.3 and 2.6 s, and
    // at 3.9 s sends is 3, so the loop breaks and the file is marked as failed.
    while (steady_clock::now() - start < milliseconds(7000)) {
        if (_terminateAllThread || rec->StopToTransferFile())
            return;
        const TTransferPeer peer = _link->Peer(rec->IdPeer());
        // An unknown peer ends the wait early, and the file is marked as failed unless the chunk
        // has arrived.
        if (!peer.known) {
            Write(">: THPeer " + rec->IdPeer() + " not found", true);
            break;
        }
        // The chunk arrived, or the whole file is done or being checked, so the thread ends
        // quietly.
        if (rec->IsChunkReceived(n) || rec->TransferStatus() == FTS_Completed ||
            rec->TransferStatus() == FTS_Verifying)
            return;
        if (!List(ReceiverList(role)).Exists(id)) {
            Write(">: " + id + " Exited because file not found in list ");
            return;
        }
        // A default time_point means nothing has been sent yet, so the first request goes out at
        // once.
        if (lastSend == steady_clock::time_point{} ||
            steady_clock::now() - lastSend >= milliseconds(1300)) {
            if (!peer.connected) {
                Write(">: Peer disconnected  " + rec->IdPeer(), true);
                break;
            }
            if (sends == 3) {
                Write(">: " + id + " Exited afther " + std::to_string(sends) + " Attempt", true);
                break;
            }
            ++sends;
            if (sends > 1)
                Write(">:  Retry " + std::to_string(sends) + " chunk " + std::to_string(n) +
                      " after " +
                      std::to_string(
                          duration_cast<milliseconds>(steady_clock::now() - lastSend).count()) +
                      " ms");
            lastSend = steady_clock::now();
            Send(rec->IdPeer(), TFtMessage("SendMeChunk")
                                    .Set("CallerType", std::string(1, RoleLetter(role)))
                                    .Set("FileId", id)
                                    .Set("ReqChunk", n)
                                    .Set("FCheckSum", checksum));
        }
        // Polls every 20 ms for the chunk, a stop or a disconnect between resends.
        std::this_thread::sleep_for(milliseconds(20));
    }
    // A chunk that arrived after the last check still counts as received.
    if (rec->IsChunkReceived(n))
        return;
    Write("[TTHSendRequestChunkFile] " + id + " Chunk Lost DeleteFileFromList FTS_FileError ",
          true);
    DeleteFileFromList(id, FTS_FileError, ReceiverList(role), role);
}

void TVRTCFileTransfer::SendFileChunk(const std::string& idPeer, const TFtMessage& m) {
    TCallerRole role = TCallerRole::Control;
    // Messages with an unrecognised CallerType letter are dropped without any log line.
    if (!RoleFromLetter(m.Str("CallerType"), role))
        return;
    const std::string id = m.Str("FileId");
    IFileControl rec = List(SenderList(role)).TryGet(id);
    // Chunks are served only for a file this side holds locally, and only to the peer it belongs
    // to.
    if (!rec || rec->IdPeer() != idPeer || !rec->Local()) {
        Write("[SendFileChunk] " + id + " not founded " + m.Str("CallerType"), true);
        return;
    }
    const int64_t n = m.Int64("ReqChunk", 0);
    std::string data, error;
    int uncompressed = 0;
    // The receiver's block checksum is passed along. A negative result with an empty error means
    // the block matched, and minus the result is its byte count.
    const int64_t result = rec->GetChunk(n, data, uncompressed, error, m.Str("FCheckSum"));
    if (result < 0 && error.empty()) {
        // The receiver already holds this block.
        const int64_t bytes = -result;
        _link->SendText(idPeer,
                        EncodeText(TFtMessage("Checkusum10OK")
                                       .Set("CallerType", m.Str("CallerType"))
                                       .Set("FileId", id)
                                       .Set("ActChunk", n)),
                        3000);
        // The block counts as sent for progress even though no data crosses the link.
        rec->bytesDone += bytes;
        _BytesSended += bytes;
        ReportProgress(rec, true, bytes, rec->bytesDone);
        return;
    }
    if (result < 0) {
        Write("[SendFileChunk] " + id + " chunk " + std::to_string(n) + ": " + error, true);
        return;
    }
    // Channels are chosen in the same pooled way as in streaming; 0 means SendChunk creates the
    // channel and fills in its id.
    uint64_t channel = rec->DataChannel();
    if (!channel) {
        channel = TakeChannel(idPeer);
        rec->SetDataChannel(channel);
    }
    const bool create = channel == 0;
    if (!_link->SendChunk(idPeer, channel, create, BuildChunkPack(RoleLetter(role), id, n, data),
                          3000)) {
        Write("[SendFileChunk] " + id + " chunk " + std::to_string(n) + " not sent", true);
        return;
    }
    if (create && channel) {
        rec->SetDataChannel(channel);
        Debug("[SendFileChunk]: dataChannel created for " + id);
    }
    // Progress counts the uncompressed size of the chunk, as streaming does.
    rec->bytesDone += uncompressed;
    _BytesSended += uncompressed;
    ReportProgress(rec, true, uncompressed, rec->bytesDone);
}

void TVRTCFileTransfer::OnChecksumOk(const std::string& idPeer, const TFtMessage& m) {
    TCallerRole role = TCallerRole::Control;
    if (!RoleFromLetter(m.Str("CallerType"), role))
        return;
    const std::string id = m.Str("FileId");
    IFileControl rec = List(ReceiverList(role)).TryGet(id);
    // The mirror of SendFileChunk's check: here the record must be a receiving, non-local file for
    // this peer.
    if (!rec || rec->IdPeer() != idPeer || rec->Local())
        return;
    const int64_t n = m.Int64("ActChunk", 0);
    // Only a block this side offered a checksum for can be taken from the local copy.
    if (n < 1 || (n - 1) % ChunksPerBlock != 0 || rec->LocalBlockChecksum(n).empty()) {
        Write("[WriteFile10ChunkFromLocal] " + id + " no local block at " + std::to_string(n),
              true);
        return;
    }
    std::string error;
    const int64_t bytes = rec->WriteFileSetChunkFromLocal(n, error);
    // Zero or negative bytes means nothing was written from the local copy, so no further chunk is
    // requested.
    if (bytes <= 0) {
        Write("[WriteFile10ChunkFromLocal] ex: " + error, true);
        return;
    }
    _BytesReceived += bytes;
    Write("[WriteFile10ChunkFromLocal] " + id + " block at chunk " + std::to_string(n) +
          " taken from the local copy");
    ReportProgress(rec, false, bytes, rec->bytesDone);
    // The block's last chunk is clipped to the file: with blocks of ten, n = 21 and 25 chunks
    // gives 25 rather than 30.
    const int64_t last = std::min<int64_t>(n + ChunksPerBlock - 1, rec->TotalChunks());
    AfterChunkWritten(idPeer, rec, role, last);
}

void TVRTCFileTransfer::AfterChunkWritten(const std::string& idPeer, const IFileControl& rec,
                                          TCallerRole role, int64_t n) {
    // The status is read after the write, so a file whose last chunk just landed is already
    // Verifying, and the sender is told to check it.
    const TVRTCFileTrasnferStatus status = FileTransferStatus(rec->Id(), role);
    const std::string letter(1, RoleLetter(role));
    if (status == FTS_Verifying) {
        Send(idPeer, TFtMessage("CheckingFile").Set("CallerType", letter).Set("FileId", rec->Id()));
    } else if (status == FTS_Transferring && rec->Compression().empty()) {
        ReqFileChunk(rec, role, n + 1);
    }
}

}  // namespace orvane
