/*
 * Pins the wire formats shared with the peer and the send path that carries them. Text frames are
 * bar-separated fields with the command in field 1. Resolution lists, JSON messages, the binary
 * print-chunk and cursor-icon layouts and invitation tokens are each built and parsed against
 * fixed expected bytes. The SecureSend fixture runs SecureSendPackToPeer against a stub engine
 * with one known peer, h1, and a fake clock, so the tag and channel used for each pack type and
 * the retry timing can be checked without real waiting.
 */
#include "session/protocol.h"
#include "session/session_log_lines.h"

#include <gtest/gtest.h>

#include "session/secure_send.h"
#include "tests/support/recording_client.h"

namespace orvane {
namespace {

// In these cases IsCommand holds exactly for texts starting with a bar; a leading or trailing bar
// adds an empty field, and two bars in a row keep an empty field between them.
TEST(TextFrame, SplitsOnEveryBarKeepingEmptyFields) {
    struct {
        const char* text;
        std::vector<std::string> fields;
        bool command;
    } cases[] = {
        {"|CHMon|", {"", "CHMon", ""}, true},
        {"|ICHMonRes|1920|1080", {"", "ICHMonRes", "1920", "1080"}, true},
        {"|Key|UpEx|65||", {"", "Key", "UpEx", "65", "", ""}, true},
        {"HeartBeat|GUI", {"HeartBeat", "GUI"}, false},
        {"", {""}, false},
        {"{not json", {"{not json"}, false},
    };
    for (const auto& c : cases) {
        TTextFrame f(c.text);
        ASSERT_EQ(f.Count(), c.fields.size()) << c.text;
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(f.Field(i), c.fields[i]) << c.text;
        EXPECT_EQ(f.IsCommand(), c.command) << c.text;
    }
    // Field 0 is the empty text before the leading bar, so the command is field 1 and arguments
    // start at field 2.
    TTextFrame f("|Info|Screen|1920|x|");
    EXPECT_EQ(f.Command(), "Info");
    EXPECT_EQ(f.IntField(3, 0), 1920);
    EXPECT_EQ(f.IntField(4, 7), 7);   // not a number: the default
    EXPECT_EQ(f.IntField(40, 5), 5);  // missing: the default
    EXPECT_EQ(f.Field(40), "");
}

// Each built frame opens and closes with a bar, which TTextFrame reads back as empty first and
// last fields.
TEST(TextFrame, BuildsGoldenFrames) {
    EXPECT_EQ(Frame({"CHMon"}), "|CHMon|");
    EXPECT_EQ(Frame({"CVQuality", "VQ_Poor"}), "|CVQuality|VQ_Poor|");
    EXPECT_EQ(Frame({"Info", "Screen", "1920", "1080", "1", "0", "2"}),
              "|Info|Screen|1920|1080|1|0|2|");
    EXPECT_EQ(Frame({"Exec", "CCall"}), "|Exec|CCall|");
}

TEST(ResolutionList, KeepsWellFormedItemsAndReportsTheOthers) {
    std::vector<std::size_t> bad;
    // Items are separated by '<' and hold an id and a resolution around one ':'; "bad", "2:" and
    // "3:a:b" are dropped from the result.
    const auto modes = ParseResolutionList("0:1920x1080<1:1280x720<bad<2:<3:a:b<", &bad);
    EXPECT_EQ(modes, (std::vector<TVRTCScreenResolution>{{"0", "1920x1080"}, {"1", "1280x720"}}));
    EXPECT_EQ(bad, (std::vector<std::size_t>{1, 2, 3, 0}));
    // Writing the kept modes back ends each with '<'; the dropped items do not reappear.
    EXPECT_EQ(ResolutionList(modes), "0:1920x1080<1:1280x720<");
    EXPECT_TRUE(ParseResolutionList("").empty());
}

TEST(JsonMessages, BuildParseAndAcceptance) {
    // Quotes in the value are escaped and the slash is left as is.
    EXPECT_EQ(SimulateInputMessage("a/b \"c\"", "00000409"),
              R"({"Command":"SimulateInput","Value":"a/b \"c\"","KeyboardLayout":"00000409"})");
    EXPECT_EQ(LogonActiveMessage("pw"), R"({"Command":"LogonActive","Text":"pw"})");
    EXPECT_EQ(LogonActiveMessage("pw", true),
              R"({"Command":"LogonActive","Text":"pw","Status":"1"})");
    // Only text that is a JSON object from its first character is accepted: an array, a leading
    // space and broken text all fail.
    EXPECT_TRUE(ParseJsonMessage(R"({"Command":"X"})"));
    EXPECT_FALSE(ParseJsonMessage("{broken"));
    EXPECT_FALSE(ParseJsonMessage("[1]"));
    EXPECT_FALSE(ParseJsonMessage(" {}"));
}

TEST(Layouts, PrintChunkAndCursorIconRoundTripAndRejectBrokenOnes) {
    TPrintChunk c{"DOC000000000000042", 2, 5, std::string("pdf\0bytes", 9), "ABCDEF"};
    const std::string wire = BuildPrintChunk(c);
    // The same 30-character header as in the print relay tests: id, 002 and 005 as three digits,
    // then 9 for the nine data bytes including the NUL.
    EXPECT_EQ(wire.substr(0, 30), "DOC000000000000042002005000009");
    const auto back = ParsePrintChunk(wire);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->idFile, c.idFile);
    EXPECT_EQ(back->chunk, 2);
    EXPECT_EQ(back->numChunks, 5);
    EXPECT_EQ(back->data, c.data);
    EXPECT_EQ(back->checksum, "ABCDEF");
    // One byte short of the 30-character header fails, and so does a header announcing 999999 data
    // bytes followed by far fewer.
    EXPECT_FALSE(ParsePrintChunk(wire.substr(0, 29)));
    EXPECT_FALSE(ParsePrintChunk("DOC000000000000042002005999999short"));

