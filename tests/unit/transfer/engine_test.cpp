// The engine against a peer that says what a hostile or broken host might:
// names that reach outside the chosen folder, requests for files nobody
// offered, announcements that do not add up, bad chunk packs. The peer is a
// double (a hostile host is a party we have no program for); the files are
// real.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "session/protocol.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/file_naming.h"
#include "transfer/file_transfer.h"
#include "transfer/transfer_log_lines.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands in for the link to the remote side. Only the id "host" is known and connected, and every
// text and chunk pack is recorded under the mutex for later checks.
class PeerDouble : public ITransferLink {
  public:
    std::string LocalId() const override { return "1000"; }
    TTransferPeer Peer(const std::string& id) const override {
        TTransferPeer p;
        p.known = id == "host";
        p.connected = p.known;
        p.acceptJson = false;
        p.fullVersion = 40704006;
        return p;
    }
    bool SendText(const std::string&, const std::string& text, int) override {
        std::lock_guard lock(mutex);
        texts.push_back(text);
        return true;
    }
    // Accepts every pack and reports channel 7, so the engine treats the chunk as sent.
    bool SendChunk(const std::string&, uint64_t& channel, bool, const std::string& pack,
                   int) override {
        std::lock_guard lock(mutex);
        channel = 7;
        chunks.push_back(pack);
        return true;
    }
    // Reports whatever the test stores in `buffered`, which lets a test make the channel look
    // full.
    int64_t BufferedAmount(uint64_t) const override { return buffered; }
    int64_t MaxSendQueue(uint64_t) const override { return 0; }
    void CloseChannel(const std::string&, uint64_t) override {}

    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex);
        return texts;
    }
    // Matches by prefix over a snapshot of all texts, so it is true once any message began with
    // the prefix.
    bool Sent(const std::string& prefix) {
        for (const auto& t : Texts())
            if (t.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> texts, chunks;
    std::atomic<int64_t> buffered{0};  // what the transfer channel holds
};

class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(chosen());
        fs::create_directories(outside());
        // A link inside the granted folder points outside it. Tests check that nothing reaches
        // `outside` through it.
        fs::create_directory_symlink(outside(), chosen() / "planted");
        access = std::make_shared<TOperatorFileAccess>();
        // Only `chosen` is granted, so every file the engine writes must end up inside it.
        access->Grant(chosen().string());
        engine = TVRTCFileTransfer::Create(peer, access, false);
        // Deliver runs each callback at once on the calling thread, so its effects are visible as
        // soon as the engine calls it.
        engine->Deliver = [](std::function<void()> fn) { fn(); };
        engine->SetTempPath(tmp.dir() + "tmp");
        // Errors are also kept separately so that tests can count refusals. Every line, error or
        // not, goes to `lines`.
        engine->Log = [this](const std::string& line, bool error) {
            std::lock_guard lock(mutex);
            if (error)
                errors.push_back(line);
            lines.push_back(line);
        };
        engine->OnAddFileToList = [this](const std::string&, const std::string&, int64_t,
                                         const std::string& name, const std::string& dest,
                                         TTRansferType) {
            std::lock_guard lock(mutex);
            adds[name] = dest;
        };
        engine->OnFileComplete = [this](const std::string& id, const std::string&, int64_t,
                                        const std::string& name, uint32_t,
                                        TVRTCFileTrasnferStatus status, int) {
            std::lock_guard lock(mutex);
            // Each end is recorded as the name, a space and the status name, which is the form the
            // tests compare against.
            ends.push_back(name + " " + StatusName(status));
            lastId = id;
        };
    }
    // The engine is shut down while the members its callbacks write to still exist.
    void TearDown() override { engine->Shutdown(); }

    // Delivers the frame as coming from "host", then waits up to 10 s for the engine to finish
    // handling messages, so the assertions that follow see the result.
    void FromHost(const std::string& text) {
        engine->ReceiveMessage("host", *ParseText(TTextFrame(text)));
        ASSERT_TRUE(engine->FlushMessages(10s));
    }
    std::size_t Ends() {
        std::lock_guard lock(mutex);
        return ends.size();
    }
    // Everything below `root`, as relative paths.
    static std::vector<std::string> Listing(const fs::path& root) {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            out.push_back(e.path().lexically_relative(root).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path chosen() const { return tmp.path() / "chosen"; }
    fs::path outside() const { return tmp.path() / "outside"; }
    test::TempDir tmp;
    std::shared_ptr<PeerDouble> peer = std::make_shared<PeerDouble>();
    std::shared_ptr<TOperatorFileAccess> access;
    std::shared_ptr<TVRTCFileTransfer> engine;
    std::mutex mutex;
    std::vector<std::string> ends, errors, lines;
    std::map<std::string, std::string> adds;  // queued file -> its local folder
    std::string lastId;
};

TEST_F(Engine, FolderAnswerPlantsNothingOutsideTheRequestedFolder) {
    const std::string c = chosen().string();
    const std::string x = (chosen() / "x").string();
    // A list nobody asked for is refused whole.
    engine->ReceiveFolderList("host", {"C:\\x\\pushed.txt|3|" + c}, "PC");
    engine->PrepareToRequestRemoteFiles({".C:\\x"}, "host", c, "PC", true, false, 1);
    // The request must go out as SendMeDir for C:\x with `chosen` as its destination.
    ASSERT_TRUE(peer->Sent("|SendMeDir|C:\\x|" + c + "|"));
    // Made after the request, so the operator was never asked about replacing it.
    fs::create_directories(chosen() / "x");
    test::WriteFile(chosen() / "x" / "keep.txt", "mine");
    const std::vector<std::string> refused = {
        "C:\\y\\a.txt|3|" + c,                              // not below the folder asked for
        "C:\\x\\..\\..\\b.txt|3|" + c,                      // climbs out
        "C:\\x|3|" + c,                                     // the folder itself
        std::string("C:\\x\\e\x01.txt|3|") + c,             // control character
        "C:\\x\\d:e.txt|3|" + c,                            // a name the host cuts elsewhere
        "C:\\x\\big.bin|4611686018427387904|" + c + "\\x",  // more than the free space
    };
    // The destinations are the host's word: they decide nothing.
    std::vector<std::string> lines = refused;
    // Three acceptable entries go first. Their destinations name /root, an autostart folder and
    // `chosen`\x, yet each file is placed under `chosen`/x by its own path below C:\x.
    lines.insert(lines.begin(),
                 {"C:\\x\\.bashrc|3|/root", "C:\\x\\auto\\x.desktop|3|" + c + "/.config/autostart",
                  "C:\\x\\keep.txt|3|" + c + "\\x"});
    engine->ReceiveFolderList("host", lines, "PC");
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(adds, (std::map<std::string, std::string>{{"C:\\x\\.bashrc", x},
                                                            {"C:\\x\\auto\\x.desktop", x + "/auto"},
                                                            {"C:\\x\\keep.txt", x}}));
        std::size_t logged = 0;
        for (const auto& e : errors)
            logged += e.find(transfer_lines::kFolderListRefused) != std::string::npos;
        // One refusal for each bad entry plus one for the earlier unrequested list: 6 + 1 = 7.
        EXPECT_EQ(logged, refused.size() + 1);
    }
    // Queued files start one at a time, and .bashrc is requested first.
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\.bashrc|"); }));
    // The file that is there already is refused, not replaced.
    const std::string first = FileIdentifier("C:\\x\\.bashrc", x, "PC", "1000", "host");
    // Cancelling the started file lets the next queued one begin.
    engine->StopTransferFile(first, TListCode::Queue, TCallerRole::Control);
    const std::string second =
        FileIdentifier("C:\\x\\auto\\x.desktop", x + "/auto", "PC", "1000", "host");
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\auto\\x.desktop|"); }));
    engine->StopTransferFile(second, TListCode::Queue, TCallerRole::Control);
    // Three ends are expected: two cancellations and the refusal of keep.txt. On failure, the
    // message after the assertion lists the ends and errors.
    ASSERT_TRUE(test::WaitFor([&] { return Ends() == 3; })) << [&] {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& e : ends)
            all += e + "\n";
        for (const auto& e : errors)
            all += e + "\n";
        return all;
    }();
    // keep.txt already existed, so it is never requested, its end is FileError and its content is
    // untouched.
    EXPECT_FALSE(peer->Sent("|SendMeFile|C|C:\\x\\keep.txt|"));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(ends.back(), "C:\\x\\keep.txt FileError");
    }
    EXPECT_EQ(test::ReadFile(chosen() / "x" / "keep.txt"), "mine");
    // Nothing appeared under `outside`. Under `chosen` only the pre-made file and the auto folder
    // for x.desktop were added.
    EXPECT_TRUE(Listing(outside()).empty());
    EXPECT_EQ(Listing(chosen()),
              (std::vector<std::string>{"planted", "x", "x/auto", "x/keep.txt"}));
}

