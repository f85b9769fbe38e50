/*
 * Exercises the relay that moves a document to print from host to viewer in numbered chunks: the
 * binary chunk layout and chunk count, the checks on each incoming chunk and on each announcement,
 * two relays wired back to back through their hooks, and saving the finished document to disk. The
 * fixture turns each frame one relay sends into the call the other relay's receiving side expects,
 * so a whole transfer runs in-process. The host announces, the viewer requests chunk by chunk, the
 * host sends chunks, and the viewer ends each document with an outcome letter. Recorded events and
 * delivered documents share one mutex, and tests read events only through copies.
 */
#include "session/print_relay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "session/protocol.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

// An 18-character id, the length the announcement checks accept in these cases; a 17-character one
// is refused below.
const std::string kId = "AbCdEfGhIjKlMnOpQr";

TEST(PrintChunk, LayoutAndChecksum) {
    EXPECT_EQ(GetBufferChecksum("abc"), "900150983CD24FB0D6963F7D28E17F72");
    TPrintChunk c{kId, 7, 12, std::string(5, '\0') + "data", GetBufferChecksum("x")};
    const std::string frame = BuildPrintChunk(c);
    // The header is the 18-character id, then chunk 7 and count 12 as three digits each, then the
    // data length 9 (five NULs plus "data") as six digits: 18+3+3+6 = 30 characters.
    EXPECT_EQ(frame.substr(0, 30), kId + "007012000009");
    const auto back = ParsePrintChunk(frame);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, c.data);
    EXPECT_EQ(back->checksum, c.checksum);
    // The counts match chunks of 102400 bytes rounded up: one more byte needs a second chunk, and
    // an empty document has none.
    EXPECT_EQ(PrintChunkCount(102400), 1);
    EXPECT_EQ(PrintChunkCount(102401), 2);
    EXPECT_EQ(PrintChunkCount(0), 0);
}

TEST(PrintChunk, WriteChunkTakesOnlyTheNextVerifiedChunkOfTheAnnouncedLength) {
    const std::string first(102400, 'a'), second = "tail";
    // A 102404-byte document in two chunks: the first must be a full 102400 bytes, the last the 4
    // left over.
    TTFileToPrint doc("h1", kId, 102404, 2);
    struct {
        int chunk;
        std::string checksum;
        int64_t length;
        std::string data;
        bool ok;
        const char* why;
    } cases[] = {
        {2, GetBufferChecksum(second), 4, second, false, "chunk out of order"},
        {1, GetBufferChecksum("b" + first.substr(1)), 102400, first, false, "checksum mismatch"},
        {1, GetBufferChecksum(first), 102399, first, false,
         "the length field disagrees with the frame"},
        {1, GetBufferChecksum(first).substr(1), 102400, first, false,
         "the length field disagrees with the frame"},
        {1, GetBufferChecksum("aa"), 2, "aa", false,
         "chunk length differs from the announced size"},
        {1, GetBufferChecksum(first), 102400, first, true, ""},
        {1, GetBufferChecksum(first), 102400, first, false, "chunk already received"},
        {3, GetBufferChecksum(second), 4, second, false, "chunk number outside the document"},
        {2, GetBufferChecksum(second), 4, second, true, ""},
    };
    // The cases run in order against the same document, so each depends on the ones before: the
    // first good chunk 1 makes its repeat a duplicate and lets chunk 2 follow, and every refusal
    // fills why with its reason and leaves the data untouched.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(doc.WriteChunk(c.chunk, c.checksum, c.length, c.data, &why), c.ok) << c.why;
        EXPECT_EQ(why, c.why);
    }
    // Only the two accepted writes count: position 2, and the data is both chunks joined in order.
    EXPECT_EQ(doc.GetPosition(), 2);
    EXPECT_EQ(doc.TakeData(), first + second);
}

