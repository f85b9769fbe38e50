/*
 * Drives TTransferQueue through its engine callbacks and PollOnce, and checks the rows, sort keys,
 * counters and status texts that result. Each file lives both as a view row and as an entry in
 * FilesInQueue. The byte callbacks update the entry, and PollOnce copies it into the row and drops
 * entries that have ended. Time comes from an injected clock and every label from an injected
 * translation function, so the fixture can step the clock and compare texts exactly.
 */
#include "transfer/transfer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// Sizes in the rate tests are whole multiples of this, so the MB figures come out exact.
constexpr int64_t MiB = 1048576;

// A queue on a fake clock whose view notices are replayed on a mirror of the
// row ids: after any sequence of changes the mirror must equal the queue.
class QueueTest : public ::testing::Test {
  public:
    // The clock lambda reads the fixture's now, and the identity translation leaves labels as they
    // are.
    QueueTest() : q([this] { return now; }, [](const std::string& s) { return s; }) {
        // Inserts must come one row at a time. The about-to notice arrives before the queue's row
        // count has grown and must be followed by its matching insert.
        q.OnRowsAboutToBeInserted = [this](int first, int last) {
            ASSERT_EQ(pendingInsert, -1);
            ASSERT_EQ(static_cast<int>(mirror.size()), q.RowCount());
            ASSERT_EQ(first, last);
            pendingInsert = first;
        };
        q.OnRowsInserted = [this](int first, int last) {
            ASSERT_EQ(first, pendingInsert);
            for (int i = first; i <= last; ++i)
                mirror.insert(mirror.begin() + i, q.Row(i).id);
            pendingInsert = -1;
        };
        // A move is announced while the row still sits at from, then replayed on the mirror by
        // erase and insert, as a list view would do.
        q.OnRowAboutToBeMoved = [this](int from, int to) {
            ASSERT_NE(from, to);
            ASSERT_EQ(mirror[from], q.Row(from).id);  // not moved yet
            pendingMove = {from, to};
        };
        q.OnRowMoved = [this](int from, int to) {
            ASSERT_EQ(pendingMove, std::make_pair(from, to));
            const std::string id = mirror[from];
            mirror.erase(mirror.begin() + from);
            mirror.insert(mirror.begin() + to, id);
            pendingMove = {-1, -1};
            moves++;
        };
        // Changed rows are recorded so that a test can tell whether a poll repainted anything.
        q.OnRowChanged = [this](int row) {
            ASSERT_GE(row, 0);
            ASSERT_LT(row, q.RowCount());
            changed.push_back(row);
        };
        q.OnAboutToReset = [this] { resets++; };
        // After a reset the queue must already be empty.
        q.OnReset = [this] {
            ASSERT_EQ(q.RowCount(), 0);
            mirror.clear();
        };
        q.Log = [this](const std::string& line, bool) { logs.push_back(line); };
    }

    void TearDown() override { ExpectMirror(); }

    void ExpectMirror() {
        std::vector<std::string> ids;
        for (int i = 0; i < q.RowCount(); ++i)
            ids.push_back(q.Row(i).id);
        EXPECT_EQ(mirror, ids);
    }

    void Add(const std::string& id, int64_t size, TTRansferType type = TTSend,
             const std::string& dest = "/dest") {
        q.FTOnAddFileToList(id, "123456789", size, "/src/" + id, dest, type);
    }
    void Send(const std::string& id, int64_t step, int64_t size, int64_t done) {
        q.FTOnSendBytes(id, step, size, done);
    }
    const TQueueRow& RowOf(const std::string& id) {
        const int pos = q.FindRow(id);
        EXPECT_GE(pos, 0) << id;
        return q.Row(pos);
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (int i = 0; i < q.RowCount(); ++i)
            ids.push_back(q.Row(i).id);
        return ids;
    }

    // Tests move time forward by adding to now.
    Time now = Time{} + 1000s;
    TTransferQueue q;
    std::vector<std::string> mirror, logs;
    std::vector<int> changed;
    int pendingInsert = -1, moves = 0, resets = 0;
    std::pair<int, int> pendingMove{-1, -1};
};