TEST_F(Engine, AGiantFileIsRefusedAndTheNextOneStarts) {
    // 2^62 bytes: nothing is reserved for it, and its queue place comes back.
    const std::string c = chosen().string();
    engine->PrepareToRequestRemoteFiles(
        {"C:\\x\\giant.bin|4611686018427387904", "C:\\x\\next.bin|10"}, "host", c, "PC", true,
        false, 1);
    // next.bin is requested after the giant file fails, which shows the giant file's queue place
    // was freed. The host is told FileError with that file's identifier.
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\next.bin|"); }));
    EXPECT_TRUE(
        peer->Sent("|FileError|C|" + FileIdentifier("C:\\x\\giant.bin", c, "PC", "1000", "host")));
    std::lock_guard lock(mutex);
    EXPECT_EQ(ends, std::vector<std::string>{"C:\\x\\giant.bin FileError"});
}

TEST_F(Engine, ASenderThatStopsEndsTheFileAndFreesTheQueue) {
    // A 300 ms idle limit makes a silent sender end its file quickly.
    engine->SetReceiveIdleLimit(300ms);
    const std::string c = chosen().string();
    engine->PrepareToRequestRemoteFiles({"C:\\x\\slow.bin|120000", "C:\\x\\after.bin|10"}, "host",
                                        c, "PC", true, false, 1);
    const std::string id = FileIdentifier("C:\\x\\slow.bin", c, "PC", "1000", "host");
    ASSERT_TRUE(
        test::WaitFor([&] { return engine->TryGetFileInfo(TListCode::Queue, id) != nullptr; }));
    // Announces 2 chunks for 120000 bytes. Only one chunk follows, so the idle limit has to end
    // the file.
    FromHost("|InfoFile|C|" + id + "|2|-1|120000|0|1|0|1||NCOMP|");
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendFile|C|" + id); }));
    // One chunk, then nothing while the connection lives.
    engine->DoWriteChunkReceived("host", BuildChunkPack('C', id, 1, std::string(ChunkLength, 'a')));
    // Waits up to 30 s for after.bin to be requested, which happens only once the stalled file has
    // been given up.
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\after.bin|"); }, 30s));
    EXPECT_TRUE(peer->Sent("|FileError|C|" + id + "|"));
    // The partial file is not left at its destination. Its end is reported under the local path
    // `chosen`/slow.bin.
    EXPECT_FALSE(fs::exists(chosen() / "slow.bin"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(ends, std::vector<std::string>{c + "/slow.bin FileError"});
}

TEST_F(Engine, TheHostReadsOnlyWhatTheOperatorOffered) {
    test::WriteFile(chosen() / "offered.txt", "offered");
    test::WriteFile(chosen() / "private.txt", "private");
    access->Offer((chosen() / "offered.txt").string());
    const std::string id(32, 'A');
    // A request for the upload of a file nobody offered.
    FromHost("|SendMeFile|H|" + (chosen() / "private.txt").string() + "|" + id +
             "|C:\\in\\|1|60000|0|1|ZLIB|");
    FromHost("|SendMeFile|H|/etc/passwd|" + id + "|C:\\in\\|1|60000|0|1|ZLIB|");
    // A viewer is never asked to serve as a host.
    FromHost("|SendMeFile|C|" + (chosen() / "offered.txt").string() + "|" + id +
             "|C:\\in\\|1|60000|0|1|ZLIB|");
    // The host asks for a clipboard upload of a file that was not offered.
    FromHost("|RCPFILE|" + (chosen() / "private.txt").string() + "|PC|");
    // No file is started, exactly four texts are sent and all of them are FileError, and no chunk
    // goes out.
    EXPECT_EQ(engine->ActiveFiles(), 0u);
    const auto texts = peer->Texts();
    ASSERT_EQ(texts.size(), 4u);
    for (const auto& t : texts)
        EXPECT_EQ(t.rfind("|FileError|", 0), 0u) << t;
    EXPECT_TRUE(peer->chunks.empty());
    // RCPFILE fetches only what the operator's clipboard holds now: not a file
    // offered for an upload, not the files of an earlier copy.
    FromHost("|RCPFILE|" + (chosen() / "offered.txt").string() + "|PC|");
    // offered.txt was offered for upload and not put on the clipboard, so RCPFILE sends no
    // ReceiveFile for it.
    EXPECT_FALSE(peer->Sent("|ReceiveFile|"));
    test::WriteFile(chosen() / "copied.txt", "copied");
    access->SetClipboardFiles({(chosen() / "copied.txt").string()});
    FromHost("|RCPFILE|" + (chosen() / "copied.txt").string() + "|PC|");
    // The host is given the file's name, never the local path.
    EXPECT_TRUE(test::WaitFor([&] { return peer->Sent("|ReceiveFile|copied.txt|"); }));
    // After the clipboard is cleared, the same request gets exactly one more text, a FileError.
    access->SetClipboardFiles({});
    const auto before = peer->Texts().size();
    FromHost("|RCPFILE|" + (chosen() / "copied.txt").string() + "|PC|");
    const auto after = peer->Texts();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().rfind("|FileError|", 0), 0u);
}

TEST_F(Engine, AnnouncementsThatDoNotAddUpAreRefused) {
    const std::string c = chosen().string();
    engine->PrepareToRequestRemoteFiles({"C:\\x\\big.bin|120000"}, "host", c, "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\big.bin|"); }));
    const std::string id = FileIdentifier("C:\\x\\big.bin", c, "PC", "1000", "host");
    ASSERT_TRUE(engine->TryGetFileInfo(TListCode::Queue, id));
    // 2^62 bytes in 3 chunks: neither the chunk table nor the disk is reserved for it.
    FromHost("|InfoFile|C|" + id + "|3|-1|4611686018427387904|0|1|0|1|20240101000000|ZLIB|");
    // The oversized announcement removes the file from the queue, answers FileError and leaves the
    // queue empty.
    EXPECT_FALSE(engine->TryGetFileInfo(TListCode::Queue, id));
    EXPECT_TRUE(peer->Sent("|FileError|C|" + id + "|"));
    EXPECT_EQ(engine->NumFileInQueue(), 0);
    // An InfoFile for an id that was never queued changes nothing on disk.
    for (const auto& info : {"|InfoFile|C|" + std::string(32, 'F') + "|2|-1|120000|0|1|0|1||ZLIB|"})
        FromHost(info);
    EXPECT_TRUE(Listing(chosen()).size() == 1u);  // only the planted link
}

