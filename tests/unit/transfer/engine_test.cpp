// The engine against a peer that says what a hostile or broken host might:
// names that reach outside the chosen folder, requests for files nobody
// offered, announcements that do not add up, bad chunk packs. The peer is a
// double (a hostile host is a party we have no program for); the files are
// real.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "session/protocol.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/file_naming.h"
#include "transfer/file_transfer.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    bool SendChunk(const std::string&, uint64_t& channel, bool, const std::string& pack,
                   int) override {
        std::lock_guard lock(mutex);
        channel = 7;
        chunks.push_back(pack);
        return true;
    }
    int64_t BufferedAmount(uint64_t) const override { return 0; }
    int64_t MaxSendQueue(uint64_t) const override { return 0; }
    void CloseChannel(const std::string&, uint64_t) override {}

    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex);
        return texts;
    }
    bool Sent(const std::string& prefix) {
        for (const auto& t : Texts())
            if (t.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> texts, chunks;
};

class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(chosen());
        fs::create_directories(outside());
        fs::create_directory_symlink(outside(), chosen() / "planted");
        access = std::make_shared<TOperatorFileAccess>();
        access->Grant(chosen().string());
        engine = TVRTCFileTransfer::Create(peer, access, false);
        engine->Deliver = [](std::function<void()> fn) { fn(); };
        engine->SetTempPath(tmp.dir() + "tmp");
        engine->Log = [this](const std::string& line, bool error) {
            std::lock_guard lock(mutex);
            if (error)
                errors.push_back(line);
        };
        engine->OnFileComplete = [this](const std::string& id, const std::string&, int64_t,
                                        const std::string& name, uint32_t,
                                        TVRTCFileTrasnferStatus status, int) {
            std::lock_guard lock(mutex);
            ends.push_back(name + " " + StatusName(status));
            lastId = id;
        };
    }
    void TearDown() override { engine->Shutdown(); }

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
    std::vector<std::string> ends, errors;
    std::string lastId;
};

TEST_F(Engine, HostileNamesAndDestinationsCreateNothingOutside) {
    // Folder lists name the destination of each file; a host may lie.
    const std::string c = chosen().string();
    // A list nobody asked for is refused whole.
    engine->ReceiveFolderList("host", {"C:\\x\\pushed.txt|3|" + c}, "PC");
    engine->PrepareToRequestRemoteFiles({".C:\\x"}, "host", c, "PC", true, false, 1);
    ASSERT_TRUE(peer->Sent("|SendMeDir|C:\\x|" + c + "|"));
    // Outside the folder asked for: refused as the list arrives.
    const std::vector<std::string> elsewhere = {
        "C:\\x\\a.txt|3|/etc",                        // absolute, elsewhere
        "C:\\x\\b.txt|3|" + c + "\\..\\..\\outside",  // climbs out
        "C:\\x\\f.txt|3|relative\\dir",
        "C:\\x\\g.txt|3|" + c + "-twin",
    };
    // Below it, but refused when the file is asked for.
    const std::vector<std::string> refused = {
        "C:\\x\\c.txt|3|" + c + "\\planted",  // through a planted link
        "C:\\x\\d.txt|3|" + c + "\\planted\\deeper",
        "C:\\x\\..|3|" + c,                      // no name at all
        std::string("C:\\x\\e\x01.txt|3|") + c,  // control character
    };
    std::vector<std::string> lines = elsewhere;
    lines.insert(lines.end(), refused.begin(), refused.end());
    // The one good entry comes last: the queue starts one file at a time.
    lines.push_back("C:\\x\\ok.txt|3|" + c);
    engine->ReceiveFolderList("host", lines, "PC");
    ASSERT_TRUE(test::WaitFor([&] { return Ends() == refused.size(); })) << Ends();
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\ok.txt|"); }));
    EXPECT_FALSE(peer->Sent("|SendMeFile|C|C:\\x\\pushed.txt|"));
    // Each refusal of a requested file answers FileError to the host; every
    // refusal logs an error line.
    std::size_t fileErrors = 0;
    for (const auto& t : peer->Texts())
        fileErrors += t.rfind("|FileError|C|", 0) == 0;
    EXPECT_EQ(fileErrors, refused.size());
    {
        std::lock_guard lock(mutex);
        EXPECT_GE(errors.size(), refused.size() + elsewhere.size() + 1);
        for (const auto& e : ends)
            EXPECT_NE(e.find("FileError"), std::string::npos) << e;
    }
    EXPECT_TRUE(Listing(outside()).empty());
    EXPECT_EQ(Listing(chosen()), std::vector<std::string>{"planted"});
    EXPECT_FALSE(fs::exists("/etc/a.txt"));
    EXPECT_FALSE(fs::exists(tmp.path() / "chosen-twin"));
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
    EXPECT_EQ(engine->ActiveFiles(), 0u);
    const auto texts = peer->Texts();
    ASSERT_EQ(texts.size(), 4u);
    for (const auto& t : texts)
        EXPECT_EQ(t.rfind("|FileError|", 0), 0u) << t;
    EXPECT_TRUE(peer->chunks.empty());
    // An offered file may be asked for (here through RCPFILE, as a clipboard upload).
    FromHost("|RCPFILE|" + (chosen() / "offered.txt").string() + "|PC|");
    EXPECT_TRUE(test::WaitFor(
        [&] { return peer->Sent("|ReceiveFile|" + (chosen() / "offered.txt").string()); }));
}

TEST_F(Engine, AnnouncementsThatDoNotAddUpAreRefused) {
    const std::string c = chosen().string();
    engine->PrepareToRequestRemoteFiles({"C:\\x\\big.bin|120000"}, "host", c, "PC", true, false, 1);
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\big.bin|"); }));
    const std::string id = FileIdentifier("C:\\x\\big.bin", c, "PC", "1000", "host");
    ASSERT_TRUE(engine->TryGetFileInfo(TListCode::Queue, id));
    // 2^62 bytes in 3 chunks: neither the chunk table nor the disk is reserved for it.
    FromHost("|InfoFile|C|" + id + "|3|-1|4611686018427387904|0|1|0|1|20240101000000|ZLIB|");
    EXPECT_FALSE(engine->TryGetFileInfo(TListCode::Queue, id));
    EXPECT_TRUE(peer->Sent("|FileError|C|" + id + "|"));
    EXPECT_EQ(engine->NumFileInQueue(), 0);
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
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\1.bin|"); }));
    engine->PrepareToRequestRemoteFiles({"C:\\x\\clip.bin|10|"}, "host", "", "PC", false, true, 1);
    ASSERT_TRUE(test::WaitFor([&] { return peer->Sent("|SendMeFile|C|C:\\x\\clip.bin|"); }));
    EXPECT_FALSE(peer->Sent("|SendMeFile|C|C:\\x\\2.bin|"));
    // Cancelling the waiting one sends nothing; the started one tells the host.
    const std::string second = FileIdentifier("C:\\x\\2.bin", c, "PC", "1000", "host");
    const std::string first = FileIdentifier("C:\\x\\1.bin", c, "PC", "1000", "host");
    const auto before = peer->Texts().size();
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
    EXPECT_EQ(ends, (std::vector<std::string>{"C:\\x\\2.bin Cancelled", c + "/1.bin Cancelled"}));
}

}  // namespace
}  // namespace orvane