TEST_F(QueueTest, NewRowsAndRequeueWithTheSameDestination) {
    q.FTOnAddFileToList("", "1", 10, "x", "/d", TTSend);  // no id: nothing
    EXPECT_EQ(q.RowCount(), 0);

    // The "\\?\" prefix is stripped from the shown file name, and the host code is grouped in
    // threes.
    q.FTOnAddFileToList("A", "123456789", 1000, "\\\\?\\C:\\docs\\a.txt", "C:\\in", TTSend);
    q.FTOnAddFileToList("B", "123456789", 500, "/home/u/b.bin", "/tmp/in", TTReceive);
    ASSERT_EQ(q.RowCount(), 2);
    const TQueueRow& a = RowOf("A");
    // Key "4" marks a waiting row.
    EXPECT_EQ(a.sortKey, "4");
    EXPECT_EQ(a.statusText, "Waiting");
    EXPECT_EQ(a.percent, 0);
    EXPECT_EQ(a.dirCode, "S");
    EXPECT_EQ(a.statusCode, "W");
    EXPECT_EQ(a.fileName, "C:\\docs\\a.txt");
    EXPECT_EQ(a.size, 1000);
    EXPECT_EQ(a.operationText, "Sending");
    EXPECT_EQ(a.host, "123 456 789");
    EXPECT_EQ(a.destination, "C:\\in");
    EXPECT_EQ(RowOf("B").dirCode, "R");
    EXPECT_EQ(RowOf("B").operationText, "Receiving");
    EXPECT_EQ(logs.front(), "[TFileTrasferForm.FTOnAddFileToList] ADD A");

    // Queued again with the same destination: the row is reused (its sort key
    // kept) and the file counted again.
    Send("A", 600, 1000, 600);
    q.PollOnce();
    EXPECT_EQ(RowOf("A").sortKey, "0");
    // Requeued to the same destination, the row's status and percent reset but key "0" stays. The
    // counters add the file again: 2 files, 1000 + 1200 = 2200 bytes.
    q.FTOnAddFileToList("A", "123456789", 1200, "C:\\docs\\a.txt", "C:\\in", TTSend);
    EXPECT_EQ(q.RowCount(), 2);
    EXPECT_EQ(RowOf("A").statusText, "Waiting");
    EXPECT_EQ(RowOf("A").statusCode, "W");
    EXPECT_EQ(RowOf("A").percent, 0);
    EXPECT_EQ(RowOf("A").size, 1200);
    EXPECT_EQ(RowOf("A").sortKey, "0");
    EXPECT_EQ(q.Counters().fileToSend, 2);
    EXPECT_EQ(q.Counters().totalByteToSend, 2200);
    EXPECT_EQ(q.Counters().fileToReceive, 1);
    EXPECT_EQ(q.Counters().totalByteToReceive, 500);

    // Another destination: a new row, and the lookup finds the newest one.
    q.FTOnAddFileToList("A", "123456789", 1000, "C:\\docs\\a.txt", "C:\\other", TTSend);
    EXPECT_EQ(q.RowCount(), 3);
    // FindRow returns the newest row for an id.
    EXPECT_EQ(RowOf("A").destination, "C:\\other");
    EXPECT_EQ(q.Counters().fileToSend, 3);
}

TEST_F(QueueTest, ViewOrderIsSortKeyThenQueueingOrder) {
    for (const char* id : {"A", "B", "C", "D"})
        Add(id, 1000);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"A", "B", "C", "D"}));
    Send("C", 500, 1000, 500);
    q.PollOnce();  // C transfers: "0" goes first
    EXPECT_EQ(Ids(), (std::vector<std::string>{"C", "A", "B", "D"}));
    q.FTOnFileComplete("C", "h", 1000, "c", 0, FTS_Completed);
    q.PollOnce();  // C completed: "5" goes last
    EXPECT_EQ(Ids(), (std::vector<std::string>{"A", "B", "D", "C"}));
    // A cancel before any progress takes a key ahead of the waiting rows' "4" at once.
    q.FTOnFileComplete("B", "h", 1000, "b", 0, FTS_Cancelled);  // no progress: bytes 0
    EXPECT_EQ(Ids(), (std::vector<std::string>{"B", "A", "D", "C"}));
    Add("E", 10);  // a new waiting row goes after the waiting rows
    EXPECT_EQ(Ids(), (std::vector<std::string>{"B", "A", "D", "E", "C"}));
    Send("A", 1000, 1000, 1000);
    // Completed rows share key "5" and keep queueing order, so A lands before C.
    q.FTOnFileComplete("A", "h", 1000, "a", 0, FTS_Completed);  // queued before C
    EXPECT_EQ(Ids(), (std::vector<std::string>{"B", "D", "E", "A", "C"}));
    EXPECT_GT(moves, 0);
}

