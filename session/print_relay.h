#pragma once
// The print relay: a document printed on the host reaches the viewer as a
// PDF. The host announces it ("|CRMFTP|"), the viewer asks for its chunks one
// by one ("|CSMFTP|"), checks each chunk's MD5, and ends the document with
// "|ERFTP|" ("O" received, "E" failed). Both halves live here: the viewer's
// receiver with its one request worker, and the host's sender.
//
// Everything about a document comes from the other side, so the receiver
// trusts none of it: the id becomes part of a local file name and must be 18
// letters or digits; size, chunk length and count must agree and fit the
// chunk layout (999 chunks); chunks are taken only in order and only as long
// as announced; at most kPrintMaxQueued documents wait.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {

enum TFileToPrintStatus { Queded = 0, Sending = 1, Error = 2, Aborted = 3, Complete = 4 };

inline constexpr std::size_t kPrintChunkSize = 102400;
// Chunk numbers and counts are three digits in the chunk layout.
inline constexpr int kPrintMaxChunks = 999;
inline constexpr std::size_t kPrintIdLength = 18;
inline constexpr std::size_t kPrintMaxQueued = 16;
inline constexpr int kPrintChunkWaitMs = 1500;
inline constexpr char kPrintIdAlphabet[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

// 18 characters, each a letter or a digit.
bool IsValidPrintId(std::string_view id);
// size div 102400, plus one for a remainder.
int64_t PrintChunkCount(int64_t size);
// MD5 of `data` as 32 upper-case hexadecimal digits.
std::string GetBufferChecksum(std::string_view data);
// Why an announcement is refused, or empty when it is acceptable.
std::string CheckPrintAnnouncement(std::string_view id, int64_t size, int64_t chunks);

// One document in the print list.
class TTFileToPrint {
  public:
    // Receiver: an announced document, assembled in memory as its chunks arrive.
    TTFileToPrint(std::string sender, std::string id, int64_t fileSize, int chunkTot);
    // Sender: the document file; `_err` tells why it cannot be sent.
    TTFileToPrint(std::string sender, const std::string& fileName);

    const std::string& Id() const { return _id; }
    const std::string& Sender() const { return _Sender; }
    const std::string& Title() const { return _Title; }
    const std::string& FileName() const { return _filename; }
    const std::string& Err() const { return _err; }
    int64_t FileSize() const { return _FileSize; }
    int ChunkTot() const { return _chunk_tot; }
    // The last chunk written and verified (0 at first).
    int GetPosition() const { return _chunk; }

    // Receiver: chunk `chunk` (from 1), its checksum, its length field and
    // its bytes. Taken only when it is the next chunk, its length is the one
    // the announcement implies, it matches the frame, and the MD5 agrees;
    // `why` tells a refusal.
    bool WriteChunk(int chunk, const std::string& checksum, int64_t dataLength,
                    const std::string& data, std::string* why = nullptr);
    // Receiver: the assembled document (moved out).
    std::string TakeData() { return std::move(_FileW); }

    // Sender: chunk `n`'s bytes, their MD5 and the percentage sent after it.
    std::optional<std::string> GetChunk(int n, std::string& checksum, int& percent);

    // Whether the request worker raised "Sending" for this document already.
    bool startReported = false;

  private:
    std::string _id, _Title, _filename, _err, _Sender;
    int64_t _FileSize = 0;
    int _chunk_tot = 0;
    std::atomic<int> _chunk{0};
    std::string _FileW;
    std::ifstream _FileR;
};

class TPrintRelay {
  public:
    struct Hooks {
        // A text frame to a peer with retry (3000 ms); false when not sent.
        std::function<bool(const std::string& peer, const std::string& frame)> sendFrame;
        // A chunk (tag "8" payload) to a peer; false when not sent.
        std::function<bool(const std::string& peer, const std::string& chunk)> sendChunk;
        // Viewer role: `OnReceiveFileToPrint`. For Complete the data is the
        // whole document and the worker waits for the call to return.
        std::function<void(const std::string& peer, const std::string& id, const std::string& title,
                           TFileToPrintStatus status, std::string* data)>
            onReceive;
        // Host role: `OnSendingfileToPrint`.
        std::function<void(const std::string& peer, const std::string& id,
                           TFileToPrintStatus status, int percent, int toSend, int sending)>
            onSending;
        std::function<void(const std::string& line, bool error)> log;
        // Whether a peer is known (an announcement from anyone else is ignored).
        std::function<bool(const std::string& peer)> peerKnown;
    };

    explicit TPrintRelay(Hooks hooks);
    // Ends the request worker; documents being received are dropped.
    ~TPrintRelay();

    // Viewer role.
    void ReceiveAnnouncement(const std::string& peer, const std::string& id,
                             const std::string& sizeField, const std::string& chunksField);
    void ReceiveChunk(const std::string& peer, const std::string& id, int chunk, int numChunks,
                      int64_t dataLength, const std::string& checksum, const std::string& data);
    // "|AFTP|": every document of this host is dropped.
    void AbortFromPeer(const std::string& peer);

    // Host role.
    bool SendFileToControlPrinter(const std::string& controlId, const std::string& fileName);
    void ReceiveChunkRequest(const std::string& peer, const std::string& id, int chunk);
    void ReceiveEnd(const std::string& peer, const std::string& id, const std::string& option);
    void StopSendFileToControlPrinter();
    void StartSendFileToControlPrinter() { _stopped = false; }
    // Test aid of the reference host: the bytes of chunk `n` are changed after their
    // checksum was taken, so the receiver must refuse it.
    void CorruptChunkForTest(int n) { _corruptChunk = n; }

    std::size_t Count() const;
    std::shared_ptr<TTFileToPrint> GetFileToPrint(const std::string& id) const;
    bool DeleteFileToPrintID(const std::string& id);
    bool RemoveAllFileToPrintToPeer(const std::string& peer);

  private:
    void Log(const std::string& line, bool error = false) const;
    void RequestWorker();
    // Requests one document's chunks; true when it arrived whole.
    bool RequestDocument(const std::shared_ptr<TTFileToPrint>& doc);
    bool SendEnd(const std::string& peer, const std::string& id, char option);

    Hooks _h;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::shared_ptr<TTFileToPrint>> _list;
    bool _stopping = false;
    std::atomic<bool> _stopped{false};
    std::atomic<int> _toSend{0}, _sending{0};
    std::atomic<int> _corruptChunk{0};
    std::thread _worker;
};

// Saves a received document as `folder` + id + ".pdf` (the folder is made
// when missing); the path, or empty with `error` set. The file is written
// under a temporary name and renamed, so a file or link already there is
// replaced, never written through.
std::string SavePrintedDocument(const std::string& folder, const std::string& id,
                                const std::string& data, std::string& error);

}  // namespace orvane
