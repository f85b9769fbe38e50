// The record of one file on real temporary files: chunk arithmetic, the
// chunk table, compression, offsets past 4 GiB, blocks of the chunk-by-chunk
// protocol, and the final placement.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "tests/support/temp_dir.h"
#include "transfer/file_control.h"
#include "transfer/file_naming.h"
#include "transfer/transfer_log_lines.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Returns n bytes that depend only on the seed, so the same seed rebuilds the same content. Each
// byte makes one draw; in about three cases of four it becomes 'a', and otherwise a second draw
// supplies the byte. The long runs of 'a' give zlib something to shrink.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng() % 4 != 0 ? 'a' : rng());
    return s;
}

// Builds the sending side: a local control that reads the file through a read-only descriptor. The
// id is 32 'A's, and the chunk size defaults to ChunkLength. The result of open is not checked
// here.
std::shared_ptr<TFileControl> Sender(const fs::path& file, const std::string& compression,
                                     int chunk = ChunkLength) {
    TFileControlInit init;
    init.local = true;
    init.id = std::string(32, 'A');
    init.chunkSize = chunk;
    init.compression = compression;
    init.fileName = file.string();
    init.sourceFd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    return std::make_shared<TFileControl>(std::move(init));
}

// Builds the receiving side: a remote control told the announced size, with a descriptor on the
// destination folder and the final name there. Chunks are written into the temporary file named by
// TempFileName until Finalize places it under destName.
std::shared_ptr<TFileControl> Receiver(const fs::path& folder, const std::string& name,
                                       int64_t size, const std::string& compression,
                                       int chunk = ChunkLength) {
    TFileControlInit init;
    init.local = false;
    init.id = std::string(32, 'B');
    init.chunkSize = chunk;
    init.compression = compression;
    init.fileSize = size;
    init.deviceSource = "PC";
    init.destFolderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    init.destName = name;
    init.fileName = (folder / name).string();
    return std::make_shared<TFileControl>(std::move(init));
}

// The table pins the boundary sizes around one and two chunks. For example, ChunkLength + 1 bytes
// make two chunks with a last chunk of 1, and an empty file still counts as one chunk.
TEST(FileControl, ChunkArithmetic) {
    test::TempDir tmp;
    struct Case {
        int64_t size;
        int64_t chunks;
        int64_t last;
    } cases[] = {
        {0, 1, 0},
        {1, 1, 1},
        {ChunkLength - 1, 1, ChunkLength - 1},
        {ChunkLength, 1, ChunkLength},
        {ChunkLength + 1, 2, 1},
        {2 * ChunkLength, 2, 0},
        {2 * ChunkLength + 5, 3, 5},
    };
    for (const auto& c : cases) {
        // Naming each file by its size keeps every case on a file of its own in the same
        // directory.
        const fs::path f = tmp.path() / ("f" + std::to_string(c.size));
        test::WriteFile(f, std::string(static_cast<std::size_t>(c.size), 'x'));
        auto s = Sender(f, "NCOMP");
        EXPECT_EQ(s->TotalChunks(), c.chunks) << c.size;
        EXPECT_EQ(s->LastChunkSize(), c.last) << c.size;
        EXPECT_EQ(s->Size(), c.size);
        // Every chunk but a short last one is full.
        int64_t sum = 0;
        // Chunks are numbered from 1 through TotalChunks, so ExpectedLength is asked for each
        // number in that range.
        for (int64_t n = 1; n <= s->TotalChunks(); ++n)
            sum += s->ExpectedLength(n);
        EXPECT_EQ(sum, c.size);
    }
}