TEST_F(Engine, BadChunkPacksAreDroppedOrAnswered) {
    const std::string c = chosen().string();
    engine->PrepareToRequestRemoteFiles({"C:\\x\\f.bin|100"}, "host", c, "PC", true, false, 1);
    const std::string id = FileIdentifier("C:\\x\\f.bin", c, "PC", "1000", "host");
    ASSERT_TRUE(
        test::WaitFor([&] { return engine->TryGetFileInfo(TListCode::Queue, id) != nullptr; }));
    // Announces one chunk of 100 bytes for the queued file.
    FromHost("|InfoFile|C|" + id + "|1|-1|100|100|1|0|1||NCOMP|");
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendFile|C|" + id); }));
    const auto before = peer->Texts().size();
    // A header that disagrees with its data is dropped without an answer.
    engine->DoWriteChunkReceived("host",
                                 BuildChunkPack('C', id, 1, std::string(100, 'x')) + "extra");
    engine->DoWriteChunkReceived("host", "C" + id);
    EXPECT_EQ(peer->Texts().size(), before);
    // An unknown file and a wrong length are answered with FileError.
    engine->DoWriteChunkReceived("host", BuildChunkPack('C', std::string(32, '0'), 1, "x"));
    EXPECT_TRUE(peer->Sent("|FileError|C|" + std::string(32, '0')));
    // 99 bytes where 100 were announced ends the file with FileError, removes it from the queue
    // and leaves no file behind.
    engine->DoWriteChunkReceived("host", BuildChunkPack('C', id, 1, std::string(99, 'x')));
    EXPECT_TRUE(peer->Sent("|FileError|C|" + id));
    EXPECT_FALSE(engine->TryGetFileInfo(TListCode::Queue, id));
    EXPECT_FALSE(fs::exists(chosen() / "f.bin"));
    ASSERT_TRUE(test::WaitFor([&] { return Ends() == 1; }));
}

