#pragma once
// One file in transfer on one side: the source it reads and cuts into chunks
// (sending side), or the temporary file it writes the chunks into and the
// table of chunks already written (receiving side), with the final placement.
//
// The record never decides where a file lives: the engine opens the source
// or the destination folder under its access rules and hands the record the
// open descriptors; every later access goes through them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/chunk_set.h"
#include "transfer/transfer_types.h"

namespace orvane {

struct TFileControlInit {
    bool calculateChecksum = false;
    bool onFileTransfer = false;
    bool onClipboard = false;
    int chunkSize = ChunkLength;
    std::string idDesktopControl, idPeer;
    std::string deviceSource, deviceDest;
    std::string id;
    std::string destPath;  // destination folder as the receiver names it
    std::string fileName;  // sender: source path; receiver: destination path (for people and logs)
    bool local = false;    // true on the sending side
    int64_t fileSize = 0;  // receiver: the announced size (sender: read from the file)
    std::string compression;    // "ZLIB", "NCOMP" or "" (chunk by chunk)
    std::string lastWriteTime;  // yyyymmddhhnnss
    int transferAttempts = 1;
    int sourceFd = -1;      // sender: the open source (the record owns it)
    int destFolderFd = -1;  // receiver: the open destination folder (the record owns it)
    std::string destName;   // receiver: the file's name inside that folder
    // Receiver: an existing file under the final name is left alone (the
    // transfer fails) instead of being replaced.
    bool noReplace = false;
    // Receiver: the temporary file is readable by this account only.
    bool privateFile = false;
};

class TFileControl {
  public:
    // Sets `FileLocked` instead of failing when the file cannot be used.
    explicit TFileControl(TFileControlInit init);
    ~TFileControl();
    TFileControl(const TFileControl&) = delete;
    TFileControl& operator=(const TFileControl&) = delete;

    static int LiveCount();

    // Sending side. The chunk's bytes (compressed when the compression is
    // "ZLIB") go to `out`; the result is their length, 0 for the empty chunk
    // of an empty file, -1 on an error (message in `error`). With a block
    // checksum that equals this side's own for the block starting at `n`, the
    // result is minus the block's byte count and nothing is read out.
    int64_t GetChunk(int64_t n, std::string& out, int& uncompressedLength, std::string& error,
                     const std::string& setChecksum = "");

    // Receiving side: writes chunk `n` at its offset. The data must be (or
    // decompress to) exactly the chunk's length. The result is the number of
    // bytes written, 0 on a failure (message in `error`).
    int WriteChunk(std::string_view data, int64_t n, std::string& error);

    // The receiver's checksum of the block starting at `n` from what it
    // already holds (existing destination, else temporary file); empty when
    // there is nothing to compare.
    std::string LocalBlockChecksum(int64_t n);
    // The sender's checksum of that block.
    std::string GetChechsumSet(int64_t n);
    // The block starting at `n` is identical on both sides: take it from the
    // local copy, mark its chunks. Returns the block's byte count (0 on an error).
    int64_t WriteFileSetChunkFromLocal(int64_t n, std::string& error);

    // Moves the finished temporary file onto the destination name (an empty
    // file for size 0; never over an existing file with `noReplace`), then sets the last-write time
    // and, from a PC source, the read-only attribute. False with the reason in `error`.
    bool Finalize(std::string& error);
    // Removes the temporary file (a cancelled transfer leaves nothing behind);
    // a chunk still on its way afterwards is refused rather than writing it again.
    void DiscardTemporary();
    // Closes the files.
    void ReleaseFile();

    bool IsChunkReceived(int64_t n) const;
    int64_t ExpectedLength(int64_t n) const;
    // The size of the block starting at `n` (at most ten chunks).
    int64_t BlockBytes(int64_t n) const;