// Each step sends only the gain over the highest done so far. The shown percent only rises: 1200
// past the size is ignored, and 999 of 1000 already shows 100.
TEST_F(QueueTest, ProgressNeverGoesBack) {
    const struct {
        int64_t done;
        int percent;  // shown after the next poll
    } steps[] = {
        {250, 25}, {100, 25}, {500, 50}, {495, 50}, {-10, 50}, {1200, 50}, {999, 100}, {1000, 100},
    };
    Add("A", 1000);
    int64_t sent = 0, last = 0;
    for (const auto& s : steps) {
        const int64_t step = std::max<int64_t>(0, s.done - last);
        last = std::max(last, s.done);
        sent += step;
        Send("A", step, 1000, s.done);
        q.PollOnce();
        EXPECT_EQ(RowOf("A").percent, s.percent) << s.done;
        // The status text is a space, the percent and "%".
        EXPECT_EQ(RowOf("A").statusText, " " + std::to_string(s.percent) + "%") << s.done;
        EXPECT_EQ(RowOf("A").statusCode, "S");
    }
    // The counter adds each step, 250 + 250 + 700 = 1200, though the entry ends at 1000 bytes
    // done.
    EXPECT_EQ(q.Counters().bytesSended, sent);
    EXPECT_EQ(q.FilesInQueue().TryGetFileInQueue("A")->Bytes_send_recived(), 1000);
    // A negative done is logged with percent -1.
    EXPECT_NE(std::find(logs.begin(), logs.end(),
                        "[FTOnSendBytes] id :A Perc: -1 Sended Bytes: -10 FileSize: 1000"),
              logs.end());
    EXPECT_EQ(q.TransferStatus(), CT_FileTrasferStatus::Transfer);

    // A poll without news repaints nothing.
    changed.clear();
    q.PollOnce();
    EXPECT_TRUE(changed.empty());

    // A fresh entry below what a transferring row shows leaves the row alone.
    q.FilesInQueue().RemoveById("A");
    q.FTOnReceiveByes("A", 10, 1000, 10);
    q.PollOnce();
    EXPECT_EQ(RowOf("A").percent, 100);
}