// Size and count must agree: 102401 bytes needs 2 chunks of 102400, so a count of 1 is refused.
// The chunk field has three digits, so 999 chunks is the most, and 999*102400+1 bytes would need
// 1000. The 10^12-byte case has a consistent count of 9765625 and is still refused. Ids of 18
// characters carrying path characters or a NUL are refused too, as is a 17-character one.
TEST(PrintAnnouncement, RefusesBadIdsAndSizes) {
    struct {
        std::string id;
        int64_t size, chunks;
        bool ok;
    } cases[] = {
        {kId, 102400, 1, true},
        {kId, 102401, 2, true},
        {kId, 999LL * 102400, 999, true},
        {kId, 999LL * 102400 + 1, 1000, false},  // more than three digits can number
        {kId, 102401, 1, false},                 // size and count disagree
        {kId, 1000000000000LL, 9765625, false},
        {kId, 0, 0, false},
        {kId, -5, 1, false},
        {"../../etc/passwd..", 10, 1, false},
        {"AbCdEfGhIjKlMnOpQ", 10, 1, false},
        {"AbCdEfGhIjKlMnOpQ/", 10, 1, false},
        {std::string("AbCdEfGhIjKlMnOpQ\0", 18), 10, 1, false},
    };
    // An empty result means accepted; any refusal comes back as non-empty text.
    for (const auto& c : cases)
        EXPECT_EQ(CheckPrintAnnouncement(c.id, c.size, c.chunks).empty(), c.ok)
            << c.id << " " << c.size;
}

// A viewer's relay and a host's relay joined by their hooks, as the data
// channel joins them; the host serves real files.
class PrintRelayPair : public ::testing::Test {
  protected:
    // Both hooks capture this and reach the other relay through the members, so viewer and host
    // must both exist before any frame is sent.
    PrintRelayPair() {
        TPrintRelay::Hooks v;
        v.sendFrame = [this](const std::string&, const std::string& frame) {
            // While gateOpen is false the viewer's outgoing frames block here, so the host can
            // queue several documents before any chunk request reaches it.
            test::WaitFor([this] { return gateOpen.load(); });
            Record("V>" + frame);
            const TTextFrame f(frame);
            // Field 2 of a chunk request is the document id and field 3 the chunk number, read as
            // 0 if it is not a number.
            if (f.Command() == "CSMFTP")
                host->ReceiveChunkRequest("viewer", f.Field(2), f.IntField(3, 0));
            if (f.Command() == "ERFTP")
                host->ReceiveEnd("viewer", f.Field(2), f.Field(3));
            return true;
        };
        // Each status change is recorded as a number; only a call that carries data adds to
        // documents.
        v.onReceive = [this](const std::string&, const std::string& id, const std::string&,
                             TFileToPrintStatus s, std::string* data) {
            (void)id;
            Record("receive " + std::to_string(s));
            if (data) {
                std::lock_guard lock(mutex);
                documents.push_back(*data);
            }
        };
        // Only error lines are recorded, so Has("error") finds nothing unless the viewer logged an
        // error.
        v.log = [this](const std::string& line, bool error) {
            if (error)
                Record("error " + line);
        };
        TPrintRelay::Hooks h;
        h.sendFrame = [this](const std::string&, const std::string& frame) {
            Record("H>" + frame.substr(0, 8));
            const TTextFrame f(frame);
            // An announcement carries id, size and chunk count in fields 2, 3 and 4, passed on as
            // text so the viewer does its own parsing.
            if (f.Command() == "CRMFTP")
                viewer->ReceiveAnnouncement("host", f.Field(2), f.Field(3), f.Field(4));
            if (f.Command() == "AFTP")
                viewer->AbortFromPeer("host");
            return true;
        };
        // Chunks travel in the binary layout, not as text frames; a payload that does not parse is
        // reported as a failed send and never reaches the viewer. The length passed on is the
        // parsed data size.
        h.sendChunk = [this](const std::string&, const std::string& payload) {
            const auto c = ParsePrintChunk(payload);
            if (c)
                viewer->ReceiveChunk("host", c->idFile, c->chunk, c->numChunks, c->data.size(),
                                     c->checksum, c->data);
            return c.has_value();
        };
        viewer = std::make_unique<TPrintRelay>(v);
        host = std::make_unique<TPrintRelay>(h);
    }
    // The destructor body runs before any member is destroyed, so both relays, whose hooks use
    // gateOpen, the mutex and the other relay, go first, the viewer before the host.
    ~PrintRelayPair() override {
        viewer.reset();
        host.reset();
    }
    void Record(const std::string& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
    // rfind at position 0 only matches at the start, so this is a prefix test.
    bool Has(const std::string& prefix) {
        for (const auto& e : Events())
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Bytes depend on both index and size, so files of different sizes differ from the first byte;
    // for size 1000, bytes 0 and 1 are 247 and 3.
    std::string File(const std::string& name, std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7 + size) % 251);
        const std::string path = tmp.dir() + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Content(const std::string& path) { return test::ReadFile(path); }

    test::TempDir tmp;
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> documents;
    std::unique_ptr<TPrintRelay> viewer, host;
    // Closed: the viewer's requests wait, so that documents can queue first.
    std::atomic<bool> gateOpen{true};
};

TEST_F(PrintRelayPair, TwoDocumentsArriveOneAfterTheOther) {
    const std::string one = File("one.pdf", 102400), two = File("two.pdf", 102401);
    // Closing the gate lets both SendFileToControlPrinter calls return and queue their documents
    // before the viewer's first request goes out.
    gateOpen = false;
    ASSERT_TRUE(host->SendFileToControlPrinter("viewer", one));
    ASSERT_TRUE(host->SendFileToControlPrinter("viewer", two));
    gateOpen = true;
    ASSERT_TRUE(test::WaitFor([&] { return host->Count() == 0 && viewer->Count() == 0; }));
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0], Content(one));
    EXPECT_EQ(documents[1], Content(two));
    // The first starts at once, the second waits its turn; one chunk, then two.
    std::vector<std::string> flow;
    // From "V>|CSMFTP|id|1|" this keeps "CSMFT" plus the character before the final bar, giving
    // "CSMFT1"; an end frame gives "ERFTPO".
    for (const auto& e : Events()) {
        if (e.rfind("receive", 0) == 0)
            flow.push_back(e);
        if (e.rfind("V>|", 0) == 0)
            flow.push_back(e.substr(3, 5) + e.substr(e.size() - 2, 1));
    }
    // The 102400-byte file needs one request and the 102401-byte one needs two; the second
    // document's first status event comes only after the first end frame, so documents run one at
    // a time.
    EXPECT_EQ(flow,
              (std::vector<std::string>{"receive 1", "receive 0", "CSMFT1", "receive 4", "ERFTPO",
                                        "receive 1", "CSMFT1", "CSMFT2", "receive 4", "ERFTPO"}));
    EXPECT_FALSE(Has("error"));
}