TEST_F(Engine, QueueStartsOneFileAtATimeAndClipboardFilesBypassIt) {
    const std::string c = chosen().string();
    engine->PrepareToRequestRemoteFiles({"C:\\x\\1.bin|10", "C:\\x\\2.bin|10"}, "host", c, "PC",
                                        true, false, 1);
    // Of the two queued files only 1.bin is requested.
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\1.bin|"); }));
    // The clipboard request, with no destination and the flags swapped, is sent at once while
    // 2.bin still waits.
    engine->PrepareToRequestRemoteFiles({"C:\\x\\clip.bin|10|"}, "host", "", "PC", false, true, 1);
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\clip.bin|"); }));
    EXPECT_FALSE(peer->Sent("|SendMeFile|C|C:\\x\\2.bin|"));
    // Cancelling the waiting one sends nothing; the started one tells the host.
    const std::string second = FileIdentifier("C:\\x\\2.bin", c, "PC", "1000", "host");
    const std::string first = FileIdentifier("C:\\x\\1.bin", c, "PC", "1000", "host");
    const auto before = peer->Texts().size();
    // 2.bin was never requested, so cancelling it sends nothing. 1.bin was requested, so
    // cancelling it sends StopTransferFile to the host.
    engine->StopTransferFile(second, TListCode::Queue, TCallerRole::Control);
    EXPECT_EQ(peer->Texts().size(), before);
    engine->StopTransferFile(first, TListCode::Queue, TCallerRole::Control);
    EXPECT_TRUE(peer->Sent("|StopTransferFile|" + first + "|"));
    ASSERT_TRUE(test::WaitFor([&] { return Ends() == 2; })) << [&] {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& e : ends)
            all += e + "\n";
        for (const auto& e : errors)
            all += e + "\n";
        return all;
    }();
    std::lock_guard lock(mutex);
    // The waiting file ends first under its remote name, then the started one under its local
    // path.
    EXPECT_EQ(ends, (std::vector<std::string>{"C:\\x\\2.bin Cancelled", c + "/1.bin Cancelled"}));
}