    // Properties.
    const std::string& Id() const { return _id; }
    int64_t Size() const { return _size; }
    // Truncates a longer temporary file (a leftover of an earlier attempt).
    void SetSize(int64_t size);
    int64_t TotalChunks() const { return _totalChunks; }
    // Reallocates and clears the chunk table. False for a count that does not
    // fit the size and chunk length.
    bool SetTotalChunks(int64_t count);
    int64_t LastChunkSize() const { return _lastChunkSize; }
    const std::string& FileName() const { return _fileName; }
    const std::string& DestPath() const { return _destPath; }
    const std::string& TempFileName() const { return _tempName; }
    const std::string& Checksum() const { return _checksum; }
    void SetChecksum(const std::string& c) { _checksum = c; }
    uint32_t Attribute() const { return _attr; }
    void SetAttribute(uint32_t a) { _attr = a; }
    const std::string& LastWriteTime() const { return _lastWriteTime; }
    void SetLastWriteTime(const std::string& t) { _lastWriteTime = t; }
    const std::string& IdPeer() const { return _idPeer; }
    bool Local() const { return _local; }
    TTRansferType TransferType() const { return _local ? TTSend : TTReceive; }
    TVRTCFileTrasnferStatus TransferStatus() const { return _status; }
    void SetFileTransferStatus(TVRTCFileTrasnferStatus s);
    bool FileLocked() const { return _fileLocked; }
    bool FileExist() const { return _fileExist; }
    bool TempFileExist() const { return _tempFileExist; }
    bool OnFileTransfer() const { return _onFileTransfer; }
    bool OnClipboard() const { return _onClipboard; }
    const std::string& Compression() const { return _compression; }
    void SetCompression(const std::string& c) { _compression = c; }
    int ChunkSize() const { return _chunkSize; }
    int64_t ReceivedChunks() const { return _receivedChunks; }
    const std::string& DeviceSource() const { return _deviceSource; }
    const std::string& DeviceDest() const { return _deviceDest; }
    int TransferAttempts() const { return _transferAttempts; }
    void IncTransferAttempt() { ++_transferAttempts; }
    bool StopToTransferFile() const { return _stop; }
    void StopTransferFile() { _stop = true; }
    uint64_t DataChannel() const { return _dataChannel; }
    void SetDataChannel(uint64_t c) { _dataChannel = c; }
    int64_t ActualChunk() const { return _actualChunk; }

    // Statistics.
    std::mutex statsMutex;
    std::chrono::steady_clock::time_point previousChunkAt{};  // none before the first chunk
    int64_t msToReceiveLastChunk = 0;
    int sizeLastChunkSended = 0;
    int64_t bytesOfFileReceived = 0;
    std::atomic<int64_t> bytesDone{0};  // sender: bytes sent; receiver: bytes written
    // Steady-clock milliseconds of the last read or write (or of creation).
    std::atomic<int64_t> lastActivityMs{0};
    // The peer's connection when the transfer was first seen running on it
    // (0: not yet): a transfer does not survive a reconnection.
    std::atomic<uint64_t> startedOn{0};
    void Touch();
    int64_t IdleMs() const;

  private:
    bool OpenSource(int fd);
    bool OpenTemporary(std::string& error);
    int64_t ReadAt(int fd, char* buffer, int64_t length, int64_t offset, std::string& error) const;
    int64_t Offset(int64_t n) const { return (n - 1) * static_cast<int64_t>(_chunkSize); }
    void Compute(int64_t size);

    const std::string _id, _idPeer, _idDesktopControl, _deviceSource, _deviceDest, _destPath,
        _fileName;
    const bool _local, _onFileTransfer, _onClipboard;
    const int _chunkSize;
    std::string _compression, _checksum, _lastWriteTime, _tempName, _destName;
    int64_t _size = 0, _totalChunks = 1, _lastChunkSize = 0;
    uint32_t _attr = 0;
    std::atomic<TVRTCFileTrasnferStatus> _status{FTS_Transferring};
    bool _fileLocked = false, _fileExist = false, _tempFileExist = false;
    bool _discarded = false;  // under _ioMutex
    std::atomic<bool> _stop{false};
    std::atomic<uint64_t> _dataChannel{0};
    int _transferAttempts = 1;
    std::atomic<int64_t> _actualChunk{0};

    // Sending side. The source is read with pread, never mapped: a file that
    // shrinks under a mapping kills the process with SIGBUS, a short read
    // only ends this transfer.
    int _sourceFd = -1;
    // Receiving side.
    int _folderFd = -1;
    int _destFd = -1;  // the existing destination, for block comparison
    int _tempFd = -1;
    TChunkSet _chunks;  // the chunks written; the count comes from the peer
    bool _noReplace = false, _privateFile = false;
    int64_t _receivedChunks = 0;
    mutable std::mutex _ioMutex;
};

using IFileControl = std::shared_ptr<TFileControl>;

}  // namespace orvane
