/*
 * Exercises the peer's message dispatch, its frame store and the client bookkeeping that works
 * without a media engine. Each peer test builds a TPeer on a RecordingClient, which turns every
 * raised event into one string, so a test only compares strings. Frames enter through SetFrame or
 * SetFrameDelta while FrameLock is held and leave through CopyFrame or GetPicture, whose shared
 * pictures must stay intact while readers keep them. The last test drives TWebRtcClientVcl from a
 * folder with no engine in it, covering end-point slots, closing calls, SDP passthrough and
 * clipboard pieces.
 */
#include "rtc/peer.h"

#include <gtest/gtest.h>

#include <random>

#include <vector>

#include "app/text_codec.h"
#include "rtc/webrtc_client.h"
#include "tests/support/recording_client.h"

namespace orvane {
namespace {

using test::RecordingClient;

TEST(PeerReceive, EveryTagReachesItsEventWithTheRightBytes) {
    auto client = std::make_shared<RecordingClient>();
    auto peer = TPeer::Create(client, "h1", 0, "PC", TPType_Host);
    // Creating a peer raises exactly one Status event with CONNECTING, so the events list starts
    // from that single entry.
    ASSERT_EQ(client->events, std::vector<std::string>{"Status " + std::to_string(CONNECTING)});

    // Read against its expected event: after tag 8 come the 18-character id, part 001 of 002, the
    // six-digit length 000004, that many bytes of data, then the trailing SUM.
    const std::string printChunk = "8ABCDEFGHIJKLMNOPQR001002000004dataSUM";
    // The first byte is the tag that picks the event; for tag 2, a D, L, R or S after it picks the
    // files event and is removed, while any other letter, or none, gives FilesList with the whole
    // rest.
    struct {
        std::string message;
        std::string event;  // empty: dropped
        int fullVersion = 0;
    } cases[] = {
        {"0|Hello|wörld", "Data [|Hello|wörld]"},
        {std::string("1\0\1\2", 4), "DataByte [" + std::string("\0\1\2", 3) + "]"},
        {"2Dfiles", "FilesDeleted [files]"},
        {"2Lfiles", "FilesList [files]"},
        {"2Rfiles", "FilesToDelete [files]"},
        {"2Sfiles", "FilesToSend [files]"},
        {"2Qfiles", "FilesList [Qfiles]"},
        {"2", "FilesList []"},
        {"3\x01\x02", "DesktopEvent [\x01\x02]"},
        {"4\x01text", "Clipboard [\x01text]", 40504004},
        {"4\x01text", "Clipboard [text]", 40504005},
        {"5chat", "Chat [chat]"},
        {"6icon", "Icon [icon]"},
        {"7Fa#b", "FilesListFOO F [a#b]"},
        {"7\xC3\xA9x", ""},
        {printChunk, "Print ABCDEFGHIJKLMNOPQR 1/2 4 SUM [data]"},
        {"8short", ""},
        {"9drop", "HDROP [drop]"},
        {std::string("C\0E\0x\0", 6), "ClipboardEX [" + std::string("E\0x\0", 4) + "]"},
        {"Zunknown", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        client->events.clear();
        // Set for every case, so a version one clipboard case needs does not carry into the next;
        // the two clipboard cases differ only here, and only the later version drops the leading
        // byte.
        peer->SetFullversionRemote(c.fullVersion);
        peer->ReceiveMessage(reinterpret_cast<const uint8_t*>(c.message.data()), c.message.size());
        // Dropped cases raise nothing: a tag 7 message whose kind byte is not a plain letter, a
        // tag 8 chunk too short for its header, the unknown tag Z and an empty message.
        if (c.event.empty())
            EXPECT_TRUE(client->events.empty()) << c.message;
        else
            EXPECT_EQ(client->events, std::vector<std::string>{c.event}) << c.message;
    }
}

TEST(PeerFrame, BufferOnlyGrowsAndCopiesAreSafe) {
    auto client = std::make_shared<RecordingClient>();
    auto peer = TPeer::Create(client, "h1", 0, "PC", TPType_Host);
    // big is 8x4 pixels of 4 bytes, 128 bytes in all; small is 2x2, 16 bytes.
    std::vector<uint8_t> big(8 * 4 * 4, 7), small(2 * 2 * 4, 9);
    {
        // Writers call SetFrame with FrameLock held, as every test here does.
        std::lock_guard lock(FrameLock());
        EXPECT_TRUE(peer->SetFrame(big.data(), 8, 4, 4, 0));
        EXPECT_TRUE(peer->SetFrame(small.data(), 2, 2, 4, 0));
        // A null source or a zero width is refused with false, and the 2x2 picture set before
        // stays, as the copy below shows.
        EXPECT_FALSE(peer->SetFrame(nullptr, 2, 2, 4, 0));
        EXPECT_FALSE(peer->SetFrame(small.data(), 0, 2, 4, 0));
    }
    // 16 is 2 x 2 x 4: the length follows the latest picture, not the larger buffer set first.
    EXPECT_EQ(peer->GetFrameLength(), 16);
    TFrameCopy copy;
    ASSERT_TRUE(peer->CopyFrame(copy));
    EXPECT_EQ(copy.width, 2);
    EXPECT_EQ(copy.pixels, small);

    // A source with padded rows is copied row by row.
    std::vector<uint8_t> padded(3 * 12, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            padded[y * 12 + x] = static_cast<uint8_t>(y + 1);
    {
        std::lock_guard lock(FrameLock());
        // Width 2 at 4 bytes per pixel is 8 bytes per row; the stride of 12 skips 4 padding bytes
        // each row, so the copy is 24 bytes with rows of 1, 2 and 3.
        ASSERT_TRUE(peer->SetFrame(padded.data(), 2, 3, 4, 12));
    }
    ASSERT_TRUE(peer->CopyFrame(copy));
    EXPECT_EQ(copy.pixels, std::vector<uint8_t>({1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                                 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3}));
}

TEST(PeerFrame, APictureAReaderHoldsIsNeverWrittenAgain) {
    // Readers (panel, thumbnail, screenshot, recording) share the peer's picture
    // without a copy: later frames, of the same size or another, go elsewhere.
    auto client = std::make_shared<RecordingClient>();
    auto peer = TPeer::Create(client, "h1", 0, "PC", TPType_Host);
    // Builds a w x h picture filled with one value and sets it under FrameLock, answering what
    // SetFrame answers.
    auto frame = [&](int w, int h, uint8_t value) {
        std::vector<uint8_t> px(static_cast<std::size_t>(w) * h * 4, value);
        std::lock_guard lock(FrameLock());
        return peer->SetFrame(px.data(), w, h, 4, 0);
    };
    ASSERT_TRUE(frame(16, 8, 1));
    const TPicturePtr held = peer->GetPicture();
    ASSERT_TRUE(held);
    for (int i = 0; i < 6; ++i) {
        // Odd steps reuse the held 16x8 size and even steps use 4x2, with values 10 to 15, so a
        // buffer reused in place would show in the held picture.
        ASSERT_TRUE(frame(i % 2 ? 16 : 4, i % 2 ? 8 : 2, static_cast<uint8_t>(10 + i)));
        EXPECT_NE(peer->GetPicture(), held);
    }
    EXPECT_EQ(held->width, 16);
    EXPECT_EQ(held->height, 8);
    EXPECT_EQ(std::vector<uint8_t>(held->Pixels(), held->Pixels() + held->Length()),
              std::vector<uint8_t>(16 * 8 * 4, 1));
    // The last step, i = 5, was 16x8 with value 15.
    const TPicturePtr last = peer->GetPicture();
    EXPECT_EQ(last->width, 16);
    EXPECT_EQ(last->Pixels()[0], 15);

    // The peer's end does not take a picture from under a reader.
    peer.reset();
    // The reader's TPicturePtr keeps the picture readable after the peer is gone.
    EXPECT_EQ(last->Pixels()[last->Length() - 1], 15);
}

TEST(PeerFrame, OnlyChangedTilesAreWrittenAndEveryPictureIsWhole) {
    // Buffers come back from the pool holding older pictures: whatever the
    // readers hold, each picture must equal its frame byte for byte, and its
    // changes must name exactly the tiles that differ from the picture before.
    auto client = std::make_shared<RecordingClient>();
    auto peer = TPeer::Create(client, "h1", 0, "PC", TPType_Host);
    // Tile columns end at 64, 128, 192 and 200 pixels and tile rows at 16, 32, 48 and 50, so tile
    // t is column t % 4 of row t / 4.
    const int w = 200, h = 50;  // 4 x 4 tiles, the last ones partial
    std::vector<uint8_t> frame(static_cast<std::size_t>(w) * h * 4, 0);
    std::mt19937 random(7);
    std::vector<TPicturePtr> held;
    std::vector<uint8_t> before;
    for (int i = 0; i < 40; ++i) {
        // A few pixels change (none on some frames, all on one).
        const int count = i == 20 ? w * h : static_cast<int>(random() % 4);
        for (int k = 0; k < count; ++k) {
            const std::size_t at = (i == 20 ? static_cast<std::size_t>(k) : random() % (w * h)) * 4;
            // XOR with 1 to 255 changes the byte, but two hits on the same byte can restore it,
            // which is why the expected tiles are computed from the bytes rather than from the
            // positions touched.
            frame[at + random() % 4] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        {
            std::lock_guard lock(FrameLock());
            ASSERT_TRUE(peer->SetFrame(frame.data(), w, h, 4, 0));
        }
        const TPicturePtr p = peer->GetPicture();
        ASSERT_EQ(std::vector<uint8_t>(p->Pixels(), p->Pixels() + p->Length()), frame)
            << "picture " << i;
        if (!before.empty()) {
            ASSERT_FALSE(p->changes.empty());
            for (int t = 0; t < 16; ++t) {
                const int tx = t % 4, ty = t / 4;
                bool differs = false;
                // x runs over bytes, 256 per tile column, clipped to the 800-byte row.
                for (int y = ty * 16; y < std::min(h, ty * 16 + 16); ++y)
                    for (int x = tx * 64 * 4; x < std::min(w * 4, (tx + 1) * 64 * 4); ++x)
                        differs |= frame[y * w * 4 + x] != before[y * w * 4 + x];
                // changes[0] is the map against the picture just before; a nonzero entry marks a
                // tile that differs.
                EXPECT_EQ(p->changes[0][t] != 0, differs) << "picture " << i << " tile " << t;
            }
        }
        before = frame;
        // Readers hold some pictures for a while, so buffers come back in varying order.
        if (random() % 3 == 0)
            held.push_back(p);
        if (held.size() > 2 || random() % 4 == 0) {
            if (!held.empty())
                held.erase(held.begin());
        }
    }
    std::vector<uint8_t> tiles;
    const TPicturePtr last = peer->GetPicture();
    // Two steps back is within the kept history and answers true; one step beyond kChangesKept is
    // not and answers false.
    EXPECT_TRUE(last->ChangedSince(last->sequence - 2, tiles));
    EXPECT_FALSE(last->ChangedSince(last->sequence - TPicture::kChangesKept - 1,
                                    tiles));  // older than what is kept
}

TEST(PeerFrame, TheEnginesReportOfChangesIsTrustedOnlyWhereItRelatesToThePictureHeld) {
    // An engine that tells what changed: its buffer changes in a few blocks per
    // frame and it reports those blocks. Frames it hands over while the frame
    // lock is busy are missed; another writer may set a picture in between; a
    // report may be -1 (not known) or name rectangles outside the picture.
    // Whatever happens, each picture equals the engine's buffer byte for byte.
    auto client = std::make_shared<RecordingClient>();
    auto peer = TPeer::Create(client, "h1", 0, "PC", TPType_Host);
    auto* own = dynamic_cast<TPeer*>(peer.get());
    ASSERT_NE(own, nullptr);
    const int w = 200, h = 50;  // 4 x 4 tiles, the last ones partial
    std::vector<uint8_t> engine(static_cast<std::size_t>(w) * h * 4, 0);
    std::mt19937 random(11);
    std::vector<TPicturePtr> held;
    // Delivered passes the engine's report on; Missed stands for a frame the render callback could
    // not hand over; OtherWriter sets a different picture just before the delta; Unknown reports
    // -1; Outside adds rectangles that miss the picture.
    enum Step { Delivered, Missed, OtherWriter, Unknown, Outside };
    const Step steps[] = {Delivered, Delivered, Missed,    Delivered, Delivered, OtherWriter,
                          Delivered, Unknown,   Delivered, Outside,   Missed,    Missed,
                          Delivered, Delivered, Delivered, Delivered};
    bool first = true, missedBefore = false;
    for (int round = 0; round < 3; ++round) {
        for (const Step step : steps) {
            // One pixel changes in a random block; its block is reported.
            const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
            engine[(static_cast<std::size_t>(y) * w + x) * 4 + random() % 3] ^= 0x5A;
            // The report is the 64x16 tile holding the pixel, cut to the picture: x = 195 gives a
            // rectangle at 192 that is 8 wide, y = 49 one at 48 that is 2 high.
            std::vector<int32_t> rects = {x / 64 * 64, y / 16 * 16, 64, 16};
            rects[2] = std::min(64, w - rects[0]);
            rects[3] = std::min(16, h - rects[1]);
            if (step == Outside)
                rects.insert(rects.end(), {-100, -100, 50, 50, w + 10, 0, 64, 16, 0, 0, -5, 7});
            int count = static_cast<int>(rects.size() / 4);
            // The very first delta has no picture before it and is sent as not known.
            if (step == Unknown || first)
                count = -1;
            first = false;
            if (step == Missed) {
                own->FrameMissed();  // the render callback could not take the frame lock
                // The engine's buffer also changed in the missed frame, so the next report alone
                // does not cover every difference; the tile check below skips that delivery.
                missedBefore = true;
                continue;
            }
            {
                std::lock_guard lock(FrameLock());
                if (step == OtherWriter) {
                    std::vector<uint8_t> other(engine.size(), 0x33);
                    ASSERT_TRUE(peer->SetFrame(other.data(), w, h, 4, 0));
                }
                // count is the number of x, y, width, height quadruples in rects, or -1 when the
                // changes are not known.
                ASSERT_TRUE(own->SetFrameDelta(engine.data(), w, h, 0, rects.data(), count));
            }
            const TPicturePtr p = peer->GetPicture();
            ASSERT_EQ(std::vector<uint8_t>(p->Pixels(), p->Pixels() + p->Length()), engine)
                << "round " << round << " step " << step;
            // Only a report directly after a delivered frame, with nothing missed between, is
            // checked tile by tile.
            if (step == Delivered && count > 0 && !missedBefore) {
                // Trusted: the reported tile is the change, nothing was compared.
                ASSERT_FALSE(p->changes.empty());
                for (int t = 0; t < 16; ++t)
                    EXPECT_EQ(p->changes[0][t] != 0, t == (y / 16) * 4 + x / 64) << "tile " << t;
            }
            missedBefore = false;
            if (random() % 3 == 0)
                held.push_back(p);
            if (held.size() > 2)
                held.erase(held.begin());
        }
    }
}

TEST(PeerValues, JsonTransferNeedsANewPcOrAJsonVersion) {
    auto client = std::make_shared<RecordingClient>();
    auto peer = TPeer::Create(client, "h1", 0, "PC", TPType_Host);
    TPeerValues v = peer->GetValues();
    // Below the threshold JSON transfer is refused; one version higher allows it for the PC device
    // given at creation.
    v.FullRemoteVersion = 40704005;
    peer->SetValues(v);
    EXPECT_FALSE(peer->GetAllowJSONFileTransfer());
    v.FullRemoteVersion = 40704006;
    peer->SetValues(v);
    EXPECT_TRUE(peer->GetAllowJSONFileTransfer());
    // A MAC device turns it off again at the same version, until JSONVer is set.
    v.Device = "MAC";
    peer->SetValues(v);
    EXPECT_FALSE(peer->GetAllowJSONFileTransfer());
    v.JSONVer = 1;
    peer->SetValues(v);
    EXPECT_TRUE(peer->GetAllowJSONFileTransfer());
}

TEST(WebRtcClientWithoutEngine, EndPointsUnknownPeersAndClipboardPieces) {
    // The folder holds no engine, so the client is never ready, yet peers and end points are still
    // tracked.
    auto client = TWebRtcClientVcl::Create("/nonexistent/");
    ASSERT_FALSE(client->ReadyForConnection());
    // End points are handed out as the lowest free index.
    EXPECT_EQ(client->FindEndPoint(), 0);
    for (int i = 0; i < 20; ++i) {
        const int ep = client->FindEndPoint();
        ASSERT_EQ(ep, i);
        ASSERT_NE(client->AddPeer("p" + std::to_string(i), ep, false, {}), nullptr);
    }
    EXPECT_EQ(client->FindEndPoint(), 20);
    ASSERT_NE(client->AddPeer("p20", 20, false, {}), nullptr);
    // After twenty peers the answer is 20, and adding a peer at 20 leaves it at 20.
    EXPECT_EQ(client->FindEndPoint(), 20);
    EXPECT_TRUE(client->CloseCall("p3", true));
    // A second close of the same peer answers false.
    EXPECT_FALSE(client->CloseCall("p3", true));
    // Slot 3, freed by the close, is the lowest free one again.
    EXPECT_EQ(client->FindEndPoint(), 3);

    // With no peer of that name the SDP comes back as given, its LF line ends kept.
    EXPECT_EQ(client->SetAndReorderRemoteSDP("nobody", "offer", "v=0\nm=video 9 X 1 2"),
              "v=0\nm=video 9 X 1 2");

    std::vector<std::string> raised;
    client->OnReceiveCliBoard = [&](const IPeerPtr&, const TBytes& d) {
        raised.push_back(Utf16LEToUtf8(d));
    };
    IPeerPtr peer;
    ASSERT_TRUE(client->GetPeer("p1", peer));
    // A C piece adds to the text gathered so far and raises it; the E piece adds the last part and
    // raises the whole text, after which nothing is left to take.
    client->DoReceiveClipboardEX(peer, Utf8ToUtf16LE("Chello "));
    client->DoReceiveClipboardEX(peer, Utf8ToUtf16LE("Cbig "));
    client->DoReceiveClipboardEX(peer, Utf8ToUtf16LE("Eworld"));
    EXPECT_EQ(raised, (std::vector<std::string>{"hello ", "hello big ", "hello big world"}));
    EXPECT_EQ(peer->TakeClipboardPiece("", false), "");
}

}  // namespace
}  // namespace orvane