TEST_F(QueueTest, PollerStepByStatus) {
    const struct {
        TVRTCFileTrasnferStatus status;
        const char *text, *code, *key;
        int percent;
        bool entryStays;
    } cases[] = {
        {FTS_Transferring, " 42%", "S", "0", 42, true},
        {FTS_Verifying, " Verifying", "V", "0", 100, true},
        {FTS_Completed, " Completed", "C", "5", 100, false},
        {FTS_FileError, " Error", "E", "2", 100, false},
        {FTS_Cancelled, " Cancelled", "X", "3", 100, false},
        {FTS_FileInUse, " Error: file in use", "E", "1", 100, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own id, built from the status value.
        const std::string id = "F" + std::to_string(static_cast<int>(c.status));
        Add(id, 100);
        Send(id, 42, 100, 42);
        // Setting the status on the map entry before polling shows what the poller alone makes of
        // it.
        q.FilesInQueue().TryGetFileInQueue(id)->SetStatus(c.status);
        q.PollOnce();
        const TQueueRow& r = RowOf(id);
        EXPECT_EQ(r.statusText, c.text) << id;
        EXPECT_EQ(r.statusCode, c.code) << id;
        EXPECT_EQ(r.sortKey, c.key) << id;
        EXPECT_EQ(r.percent, c.percent) << id;
        // Transferring and verifying entries stay in the map; the poll removes ended ones.
        EXPECT_EQ(q.FilesInQueue().isFileInqueue(id), c.entryStays) << id;
    }
    // An entry without a row is dropped.
    Send("ghost", 5, 10, 5);
    ASSERT_TRUE(q.FilesInQueue().isFileInqueue("ghost"));
    q.PollOnce();
    EXPECT_FALSE(q.FilesInQueue().isFileInqueue("ghost"));
}

TEST_F(QueueTest, CompletionInListAndNotInList) {
    Add("A", 1000);
    Add("B", 2000, TTReceive);
    Send("A", 400, 1000, 400);
    q.PollOnce();
    // Completion returns a record of the finished file: its name, size, attributes, direction and
    // a 14-character time.
    auto done = q.FTOnFileComplete("A", "123", 1000, "/src/A", 0x20, FTS_Completed);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->fileName, "/src/A");
    EXPECT_EQ(done->size, 1000);
    EXPECT_EQ(done->attributes, 0x20u);
    EXPECT_EQ(done->direction, TTSend);
    EXPECT_EQ(done->time.size(), 14u);
    EXPECT_EQ(RowOf("A").sortKey, "5");
    EXPECT_EQ(RowOf("A").statusText, " Completed");
    EXPECT_EQ(RowOf("A").percent, 40);  // until the poller sees the entry
    q.PollOnce();
    EXPECT_EQ(RowOf("A").percent, 100);
    EXPECT_FALSE(q.FilesInQueue().isFileInqueue("A"));
    // A is counted as completed, and the state stays Transfer while B is still to come.
    EXPECT_EQ(q.Counters().fileToSendCompleted, 1);
    EXPECT_EQ(q.TransferStatus(), CT_FileTrasferStatus::Transfer);  // B still to come

    // B is not in the map: its row's percentage gives the bytes done.
    q.FTOnReceiveByes("B", 1000, 2000, 1000);
    q.PollOnce();
    q.FilesInQueue().RemoveById("B");
    done = q.FTOnFileComplete("B", "123", 2000, "b", 0, FTS_Completed);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->direction, TTReceive);
    EXPECT_EQ(RowOf("B").statusCode, "C");
    // Every counted file complete: counters reset, state Completed.
    EXPECT_EQ(q.TransferStatus(), CT_FileTrasferStatus::Completed);
    EXPECT_EQ(q.Counters().fileToSend, 0);
    EXPECT_EQ(q.Counters().bytesReceived, 0);
    EXPECT_EQ(q.ElapsedMs(), 0);
    EXPECT_EQ(q.StatusTexts().status, "Status: Transfer Completed");
}

TEST_F(QueueTest, CompletionOfAnUnknownFileChangesNothing) {
    Add("A", 1000);
    const TQueueCounters before = q.Counters();
    changed.clear();
    // An unknown id returns nothing and touches no counter or row, whatever the status.
    EXPECT_FALSE(q.FTOnFileComplete("X", "h", 10, "x", 0, FTS_Completed));
    EXPECT_FALSE(q.FTOnFileComplete("X", "h", 10, "x", 0, FTS_FileError));
    // A row that never progressed, reported still transferring.
    EXPECT_FALSE(q.FTOnFileComplete("A", "h", 1000, "a", 0, FTS_Transferring));
    EXPECT_EQ(q.Counters().fileToSend, before.fileToSend);
    EXPECT_EQ(q.Counters().totalByteToSend, before.totalByteToSend);
    EXPECT_EQ(q.Counters().fileToSendCompleted, 0);
    EXPECT_EQ(RowOf("A").statusCode, "W");
    EXPECT_TRUE(changed.empty());
}

