/*
 * Keeps one file's transfer state, either as the sending side (`_local`) or the receiving side. A
 * sender opens its source, splits its size into chunks and serves each chunk, zlib-compressed when
 * agreed, or reports a whole block as already present when the peer's block checksum matches. A
 * receiver holds the destination folder descriptor, writes chunks into a temporary file named from
 * the id, and records arrivals in a TChunkSet. It can copy matching blocks from an existing
 * destination file and finally renames the temporary file over the final name. Descriptor I/O is
 * serialised by `_ioMutex`, and a global counter tracks live records.
 */
#include "transfer/file_control.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "transfer/file_naming.h"
#include "transfer/transfer_log_lines.h"

namespace orvane {
namespace {

// Incremented in the constructor and decremented in the destructor, so LiveCount gives the number
// of records alive.
std::atomic<int> gLiveRecords{0};

std::string SysError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

int TFileControl::LiveCount() {
    return gLiveRecords.load();
}

namespace {
// Uses the monotonic clock, so IdleMs is not thrown off by wall-clock changes.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void TFileControl::Touch() {
    lastActivityMs = SteadyMs();
}
int64_t TFileControl::IdleMs() const {
    return SteadyMs() - lastActivityMs;
}

// The chunk size is clamped to 1..MaxChunkLength, so a zero or oversized request cannot break the
// chunk arithmetic.
TFileControl::TFileControl(TFileControlInit init)
    : _id(std::move(init.id)),
      _idPeer(std::move(init.idPeer)),
      _idDesktopControl(std::move(init.idDesktopControl)),
      _deviceSource(std::move(init.deviceSource)),
      _deviceDest(std::move(init.deviceDest)),
      _destPath(std::move(init.destPath)),
      _fileName(std::move(init.fileName)),
      _local(init.local),
      _onFileTransfer(init.onFileTransfer),
      _onClipboard(init.onClipboard),
      _chunkSize(std::clamp(init.chunkSize, 1, MaxChunkLength)),
      _compression(std::move(init.compression)),
      _lastWriteTime(std::move(init.lastWriteTime)),
      _destName(std::move(init.destName)),
      _transferAttempts(init.transferAttempts) {
    _noReplace = init.noReplace;
    _privateFile = init.privateFile;
    ++gLiveRecords;
    Touch();
    // "-1" stays the checksum when none is computed or the source could not be opened.
    _checksum = "-1";
    if (_local) {
        // A source that is not open, or not a regular file, marks the record locked, and no
        // checksum is taken.
        if (!OpenSource(init.sourceFd))
            _fileLocked = true;
        if (!_fileLocked && init.calculateChecksum) {
            TMd5 md5;
            std::string buffer(1 << 20, '\0');
            std::string error;
            // Reads in 1 MiB pieces. A short or failed read ends the loop early, and the digest
            // then covers only the bytes read.
            for (int64_t at = 0; at < _size;) {
                const int64_t n = ReadAt(_sourceFd, buffer.data(),
                                         std::min<int64_t>(buffer.size(), _size - at), at, error);
                if (n <= 0)
                    break;
                md5.Update(buffer.data(), static_cast<std::size_t>(n));
                at += n;
            }
            _checksum = md5.HexDigest();
        }
        return;
    }
    // The record takes ownership of the folder descriptor, which the destructor closes.
    _folderFd = init.destFolderFd;
    _tempName = _id + TempFileExtension;
    Compute(init.fileSize);
    struct stat st {};
    _tempFileExist =
        fstatat(_folderFd, _tempName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    // Probes without following links, so a link under the final name counts as non-regular.
    if (fstatat(_folderFd, _destName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        _fileExist = true;
        if (!S_ISREG(st.st_mode)) {
            // A folder, link or device under the final name is never replaced.
            _fileLocked = true;
        } else {
            // The read-only descriptor of an existing regular file is kept for block checksums and
            // block copies later.
            _destFd = openat(_folderFd, _destName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            // Another program that holds the file with an exclusive lock keeps it.
            if (_destFd >= 0 && flock(_destFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
                _fileLocked = true;
            // The exclusive lock is only a probe and is released at once.
            if (_destFd >= 0)
                flock(_destFd, LOCK_UN);
        }
    }
}

TFileControl::~TFileControl() {
    --gLiveRecords;
    ReleaseFile();
    if (_folderFd >= 0)
        close(_folderFd);
}

// Size 0 is one chunk of 0 bytes. With chunk size 1000, size 2500 gives 3 chunks with a last of
// 500. Size 2000 gives 2 chunks with `_lastChunkSize` 2000 % 1000 = 0, which ExpectedLength reads
// as a full chunk. Size 800 gives 1 chunk of 800. Received-chunk tracking is reset each time.
void TFileControl::Compute(int64_t size) {
    _size = std::max<int64_t>(size, 0);
    if (_size < 1) {
        _totalChunks = 1;
        _lastChunkSize = 0;
    } else {
        _totalChunks = (_size + _chunkSize - 1) / _chunkSize;
        _lastChunkSize = _size <= _chunkSize ? _size : _size % _chunkSize;
    }
    _chunks.Clear();
    _receivedChunks = 0;
}

bool TFileControl::OpenSource(int fd) {
    // The fd is stored even when it fails the checks below, so ReleaseFile still closes it.
    _sourceFd = fd;
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Compute(st.st_size);
    if (_lastWriteTime.empty())
        _lastWriteTime = FormatLastWrite(st.st_mtim.tv_sec);
    // The read-only attribute of a Windows file is what a missing write bit means here.
    _attr = (st.st_mode & S_IWUSR) ? 0x80 /* normal */ : 0x01 /* read-only */;
    if (_size > 0)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

void TFileControl::ReleaseFile() {
    std::lock_guard lock(_ioMutex);
    // Closes source, destination and temporary descriptors under the I/O lock. The folder
    // descriptor stays open until destruction.
    for (int* fd : {&_sourceFd, &_destFd, &_tempFd})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

int64_t TFileControl::ReadAt(int fd, char* buffer, int64_t length, int64_t offset,
                             std::string& error) const {
    int64_t done = 0;
    // Retries on EINTR and stops at end of file. The result can be shorter than `length`, and
    // callers treat that as failure. It is -1 only on a read error.
    while (done < length) {
        const ssize_t n =
            pread(fd, buffer + done, static_cast<std::size_t>(length - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = SysError("read");
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileControl::ExpectedLength(int64_t n) const {
    // 0 for an empty file or a chunk outside 1.._totalChunks.
    if (_size < 1 || n < 1 || n > _totalChunks)
        return 0;
    if (n == _totalChunks && _lastChunkSize > 0)
        return _lastChunkSize;
    return _chunkSize;
}

int64_t TFileControl::BlockBytes(int64_t n) const {
    if (n < 1 || n > _totalChunks)
        return 0;
    // A block is up to ChunksPerBlock chunks, cut at the bytes left from the chunk's offset to the
    // end.
    return std::min<int64_t>(static_cast<int64_t>(ChunksPerBlock) * _chunkSize, _size - Offset(n));
}

// MD5 of the source's block starting at chunk `n`. Empty when there is no block, the source is
// closed, or the read comes up short.
std::string TFileControl::GetChechsumSet(int64_t n) {
    const int64_t bytes = BlockBytes(n);
    if (bytes <= 0)
        return "";
    std::lock_guard lock(_ioMutex);
    if (_sourceFd < 0)
        return "";
    std::string buffer(static_cast<std::size_t>(bytes), '\0'), error;
    if (ReadAt(_sourceFd, buffer.data(), bytes, Offset(n), error) != bytes)
        return "";
    return Md5Hex(buffer);
}

int64_t TFileControl::GetChunk(int64_t n, std::string& out, int& uncompressedLength,
                               std::string& error, const std::string& setChecksum) {
    out.clear();
    uncompressedLength = 0;
    _actualChunk = n;
    Touch();
    if (_size < 1)
        return n == 1 ? 0 : -1;
    if (n < 1 || n > _totalChunks) {
        error = "chunk " + std::to_string(n) + " out of range";
        return -1;
    }
    // Only a chunk that starts a block is compared. A match returns the negated block length,
    // which tells the caller to skip the whole block rather than send this chunk.
    if (!setChecksum.empty() && (n - 1) % ChunksPerBlock == 0 && setChecksum == GetChechsumSet(n))
        return -BlockBytes(n);
    const int64_t length = ExpectedLength(n);
    const bool compress = _compression == "ZLIB";
    // Uncompressed chunks are read straight into `out`: one copy, as from a mapping.
    std::string raw;
    // When compressing, the raw bytes go to a scratch buffer, and `out` receives the compressed
    // result.
    std::string& target = compress ? raw : out;
    {
        std::lock_guard lock(_ioMutex);
        if (_sourceFd < 0) {
            error = "the source is not open";
            return -1;
        }
        target.resize(static_cast<std::size_t>(length));
        if (ReadAt(_sourceFd, target.data(), length, Offset(n), error) != length) {
            // A short read without a system error means the file became shorter after its size was
            // taken.
            if (error.empty())
                error = transfer_lines::kFileShrank;
            out.clear();
            return -1;
        }
    }
    // Always the raw length, so the receiver knows the size to inflate to.
    uncompressedLength = static_cast<int>(length);
    const char* bytes = raw.data();
    if (compress) {
        uLongf bound = compressBound(static_cast<uLong>(length));
        out.resize(bound);
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                      reinterpret_cast<const Bytef*>(bytes), static_cast<uLong>(length),
                      Z_DEFAULT_COMPRESSION) == Z_OK) {
            out.resize(bound);
        } else {
            // If compress2 fails, the raw bytes are sent instead.
            out.assign(bytes, static_cast<std::size_t>(length));
        }
    }
    return static_cast<int64_t>(out.size());
}

// Idempotent once open, and refused after DiscardTemporary. Without O_TRUNC, an earlier partial
// temporary file is reused. O_NOFOLLOW refuses a link under the temporary name.
bool TFileControl::OpenTemporary(std::string& error) {
    if (_tempFd >= 0)
        return true;
    if (_discarded) {
        error = "the file was cancelled";
        return false;
    }
    _tempFd = openat(_folderFd, _tempName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                     _privateFile ? 0600 : 0644);
    if (_tempFd < 0) {
        error = SysError(("open " + _tempName).c_str());
        return false;
    }
    _tempFileExist = true;
    return true;
}

// Returns the bytes written, or 0 on failure with `error` set. An empty file also returns 0, with
// `error` left empty.
int TFileControl::WriteChunk(std::string_view data, int64_t n, std::string& error) {
    std::lock_guard lock(_ioMutex);
    _actualChunk = n;
    Touch();
    if (_folderFd < 0 || _local) {
        error = "not a receiving record";
        return 0;
    }
    if (n < 1 || n > _totalChunks) {
        error = "chunk " + std::to_string(n) + " out of range 1.." + std::to_string(_totalChunks);
        return 0;
    }
    if (!OpenTemporary(error))
        return 0;
    if (_size < 1) {
        // An empty file takes only empty data. The temporary file is cut to 0 and chunk 1 is
        // marked received.
        if (!data.empty()) {
            error = "data for an empty file";
            return 0;
        }
        if (ftruncate(_tempFd, 0) != 0) {
            error = SysError("truncate");
            return 0;
        }
        if (_chunks.Insert(1))
            ++_receivedChunks;
        return 0;
    }
    const int64_t expected = ExpectedLength(n);
    std::string inflated;
    std::string_view bytes = data;
    if (_compression == "ZLIB") {
        inflated.resize(static_cast<std::size_t>(expected));
        uLongf length = static_cast<uLongf>(expected);
        const int rc = uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                                  reinterpret_cast<const Bytef*>(data.data()),
                                  static_cast<uLong>(data.size()));
        // Compressed data must inflate to exactly the chunk's expected length, so a chunk that is
        // short, long or corrupt is refused before anything is written.
        if (rc != Z_OK || static_cast<int64_t>(length) != expected) {
            error = "chunk " + std::to_string(n) + " does not decompress to " +
                    std::to_string(expected) + " bytes";
            return 0;
        }
        bytes = inflated;
    }
    if (static_cast<int64_t>(bytes.size()) != expected) {
        error = "chunk " + std::to_string(n) + " holds " + std::to_string(bytes.size()) +
                " bytes, not " + std::to_string(expected);
        return 0;
    }
    int64_t done = 0;
    while (done < expected) {
        const ssize_t w = pwrite(_tempFd, bytes.data() + done,
                                 static_cast<std::size_t>(expected - done), Offset(n) + done);
        if (w < 0 && errno == EINTR)
            continue;
        // A zero-byte write ends the loop to avoid spinning, and the length check below then
        // reports it.
        if (w <= 0)
            break;
        done += w;
    }
    if (done != expected) {
        error = "[WriteChunk] Error not all bytes written id: " + _id +
                " Chunk:" + std::to_string(n) + " ToWrite:" + std::to_string(expected) +
                " Wroted:" + std::to_string(done) + " " + std::strerror(errno);
        return 0;
    }
    // Insert returns false for a repeated chunk, so `_receivedChunks` counts each chunk once.
    // `bytesDone` still grows on a repeat.
    if (_chunks.Insert(n))
        ++_receivedChunks;
    bytesDone += expected;
    return static_cast<int>(expected);
}

bool TFileControl::IsChunkReceived(int64_t n) const {
    std::lock_guard lock(_ioMutex);
    return n >= 1 && n <= _totalChunks && _chunks.Contains(n);
}

void TFileControl::SetSize(int64_t size) {
    std::lock_guard lock(_ioMutex);
    const int64_t total = _totalChunks;
    // A new size recomputes the chunks and forgets every chunk received so far.
    Compute(size);
    (void)total;
    if (_folderFd >= 0 && _tempFileExist) {
        struct stat st {};
        // A temporary file left longer than the new size is cut down to it.
        if (fstatat(_folderFd, _tempName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_size > _size) {
            std::string error;
            if (OpenTemporary(error))
                ftruncate(_tempFd, _size);
        }
    }
}

bool TFileControl::SetTotalChunks(int64_t count) {
    std::lock_guard lock(_ioMutex);
    // Only the count implied by size and chunk size is accepted. Size 2500 with chunk size 1000
    // allows only 3. An empty file accepts 0 or 1, stored as 1.
    const int64_t expected = _size < 1 ? 1 : (_size + _chunkSize - 1) / _chunkSize;
    if (count != expected && !(_size < 1 && count == 0))
        return false;
    _totalChunks = std::max<int64_t>(count, 1);
    _chunks.Clear();
    _receivedChunks = 0;
    return true;
}

void TFileControl::SetFileTransferStatus(TVRTCFileTrasnferStatus s) {
    _status = s;
}

// The receiver's MD5 of the block at `n`, for comparison with the sender's. It reads from the
// existing destination file when one was opened, else from the temporary file. Empty when `n` does
// not start a block.
std::string TFileControl::LocalBlockChecksum(int64_t n) {
    if ((n - 1) % ChunksPerBlock != 0)
        return "";
    std::lock_guard lock(_ioMutex);
    const int fd = _destFd >= 0 ? _destFd
                   : _tempFileExist
                       ? openat(_folderFd, _tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                       : -1;
    if (fd < 0)
        return "";
    std::string result;
    struct stat st {};
    const int64_t bytes = BlockBytes(n);
    // Only a file larger than one full block of ChunkLength bytes, and long enough to hold this
    // whole block, is checksummed.
    if (fstat(fd, &st) == 0 && st.st_size > static_cast<int64_t>(ChunksPerBlock) * ChunkLength &&
        bytes > 0 && st.st_size >= Offset(n) + bytes) {
        std::string buffer(static_cast<std::size_t>(bytes), '\0'), error;
        if (ReadAt(fd, buffer.data(), bytes, Offset(n), error) == bytes)
            result = Md5Hex(buffer);
    }
    // A temporary descriptor opened just for this read is closed. `_destFd` stays open.
    if (fd != _destFd)
        close(fd);
    return result;
}

// Copies a block the checksums showed identical from the existing destination into the temporary
// file at the same offset. It then marks each of the block's chunks received, up to the last chunk
// of the file.
int64_t TFileControl::WriteFileSetChunkFromLocal(int64_t n, std::string& error) {
    std::lock_guard lock(_ioMutex);
    const int64_t bytes = BlockBytes(n);
    if (bytes <= 0 || (n - 1) % ChunksPerBlock != 0) {
        error = "no block starts at chunk " + std::to_string(n);
        return 0;
    }
    if (!OpenTemporary(error))
        return 0;
    if (_destFd >= 0) {
        std::string buffer(static_cast<std::size_t>(bytes), '\0');
        if (ReadAt(_destFd, buffer.data(), bytes, Offset(n), error) != bytes) {
            if (error.empty())
                error = "the local copy is shorter";
            return 0;
        }
        if (pwrite(_tempFd, buffer.data(), buffer.size(), Offset(n)) != bytes) {
            error = SysError("write");
            return 0;
        }
    }
    // Else the block already sits in the temporary file.
    const int64_t last = std::min<int64_t>(n + ChunksPerBlock - 1, _totalChunks);
    for (int64_t c = n; c <= last; ++c)
        if (_chunks.Insert(c))
            ++_receivedChunks;
    _actualChunk = last;
    Touch();
    bytesDone += bytes;
    return bytes;
}

bool TFileControl::Finalize(std::string& error) {
    std::lock_guard lock(_ioMutex);
    if (_folderFd < 0 || _local) {
        error = "not a receiving record";
        return false;
    }
    if (_discarded) {
        error = "the file was cancelled";
        return false;
    }
    // The temporary file may never have been opened, for example when no chunk was written in this
    // session, so it is opened or created here.
    if (_tempFd < 0) {
        _tempFd = openat(_folderFd, _tempName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                         _privateFile ? 0600 : 0644);
        if (_tempFd < 0) {
            error = SysError("open");
            return false;
        }
    }
    // A leftover of an earlier, longer attempt must not survive past the size.
    if (ftruncate(_tempFd, _size) != 0) {
        error = SysError("truncate");
        return false;
    }
    if (const auto t = ParseLastWrite(_lastWriteTime)) {
        // Sets only the modification time from the sender's last-write time, leaving access time
        // as it is.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*t), 0}};
        futimens(_tempFd, times);
    }
    // Only a Windows source's attributes mean anything here: its read-only bit.
    if (THostProfile(_deviceSource).IsWindows() && (_attr & 0x01))
        fchmod(_tempFd, 0444);
    // Closed before the rename, so any failure after this point leaves no open temporary
    // descriptor.
    close(_tempFd);
    _tempFd = -1;
    // The rename replaces an existing file only now that the new one is whole,
    // and never one the operator was not asked about.
    const unsigned flags = _noReplace ? RENAME_NOREPLACE : 0;
    // With RENAME_NOREPLACE the rename fails if the final name already exists, and the temporary
    // file stays.
    if (renameat2(_folderFd, _tempName.c_str(), _folderFd, _destName.c_str(), flags) != 0) {
        error = " Failed to move file from " + _tempName + " to " + _destName + " - " +
                std::to_string(errno) + " : " + std::strerror(errno);
        return false;
    }
    // The old destination's descriptor now refers to the replaced file and is closed.
    if (_destFd >= 0) {
        close(_destFd);
        _destFd = -1;
    }
    return true;
}

void TFileControl::DiscardTemporary() {
    std::lock_guard lock(_ioMutex);
    // The flag makes later OpenTemporary and Finalize calls refuse, so a late chunk cannot
    // recreate the deleted file.
    _discarded = true;
    if (_tempFd >= 0) {
        close(_tempFd);
        _tempFd = -1;
    }
    // Only a receiving record deletes its temporary file, and it does so by name inside the held
    // folder.
    if (_folderFd >= 0 && !_local)
        unlinkat(_folderFd, _tempName.c_str(), 0);
}

}  // namespace orvane