// Crosses three compression settings (ZLIB, NCOMP and the empty string) with three sizes. The
// largest size, 3 * ChunkLength + 11, makes four chunks, the last of 11 bytes.
TEST(FileControl, ChunksTravelThroughEveryCompression) {
    test::TempDir tmp;
    for (const std::string compression : {"ZLIB", "NCOMP", ""}) {
        for (int64_t size : {int64_t{0}, int64_t{ChunkLength}, int64_t{3 * ChunkLength + 11}}) {
            const std::string content = RandomBytes(static_cast<std::size_t>(size), 5);
            test::WriteFile(tmp.path() / "src", content);
            auto s = Sender(tmp.path() / "src", compression);
            auto r = Receiver(tmp.path(), "dst", size, compression);
            std::string data, error;
            // Sending from the last chunk down shows that the receiver places each chunk by its
            // number, not by the order it arrives.
            for (int64_t n = s->TotalChunks(); n >= 1; --n) {  // any order
                int raw = 0;
                ASSERT_GE(s->GetChunk(n, data, raw, error), 0) << error;
                // GetChunk puts the uncompressed length in raw. Only full chunks are checked for
                // shrinking, since their mostly-'a' content must come out smaller under zlib.
                // WriteChunk returns that same uncompressed length.
                if (compression == "ZLIB" && raw == ChunkLength) {
                    EXPECT_LT(data.size(), static_cast<std::size_t>(raw));
                }
                EXPECT_EQ(r->WriteChunk(data, n, error), raw) << error;
                // The same chunk again is counted once.
                r->WriteChunk(data, n, error);
            }
            EXPECT_EQ(r->ReceivedChunks(), r->TotalChunks());
            ASSERT_TRUE(r->Finalize(error)) << error;
            EXPECT_EQ(test::ReadFile(tmp.path() / "dst"), content) << compression << " " << size;
            // A successful Finalize leaves no temporary file behind in the folder.
            EXPECT_FALSE(fs::exists(tmp.path() / r->TempFileName()));
        }
    }
}

// The announced size of 2 * ChunkLength + 10 gives chunks 1 to 3. The cases are bytes that do not
// decompress, uncompressed bytes, and the numbers 0 and 4, which lie outside 1..3. Each must
// return 0 and set an error.
TEST(FileControl, BadChunksAreRefusedAndNothingIsMarked) {
    test::TempDir tmp;
    auto r = Receiver(tmp.path(), "dst", 2 * ChunkLength + 10, "ZLIB");
    std::string error;
    const std::string full(ChunkLength, 'q');
    struct Case {
        std::string data;
        int64_t n;
    } cases[] = {
        {"not zlib at all", 1},  // does not decompress
        {full, 1},               // raw bytes where compressed ones belong
        {"x", 0},                // out of range
        {"x", 4},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_EQ(r->WriteChunk(c.data, c.n, error), 0);
        EXPECT_FALSE(error.empty());
    }
    // None of the refused writes may mark a chunk as received.
    EXPECT_EQ(r->ReceivedChunks(), 0);
    // Uncompressed: the length must be the chunk's.
    auto raw = Receiver(tmp.path(), "dst2", 2 * ChunkLength + 10, "NCOMP");
    // Chunk 3 of 2 * ChunkLength + 10 bytes must be exactly 10 bytes long. Nine bytes are refused,
    // and ten are accepted and return 10.
    EXPECT_EQ(raw->WriteChunk(std::string(9, 'x'), 3, error), 0);
    EXPECT_EQ(raw->WriteChunk(std::string(10, 'x'), 3, error), 10);
    EXPECT_FALSE(raw->IsChunkReceived(1));
    EXPECT_TRUE(raw->IsChunkReceived(3));
    // A chunk count that does not fit the size is refused.
    EXPECT_FALSE(raw->SetTotalChunks(1000000000));
    EXPECT_TRUE(raw->SetTotalChunks(3));
}