TEST_F(Engine, ClipboardFilesWaitInAPrivateFolder) {
    // Another account (here: a link to a folder anyone reads) took the usual name first.
    const fs::path base = tmp.path() / "shared";
    fs::create_directories(base);
    // The usual temp name is already taken by a link to `outside`.
    fs::create_directory_symlink(outside(), base / "OrvaneRemoteTemp");
    engine->SetTempPath(base.string());
    const std::string temp = engine->TempPath();
    ASSERT_FALSE(temp.empty());
    // The engine uses another folder instead of the link, and that folder has mode 0700, so only
    // this account can list or enter it.
    EXPECT_NE(temp, (base / "OrvaneRemoteTemp").string() + "/");
    struct stat st {};
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A fetched clipboard file lands there, readable by this account only.
    engine->PrepareToRequestRemoteFiles({"C:\\x\\clip.bin|10|"}, "host", "", "PC", false, true, 1);
    const std::string id = FileIdentifier("C:\\x\\clip.bin", temp, "PC", "1000", "host");
    ASSERT_TRUE(
        test::WaitFor([&] { return engine->TryGetFileInfo(TListCode::Queue, id) != nullptr; }));
    FromHost("|InfoFile|C|" + id + "|1|-1|10|10|1|0|1||NCOMP|");
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendFile|C|" + id); }));
    engine->DoWriteChunkReceived("host", BuildChunkPack('C', id, 1, std::string(10, 'c')));
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(fs::path(temp) / "clip.bin"); }));
    ASSERT_EQ(stat((fs::path(temp) / "clip.bin").c_str(), &st), 0);
    // The fetched file has mode 0600, and nothing was written through the link.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(Listing(outside()).empty());
}

