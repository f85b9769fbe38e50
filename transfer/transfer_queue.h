#pragma once
// The transfer window's queue and status bar without the window: the rows of
// the queue list, the in-progress entries the engine's progress reports feed,
// the file and byte counters of both directions, the stopwatch, the rates and
// the remaining time, and the decisions behind "Stop transfer", "Clear list"
// and "Cancel". The window wires the engine's events to the handlers below,
// calls `PollOnce` from a 150 ms timer, and only draws what it reads here.
// Progress reports touch only the in-progress entries and the counters; the
// rows follow at the next `PollOnce`, so a fast transfer costs no repaints.
//
// Threads: `TTransferQueue` is used on the main thread only (the poller is
// the window's timer on that thread, not a thread of its own). The
// in-progress map (`TFilesInQueue`) and its entries are safe from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "transfer/file_maps.h"
#include "transfer/transfer_types.h"

namespace orvane {

// The overall state shown in the status label. `Cancel` is never entered.
enum class CT_FileTrasferStatus { Wait, Transfer, Cancel, Completed };

enum CT_TFileTransferOperation : int { TFO_Sending = 0, TFO_Receiving };

// A file that has reported progress and has not yet been seen in an end
// state by the poller. Every field can be read and written from any thread.
class TFileInQueue {
  public:
    TFileInQueue(std::string id, CT_TFileTransferOperation op, TVRTCFileTrasnferStatus status)
        : _id(std::move(id)), _TransferOperation(op), _status(status) {}

    const std::string& Id() const { return _id; }
    int Progress() const { return _progress; }
    int64_t Bytes_send_recived() const { return _bytes_send_recived; }
    TVRTCFileTrasnferStatus Status() const { return _status; }
    CT_TFileTransferOperation TransferOperation() const { return _TransferOperation; }
    void SetProgress(int v) { _progress = v; }
    void SetBytes_send_recived(int64_t v) { _bytes_send_recived = v; }
    void SetStatus(TVRTCFileTrasnferStatus v) { _status = v; }
    void SetTransferOperation(CT_TFileTransferOperation v) { _TransferOperation = v; }

  private:
    const std::string _id;
    std::atomic<int> _progress{0};
    std::atomic<int64_t> _bytes_send_recived{0};
    std::atomic<CT_TFileTransferOperation> _TransferOperation;
    std::atomic<TVRTCFileTrasnferStatus> _status;
};
using IFileInQueue = std::shared_ptr<TFileInQueue>;

// The in-progress entries by file identifier, under a readers-writer lock:
// each operation is atomic. `ToArray` is a snapshot in identifier order.
class TFilesInQueue {
  public:
    std::size_t Count() const { return _map.Count(); }
    bool isFileInqueue(const std::string& id) const { return _map.Exists(id); }
    // Keyed by the entry's `Id`; a null entry is ignored.
    void AddOrReplace(const IFileInQueue& item) {
        if (item)
            _map.AddOrReplace(item->Id(), item);
    }
    IFileInQueue RemoveById(const std::string& id) { return _map.RemoveById(id); }
    // True when something was removed.
    bool Remove(const IFileInQueue& item) { return item && RemoveById(item->Id()) != nullptr; }
    void Clear() { _map.Clear(); }
    IFileInQueue TryGetFileInQueue(const std::string& id) const { return _map.TryGet(id); }
    std::vector<IFileInQueue> ToArray() const { return _map.ToArray(); }
    // Runs `proc` on the entry under the read lock; false when there is none.
    bool WithFileInQueue(const std::string& id,
                         const std::function<void(const IFileInQueue&)>& proc) const {
        return _map.With(id, proc);
    }

  private:
    TFileMap<TFileInQueue> _map;
};

// One row of the queue list, its thirteen columns by name (the last, blank,
// column and the progress cell, drawn from the others, have no field).
struct TQueueRow {
    std::string sortKey;        // "0" transferring or verifying, "1" in use (and end
                                // states set by a completion), "2" error,
                                // "3" cancelled, "4" waiting, "5" completed
    std::string id;             // file identifier
    std::string statusText;     // "Waiting", " 42%", " Completed", ...
    int percent = 0;            // 0 to 100
    std::string dirCode;        // "S" upload, "R" download
    std::string statusCode;     // "W", "S", "V", "C", "E" or "X"
    std::string fileName;       // without a long-path prefix
    int64_t size = 0;           // the window formats the size column
    std::string operationText;  // translated "Sending" or "Receiving"
    std::string host;           // the host id in groups of three
    std::string destination;    // destination folder

    // The progress cell shows a bar while the percentage is strictly between
    // 0 and 100, labelled with `ProgressLabel`; otherwise `statusText`.
    bool ShowsProgressBar() const { return percent > 0 && percent < 100; }
    std::string ProgressLabel() const {
        return operationText + " " + std::to_string(percent) + " %";
    }
};

// The five texts of the status bar.
struct TQueueStatusTexts {
    std::string fileToSend;     // Lab_FileToSend
    std::string fileToReceive;  // Lab_FileToReceive
    std::string sendDataRate;   // Lab_SendDataRate
    std::string recDataRate;    // Lab_RecDataRate
    std::string status;         // LAb_Status
};

struct TQueueCounters {
    int fileToSendCompleted = 0, fileToSend = 0;
    int fileToReceiveCompleted = 0, fileToReceive = 0;
    int64_t bytesSended = 0, totalByteToSend = 0;
    int64_t bytesReceived = 0, totalByteToReceive = 0;
};

// A completed file, for the window to offer to the remote list (`AddFile`).
struct TCompletedFile {
    std::string id, idHost, fileName;
    int64_t size = 0;
    uint32_t attributes = 0;
    std::string time;  // local time of completion, "yyyymmddhhnnss"
    TTRansferType direction = TTUnknow;
};

class TTransferQueue {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Translate = std::function<std::string(const std::string&)>;