TEST_F(PrintRelayPair, ACorruptedChunkEndsItsDocumentAndTheNextStarts) {
    // 250000 bytes make three chunks; the host corrupts chunk 2, so the viewer's check fails
    // partway through the document.
    const std::string bad = File("bad.pdf", 250000), good = File("good.pdf", 1000);
    host->CorruptChunkForTest(2);
    ASSERT_TRUE(host->SendFileToControlPrinter("viewer", bad));
    ASSERT_TRUE(host->SendFileToControlPrinter("viewer", good));
    ASSERT_TRUE(test::WaitFor([&] { return viewer->Count() == 0 && host->Count() == 0; }));
    // Only the good document is delivered, and the end letters show the bad one ended with E
    // before the good one ended with O.
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], Content(good));
    EXPECT_TRUE(Has("error [ClientWebRTCReceiveFileToPrint] Receive : "));
    std::string ends;
    for (const auto& e : Events())
        if (e.rfind("V>|ERFTP|", 0) == 0)
            ends += e[e.size() - 2];
    EXPECT_EQ(ends, "EO");
}

TEST_F(PrintRelayPair, HostileAnnouncementsReserveNothing) {
    struct {
        std::string id, size, chunks;
        bool answered;  // refused with "|ERFTP|id|E|"
    } cases[] = {
        {kId, "1000000000000", "9765625", true},
        {kId, "102401", "1", true},
        {kId, "abc", "1", true},
        {"../../../tmp/x", "10", "1", false},
        {"AbCdEfGhIjKlMnOp|E", "10", "1", false},
    };
    // The first three have well-formed ids and are answered with an E end frame; the last two have
    // ids the checks refuse and get no answer at all, so only three matching frames are counted.
    for (const auto& c : cases)
        viewer->ReceiveAnnouncement("host", c.id, c.size, c.chunks);
    EXPECT_EQ(viewer->Count(), 0u);
    int answered = 0;
    for (const auto& e : Events())
        answered += e == "V>|ERFTP|" + kId + "|E|";
    EXPECT_EQ(answered, 3);
    // Chunks for nobody, and an announcement twice: logged, nothing kept.
    viewer->ReceiveChunk("host", kId, 1, 1, 3, GetBufferChecksum("abc"), "abc");
    viewer->ReceiveAnnouncement("host", kId, "10", "1");
    viewer->ReceiveAnnouncement("host", kId, "10", "1");
    // At most one entry may remain: the repeated announcement of the same id must be refused and
    // logged, not added.
    EXPECT_LE(viewer->Count(), 1u);
    EXPECT_TRUE(Has("error [ClientWebRTCReceiveData]: file to print " + kId +
                    " refused: already announced"));
}