TEST_F(QueueTest, AnEndedFileLeavesTheCounters) {
    const struct {
        TVRTCFileTrasnferStatus status;
        const char *code, *text, *polledKey;
    } cases[] = {
        {FTS_FileError, "E", " Error", "2"},
        {FTS_Cancelled, "X", " Cancelled", "3"},
        {FTS_FileInUse, "E", " Error: file in use", "1"},
    };
    for (const auto& c : cases) {
        q.ClearList();
        Add("A", 1000);
        Add("B", 1000);
        Send("A", 333, 1000, 333);
        // A's entry now holds 334 bytes, still 33 % of 1000.
        Send("A", 1, 1000, 334);  // still 33 %: the bytes count all the same
        Send("B", 500, 1000, 500);
        // An ended file leaves the counters: its 334 bytes and its 1000-byte size go, so only B's
        // 500 and 1000 remain. Its row has key "1" until the poll sets the key for its status.
        EXPECT_FALSE(q.FTOnFileComplete("A", "h", 1000, "a", 0, c.status));
        EXPECT_EQ(q.Counters().bytesSended, 500);
        EXPECT_EQ(q.Counters().totalByteToSend, 1000);
        EXPECT_EQ(q.Counters().fileToSend, 1);
        EXPECT_EQ(RowOf("A").statusCode, c.code);
        EXPECT_EQ(RowOf("A").statusText, c.text);
        EXPECT_EQ(RowOf("A").sortKey, "1");
        q.PollOnce();
        EXPECT_EQ(RowOf("A").sortKey, c.polledKey);
        EXPECT_EQ(RowOf("A").statusCode, c.code);

        // The one file left completes: that is all of them.
        Send("B", 500, 1000, 1000);
        // B was the last counted file, so the transfer reads Completed.
        q.FTOnFileComplete("B", "h", 1000, "b", 0, FTS_Completed);
        EXPECT_EQ(q.TransferStatus(), CT_FileTrasferStatus::Completed);
    }
    // A row whose entry is gone: bytes done = size × its percentage.
    q.ClearList();
    Add("C", 3000, TTReceive);
    Add("E", 10, TTReceive);  // still to come: the counters stay
    q.FTOnReceiveByes("C", 1500, 3000, 1500);
    q.PollOnce();
    q.FilesInQueue().RemoveById("C");
    q.FTOnReceiveByes("D", 7, 0, 0);  // other traffic: 7 bytes
    q.FTOnFileComplete("C", "h", 3000, "c", 0, FTS_FileError);
    // C's row shows 50 %, so the error takes 1500 of the 1507 bytes received, leaving D's 7. E
    // keeps the to-receive counters at 1 file and 10 bytes.
    EXPECT_EQ(q.Counters().bytesReceived, 7);
    EXPECT_EQ(q.Counters().totalByteToReceive, 10);
    EXPECT_EQ(q.Counters().fileToReceive, 1);
}

TEST_F(QueueTest, StopAll) {
    EXPECT_FALSE(q.NeedsStopQuestion());
    EXPECT_TRUE(q.StopAll().empty());  // empty queue: nothing at all
    EXPECT_EQ(resets, 0);

    Add("A", 100);
    Add("B", 100);
    Add("C", 100);
    Send("B", 50, 100, 50);
    q.PollOnce();
    q.FTOnFileComplete("C", "h", 100, "c", 0, FTS_FileError);
    EXPECT_TRUE(q.NeedsStopQuestion());
    // Answered "no": the window calls nothing more, and asking changed nothing.
    EXPECT_EQ(q.RowCount(), 3);
    EXPECT_EQ(q.Counters().fileToSend, 2);
    // StopAll returns the active rows in view order, B transferring and then A waiting, leaving
    // out C, which ended in error. It then clears rows, map, counters and elapsed time.
    EXPECT_EQ(q.StopAll(), (std::vector<std::string>{"B", "A"}));  // view order
    EXPECT_EQ(q.RowCount(), 0);
    EXPECT_EQ(q.FilesInQueue().Count(), 0u);
    EXPECT_EQ(q.Counters().fileToSend, 0);
    EXPECT_EQ(q.TransferStatus(), CT_FileTrasferStatus::Wait);
    EXPECT_EQ(q.ElapsedMs(), 0);
    // The engine's late cancel of a stopped file finds nothing.
    EXPECT_FALSE(q.FTOnFileComplete("B", "h", 100, "b", 0, FTS_Cancelled));

    // Only finished rows: no question, the list is emptied all the same.
    Add("D", 100);
    q.FTOnFileComplete("D", "h", 100, "d", 0, FTS_Cancelled);
    EXPECT_FALSE(q.NeedsStopQuestion());
    EXPECT_TRUE(q.StopAll().empty());
    EXPECT_EQ(q.RowCount(), 0);
    // Each StopAll on a non-empty list reset the view; the first call, on an empty queue, did not.
    EXPECT_EQ(resets, 2);
}