TEST_F(Engine, StopSendingAllFilesCancelsTheStartedAndTheWaiting) {
    test::WriteFile(chosen() / "a.txt", "first");
    test::WriteFile(chosen() / "b.txt", "second");
    engine->PrepareToTransferLocalFiles(
        {(chosen() / "a.txt").string(), (chosen() / "b.txt").string()}, "host", "C:\\in", "LNX",
        "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|ReceiveFile|a.txt|"); }));
    // The host takes the first up: it is in transfer, the second waits behind it.
    const std::string first = FileIdentifier("a.txt", "C:\\in\\", "PC", "1000", "host");
    // The host asks for a.txt, which starts and is answered with InfoFile, while b.txt waits
    // behind it.
    FromHost("|SendMeFile|H|a.txt|" + first + "|C:\\in\\|1|60000|0|1|ZLIB|");
    ASSERT_TRUE(peer->Sent("|InfoFile|H|" + first + "|"));
    EXPECT_EQ(engine->ActiveFiles(), 1u);
    EXPECT_EQ(engine->WaitingFiles(), 1u);

    engine->StopSendingAllFiles();
    ASSERT_TRUE(test::WaitFor([&] { return Ends() == 2; }, 5s)) << [&] {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& e : ends)
            all += e + "\n";
        for (const auto& t : peer->texts)
            all += t + "\n";
        return all;
    }();
    EXPECT_TRUE(peer->Sent("|StopTransferFile|" + first + "|"));
    // b.txt was never announced to the host, and both counters and the queue end at zero.
    EXPECT_FALSE(peer->Sent("|ReceiveFile|b.txt|"));
    EXPECT_EQ(engine->ActiveFiles(), 0u);
    EXPECT_EQ(engine->WaitingFiles(), 0u);
    EXPECT_EQ(engine->NumFileInQueue(), 0);
    std::lock_guard lock(mutex);
    // Sorted because the two cancellations may end in either order.
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{(chosen() / "a.txt").string() + " Cancelled",
                                              (chosen() / "b.txt").string() + " Cancelled"}));
}