TEST_F(PrintRelayPair, TooManyWaitingDocumentsAreRefused) {
    // The host never answers chunk requests here: documents pile up.
    TPrintRelay::Hooks quiet;
    // These hooks forward nothing to a host, so no document ever finishes and each accepted
    // announcement stays queued.
    quiet.sendFrame = [this](const std::string&, const std::string& frame) {
        Record("V>" + frame);
        return true;
    };
    TPrintRelay alone(quiet);
    for (std::size_t i = 0; i < kPrintMaxQueued + 3; ++i) {
        std::string id = kId;
        // Changing the first character gives each announcement its own id, so none is refused as a
        // duplicate.
        id[0] = static_cast<char>('a' + i);
        alone.ReceiveAnnouncement("host", id, "10", "1");
    }
    // The three past the bound are refused, so the count stops at kPrintMaxQueued.
    EXPECT_EQ(alone.Count(), kPrintMaxQueued);
}

TEST_F(PrintRelayPair, AbortWhileRequestingEndsTheDocumentWithAnError) {
    TPrintRelay::Hooks slow;
    slow.sendFrame = [this](const std::string&, const std::string& frame) {
        Record("V>" + frame);
        return true;
    };
    TPrintRelay alone(slow);
    // 300000 bytes need three chunks, so chunks 2 and 3 are still to be requested when the abort
    // comes.
    alone.ReceiveAnnouncement("host", kId, "300000", "3");
    ASSERT_TRUE(test::WaitFor([&] { return Has("V>|CSMFTP|" + kId + "|1|"); }));
    alone.AbortFromPeer("host");
    ASSERT_TRUE(test::WaitFor([&] { return Has("V>|ERFTP|" + kId + "|E|"); }));
    EXPECT_EQ(alone.Count(), 0u);
    // The abort must stop the requests: no request for chunk 2 follows.
    EXPECT_FALSE(Has("V>|CSMFTP|" + kId + "|2|"));
}

TEST(PrintedDocument, SavedUnderItsIdReplacingWhateverWasThere) {
    test::TempDir tmp;
    const std::string folder = tmp.dir() + "OrvaneRemoteTemp/";
    std::string error;
    // An id the checks refuse saves nothing and yields an empty path.
    EXPECT_EQ(SavePrintedDocument(folder, "../x", "data", error), "");
    const std::string path = SavePrintedDocument(folder, kId, "%PDF-1", error);
    // The file is named after the id with a .pdf extension; error is printed if the save failed.
    ASSERT_EQ(path, folder + kId + ".pdf") << error;
    EXPECT_EQ(test::ReadFile(path), "%PDF-1");
    // A link planted in its place is replaced, not written through.
    const std::string victim = tmp.dir() + "victim";
    std::ofstream(victim) << "keep";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(victim, path);
    // Saving again must replace the link itself: the target keeps its text and the path becomes a
    // plain file.
    ASSERT_EQ(SavePrintedDocument(folder, kId, "%PDF-2", error), path);
    EXPECT_EQ(test::ReadFile(victim), "keep");
    EXPECT_EQ(test::ReadFile(path), "%PDF-2");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
}

}  // namespace
}  // namespace orvane