TEST_F(QueueTest, ClearListOnlyWhenNothingIsActive) {
    const struct {
        const char* name;
        std::function<void(QueueTest&)> make;
    } active[] = {
        {"waiting", [](QueueTest&) {}},
        {"transferring",
         [](QueueTest& t) {
             t.Send("A", 10, 100, 10);
             t.q.PollOnce();
         }},
        {"verifying",
         [](QueueTest& t) {
             t.Send("A", 100, 100, 100);
             t.q.FTOnFileComplete("A", "h", 100, "a", 0, FTS_Verifying);
             t.q.PollOnce();
         }},
    };
    // Each case leaves A waiting, transferring or verifying beside the cancelled B. ClearList
    // refuses while any row is active and then changes neither rows nor texts.
    for (const auto& c : active) {
        q.StopAll();
        Add("A", 100);
        Add("B", 100);
        q.FTOnFileComplete("B", "h", 100, "b", 0, FTS_Cancelled);
        c.make(*this);
        const TQueueStatusTexts before = q.StatusTexts();
        EXPECT_FALSE(q.ClearList()) << c.name;
        EXPECT_EQ(q.RowCount(), 2) << c.name;
        EXPECT_EQ(q.StatusTexts().fileToSend, before.fileToSend) << c.name;
    }
    // With A completed every row has ended, so the list clears.
    q.FTOnFileComplete("A", "h", 100, "a", 0, FTS_Completed);
    q.PollOnce();
    EXPECT_TRUE(q.ClearList());
    EXPECT_EQ(q.RowCount(), 0);
    EXPECT_EQ(q.TransferStatus(), CT_FileTrasferStatus::Completed);
}