TEST_F(Engine, WritesItsOwnLogsWhenTheyAreOn) {
    engine->SetLogActive(tmp.dir(), true, true);
    const std::string c = chosen().string();
    engine->PrepareToRequestRemoteFiles({"C:\\x\\1.bin|10"}, "host", c, "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\1.bin|"); }));
    const std::string id = FileIdentifier("C:\\x\\1.bin", c, "PC", "1000", "host");
    engine->StopTransferFile(id, TListCode::Queue, TCallerRole::Control);
    // Returns the content of the first file in the folder whose name starts with the stem and an
    // underscore, or "" if there is none yet.
    auto logOf = [&](const std::string& stem) {
        for (const auto& f : fs::directory_iterator(tmp.path()))
            if (f.path().filename().string().rfind(stem + "_", 0) == 0)
                return test::ReadFile(f.path());
        return std::string();
    };
    // The engine's lines, the record's and the waiting file's, each in its own file.
    EXPECT_TRUE(test::WaitFor([&] {
        return logOf("VRTC_FileTr").find("[PrepareToRequestRemoteFiles] Total File to receive 1") !=
                   std::string::npos &&
               logOf("TControlPC").find(transfer_lines::kRecordCreated + id) != std::string::npos &&
               logOf("TControlPC").find(transfer_lines::kRecordDestroyed + id) !=
                   std::string::npos &&
               logOf("TFileInfo")
                       .find(transfer_lines::kWaitingFileCreated + id + " receive C:\\x\\1.bin") !=
                   std::string::npos;
    })) << logOf("VRTC_FileTr")
        << logOf("TControlPC") << logOf("TFileInfo");
    // Off, the lines go to the owner's log again.
    engine->SetLogActive(tmp.dir(), false, false);
    // A size of -5 gives an error. With the engine's own logs off, that error reaches the
    // fixture's Log callback.
    engine->PrepareToRequestRemoteFiles({"C:\\x\\2.bin|-5"}, "host", c, "PC", true, false, 1);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(errors.empty());
}

TEST_F(Engine, WithDebuggingTheSenderWaitsForTheChannelOnlyUntilTheFileIsOver) {
    engine->SetDebugOn(true);
    // Two chunks: they go without asking the channel (a fresh channel has room for them).
    test::WriteFile(chosen() / "a.txt", std::string(100000, 'x'));
    engine->PrepareToTransferLocalFiles({(chosen() / "a.txt").string()}, "host", "C:\\in", "LNX",
                                        "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|ReceiveFile|a.txt|"); }));
    const std::string id = FileIdentifier("a.txt", "C:\\in\\", "PC", "1000", "host");
    // The channel keeps 10 MB queued: the sender's wait for it to drain goes on
    // until the receiver confirms the whole file.
    peer->buffered = 10 << 20;
    FromHost("|SendMeFile|H|a.txt|" + id + "|C:\\in\\|1|60000|0|1|NCOMP|");
    FromHost("|SendFile|H|" + id + "|");
    ASSERT_TRUE(test::WaitFor([&] {
        // Both 50000-byte halves of the 100000-byte file have gone out once two packs are
        // recorded.
        std::lock_guard lock(peer->mutex);
        return peer->chunks.size() == 2;
    }));
    // True once the sender's "sent in" line for this file appears. The sender logs it only when
    // its wait for the channel ends.
    auto drained = [&] {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.find("[TTHSendCompleteFile] " + id + " sent in ") != std::string::npos)
                return true;
        return false;
    };
    // The buffer is still full and nothing has confirmed the file, so the sender is still waiting.
    EXPECT_FALSE(drained());
    const auto confirmed = std::chrono::steady_clock::now();
    FromHost("|FileComplete|H|" + id + "|");
    // Ended by the confirmation, well before its 5 s bound.
    ASSERT_TRUE(test::WaitFor(drained, 4s));
    // The wait ends within 4 s of FileComplete, well before its 5 s bound.
    EXPECT_LT(std::chrono::steady_clock::now() - confirmed, 4s);
    ASSERT_TRUE(test::WaitFor([&] { return Ends() == 1; }));
}

}  // namespace
}  // namespace orvane
