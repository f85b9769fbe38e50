/*
 * Keeps the rows of a file-transfer list and the counters shown beside it, driven by engine
 * callbacks. Rows are only ever appended to `_rows` or cleared all at once; `_order` holds their
 * store indices in view order (sort key, then store index), `_keys` holds each row's first key
 * byte, and `_byId` maps a file id to its store index. View changes are announced through the On…
 * callbacks, structural ones both before and after the containers change. Byte reports update the
 * per-file entries of `_listFilesinQueue` and the counters, and PollOnce later copies those
 * entries' progress and status into the rows. Completion reports settle the file and direction
 * counters, and StatusTexts turns the counters and elapsed time into display strings.
 */
#include "transfer/transfer_queue.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <exception>
#include <set>

#include "app/lang.h"
#include "app/settings.h"
#include "transfer/transfer_format.h"

namespace orvane {

namespace {

using Wide = __int128;

// Narrows a 128-bit intermediate to int64, pinning anything outside the range to INT64_MAX or
// INT64_MIN.
int64_t Clamp64(Wide v) {
    if (v > INT64_MAX)
        return INT64_MAX;
    if (v < INT64_MIN)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Counters take sizes a host announced: they saturate instead of wrapping.
int64_t SatAdd(int64_t a, int64_t b) {
    return Clamp64(Wide(a) + b);
}
int64_t SatSub(int64_t a, int64_t b) {
    return Clamp64(Wide(a) - b);
}

// round(num / den) for den > 0, halves away from zero.
Wide RoundDiv(Wide num, Wide den) {
    // Worked: num 5 and den 2 give (10 + 2) / 4 = 3, while num −5 gives −((10 + 2) / 4) = −3, so
    // 2.5 rounds to 3 and −2.5 to −3.
    return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// round(done × 100 / size). An empty file is done as soon as it reports.
int Percentage(int64_t done, int64_t size) {
    // With no positive size, a negative count reads as −1 (which Progress logs and drops) and
    // anything else as 100. Otherwise done 1 of size 3 gives RoundDiv(100, 3) = 33; a count past
    // the size yields more than 100, which Progress does not store.
    if (size <= 0)
        return done < 0 ? -1 : 100;
    const Wide p = RoundDiv(Wide(done) * 100, size);
    return static_cast<int>(std::clamp<Wide>(p, INT_MIN, INT_MAX));
}

// round(bytes × 8 / ms) × 1000 bits per second.
int64_t BitRate(int64_t bytes, int64_t ms) {
    // Needs ms > 0, and StatusTexts calls it only then. Example: 1000 bytes over 3000 ms gives
    // RoundDiv(8000, 3000) = 3, so 3000 bits per second; the result moves in steps of 1000.
    return Clamp64(RoundDiv(Wide(bytes) * 8, ms) * 1000);
}

// ceil(s × total / done) − s: the seconds still to go at the average rate.
std::optional<int64_t> RemainingSeconds(int64_t s, int64_t total, int64_t done) {
    // There is no estimate before a whole second has passed or before any byte of a positive total
    // has moved. Example: s 10, total 1000, done 250 gives ceil(10000 / 250) = 40, minus 10 leaves
    // 30 seconds; (a + done − 1) / done is the ceiling because both are positive.
    if (s <= 0 || done <= 0 || total <= 0)
        return std::nullopt;
    const Wide a = Wide(s) * total;
    return Clamp64((a + done - 1) / done - s);
}

std::string StatusLogName(TVRTCFileTrasnferStatus s) {
    // Each name starts with a space so that it can be appended straight to the id in log lines; a
    // value outside the listed ones is written as its number.
    switch (s) {
        case FTS_Transferring:
            return " FTS_Transferring ";
        case FTS_Completed:
            return " FTS_Completed";
        case FTS_Verifying:
            return " FTS_Verifying";
        case FTS_FileError:
            return " FTS_FileError";
        case FTS_Cancelled:
            return " FTS_Cancelled";
        case FTS_FileInUse:
            return " FTS_FileInUse";
    }
    return " " + std::to_string(static_cast<int>(s));
}

std::string LocalTimeStamp() {
    // Local wall-clock time as 14 digits, year to second (YYYYMMDDhhmmss), stamped on completed
    // files; localtime_r is the POSIX reentrant form.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool IsActive(const TQueueRow& r) {
    // W is the code a row gets when it is announced and S the code the poller gives a transferring
    // row; stop, clear and cancel treat these rows as still running.
    return r.statusCode == "S" || r.statusCode == "W";
}

// Assigns and tells whether the value changed.
template <class T>
bool Set(T& field, const T& value) {
    // Lets the change lambdas below report whether a row really differs, so that OnRowChanged
    // fires only on a real edit.
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

// Missing hooks get defaults: the monotonic steady clock for elapsed time, and LF_TradStr for
// translation.
TTransferQueue::TTransferQueue(Clock clock, Translate translate)
    : _clock(std::move(clock)), _tr(std::move(translate)) {
    if (!_clock)
        _clock = [] { return std::chrono::steady_clock::now(); };
    if (!_tr)
        _tr = [](const std::string& s) { return LF_TradStr(s); };
}

void TTransferQueue::Write(const std::string& line, bool error) const {
    if (Log)
        Log(line, error);
}

void TTransferQueue::Changed() {
    if (OnCountersChanged)
        OnCountersChanged();
}

// ---- rows ----

// View order: sort key, then queueing order (the row's index in `_rows`).
// The keys are read from `_keys`, one byte per row, so that a search does not
// walk through the rows themselves.
int TTransferQueue::InsertPosition(char sortKey, uint32_t storeIndex) const {
    // A lower_bound over `_order`, which is kept sorted by (key, store index): an element comes
    // before the probe if its key is smaller, or if the key is equal and its store index is
    // smaller. The probe's own key is taken from `sortKey`, not from `_keys`, so `storeIndex` may
    // be one past the end, as it is for a row about to be appended.
    auto it =
        std::lower_bound(_order.begin(), _order.end(), storeIndex, [&](uint32_t x, uint32_t probe) {
            const char k = _keys[x];
            return k < sortKey || (k == sortKey && x < probe);
        });
    return static_cast<int>(it - _order.begin());
}

int TTransferQueue::PositionOf(uint32_t storeIndex) const {
    // Because the row sits in `_order` under its own key, the lower bound lands exactly on it,
    // which gives its view position in O(log n).
    return InsertPosition(_keys[storeIndex], storeIndex);
}

int TTransferQueue::FindRow(const std::string& idFile) const {
    auto it = _byId.find(idFile);
    return it == _byId.end() ? -1 : PositionOf(it->second);
}

void TTransferQueue::ChangeRow(uint32_t storeIndex, const std::string& sortKey,
                               const std::function<bool(TQueueRow&)>& change) {
    TQueueRow& row = _rows[storeIndex];
    const int from = PositionOf(storeIndex);
    // With the key unchanged, the row keeps its place, and the view hears of it only if the change
    // reported a difference.
    if (sortKey == row.sortKey) {
        if (change(row) && OnRowChanged)
            OnRowChanged(from);
        return;
    }
    // Where the row lands: its place among the others under the new key.
    const int probe = InsertPosition(sortKey[0], storeIndex);
    // During the search the row still sits at `from` with its old key; if that key is smaller, the
    // row is counted among those before the target, so one is taken off. Example: keys [0 a, 4 b,
    // 4 c] with a moving to key 5 give probe 3 and to 2.
    const int to = probe > from ? probe - 1 : probe;
    if (to != from && OnRowAboutToBeMoved)
        OnRowAboutToBeMoved(from, to);
    // When the key changes, the change runs and OnRowChanged fires whatever the change returns;
    // the move is announced before `_order` changes and again after.
    change(row);
    row.sortKey = sortKey;
    // `_keys` must carry the new key before the next search, or `_order` would no longer read as
    // sorted. Only the first byte is kept, so a sort key must not be empty.
    _keys[storeIndex] = sortKey[0];
    auto b = _order.begin();
    // The rotation shifts the rows between the two places by one and drops this row at `to`.
    // Continuing the example, [a, b, c] from 0 to 2 becomes [b, c, a].
    if (to > from)
        std::rotate(b + from, b + from + 1, b + to + 1);
    else if (to < from)
        std::rotate(b + to, b + from, b + from + 1);
    if (to != from && OnRowMoved)
        OnRowMoved(from, to);
    if (OnRowChanged)
        OnRowChanged(to);
}

void TTransferQueue::RemoveAllRows() {
    // All four containers are emptied together between the reset pair, because the store indices
    // in `_order` and `_byId` mean nothing once `_rows` is gone.
    if (OnAboutToReset)
        OnAboutToReset();
    _rows.clear();
    _keys.clear();
    _order.clear();
    _byId.clear();
    if (OnReset)
        OnReset();
}

// ---- engine events ----

void TTransferQueue::FTOnAddFileToList(const std::string& idFile, const std::string& idHost,
                                       int64_t fileSize, const std::string& fileName,
                                       const std::string& destPath, TTRansferType type) {
    // An empty id adds no row and changes no count.
    if (idFile.empty())
        return;
    // The engine announces only the two directions; anything else counts as
    // an upload.
    const bool receive = type == TTReceive;
    auto found = _byId.find(idFile);
    // A row is reused only for the same id and the same destination. A known id with another
    // destination gets a new row, and `_byId` points at that one from then on, while the earlier
    // row stays in the view as it was.
    const bool reuse = found != _byId.end() && _rows[found->second].destination == destPath;
    try {
        if (!reuse) {
            Write("[TFileTrasferForm.FTOnAddFileToList] ADD " + idFile);
            TQueueRow row;
            // Key 4 places waiting rows after active rows (0) and failed rows (1 to 3) and before
            // completed rows (5).
            row.sortKey = "4";
            row.id = idFile;
            row.statusText = _tr("Waiting");
            row.percent = 0;
            row.dirCode = receive ? "R" : "S";
            row.statusCode = "W";
            row.fileName = GF_RemoveLongPathPrefix(fileName);
            row.size = fileSize;
            row.operationText = _tr(receive ? "Receiving" : "Sending");
            row.host = GF_FormatId(idHost);
            row.destination = destPath;
            // The new row's store index is the current size; InsertPosition is asked before the
            // push, which it permits.
            const auto storeIndex = static_cast<uint32_t>(_rows.size());
            const char key = row.sortKey[0];
            const int pos = InsertPosition(key, storeIndex);
            // Everything that may fail comes first: the view sees a row only
            // once it is in `_order`, whose room is reserved.
            if (_order.size() == _order.capacity())
                _order.reserve(std::max<std::size_t>(64, 2 * _order.size()));
            if (_keys.size() == _keys.capacity())
                _keys.reserve(std::max<std::size_t>(64, 2 * _keys.size()));
            _rows.push_back(std::move(row));
            _keys.push_back(key);
            _byId[idFile] = storeIndex;
            if (OnRowsAboutToBeInserted)
                OnRowsAboutToBeInserted(pos, pos);
            _order.insert(_order.begin() + pos, storeIndex);
            if (OnRowsInserted)
                OnRowsInserted(pos, pos);
        } else {
            const uint32_t storeIndex = found->second;
            // Passing the row's current sort key keeps the row in place: only its fields return to
            // waiting, and its key is not set back to 4.
            ChangeRow(storeIndex, _rows[storeIndex].sortKey, [&](TQueueRow& r) {
                bool changed = Set(r.size, fileSize);
                changed |= Set(r.operationText, _tr(receive ? "Receiving" : "Sending"));
                changed |= Set<std::string>(r.dirCode, receive ? "R" : "S");
                changed |= Set(r.statusText, _tr("Waiting"));
                changed |= Set(r.percent, 0);
                changed |= Set<std::string>(r.statusCode, "W");
                changed |= Set(r.destination, destPath);
                return changed;
            });
        }
    } catch (const std::exception& e) {
        // After a failure the return skips the counting below, so the counters stay as they were.
        Write(std::string("[TFileTrasferForm.FTOnAddFileToList]: ") + (reuse ? "UPDATE " : "ADD ") +
                  idFile + " EX " + e.what(),
              true);
        return;
    }
    // Each accepted announcement, a reused row included, adds one file and its size to the totals
    // for its direction, with saturation.
    if (receive) {
        _counters.fileToReceive++;
        _counters.totalByteToReceive = SatAdd(_counters.totalByteToReceive, fileSize);
    } else {
        _counters.fileToSend++;
        _counters.totalByteToSend = SatAdd(_counters.totalByteToSend, fileSize);
    }
    Changed();
}

void TTransferQueue::FTOnSendBytes(const std::string& idFile, int64_t step, int64_t fileSize,
                                   int64_t done) {
    Progress(idFile, step, fileSize, done, true);
}

void TTransferQueue::FTOnReceiveByes(const std::string& idFile, int64_t step, int64_t fileSize,
                                     int64_t done) {
    Progress(idFile, step, fileSize, done, false);
}

void TTransferQueue::Progress(const std::string& idFile, int64_t step, int64_t fileSize,
                              int64_t done, bool sending) {
    // The clock starts at the first byte report after a reset, not at the announcement, so elapsed
    // time and rates cover only the transfer itself.
    if (!_TimeStartTransfer)
        _TimeStartTransfer = _clock();
    _TransferStatus = CT_FileTrasferStatus::Transfer;
    int64_t& counter = sending ? _counters.bytesSended : _counters.bytesReceived;
    // `step` is added before the percentage is checked, so a report that is dropped below still
    // counts its bytes.
    counter = SatAdd(counter, step);

    const int percentage = Percentage(done, fileSize);
    // A negative percentage comes only from a negative done count; such a report is logged and
    // goes no further.
    if (percentage < 0) {
        char line[512];
        std::snprintf(line, sizeof line, "%s id :%s Perc: %d Sended Bytes: %lld FileSize: %lld",
                      sending ? "[FTOnSendBytes]" : "[FTOnReceiveByes]", idFile.c_str(), percentage,
                      static_cast<long long>(done), static_cast<long long>(fileSize));
        Write(line);
        return;
    }
    // A report for a file without an entry creates one in the transferring state, with the
    // direction set by the callback that reported it.
    IFileInQueue entry = _listFilesinQueue.TryGetFileInQueue(idFile);
    if (!entry) {
        entry = std::make_shared<TFileInQueue>(idFile, sending ? TFO_Sending : TFO_Receiving,
                                               FTS_Transferring);
        _listFilesinQueue.AddOrReplace(entry);
    }
    // Progress never goes back. The byte count follows every report (not only
    // a new whole percent), so that a failed file leaves the counters exactly.
    if (percentage > entry->Progress() && percentage <= 100)
        entry->SetProgress(percentage);
    // `done` is stored only if it is larger than before and not beyond the file size;
    // FTOnFileComplete reads it back to take a failed file's bytes off the counters.
    if (done > entry->Bytes_send_recived() && done <= fileSize)
        entry->SetBytes_send_recived(done);
}

std::optional<TCompletedFile> TTransferQueue::FTOnFileComplete(
    const std::string& idFile, const std::string& idHost, int64_t fileSize,
    const std::string& fileName, uint32_t attributes, TVRTCFileTrasnferStatus status) {
    const std::string prefix = "[TFileTrasferForm.FTOnFileComplete] ";
    Write(prefix + idFile + StatusLogName(status));
    // −1 means nothing is known of the file, and in that case the report is not counted at all.
    int64_t bytesDone = -1;
    bool receiving = false;
    if (IFileInQueue entry = _listFilesinQueue.TryGetFileInQueue(idFile)) {
        Write(prefix + idFile + " in list ");
        // The status set here on the entry reaches the row when the poller next runs.
        entry->SetStatus(status);
        receiving = entry->TransferOperation() == TFO_Receiving;
        bytesDone = entry->Bytes_send_recived();
    } else {
        Write(prefix + idFile + " not in list ");
        const int pos = FindRow(idFile);
        if (pos >= 0) {
            const TQueueRow& row = Row(pos);
            receiving = row.dirCode == "R";
            // Without an entry, the bytes are estimated from the percent the row shows: size 1000
            // at 37 percent gives 370. A row at 0 percent counts as 0 bytes unless the status is
            // still transferring, which leaves −1.
            if (row.percent > 0)
                bytesDone = Clamp64(RoundDiv(Wide(fileSize) * row.percent, 100));
            else if (status != FTS_Transferring)
                bytesDone = 0;
        }
    }
    if (bytesDone == -1)
        return std::nullopt;

    std::optional<TCompletedFile> completed;
    // These are references into `_counters` for the file's direction, so each case below updates
    // one side only.
    int& count = receiving ? _counters.fileToReceive : _counters.fileToSend;
    int& done = receiving ? _counters.fileToReceiveCompleted : _counters.fileToSendCompleted;
    int64_t& bytes = receiving ? _counters.bytesReceived : _counters.bytesSended;
    int64_t& total = receiving ? _counters.totalByteToReceive : _counters.totalByteToSend;
    switch (status) {
        case FTS_Completed: {
            done++;
            TCompletedFile file;
            file.id = idFile;
            file.idHost = idHost;
            file.fileName = fileName;
            file.size = fileSize;
            file.attributes = attributes;
            file.time = LocalTimeStamp();
            file.direction = receiving ? TTReceive : TTSend;
            Write(prefix + idFile + " FTS_Completed " + idHost + " " + fileName + " " +
                  std::to_string(fileSize) + " " + file.time);
            completed = std::move(file);
            const int pos = FindRow(idFile);
            // The row moves to key 5 with code C unless it is already at key 5; the poller sets
            // the same key and code when it sees the entry completed.
            if (pos < 0 || Row(pos).sortKey != "5")
                UpdateItemStatus(idFile, "5", "C", _tr("Completed"));
            break;
        }
        case FTS_FileError:
        case FTS_Cancelled:
        case FTS_FileInUse:
            // A dropped file is taken out of its direction: its recorded bytes come off the moved
            // bytes, its announced size comes off the total, and its count drops by one.
            bytes = SatSub(bytes, bytesDone);
            total = SatSub(total, fileSize);
            count--;
            if (status == FTS_FileError) {
                Write("[TFileTrasferForm.FTOnFileComplete] update status : Error ");
                // Every failure gets key 1 here, but the poller maps errors to key 2 and cancels
                // to key 3, so such a row can move again when its entry is polled.
                UpdateItemStatus(idFile, "1", "E", _tr("Error"));
            } else if (status == FTS_Cancelled) {
                UpdateItemStatus(idFile, "1", "X", _tr("Cancelled"));
            } else {
                Write("[TFileTrasferForm.FTOnFileComplete] update status : file in use ");
                UpdateItemStatus(idFile, "1", "E", _tr("Error: file in use"));
            }
            break;
        default:
            break;
    }
    // Once both completed counts equal their totals, the counters reset and the state becomes
    // Completed. Example: two files to send, one completed and the other failing: the count drops
    // to 1, which equals the completed count, so everything resets.
    if (_counters.fileToSendCompleted == _counters.fileToSend &&
        _counters.fileToReceiveCompleted == _counters.fileToReceive)
        ResetCounters(CT_FileTrasferStatus::Completed);
    else
        Changed();
    return completed;
}

void TTransferQueue::UpdateItemStatus(const std::string& idFile, const std::string& sortKey,
                                      const std::string& code, const std::string& description) {
    auto it = _byId.find(idFile);
    if (it == _byId.end()) {
        Write("[TFileTrasferForm.UpdateItemStatus] idFile " + idFile + " not in list ");
        return;
    }
    ChangeRow(it->second, sortKey, [&](TQueueRow& r) {
        bool changed = Set(r.statusCode, code);
        // The leading space matches the texts the poller writes, so Set sees no difference when
        // both give the same status.
        changed |= Set(r.statusText, " " + description);
        return changed;
    });
    Write("[TFileTrasferForm.UpdateItemStatus] idFile " + idFile + " ipdated ");
}

// ---- the poller ----

void TTransferQueue::PollOnce() {
    // Works on a copy because entries are removed during the walk, which runs from the last entry
    // to the first.
    const std::vector<IFileInQueue> snapshot = _listFilesinQueue.ToArray();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const IFileInQueue& entry = *it;
        const std::string& id = entry->Id();
        // Skips ids the live list no longer holds and drops entries whose file has no row.
        if (!_listFilesinQueue.isFileInqueue(id))
            continue;
        if (_byId.find(id) == _byId.end()) {
            _listFilesinQueue.RemoveById(id);
            continue;
        }
        const TVRTCFileTrasnferStatus status = entry->Status();
        // Transferring entries pass on their own progress and verifying ones 100 percent, and both
        // stay for the next pass; any other status is final, so its entry is removed once the row
        // shows that status.
        switch (status) {
            case FTS_Transferring:
                CallUpdateProgress(id, entry->Progress(), status);
                break;
            case FTS_Verifying:
                CallUpdateProgress(id, 100, status);
                break;
            default:
                CallUpdateProgress(id, 100, status);
                _listFilesinQueue.RemoveById(id);
                break;
        }
    }
    // Counters are announced after every pass, even when no entry was seen.
    Changed();
}

void TTransferQueue::CallUpdateProgress(const std::string& idFile, int percentage,
                                        TVRTCFileTrasnferStatus status) {
    auto it = _byId.find(idFile);
    if (it == _byId.end()) {
        Write("[TTHUpdateListFileState.CallUpdateProgress] FILE " + idFile + " not found ");
        return;
    }
    const TQueueRow& current = _rows[it->second];
    // A report below what a transferring row shows leaves the row alone.
    if (status == FTS_Transferring && current.statusCode == "S" && percentage < current.percent)
        return;
    // Sort keys put transferring and verifying rows first (0), then file-in-use (1), errors (2)
    // and cancelled (3); waiting rows use 4 and completed rows 5. A status outside this table
    // changes nothing.
    std::string text, code, key;
    switch (status) {
        case FTS_Transferring:
            text = " " + std::to_string(percentage) + "%";
            code = "S";
            key = "0";
            break;
        case FTS_Completed:
            text = " " + _tr("Completed");
            code = "C";
            key = "5";
            break;
        case FTS_Verifying:
            text = " " + _tr("Verifying");
            code = "V";
            key = "0";
            break;
        case FTS_FileError:
            text = " " + _tr("Error");
            code = "E";
            key = "2";
            break;
        case FTS_Cancelled:
            text = " " + _tr("Cancelled");
            code = "X";
            key = "3";
            break;
        case FTS_FileInUse:
            text = " " + _tr("Error: file in use");
            code = "E";
            key = "1";
            break;
        default:
            return;
    }
    // Every status except transferring shows 100 percent.
    const int percent = status == FTS_Transferring ? percentage : 100;
    ChangeRow(it->second, key, [&](TQueueRow& r) {
        bool changed = Set(r.statusText, text);
        changed |= Set(r.percent, percent);
        changed |= Set(r.statusCode, code);
        return changed;
    });
}

// ---- stop, clear, cancel ----

bool TTransferQueue::NeedsStopQuestion() const {
    // Checks every stored row, including any row no longer reachable through `_byId`.
    return std::any_of(_rows.begin(), _rows.end(), IsActive);
}

std::vector<std::string> TTransferQueue::StopAll() {
    std::vector<std::string> ids;
    // With no rows nothing is reset, so the transfer state and counters stay as they are.
    if (_order.empty())
        return ids;
    // Ids of waiting or transferring rows are gathered in view order before the rows are cleared,
    // and they are returned to the caller; then the entries are emptied and the state is set to
    // Wait.
    for (uint32_t i : _order)
        if (IsActive(_rows[i]))
            ids.push_back(_rows[i].id);
    RemoveAllRows();
    _listFilesinQueue.Clear();
    ResetCounters(CT_FileTrasferStatus::Wait);
    return ids;
}

bool TTransferQueue::ClearList() {
    // Refuses while any row is waiting, transferring or verifying, in which case nothing is
    // cleared and false is returned.
    const bool busy = std::any_of(_rows.begin(), _rows.end(), [](const TQueueRow& r) {
        return IsActive(r) || r.statusCode == "V";
    });
    if (busy)
        return false;
    RemoveAllRows();
    _listFilesinQueue.Clear();
    ResetCounters(CT_FileTrasferStatus::Completed);
    return true;
}

std::vector<std::string> TTransferQueue::CancelSelected(const std::vector<int>& rows) const {
    std::vector<std::string> ids;
    std::set<int> seen;
    for (int pos : rows) {
        // Positions are view positions. Those out of range or given twice are skipped, and only
        // waiting or transferring rows yield their id, in the order given; the queue itself is not
        // changed.
        if (pos < 0 || pos >= RowCount() || !seen.insert(pos).second)
            continue;
        if (IsActive(Row(pos)))
            ids.push_back(Row(pos).id);
    }
    return ids;
}

// ---- counters ----

int64_t TTransferQueue::ElapsedMs() const {
    // Zero until the first byte report starts the clock; a negative difference also reads as zero.
    if (!_TimeStartTransfer)
        return 0;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(_clock() - *_TimeStartTransfer)
            .count();
    return ms > 0 ? ms : 0;
}

void TTransferQueue::ResetCounters(CT_FileTrasferStatus state) {
    _TransferStatus = state;
    // Clearing the start time means the next byte report restarts the clock.
    _TimeStartTransfer.reset();
    _counters = TQueueCounters{};
    Changed();
}

TQueueStatusTexts TTransferQueue::StatusTexts() const {
    const TQueueCounters& c = _counters;
    // Remaining bytes are computed only for a positive total and are zero otherwise; they stay
    // positive while bytes are still to move.
    const int64_t remainingSend =
        c.totalByteToSend > 0 ? SatSub(c.totalByteToSend, c.bytesSended) : 0;
    const int64_t remainingReceive =
        c.totalByteToReceive > 0 ? SatSub(c.totalByteToReceive, c.bytesReceived) : 0;

    std::string elapsed = " ";
    int64_t sendRate = 0, receiveRate = 0;
    std::optional<int64_t> sendTime, receiveTime;
    const int64_t t = ElapsedMs();
    // Rates and estimates need a nonzero elapsed time, and until then `elapsed` stays a single
    // space. `s` is in whole seconds, so there is no estimate during the first second.
    if (t > 0) {
        const int64_t s = t / 1000;
        elapsed = GF_FormatDuration(s);
        if (c.bytesSended > 0)
            sendRate = BitRate(c.bytesSended, t);
        if (remainingReceive > 0)
            receiveRate = BitRate(c.bytesReceived, t);
        if (remainingSend > 0)
            sendTime = RemainingSeconds(s, c.totalByteToSend, c.bytesSended);
        if (remainingReceive > 0)
            receiveTime = RemainingSeconds(s, c.totalByteToReceive, c.bytesReceived);
    }

    TQueueStatusTexts out;
    // Each line reads completed / announced files, then moved / total bytes.
    out.fileToSend = std::to_string(c.fileToSendCompleted) + " / " + std::to_string(c.fileToSend) +
                     " [" + GF_FormatSize(c.bytesSended) + " / " +
                     GF_FormatSize(c.totalByteToSend) + " ]";
    out.fileToReceive = std::to_string(c.fileToReceiveCompleted) + " / " +
                        std::to_string(c.fileToReceive) + " [" + GF_FormatSize(c.bytesReceived) +
                        " / " + GF_FormatSize(c.totalByteToReceive) + " ]";
    out.sendDataRate = GF_FormatBitRate(sendRate);
    // The time estimate and the remaining bytes are appended only when an estimate exists.
    if (sendTime)
        out.sendDataRate +=
            " [" + GF_FormatDuration(*sendTime) + " ~ " + GF_FormatSize(remainingSend) + "]";
    out.recDataRate = GF_FormatBitRate(receiveRate);
    if (receiveTime)
        out.recDataRate +=
            " [" + GF_FormatDuration(*receiveTime) + " ~ " + GF_FormatSize(remainingReceive) + "]";

    const std::string head = _tr("Status") + ": ";
    // Only the waiting and transferring states show the elapsed time.
    switch (_TransferStatus) {
        case CT_FileTrasferStatus::Wait:
            out.status = head + _tr("Waiting") + " " + elapsed;
            break;
        case CT_FileTrasferStatus::Transfer:
            out.status = head + _tr("Transfering") + " " + elapsed;
            break;
        case CT_FileTrasferStatus::Cancel:
            out.status = head + _tr("Transfer Cancelled");
            break;
        case CT_FileTrasferStatus::Completed:
            out.status = head + _tr("Transfer Completed");
            break;
    }
    return out;
}

}  // namespace orvane