TEST_F(QueueTest, CancelSelectedNamesTheActiveRowsOnly) {
    Add("A", 100);
    Add("B", 100);
    Add("C", 100);
    Send("B", 10, 100, 10);
    q.PollOnce();
    q.FTOnFileComplete("C", "h", 100, "c", 0, FTS_Cancelled);
    // B is transferring, C cancelled and A waiting.
    ASSERT_EQ(Ids(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_TRUE(q.CancelSelected({1}).empty());
    // Indices refer to view order. Duplicates, negatives, out-of-range indices and ended rows are
    // skipped, so only B and A come back. No row is removed.
    EXPECT_EQ(q.CancelSelected({0, 1, 2, 2, -1, 7}), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(q.RowCount(), 3);
}

TEST_F(QueueTest, StatusTextsAtInstants) {
    // Nothing yet: no stopwatch, a blank for the time.
    TQueueStatusTexts t = q.StatusTexts();
    EXPECT_EQ(t.status, "Status: Waiting  ");
    // File counts read done / total, then bytes done / total; zero bytes print "0KB".
    EXPECT_EQ(t.fileToSend, "0 / 0 [0KB / 0KB ]");
    EXPECT_EQ(t.sendDataRate, "0 Kbps");
    EXPECT_EQ(t.recDataRate, "0 Kbps");

    // 10 MB of 100 MB sent after 4 s.
    Add("A", 100 * MiB);
    Add("B", 8 * MiB, TTReceive);
    Send("A", 10 * MiB, 100 * MiB, 10 * MiB);
    now += 4s;
    t = q.StatusTexts();
    EXPECT_EQ(t.status, "Status: Transfering 00m 04s");
    EXPECT_EQ(t.fileToSend, "0 / 1 [10 MB / 100 MB ]");
    EXPECT_EQ(t.fileToReceive, "0 / 1 [0KB / 8 MB ]");
    // round(10485760 × 8 / 4000) × 1000 = 20972000; ceil(4 × 100 / 10) − 4 = 36.
    EXPECT_EQ(t.sendDataRate, "21 Mbps [00m 36s ~ 90 MB]");
    EXPECT_EQ(t.recDataRate, "0 Kbps");  // nothing received: no time to go

    // Under a second: rates, but no remaining time.
    q.StopAll();
    Add("A", 100 * MiB);
    Add("B", 8 * MiB, TTReceive);
    // 2 MiB received in 0.5 s gives 2,097,152 × 8 / 500 ≈ 33,554 per ms. Times 1000 that is
    // 33,554,000 bps, shown as "34 Mbps".
    q.FTOnReceiveByes("B", 2 * MiB, 8 * MiB, 2 * MiB);
    now += 500ms;
    t = q.StatusTexts();
    EXPECT_EQ(t.status, "Status: Transfering 00m 00s");
    EXPECT_EQ(t.recDataRate, "34 Mbps");
    EXPECT_EQ(t.sendDataRate, "0 Kbps");

    // 6 of 8 MB received after 1 h 1 min 5 s; then all of it (no rate is
    // shown once nothing remains to receive).
    now += 3664500ms;
    q.FTOnReceiveByes("B", 4 * MiB, 8 * MiB, 6 * MiB);
    Send("A", 1, 100 * MiB, 1);
    // 6,291,456 × 8 / 3,665,000 ms rounds to 14, giving 14,000 bps. Time left is ceil(3665 × 8 /
    // 6) − 3665 = 1222 s = 20m 22s, with 2 MB still to come.
    t = q.StatusTexts();
    EXPECT_EQ(t.status, "Status: Transfering 01h 01m 05s");
    EXPECT_EQ(t.recDataRate, "14 Kbps [20m 22s ~ 2 MB]");
    // One byte in an hour rounds to no rate; the remaining time is still there.
    EXPECT_EQ(t.sendDataRate, "0 Kbps [106750861h 12m 15s ~ 100 MB]");
    q.FTOnReceiveByes("B", 2 * MiB, 8 * MiB, 8 * MiB);
    EXPECT_EQ(q.StatusTexts().recDataRate, "0 Kbps");
    EXPECT_EQ(q.StatusTexts().fileToReceive, "0 / 1 [8 MB / 8 MB ]");
    // The send rate shows whenever bytes were sent, nothing remaining or not.
    Send("A", 100 * MiB - 1, 100 * MiB, 100 * MiB);
    // 104,857,600 × 8 / 3,665,000 ≈ 228.9, rounded to 229 and times 1000: "229 Kbps". No remaining
    // part is shown because everything was sent.
    EXPECT_EQ(q.StatusTexts().sendDataRate, "229 Kbps");
}

TEST_F(QueueTest, LargeCountersDoNotOverflow) {
    constexpr int64_t TiB = 1099511627776;
    Add("A", TiB);
    Send("A", TiB / 2, TiB, TiB / 2);
    now += 1ms;
    // round(2^39 × 8 / 1) × 1000 bits per second.
    EXPECT_EQ(q.StatusTexts().sendDataRate, "4398047 Gbps");
    now += 3600s;
    Send("A", 1, TiB, TiB / 2 + 1);
    // After 3600.001 s, 2^39 + 1 bytes make about 1.22 × 10^9 bps, shown as "1 Gbps". The other
    // half is estimated at about the same hour.
    EXPECT_EQ(q.StatusTexts().sendDataRate, "1 Gbps [01h 00m 00s ~ 512 GB]");

    // Sizes a host announced near the limit saturate instead of wrapping.
    Add("B", INT64_MAX, TTReceive);
    Add("C", INT64_MAX, TTReceive);
    // Two INT64_MAX sizes would wrap around; the total stops at INT64_MAX.
    EXPECT_EQ(q.Counters().totalByteToReceive, INT64_MAX);
    q.FTOnReceiveByes("B", INT64_MAX, INT64_MAX, INT64_MAX / 2);
    const TQueueStatusTexts t = q.StatusTexts();
    // Even from saturated counters a receive rate text is produced.
    EXPECT_FALSE(t.recDataRate.empty());
}

TEST_F(QueueTest, TextsGoThroughTheTranslation) {
    // This queue wraps each label in angle brackets, showing that each label is translated on its
    // own. Spacing, ":" and the percent stay outside.
    TTransferQueue tq([this] { return now; }, [](const std::string& s) { return "<" + s + ">"; });
    EXPECT_EQ(tq.StatusTexts().status, "<Status>: <Waiting>  ");
    tq.FTOnAddFileToList("A", "1", 10, "a", "/d", TTReceive);
    EXPECT_EQ(tq.Row(0).statusText, "<Waiting>");
    EXPECT_EQ(tq.Row(0).operationText, "<Receiving>");
    EXPECT_EQ(tq.Row(0).ProgressLabel(), "<Receiving> 0 %");
    tq.FTOnReceiveByes("A", 5, 10, 5);
    EXPECT_TRUE(tq.StatusTexts().status.rfind("<Status>: <Transfering> ", 0) == 0);
    tq.PollOnce();
    // A progressing row shows a progress bar; once the file-in-use error is polled it no longer
    // does.
    EXPECT_TRUE(tq.Row(0).ShowsProgressBar());
    tq.FTOnFileComplete("A", "1", 10, "a", 0, FTS_FileInUse);
    EXPECT_EQ(tq.Row(0).statusText, " <Error: file in use>");
    tq.PollOnce();
    EXPECT_FALSE(tq.Row(0).ShowsProgressBar());
    // The only file has ended, so the status reads Transfer Completed.
    EXPECT_EQ(tq.StatusTexts().status, "<Status>: <Transfer Completed>");
}

TEST_F(QueueTest, TenThousandFilesQueuedAndCompleted) {
    constexpr int N = 10000;
    for (int i = 0; i < N; ++i)
        Add("F" + std::to_string(i), 1000, i % 2 ? TTReceive : TTSend);
    EXPECT_EQ(q.RowCount(), N);
    for (int i = 0; i < N; ++i) {
        const std::string id = "F" + std::to_string(i);
        if (i % 2)
            q.FTOnReceiveByes(id, 1000, 1000, 1000);
        else
            Send(id, 1000, 1000, 1000);
        // A poll comes only every hundredth file, so most completions arrive with no poll in
        // between. The final poll leaves the map empty.
        if (i % 100 == 0)
            q.PollOnce();
        q.FTOnFileComplete(id, "h", 1000, id, 0, FTS_Completed);
        if (i % 100 == 0)
            q.PollOnce();
    }
    q.PollOnce();
    EXPECT_EQ(q.FilesInQueue().Count(), 0u);
    EXPECT_EQ(q.TransferStatus(), CT_FileTrasferStatus::Completed);
    for (int i = 0; i < N; ++i) {
        // All rows share key "5", so the view keeps queueing order.
        ASSERT_EQ(q.Row(i).id, "F" + std::to_string(i));  // completed in queueing order
        ASSERT_EQ(q.Row(i).statusCode, "C");
    }
    EXPECT_TRUE(q.ClearList());
}

TEST(FilesInQueue, Operations) {
    TFilesInQueue m;
    // A null entry is ignored.
    m.AddOrReplace(nullptr);
    EXPECT_EQ(m.Count(), 0u);
    auto a = std::make_shared<TFileInQueue>("A", TFO_Sending, FTS_Transferring);
    m.AddOrReplace(a);
    m.AddOrReplace(std::make_shared<TFileInQueue>("B", TFO_Receiving, FTS_Verifying));
    EXPECT_TRUE(m.isFileInqueue("A"));
    EXPECT_EQ(m.TryGetFileInQueue("B")->TransferOperation(), TFO_Receiving);
    int seen = 0;
    // WithFileInQueue runs the callback only for an id that is present and reports whether it did.
    // A new entry's Progress() is 0, so seen ends as 1.
    EXPECT_TRUE(m.WithFileInQueue("A", [&](const IFileInQueue& e) { seen = e->Progress() + 1; }));
    EXPECT_FALSE(m.WithFileInQueue("Z", [&](const IFileInQueue&) { seen = -1; }));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m.ToArray().size(), 2u);
    // Removing by pointer succeeds once. RemoveById returns the removed entry, then nullptr.
    EXPECT_TRUE(m.Remove(a));
    EXPECT_FALSE(m.Remove(a));
    EXPECT_EQ(m.RemoveById("B")->Id(), "B");
    EXPECT_EQ(m.RemoveById("B"), nullptr);
    m.AddOrReplace(a);
    m.Clear();
    EXPECT_EQ(m.Count(), 0u);
}

}  // namespace
}  // namespace orvane