TEST(FileControl, OffsetsBeyondFourGigabytesOnASparseFile) {
    test::TempDir tmp;
    const int64_t size = (int64_t{5} << 30) + 123;
    const fs::path src = tmp.path() / "sparse.bin";
    {
        const int fd = open(src.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        ASSERT_EQ(pwrite(fd, "MARK", 4, (int64_t{9} << 29)), 4);  // 4.5 GiB
        close(fd);
    }
    auto s = Sender(src, "NCOMP");
    EXPECT_EQ(s->TotalChunks(), (size + ChunkLength - 1) / ChunkLength);
    // n is the 1-based chunk that holds byte 9 << 29, and at is that byte's offset inside the
    // chunk.
    const int64_t n = (int64_t{9} << 29) / ChunkLength + 1;
    const int64_t at = (int64_t{9} << 29) - (n - 1) * ChunkLength;
    std::string data, error;
    int raw = 0;
    ASSERT_EQ(s->GetChunk(n, data, raw, error), ChunkLength) << error;
    EXPECT_EQ(data.substr(static_cast<std::size_t>(at), 4), "MARK");
    // The last chunk holds only the remainder of the size after the full chunks.
    ASSERT_EQ(s->GetChunk(s->TotalChunks(), data, raw, error), size % ChunkLength);

    auto r = Receiver(tmp.path(), "copy.bin", size, "NCOMP");
    // The receiver must write chunk n at (n - 1) * ChunkLength in the temporary file. pread reads
    // back the first four bytes at that offset to confirm it.
    ASSERT_EQ(r->WriteChunk(std::string(ChunkLength, 'z'), n, error), ChunkLength) << error;
    const int fd = open((tmp.path() / r->TempFileName()).c_str(), O_RDONLY);
    char back[4] = {};
    ASSERT_EQ(pread(fd, back, 4, (n - 1) * ChunkLength), 4);
    close(fd);
    EXPECT_EQ(std::string(back, 4), "zzzz");
    // Once DiscardTemporary deletes the temporary file, a late WriteChunk returns 0 with the
    // cancel error and does not create the file again. Finalize then fails.
    r->DiscardTemporary();
    EXPECT_FALSE(fs::exists(tmp.path() / r->TempFileName()));
    // A chunk that was on its way when the transfer was cancelled leaves nothing either.
    EXPECT_EQ(r->WriteChunk(std::string(ChunkLength, 'z'), n, error), 0);
    EXPECT_EQ(error, "the file was cancelled");
    EXPECT_FALSE(r->Finalize(error));
    EXPECT_FALSE(fs::exists(tmp.path() / r->TempFileName()));
}

TEST(FileControl, FinalPlacementReplacesOnlyWhenWhole) {
    test::TempDir tmp;
    test::WriteFile(tmp.path() / "doc.txt", "old content");
    auto r = Receiver(tmp.path(), "doc.txt", 5, "NCOMP");
    std::string error;
    // The chunk goes only into the temporary file, so doc.txt keeps its old content until
    // Finalize.
    ASSERT_EQ(r->WriteChunk("fresh", 1, error), 5);
    EXPECT_EQ(test::ReadFile(tmp.path() / "doc.txt"), "old content");
    // Finalize applies the time that ParseLastWrite reads from this string as the mtime. It turns
    // attribute 0x01 into a mode with no write bits at all.
    r->SetLastWriteTime("20200102030405");
    r->SetAttribute(0x01);  // read-only on the PC it came from
    ASSERT_TRUE(r->Finalize(error)) << error;
    EXPECT_EQ(test::ReadFile(tmp.path() / "doc.txt"), "fresh");
    struct stat st {};
    ASSERT_EQ(stat((tmp.path() / "doc.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, *ParseLastWrite("20200102030405"));
    EXPECT_EQ(st.st_mode & 0222, 0u);
    // A folder under the final name is never replaced.
    fs::create_directories(tmp.path() / "taken");
    // A directory already under the final name is reported through FileLocked as soon as the
    // control is constructed.
    auto blocked = Receiver(tmp.path(), "taken", 3, "NCOMP");
    EXPECT_TRUE(blocked->FileLocked());
}

// The source has 25 chunks. The destination holds the first 20 chunks with one bit flipped at 15 *
// ChunkLength. So the block of chunks 1 to 10 matches, while the block of chunks 11 to 20 differs.
TEST(FileControl, BlocksAlreadyHereAreComparedAndCopied) {
    test::TempDir tmp;
    const std::string content = RandomBytes(25 * ChunkLength, 3);
    test::WriteFile(tmp.path() / "src", content);
    fs::create_directories(tmp.path() / "dst");
    // The destination holds the first block as it is and the second changed.
    std::string old = content.substr(0, 20 * ChunkLength);
    old[15 * ChunkLength] ^= 1;
    test::WriteFile(tmp.path() / "dst" / "f", old);
    auto s = Sender(tmp.path() / "src", "");
    auto r = Receiver(tmp.path() / "dst", "f", static_cast<int64_t>(content.size()), "");
    // Blocks here start at chunks 1 and 11, so chunk 2 gets no checksum.
    EXPECT_EQ(r->LocalBlockChecksum(2), "");  // not a block start
    const std::string b1 = r->LocalBlockChecksum(1), b11 = r->LocalBlockChecksum(11);
    ASSERT_FALSE(b1.empty());
    std::string data, error;
    int raw = 0;
    // When the sender finds the receiver's checksum matches its own block, it returns the negated
    // block length, here -10 * ChunkLength, instead of sending data.
    EXPECT_EQ(s->GetChunk(1, data, raw, error, b1), -10 * ChunkLength);
    EXPECT_GT(s->GetChunk(11, data, raw, error, b11), 0);  // differs: the chunk itself
    // The receiver copies that block from its existing file into the temporary file and marks all
    // ten of its chunks as received.
    EXPECT_EQ(r->WriteFileSetChunkFromLocal(1, error), 10 * ChunkLength) << error;
    EXPECT_EQ(r->ReceivedChunks(), 10);
    // Chunks 11 to 25 travel normally. This includes chunk 11, whose block differed.
    for (int64_t n = 11; n <= 25; ++n) {
        ASSERT_GT(s->GetChunk(n, data, raw, error), 0);
        ASSERT_GT(r->WriteChunk(data, n, error), 0) << error;
    }
    ASSERT_TRUE(r->Finalize(error)) << error;
    EXPECT_EQ(test::ReadFile(tmp.path() / "dst" / "f"), content);
    // A file of ten chunks or less never offers block checksums.
    test::WriteFile(tmp.path() / "small", content.substr(0, 10 * ChunkLength));
    auto small = Receiver(tmp.path(), "small", 10 * ChunkLength, "");
    EXPECT_EQ(small->LocalBlockChecksum(1), "");
}

// After chunk 1 is read, the source is cut to half a chunk. The next read must fail with -1 and
// name kFileShrank in the error, rather than stopping the process.
TEST(FileControl, ASourceThatShrinksEndsTheFileNotTheProcess) {
    // Before, the source was mapped: reading past its new end raised SIGBUS.
    test::TempDir tmp;
    const fs::path src = tmp.path() / "shrinks.bin";
    test::WriteFile(src, RandomBytes(3 * ChunkLength, 5));
    auto s = Sender(src, "NCOMP");
    std::string out, error;
    int length = 0;
    ASSERT_EQ(s->GetChunk(1, out, length, error), ChunkLength);
    ASSERT_EQ(truncate(src.c_str(), ChunkLength / 2), 0);
    EXPECT_EQ(s->GetChunk(2, out, length, error), -1);
    EXPECT_NE(error.find(transfer_lines::kFileShrank), std::string::npos) << error;
}

// A size of 2^62 still gives TotalChunks by rounding up. Chunk 1 can be written and marked while
// the last chunk stays unmarked.
TEST(FileControl, AnnouncedSizeReservesNothingAndNoReplaceKeepsTheFile) {
    test::TempDir tmp;
    // 2^62 bytes announced: the chunk table holds only what arrives.
    auto giant = Receiver(tmp.path(), "giant", int64_t(1) << 62, "NCOMP");
    std::string error;
    EXPECT_EQ(giant->TotalChunks(), ((int64_t(1) << 62) + ChunkLength - 1) / ChunkLength);
    EXPECT_EQ(giant->WriteChunk(std::string(ChunkLength, 'g'), 1, error), ChunkLength);
    EXPECT_TRUE(giant->IsChunkReceived(1));
    EXPECT_FALSE(giant->IsChunkReceived(giant->TotalChunks()));
    giant->DiscardTemporary();

    // A file the operator was not asked about stays, even when the new one is whole.
    test::WriteFile(tmp.path() / "kept.txt", "old");
    // This receiver sets noReplace and privateFile. The temporary file must be created with mode
    // 0600, and Finalize must fail while leaving the existing kept.txt as it was.
    TFileControlInit init;
    init.id = std::string(32, 'C');
    init.fileSize = 3;
    init.compression = "NCOMP";
    init.destFolderFd = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    init.destName = "kept.txt";
    init.noReplace = true;
    init.privateFile = true;
    TFileControl r(std::move(init));
    ASSERT_EQ(r.WriteChunk("new", 1, error), 3);
    struct stat st {};
    ASSERT_EQ(stat((tmp.path() / r.TempFileName()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(r.Finalize(error));
    EXPECT_EQ(test::ReadFile(tmp.path() / "kept.txt"), "old");
}

// Insert returns false for a number already present. Runs counts the maximal stretches of
// consecutive numbers.
TEST(ChunkSet, RunsJoinAndSplit) {
    TChunkSet set;
    for (int64_t n : {5, 1, 3, 2, 4, 9})
        EXPECT_TRUE(set.Insert(n));
    EXPECT_FALSE(set.Insert(3));
    EXPECT_EQ(set.Runs(), 2u);  // 1..5 and 9
    for (int64_t n = 1; n <= 10; ++n)
        EXPECT_EQ(set.Contains(n), n <= 5 || n == 9) << n;
    // Adding 8, 7 and 6 fills the gap between 5 and 9, which joins the two stretches into one.
    EXPECT_TRUE(set.Insert(8));
    EXPECT_TRUE(set.Insert(7));
    EXPECT_TRUE(set.Insert(6));
    EXPECT_EQ(set.Runs(), 1u);
}

}  // namespace
}  // namespace orvane