    TCursorIcon icon{"CUSTOM", 300, 7, "\x89PNG..."};
    const std::string iconWire = BuildCursorIcon(icon);
    // The six-letter name is followed by each hotspot as two bytes, high byte first: 300 is 0x01
    // 0x2C and 7 is 0x00 0x07.
    EXPECT_EQ(iconWire.substr(0, 10), std::string("CUSTOM\x01\x2C\x00\x07", 10));
    const auto iconBack = ParseCursorIcon(iconWire);
    ASSERT_TRUE(iconBack);
    EXPECT_EQ(iconBack->hotspotX, 300);
    EXPECT_EQ(iconBack->hotspotY, 7);
    EXPECT_EQ(iconBack->png, icon.png);
    // A 10-byte input, the size of the header alone, is refused.
    EXPECT_FALSE(ParseCursorIcon(std::string(10, 'x')));
}

TEST(InvitationToken, XorsTheLowBytesWithTheSharedKey) {
    const TInviteKey key = {0, 0, 0, 0, 0, 0, 0, 0};
    // 2025-01-31 12:00:00 UTC + 60 minutes.
    const auto now = std::chrono::system_clock::from_time_t(1738324800);
    // With a zero key the token is the hex of the text itself.
    EXPECT_EQ(InvitationToken(now, "12", "pw", key),
              "3230323530313331313330303030"
              "3132"
              "7077");
    const TInviteKey other = {1, 0, 0, 0, 0, 0, 0, 0};
    // A key whose first byte is 1 changes only the lowest bit of the first output byte, hex 32 to
    // 33, while the second byte stays 30, so key bytes line up with the token's bytes from the
    // start.
    EXPECT_EQ(InvitationToken(now, "", "", other).substr(0, 4), "3330");
}

class SecureSend : public ::testing::Test {
  protected:
    // The stub engine is shared, so each test resets its refusal flag, its record of sent data and
    // its refusal counter first.
    void SetUp() override {
        test::StubEngine().refuse = false;
        test::StubEngine().sent.clear();
        test::StubEngine().sendsRefused = 0;
        client->withEngine = true;
        peer = TPeer::Create(client, "h1", 0, "PC", TPType_Host);
        // Only h1 resolves to a peer; any other id finds none.
        ctx.findPeer = [this](const std::string& id) {
            return id == "h1" ? IPeerPtr(peer) : nullptr;
        };
        ctx.log = [this](const std::string& line, bool) { logged.push_back(line); };
        // A fake clock: every pause moves it on, nothing really waits.
        ctx.now = [this] { return std::chrono::steady_clock::time_point(elapsed); };
        // sleep advances elapsed instead of waiting, so the clock and the pause count show exactly
        // how the retries were spaced.
        ctx.sleep = [this](std::chrono::milliseconds d) {
            elapsed += d;
            ++pauses;
        };
    }
    std::shared_ptr<test::RecordingClient> client = std::make_shared<test::RecordingClient>();
    std::shared_ptr<TPeer> peer;
    TSendContext ctx;
    std::vector<std::string> logged;
    std::chrono::milliseconds elapsed{0};
    int pauses = 0;
};