    // `clock` drives the stopwatch (default: the steady clock); `translate`
    // gives every text shown (default: the language table).
    explicit TTransferQueue(Clock clock = {}, Translate translate = {});

    // Change notices for a view, all optional; each "about to" call comes
    // before the rows change, its partner after. Positions are view rows.
    std::function<void(int first, int last)> OnRowsAboutToBeInserted, OnRowsInserted;
    // A row moves from `from` to `to` (its position once moved) because its
    // sort key changed; `OnRowChanged(to)` follows.
    std::function<void(int from, int to)> OnRowAboutToBeMoved, OnRowMoved;
    std::function<void(int row)> OnRowChanged;
    std::function<void()> OnAboutToReset, OnReset;
    // The status texts or counters may have changed: read `StatusTexts`.
    std::function<void()> OnCountersChanged;
    // Log lines (error flag); default: none.
    std::function<void(const std::string&, bool)> Log;

    // Engine events (main thread).
    void FTOnAddFileToList(const std::string& idFile, const std::string& idHost, int64_t fileSize,
                           const std::string& fileName, const std::string& destPath,
                           TTRansferType type);
    void FTOnSendBytes(const std::string& idFile, int64_t step, int64_t fileSize, int64_t done);
    void FTOnReceiveByes(const std::string& idFile, int64_t step, int64_t fileSize, int64_t done);
    // The completed file when `status` is `FTS_Completed` and the file was
    // known (an in-progress entry or a row); nothing otherwise.
    std::optional<TCompletedFile> FTOnFileComplete(const std::string& idFile,
                                                   const std::string& idHost, int64_t fileSize,
                                                   const std::string& fileName, uint32_t attributes,
                                                   TVRTCFileTrasnferStatus status);

    // One step of the queue-list poller: brings the rows of the in-progress
    // entries up to date and drops the entries that reached an end state.
    void PollOnce();

    // "Stop transfer": ask first when this holds (a row waits or transfers).
    bool NeedsStopQuestion() const;
    // After a yes (or without the question): the ids of the rows that wait or
    // transfer, for the engine's StopTransferFile(id, Queue, Control); the
    // rows, the in-progress entries and the counters are reset (state Wait).
    // With an empty queue nothing happens and the list is empty.
    std::vector<std::string> StopAll();
    // "Clear list": false, and nothing changes, while a row waits, transfers
    // or verifies; otherwise everything is emptied (state Completed).
    bool ClearList();
    // "Cancel": the ids of the selected rows (view positions) that wait or
    // transfer. Ask when it is not empty; on yes stop each. The rows stay.
    std::vector<std::string> CancelSelected(const std::vector<int>& rows) const;

    // The rows in view order: by sort key, then in the order they were first
    // queued.
    int RowCount() const { return static_cast<int>(_order.size()); }
    const TQueueRow& Row(int position) const { return _rows[_order[position]]; }
    // The view position of the last row queued with `id`, or -1.
    int FindRow(const std::string& idFile) const;

    TQueueStatusTexts StatusTexts() const;
    TQueueCounters Counters() const { return _counters; }
    CT_FileTrasferStatus TransferStatus() const { return _TransferStatus; }
    // Milliseconds on the stopwatch (0 when stopped).
    int64_t ElapsedMs() const;

    TFilesInQueue& FilesInQueue() { return _listFilesinQueue; }
    const TFilesInQueue& FilesInQueue() const { return _listFilesinQueue; }

    void ResetCounters(CT_FileTrasferStatus state);

  private:
    void Progress(const std::string& idFile, int64_t step, int64_t fileSize, int64_t done,
                  bool sending);
    void CallUpdateProgress(const std::string& idFile, int percentage,
                            TVRTCFileTrasnferStatus status);
    void UpdateItemStatus(const std::string& idFile, const std::string& sortKey,
                          const std::string& code, const std::string& description);
    // Rewrites the row at `storeIndex` through `change` (true when it changed
    // a field), gives it `sortKey`, moves it when that key is new, and tells
    // the view.
    void ChangeRow(uint32_t storeIndex, const std::string& sortKey,
                   const std::function<bool(TQueueRow&)>& change);
    int PositionOf(uint32_t storeIndex) const;
    int InsertPosition(char sortKey, uint32_t storeIndex) const;
    void RemoveAllRows();
    void Changed();
    void Write(const std::string& line, bool error = false) const;

    Clock _clock;
    Translate _tr;

    // Rows never move in `_rows` (a row's index there is its queueing order;
    // a deque, so that growing never copies the rows); `_order` holds those
    // indices in view order.
    std::deque<TQueueRow> _rows;
    std::vector<char> _keys;  // each row's sort key, by index in `_rows`
    std::vector<uint32_t> _order;
    std::unordered_map<std::string, uint32_t> _byId;  // the last row of each id

    TFilesInQueue _listFilesinQueue;
    TQueueCounters _counters;
    CT_FileTrasferStatus _TransferStatus = CT_FileTrasferStatus::Wait;
    std::optional<std::chrono::steady_clock::time_point> _TimeStartTransfer;
};

}  // namespace orvane
