/*
 * Moves a printed document between host and viewer in numbered chunks through caller-supplied
 * hooks. Both roles share one list of TTFileToPrint entries guarded by _mutex: entries with an
 * empty FileName are documents the viewer is receiving, and entries with a file name are documents
 * the host is sending. On the viewer, ReceiveAnnouncement queues an entry, the single
 * RequestWorker thread takes the first receiving entry, and RequestDocument asks for its chunks
 * one at a time, woken through _changed when ReceiveChunk has stored one. On the host,
 * SendFileToControlPrinter announces a file, ReceiveChunkRequest serves each requested chunk and
 * ReceiveEnd drops the entry.
 */
#include "session/print_relay.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include <openssl/evp.h>

#include "app/cmdline.h"
#include "session/protocol.h"
#include "session/session_log_lines.h"

namespace orvane {

namespace {

// Builds a three-field command frame; for example Frame3("ERFTP", id, "O") gives "|ERFTP|"
// followed by the id and "|O|".
std::string Frame3(const char* command, const std::string& a, const std::string& b) {
    return std::string("|") + command + "|" + a + "|" + b + "|";
}

}  // namespace

// Uses explicit ASCII ranges rather than locale-dependent character classes, so any byte outside
// a-z, A-Z and 0-9, including bytes of UTF-8 sequences, makes the id invalid.
bool IsValidPrintId(std::string_view id) {
    if (id.size() != kPrintIdLength)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Ceiling division by kPrintChunkSize: 204800 bytes gives 2 chunks and 204801 gives 3. Zero or
// negative sizes give 0, which both the announcement check and the sender treat as unusable.
int64_t PrintChunkCount(int64_t size) {
    if (size <= 0)
        return 0;
    const int64_t chunk = static_cast<int64_t>(kPrintChunkSize);
    return size / chunk + (size % chunk ? 1 : 0);
}

// Returns an empty string when the OpenSSL digest fails; that never equals a 32-digit checksum, so
// WriteChunk then refuses the chunk.
std::string GetBufferChecksum(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so a digest byte 0x3F becomes "3F".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

// Rules are tested in this order and the first failure is the one reported; the count must match
// the size before the 999 limit is tested, so an oversized document is reported as too many chunks
// only when its count is consistent.
std::string CheckPrintAnnouncement(std::string_view id, int64_t size, int64_t chunks) {
    if (!IsValidPrintId(id))
        return "the id is not 18 letters or digits";
    if (size <= 0)
        return "the size is not above 0";
    // Example: a size of 150000 needs 2 chunks, so an announcement of 1 or 3 is refused here.
    if (chunks != PrintChunkCount(size))
        return "size and number of chunks disagree";
    if (chunks > kPrintMaxChunks)
        return "more chunks than the chunk layout can number";
    return {};
}

TTFileToPrint::TTFileToPrint(std::string sender, std::string id, int64_t fileSize, int chunkTot)
    : _id(std::move(id)), _Sender(std::move(sender)), _FileSize(fileSize), _chunk_tot(chunkTot) {}

// On every failure _err is set and the constructor returns early, leaving _id empty and _chunk_tot
// at 0, so callers must test Err() before using the entry.
TTFileToPrint::TTFileToPrint(std::string sender, const std::string& fileName)
    : _Sender(std::move(sender)) {
    if (fileName.empty()) {
        _err = "Void filename";
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) {
        _err = "File " + fileName + " not exist";
        return;
    }
    _filename = fileName;
    _FileR.open(fileName, std::ios::binary);
    // The stream is opened before the size is read, and both results are tested together, so an
    // unopenable file and a size error give the same message.
    const auto size = std::filesystem::file_size(fileName, ec);
    if (!_FileR || ec) {
        _err = "File " + fileName + " cannot be read";
        return;
    }
    _FileSize = static_cast<int64_t>(size);
    // Capped at kPrintMaxChunks + 1 so a huge file still fits in an int and remains recognisable
    // as too large by the ChunkTot() > kPrintMaxChunks test in SendFileToControlPrinter.
    _chunk_tot =
        static_cast<int>(std::min<int64_t>(PrintChunkCount(_FileSize), kPrintMaxChunks + 1));
    std::random_device seed;
    std::mt19937 random(seed());
    // sizeof counts the terminating NUL, so sizeof - 2 is the index of the last real alphabet
    // character.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kPrintIdAlphabet - 2);
    // Every character comes from the letter-and-digit alphabet and there are kPrintIdLength of
    // them, so the generated id passes IsValidPrintId on the receiving side.
    for (std::size_t i = 0; i < kPrintIdLength; ++i)
        _id += kPrintIdAlphabet[pick(random)];
}

// Checks run from cheap to costly: range, sequence, frame consistency, expected length, then MD5.
// _FileW and _chunk change only when every check passes.
bool TTFileToPrint::WriteChunk(int chunk, const std::string& checksum, int64_t dataLength,
                               const std::string& data, std::string* why) {
    const auto refuse = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (chunk < 1 || chunk > _chunk_tot)
        return refuse("chunk number outside the document");
    // Only _chunk + 1 is accepted; a repeat of a stored chunk and a skipped chunk get distinct
    // reasons.
    if (chunk != _chunk + 1)
        return refuse(chunk <= _chunk ? "chunk already received" : "chunk out of order");
    // The checksum must be exactly 32 characters, the length of GetBufferChecksum's hex output.
    if (dataLength < 0 || static_cast<uint64_t>(dataLength) != data.size() || checksum.size() != 32)
        return refuse("the length field disagrees with the frame");
    const int64_t offset = static_cast<int64_t>(chunk - 1) * static_cast<int64_t>(kPrintChunkSize);
    // Every chunk is full size except the last; for example, a 250000-byte document in 3 chunks
    // expects 102400, 102400 and 45200 bytes.
    const int64_t expected =
        std::min<int64_t>(static_cast<int64_t>(kPrintChunkSize), _FileSize - offset);
    if (dataLength != expected)
        return refuse("chunk length differs from the announced size");
    if (GetBufferChecksum(data) != checksum)
        return refuse("checksum mismatch");
    // In order and of the announced length: the buffer never passes the announced size.
    _FileW += data;
    // _chunk is atomic and is read as GetPosition() by RequestDocument's wait predicate.
    _chunk = chunk;
    return true;
}

// Reads from the open stream on every call, so chunks can be requested in any order and more than
// once. Returns nullopt for an entry with an error, an out-of-range n, or a short read.
std::optional<std::string> TTFileToPrint::GetChunk(int n, std::string& checksum, int& percent) {
    if (!_err.empty() || n < 1 || n > _chunk_tot || !_FileR.is_open())
        return std::nullopt;
    const int64_t offset = static_cast<int64_t>(n - 1) * static_cast<int64_t>(kPrintChunkSize);
    if (offset >= _FileSize)
        return std::nullopt;
    const int64_t length =
        std::min<int64_t>(static_cast<int64_t>(kPrintChunkSize), _FileSize - offset);
    std::string data(static_cast<std::size_t>(length), '\0');
    // Clears eof and fail flags left by an earlier read so that this seek and read can succeed.
    _FileR.clear();
    _FileR.seekg(offset);
    if (!_FileR.read(data.data(), length))
        return std::nullopt;
    checksum = GetBufferChecksum(data);
    // Percentage of bytes up to the end of this chunk; chunk 2 of a 250000-byte file ends at
    // 204800, giving 81. _FileSize is above 0 here because an offset check against it has already
    // passed.
    percent = static_cast<int>((offset + length) * 100 / _FileSize);
    return data;
}

// The worker starts at once and waits on _changed until a receiving entry is queued; _worker is
// declared last, so every member it touches is constructed before the thread runs.
TPrintRelay::TPrintRelay(Hooks hooks) : _h(std::move(hooks)) {
    _worker = std::thread([this] { RequestWorker(); });
}

// _stopping is set under the mutex before notifying, so both the worker's wait and
// RequestDocument's timed wait see it and return; join then waits for any hook call in progress.
TPrintRelay::~TPrintRelay() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    if (_worker.joinable())
        _worker.join();
}

void TPrintRelay::Log(const std::string& line, bool error) const {
    if (_h.log)
        _h.log(line, error);
}

// Returns false when no sendFrame hook is set.
bool TPrintRelay::SendEnd(const std::string& peer, const std::string& id, char option) {
    return _h.sendFrame && _h.sendFrame(peer, Frame3("ERFTP", id, std::string(1, option)));
}

std::size_t TPrintRelay::Count() const {
    std::lock_guard lock(_mutex);
    return _list.size();
}

// Returns the first entry with this id, of either role; callers test Sender and FileName to tell
// the roles apart.
std::shared_ptr<TTFileToPrint> TPrintRelay::GetFileToPrint(const std::string& id) const {
    std::lock_guard lock(_mutex);
    for (const auto& d : _list)
        if (d->Id() == id)
            return d;
    return nullptr;
}

// Searches from the back, so when two entries share an id only the most recently added one is
// removed. The notification lets a waiting RequestDocument see that its entry has gone.
bool TPrintRelay::DeleteFileToPrintID(const std::string& id) {
    {
        std::lock_guard lock(_mutex);
        auto it = std::find_if(_list.rbegin(), _list.rend(),
                               [&](const auto& d) { return d->Id() == id; });
        if (it == _list.rend())
            return false;
        // std::next(it).base() turns the reverse iterator into the forward iterator for the same
        // element.
        _list.erase(std::next(it).base());
    }
    _changed.notify_all();
    return true;
}

// Removes entries of both roles whose Sender is this peer. A RequestDocument waiting on one of
// them sees it missing and ends that document with 'E'.
bool TPrintRelay::RemoveAllFileToPrintToPeer(const std::string& peer) {
    std::size_t removed;
    {
        std::lock_guard lock(_mutex);
        const std::size_t before = _list.size();
        std::erase_if(_list, [&](const auto& d) { return d->Sender() == peer; });
        removed = before - _list.size();
    }
    _changed.notify_all();
    return removed > 0;
}

// ---- viewer role -------------------------------------------------------------------

void TPrintRelay::ReceiveAnnouncement(const std::string& peer, const std::string& id,
                                      const std::string& sizeField,
                                      const std::string& chunksField) {
    // An empty id or an unknown peer is dropped with no log line and no reply.
    if (id.empty() || (_h.peerKnown && !_h.peerKnown(peer)))
        return;
    // An unparseable size becomes 0, which CheckPrintAnnouncement refuses as not above 0.
    const int64_t size = StrToInt64Def(sizeField, 0);
    const int64_t chunks = StrToInt64Def(chunksField, 0);
    // Unlike the refusals below, an invalid id gets no 'E' reply.
    if (!IsValidPrintId(id)) {
        // Not even logged as it came: it may hold anything.
        Log("[ClientWebRTCReceiveData]: file to print refused: the id is not 18 letters or digits "
            "(" +
                std::to_string(id.size()) + " bytes)",
            true);
        return;
    }
    const std::string why = CheckPrintAnnouncement(id, size, chunks);
    if (!why.empty()) {
        Log("[ClientWebRTCReceiveData]: file to print " + id + " refused: " + why + " (size " +
                sizeField + ", chunks " + chunksField + ")",
            true);
        SendEnd(peer, id, 'E');
        return;
    }
    std::shared_ptr<TTFileToPrint> doc;
    std::size_t count = 0;
    bool known = false, full = false;
    {
        std::lock_guard lock(_mutex);
        known =
            std::any_of(_list.begin(), _list.end(), [&](const auto& d) { return d->Id() == id; });
        // Entries of both roles count against kPrintMaxQueued.
        full = _list.size() >= kPrintMaxQueued;
        if (!known && !full) {
            doc = std::make_shared<TTFileToPrint>(peer, id, size, static_cast<int>(chunks));
            _list.push_back(doc);
            count = _list.size();
            // The first entry in the list is flagged because this method raises Sending for it
            // itself, and the worker then skips its own Sending call for it.
            if (count == 1)
                doc->startReported = true;
        }
    }
    if (!doc) {
        Log("[ClientWebRTCReceiveData]: file to print " + id +
                " refused: " + (known ? "already announced" : "too many documents waiting"),
            true);
        // A second announcement of a known id must not end the first one.
        if (!known)
            SendEnd(peer, id, 'E');
        return;
    }
    Log("[ClientWebRTCReceiveData]: Receive info file to print  " + id +
        " chuks :" + std::to_string(chunks) + " Size: " + std::to_string(size) + " File to print " +
        std::to_string(count));
    // Only the first entry in the list is reported as Sending here. Later ones are reported
    // Queded, and the worker raises Sending when it reaches them.
    if (count == 1) {
        Log("[ClientWebRTCReceiveData]: Start to receive file to print " + id);
        if (_h.onReceive)
            _h.onReceive(peer, id, "", Sending, nullptr);
        _changed.notify_all();
    } else {
        Log("[ClientWebRTCReceiveData]: File in queue " + id);
        if (_h.onReceive)
            _h.onReceive(peer, id, "", Queded, nullptr);
    }
}

// Matches on both id and sender, so chunks from a peer other than the announcer find no entry. The
// write runs under _mutex, which serialises it with the worker's wait predicate reading the same
// entry.
void TPrintRelay::ReceiveChunk(const std::string& peer, const std::string& id, int chunk,
                               int numChunks, int64_t dataLength, const std::string& checksum,
                               const std::string& data) {
    // Log lines show the id only when it is valid; otherwise a placeholder is shown.
    const std::string shownId = IsValidPrintId(id) ? id : "(not a document id)";
    std::string why;
    {
        std::lock_guard lock(_mutex);
        auto it = std::find_if(_list.begin(), _list.end(),
                               [&](const auto& d) { return d->Id() == id && d->Sender() == peer; });
        if (it == _list.end()) {
            Log("[ClientWebRTCReceiveFileToPrint]  " + shownId + " not found ");
            return;
        }
        // A numChunks field that differs from the announced count refuses the chunk before
        // WriteChunk runs.
        if (numChunks != (*it)->ChunkTot())
            why = "the number of chunks differs from the announcement";
        else
            (*it)->WriteChunk(chunk, checksum, dataLength, data, &why);
    }
    // A refused chunk leaves the position unchanged and wakes nobody, so RequestDocument times out
    // on it and ends the document with 'E'.
    if (!why.empty()) {
        Log("[ClientWebRTCReceiveFileToPrint] Receive : " + shownId + " not check ", true);
        Log("[ClientWebRTCReceiveFileToPrint] chunk " + std::to_string(chunk) + " of " + shownId +
                " refused: " + why,
            true);
        return;
    }
    // Wakes RequestDocument, whose predicate now sees the new position.
    _changed.notify_all();
}

void TPrintRelay::AbortFromPeer(const std::string& peer) {
    RemoveAllFileToPrintToPeer(peer);
}

// Takes receiving entries (empty FileName) in list order, one document at a time, until _stopping.
// The mutex is released while hooks run and while RequestDocument works, then taken again to erase
// the entry whatever the outcome; erasing an entry that an abort already removed does nothing.
void TPrintRelay::RequestWorker() {
    for (;;) {
        std::shared_ptr<TTFileToPrint> doc;
        bool report = false;
        {
            std::unique_lock lock(_mutex);
            _changed.wait(lock, [&] {
                return _stopping || std::any_of(_list.begin(), _list.end(), [](const auto& d) {
                           return d->FileName().empty();
                       });
            });
            if (_stopping)
                return;
            doc = *std::find_if(_list.begin(), _list.end(),
                                [](const auto& d) { return d->FileName().empty(); });
            // exchange marks the entry reported and yields the previous flag, so Sending is raised
            // once per document, either here or in ReceiveAnnouncement.
            report = !std::exchange(doc->startReported, true);
        }
        if (report && _h.onReceive)
            _h.onReceive(doc->Sender(), doc->Id(), doc->Title(), Sending, nullptr);
        // An exception from a hook or from RequestDocument is logged and the entry is still
        // erased, so the worker moves on to the next document.
        try {
            RequestDocument(doc);
        } catch (const std::exception& e) {
            Log(std::string("[TTHRequestFileToPrint.Execute] EX : ") + e.what(), true);
        }
        std::lock_guard lock(_mutex);
        std::erase(_list, doc);
    }
}

// Requests chunks strictly in order and waits up to kPrintChunkWaitMs for each one. A chunk that
// does not arrive, or a request frame that cannot be sent, ends the document with 'E'. On success
// the data is moved out for the Complete hook, and 'O' is sent after the hook returns.
bool TPrintRelay::RequestDocument(const std::shared_ptr<TTFileToPrint>& doc) {
    const std::string& id = doc->Id();
    const std::string& peer = doc->Sender();
    for (int i = 1; i <= doc->ChunkTot(); ++i) {
        bool arrived = false, stopping = false;
        // When sendFrame fails, arrived stays false and the document ends below without waiting.
        if (_h.sendFrame && _h.sendFrame(peer, Frame3("CSMFTP", id, std::to_string(i)))) {
            std::unique_lock lock(_mutex);
            const auto present = [&] {
                return std::find(_list.begin(), _list.end(), doc) != _list.end();
            };
            const bool ended = _changed.wait_for(
                lock, std::chrono::milliseconds(kPrintChunkWaitMs),
                [&] { return _stopping || !present() || doc->GetPosition() >= i; });
            stopping = _stopping;
            // The position must equal i exactly, read while the lock is still held.
            arrived = present() && doc->GetPosition() == i;
            if (!ended)
                Log("[TTHRequestFileToPrint.Execute] :" + id + " time to receive chunk [" +
                    std::to_string(i) + "] exceded");
        }
        // On shutdown no end frame is sent.
        if (stopping)
            return false;
        if (!arrived) {
            Log("[TTHRequestFileToPrint.Execute] : request " + id + " no received chunk [" +
                    std::to_string(i) + "], position " + std::to_string(doc->GetPosition()),
                true);
            SendEnd(peer, id, 'E');
            return false;
        }
    }
    // Runs without the lock; once all ChunkTot chunks are stored, WriteChunk refuses any further
    // chunk for this entry before touching _FileW.
    std::string data = doc->TakeData();
    if (_h.onReceive)
        _h.onReceive(peer, id, doc->Title(), Complete, &data);
    SendEnd(peer, id, 'O');
    return true;
}

// ---- host role -------------------------------------------------------------------

bool TPrintRelay::SendFileToControlPrinter(const std::string& controlId,
                                           const std::string& fileName) {
    // _stopped is set by StopSendFileToControlPrinter and cleared only by
    // StartSendFileToControlPrinter.
    if (_stopped)
        return false;
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) {
        Log("[SendFileToControlPrinter] : " + controlId + " : " + fileName + " not Exist", true);
        return false;
    }
    Log("[SendFileToControlPrinter] " + controlId + " : start TH ");
    if (_h.peerKnown && !_h.peerKnown(controlId)) {
        Log("[SendFileToControlPrinter] TH: peer not found ", true);
        return false;
    }
    auto doc = std::make_shared<TTFileToPrint>(controlId, fileName);
    if (!doc->Err().empty()) {
        Log("[SendFileToControlPrinter] " + controlId + " : File to print error - " + doc->Err(),
            true);
        return false;
    }
    // An empty file is refused because it would have 0 chunks.
    if (doc->FileSize() == 0) {
        Log("[SendFileToControlPrinter] " + controlId + " : FileR size 0", true);
        return false;
    }
    // The constructor caps ChunkTot at kPrintMaxChunks + 1, so this test catches every file too
    // large for the three-digit chunk fields.
    if (doc->ChunkTot() > kPrintMaxChunks) {
        Log("[SendFileToControlPrinter] " + controlId + " : " + fileName + " has more than " +
                std::to_string(kPrintMaxChunks) + " chunks: not sent",
            true);
        return false;
    }
    {
        std::lock_guard lock(_mutex);
        // The entry is listed before the announcement goes out, so a chunk request that arrives
        // immediately finds it.
        _list.push_back(doc);
    }
    ++_toSend;
    // For example, a 250000-byte file produces "|CRMFTP|", the id, then "|250000|3|".
    const std::string frame = "|CRMFTP|" + doc->Id() + "|" + std::to_string(doc->FileSize()) + "|" +
                              std::to_string(doc->ChunkTot()) + "|";
    if (!_h.sendFrame || !_h.sendFrame(controlId, frame)) {
        Log("[SendFileToControlPrinter] TH: ERROR Message not sended ", true);
        // When the announcement cannot be sent, the entry is taken off the list again.
        DeleteFileToPrintID(doc->Id());
        return false;
    }
    if (_h.onSending)
        _h.onSending(controlId, doc->Id(), Queded, 0, _toSend, _sending);
    return true;
}

// Each request is served on its own, so chunks may be asked for in any order or again; GetChunk
// applies the range test on n.
void TPrintRelay::ReceiveChunkRequest(const std::string& peer, const std::string& id, int n) {
    if (_stopped)
        return;
    auto doc = GetFileToPrint(id);
    // The entry must belong to the requester and be a host-side entry with a non-empty FileName.
    if (!doc || doc->Sender() != peer || doc->FileName().empty()) {
        Log("[SendChunkOfFileToPrint] :" + peer + " [" + (IsValidPrintId(id) ? id : "?") +
            "] not found ");
        return;
    }
    std::string checksum;
    int percent = 0;
    std::optional<std::string> data;
    {
        std::lock_guard lock(_mutex);  // one reader of the file at a time
        data = doc->GetChunk(n, checksum, percent);
    }
    if (!data) {
        Log("[SendChunkOfFileToPrint] :" + peer + " [" + id + "] : send chunk " +
                std::to_string(n) + " / " + std::to_string(doc->ChunkTot()) + " ERR: READ FILE",
            true);
        return;
    }
    TPrintChunk chunk;
    chunk.idFile = id;
    chunk.chunk = n;
    chunk.numChunks = doc->ChunkTot();
    chunk.data = std::move(*data);
    chunk.checksum = checksum;
    // Alters the first byte after its checksum was taken, only for the chunk chosen by
    // CorruptChunkForTest; the default 0 matches no chunk because numbering starts at 1.
    if (n == _corruptChunk && !chunk.data.empty())
        chunk.data[0] = static_cast<char>(chunk.data[0] ^ 0x5A);
    // BuildPrintChunk writes the chunk and count fields modulo 1000, which the kPrintMaxChunks
    // limit keeps within range.
    if (!_h.sendChunk || !_h.sendChunk(peer, BuildPrintChunk(chunk))) {
        Log("[SendChunkOfFileToPrint] not sended ", true);
        return;
    }
    // _sending counts documents whose first chunk has gone out and is reported to onSending
    // together with _toSend.
    if (n == 1)
        ++_sending;
    if (_h.onSending)
        _h.onSending(peer, id, Sending, percent, _toSend, _sending);
}

// End frames are ignored for ids that this host did not send to this peer.
void TPrintRelay::ReceiveEnd(const std::string& peer, const std::string& id,
                             const std::string& option) {
    auto doc = GetFileToPrint(id);
    if (!doc || doc->Sender() != peer || doc->FileName().empty())
        return;
    // 'A', 'E' and any other option change only the log line; the entry is removed in every case.
    if (option == "A")
        Log("[ClientWebRTCReceiveData]: Aborted " + id);
    else if (option == "E")
        Log(session_lines::kPrintReceiveError + id);
    else
        Log("[ClientWebRTCReceiveData]: Received " + id);
    // The document file belongs to whoever asked for it to be sent: it is kept.
    DeleteFileToPrintID(id);
    bool empty;
    {
        std::lock_guard lock(_mutex);
        // Only host-side entries count; receiving entries of the viewer role may remain in the
        // list.
        empty = std::none_of(_list.begin(), _list.end(),
                             [](const auto& d) { return !d->FileName().empty(); });
    }
    // When the last host-side entry is gone, both counters reset and onSending reports Complete
    // with zero counts.
    if (empty) {
        Log(session_lines::kPrintListEmpty);
        _toSend = 0;
        _sending = 0;
        if (_h.onSending)
            _h.onSending(peer, id, Complete, 0, 0, 0);
    }
}

// Sets _stopped so that new sends and chunk requests are refused, removes every host-side entry,
// and sends one "|AFTP|" frame to each distinct peer, which that peer handles as an abort of all
// its documents from this host.
void TPrintRelay::StopSendFileToControlPrinter() {
    _toSend = 0;
    _sending = 0;
    _stopped = true;
    std::vector<std::shared_ptr<TTFileToPrint>> sending;
    {
        std::lock_guard lock(_mutex);
        for (const auto& d : _list)
            if (!d->FileName().empty())
                sending.push_back(d);
        std::erase_if(_list, [](const auto& d) { return !d->FileName().empty(); });
    }
    // told limits each peer to a single abort frame even when several of its documents were
    // listed.
    std::vector<std::string> told;
    for (const auto& d : sending) {
        if (std::find(told.begin(), told.end(), d->Sender()) == told.end()) {
            told.push_back(d->Sender());
            Log("[StopSendFileToControlPrinter] Send |AFTP| to" + d->Sender());
            if (_h.sendFrame)
                _h.sendFrame(d->Sender(), "|AFTP|");
        }
        Log("[StopSendFileToControlPrinter] DEstroy " + d->Id() + " " + d->FileName());
    }
}

// Refuses before touching the disk, because both the temporary name and the final name are built
// from the id.
std::string SavePrintedDocument(const std::string& folder, const std::string& id,
                                const std::string& data, std::string& error) {
    if (!IsValidPrintId(id)) {
        error = "not a document id";
        return {};
    }
    std::error_code ec;
    // Errors from create_directories are ignored; a folder that still does not exist makes mkstemp
    // fail, which gives its own message.
    std::filesystem::create_directories(folder, ec);
    // folder is joined as given, so it must already end with a path separator.
    const std::string path = folder + id + ".pdf";
    // mkstemp replaces the six X characters and creates the file exclusively.
    std::string temp = folder + "." + id + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a file in " + folder;
        return {};
    }
    std::size_t done = 0;
    // Loops over partial writes; an error or a zero-byte result stops the loop, and the length
    // test below then fails.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // fsync runs before the rename, so the final name appears only after the data has been
    // flushed.
    const bool written = done == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    // On POSIX, rename replaces any existing entry at path in one step; on any failure the
    // temporary file is unlinked.
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        error = "cannot write " + path;
        return {};
    }
    return path;
}

}  // namespace orvane