TEST_F(SecureSend, EachPackTypeTakesItsTagAndChannel) {
    uint64_t channel = 0;
    struct {
        int type;
        std::string expected;
    } cases[] = {
        {PkT_TXT, "0|Req|Screen|"},      {PkT_CLipTXT, "4clip"},
        {PkT_ClipFile, "9clip"},         {PkT_Icon, "6clip"},
        {PkT_DesktopEvent, "3clip"},     {PkT_ChatMSG, "5clip"},
        {PkT_FileToPrintChunk, "8clip"}, {PkT_FileList, "clip"},
        {PkT_FileListOO, "clip"},
    };
    // The text argument travels only for PkT_TXT, tagged 0; the other types send the last string
    // with a one-digit tag, except both file-list types, which send it with no tag.
    for (const auto& c : cases) {
        test::StubEngine().sent.clear();
        ASSERT_TRUE(
            SecureSendPackToPeer(ctx, "h1", c.type, "|Req|Screen|", channel, false, "clip", 3000));
        EXPECT_EQ(test::StubEngine().sent, std::vector<std::string>{c.expected}) << c.type;
    }
    // Clipboard text is cut to 63000 bytes.
    test::StubEngine().sent.clear();
    ASSERT_TRUE(SecureSendPackToPeer(ctx, "h1", PkT_CLipTXT, "", channel, false,
                                     std::string(63001, 'x'), 3000));
    // 63001 bytes go in, and the one-byte tag plus 63000 bytes of text gives 63001 sent, so one
    // byte was cut.
    EXPECT_EQ(test::StubEngine().sent.at(0).size(), 63001u);  // tag + 63000
    // A file chunk on a channel of its own, opened once.
    test::StubEngine().sent.clear();
    // With true the send opens a channel of its own: channel becomes non-zero, the chunk is tagged
    // 1 and the creation is logged.
    ASSERT_TRUE(SecureSendPackToPeer(ctx, "h1", PkT_FileChunk, "", channel, true, "chunk", 3000));
    EXPECT_NE(channel, 0u);
    EXPECT_EQ(test::StubEngine().sent, std::vector<std::string>{"1chunk"});
    EXPECT_EQ(logged.back().rfind(session_lines::kDataChannelCreated, 0), 0u);
    // No send needed a retry, so the fake clock never paused.
    EXPECT_EQ(pauses, 0);
}

TEST_F(SecureSend, RetriesEvery50msUntilTheTimeOut) {
    uint64_t channel = 0;
    test::StubEngine().refuse = true;
    EXPECT_FALSE(SecureSendPackToPeer(ctx, "h1", PkT_TXT, "|X|", channel, false, "", 3000));
    // Attempts at 0, 50, ..., 3050 ms: the time-out is checked before each pause,
    // and only an elapsed time above it stops the retries.
    EXPECT_EQ(test::StubEngine().sendsRefused, 62);
    // One pause between each pair of attempts and none after the last: 62 attempts, 61 pauses of
    // 50 ms.
    EXPECT_EQ(pauses, 61);
}

TEST_F(SecureSend, FailsAtOnceForUnknownOrClosedPeersAndUnknownTypes) {
    uint64_t channel = 0;
    // An unknown peer, the unknown types 10 and -1, and a peer that is closed, disconnected or
    // failed all fail before sending anything, so nothing pauses.
    EXPECT_FALSE(SecureSendPackToPeer(ctx, "nobody", PkT_TXT, "|X|", channel, false, "", 3000));
    EXPECT_FALSE(SecureSendPackToPeer(ctx, "h1", 10, "|X|", channel, false, "", 3000));
    EXPECT_FALSE(SecureSendPackToPeer(ctx, "h1", -1, "|X|", channel, false, "", 3000));
    for (TPeerConnectionStatus s : {pcCLOSED, pcDISCONNECTED, pcFAILED}) {
        peer->SetConnectionStatus(s);
        EXPECT_FALSE(SecureSendPackToPeer(ctx, "h1", PkT_TXT, "|X|", channel, false, "", 3000));
    }
    EXPECT_EQ(pauses, 0);
    EXPECT_TRUE(test::StubEngine().sent.empty());
}

}  // namespace
}  // namespace orvane
