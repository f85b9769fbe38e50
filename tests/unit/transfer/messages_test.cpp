// The transfer messages in both encodings, the defaults a reader assumes,
// and the chunk pack's header.

#include <gtest/gtest.h>

#include "session/protocol.h"
#include "transfer/transfer_messages.h"

namespace orvane {
namespace {

TEST(TransferMessages, TextAndJsonEncodingsFollowTheCatalogue) {
    // Each case pairs a message with its exact text frame and JSON form. The field order in both
    // follows the command, not the order of the Set calls.
    struct Case {
        TFtMessage message;
        const char* text;
        const char* json;
    } cases[] = {
        {TFtMessage("SendMeFile")
             .Set("CallerType", "C")
             .Set("Fname", "C:\\docs\\a.txt")
             .Set("FileId", "ID")
             .Set("DestPath", "/home/u/")
             .Set("Attempt", 1)
             .Set("LungChunk", 60000)
             .SetFlag("OnFileTransfer", true)
             .SetFlag("OnClipboard", false)
             .Set("FileCompression", "ZLIB"),
         "|SendMeFile|C|C:\\docs\\a.txt|ID|/home/u/|1|60000|0|1|ZLIB|",
         R"({"Command":"SendMeFile","CallerType":"C","FileId":"ID","Fname":"C:\\docs\\a.txt","DestPath":"/home/u/","Attempt":"1","LungChunk":"60000","OnFileTransfer":"1","OnClipboard":"0","FileCompression":"ZLIB"})"},
        // An empty destination is left out of the JSON form.
        {TFtMessage("ReceiveFile")
             .Set("Fname", "/a/b.zip")
             .Set("DestPath", "")
             .Set("Attempt", 2)
             .Set("LungChunk", 60000)
             .Set("FileSize", int64_t{5000000000})
             .SetFlag("OnFileTransfer", false)
             .SetFlag("OnClipboard", true),
         "|ReceiveFile|/a/b.zip||2|60000|5000000000|1|0|",
         R"({"Command":"ReceiveFile","Fname":"/a/b.zip","FileSize":"5000000000","Attempt":"2","LungChunk":"60000","OnFileTransfer":"0","OnClipboard":"1"})"},
        {TFtMessage("FileComplete").Set("CallerType", "H").Set("FileId", "X"),
         "|FileComplete|H|X|0|", R"({"Command":"FileComplete","CallerType":"H","FileId":"X"})"},
        {TFtMessage("ProgFile")
             .Set("FileId", "X")
             .Set("IdPeer", "7")
             .Set("FileSize", 10)
             .Set("Fname", "f")
             .Set("DestPath", "d")
             .Set("TransferType", "R")
             .Set("ByteReceive", 4)
             .Set("FileProg", 8)
             .SetFlag("OnClipboard", true)
             .Set("CallerType", "C")
             .Set("MSEcToReceiveChunk", 3)
             .Set("RealLengthLastChunk", 4)
             .SetFlag("OnFileTransfer", false),
         "|ProgFile|X|7|10|f|d|R|4|8|1|C|3|4|0|",
         R"({"Command":"ProgFile","CallerType":"C","TransferType":"R","FileId":"X","Fname":"f","FileSize":"10","DestPath":"d","FileProg":"8","ByteReceive":"4","MSEcToReceiveChunk":"3","RealLengthLastChunk":"4","OnFileTransfer":"0","OnClipboard":"1"})"},
        // Text only: the JSON form is the text frame.
        {TFtMessage("STDDFI").Set("FileId", "X"), "|STDDFI|X|", "|STDDFI|X|"},
        {TFtMessage("Checkusum10OK").Set("CallerType", "C").Set("FileId", "X").Set("ActChunk", 11),
         "|Checkusum10OK|C|X|11|", "|Checkusum10OK|C|X|11|"},
    };
    // In the SendMeFile text the flags come as "0|1" because OnClipboard is written before
    // OnFileTransfer, and flags become "1" or "0". FileComplete's text gains a trailing "0" that
    // was never set, while its JSON leaves it out.
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeText(c.message), c.text);
        // JSON writes every value as a string, numbers included, and omits an empty DestPath; the
        // text form keeps the empty field in its place.
        EXPECT_EQ(EncodeJson(c.message), c.json);
        // Both forms read back to the same values.
        const auto fromText = ParseText(TTextFrame(c.text));
        ASSERT_TRUE(fromText) << c.text;
        for (const auto& [key, value] : c.message.values)
            EXPECT_EQ(fromText->Str(key), value) << c.text << " " << key;
        // Text-only commands have a JSON column that starts with "|", so only real JSON objects
        // are parsed back.
        if (c.json[0] == '{') {
            const auto fromJson = ParseJson(*ParseJsonMessage(c.json));
            ASSERT_TRUE(fromJson) << c.json;
            // Empty values are skipped because the JSON form omits them.
            for (const auto& [key, value] : c.message.values)
                if (!value.empty() && key != "IdPeer") {  // ProgFile carries it in text only
                    EXPECT_EQ(fromJson->Str(key), value) << c.json << " " << key;
                }
        }
    }
}

TEST(TransferMessages, ReadersAssumeTheDefaults) {
    // JSON: a missing Attempt is 1, OnFileTransfer true, OnClipboard false.
    const auto j =
        ParseJson(*ParseJsonMessage(R"({"Command":"SendMeFile","FileId":"X","LungChunk":60000})"));
    ASSERT_TRUE(j);
    // A missing Attempt reads 1 and a missing OnFileTransfer reads true, while LungChunk given as
    // a JSON number still reads 60000.
    EXPECT_EQ(j->Int("Attempt", 0), 1);
    EXPECT_TRUE(j->Flag("OnFileTransfer"));
    EXPECT_FALSE(j->Flag("OnClipboard"));
    EXPECT_EQ(j->Int("LungChunk", 0), 60000);
    // Text: an attempt or chunk length that is no number reads 1, except the
    // chunk length of ReceiveFile, which falls back to the standard length.
    const auto t = ParseText(TTextFrame("|SendMeFile|C|a|X|d|x|y|0|1|ZLIB|"));
    // "x" and "y" sit where Attempt and LungChunk go, and both read 1.
    EXPECT_EQ(t->Int("Attempt", 0), 1);
    EXPECT_EQ(t->Int("LungChunk", 0), 1);
    const auto r = ParseText(TTextFrame("|ReceiveFile|a|d|1|zz|10|0|1|"));
    // "zz" sits in ReceiveFile's chunk length field, which reads ChunkLength instead of 1.
    EXPECT_EQ(r->Int("LungChunk", 0), ChunkLength);
    // A short ProgFile leaves the timing at 0 and OnFileTransfer false.
    const auto p = ParseText(TTextFrame("|ProgFile|X|7|10|f|d|R|4|8|1|C|"));
    // The frame ends after CallerType, so the timing fields read 0 and OnFileTransfer reads false.
    EXPECT_EQ(p->Int("MSEcToReceiveChunk", 0), 0);
    EXPECT_FALSE(p->Flag("OnFileTransfer"));
    // Other commands are not the engine's.
    EXPECT_FALSE(ParseText(TTextFrame("|HeartBeat|GUI|")));
    // A command outside the transfer set gives no message, and so does a Command that is not a
    // string.
    EXPECT_FALSE(ParseJson(*ParseJsonMessage(R"({"Command":"LogonActive"})")));
    EXPECT_FALSE(ParseJson(*ParseJsonMessage(R"({"Command":7})")));
}

TEST(ChunkPack, HeaderRoundTripsAndBadPacksAreNamed) {
    const std::string id = "0123456789ABCDEF0123456789ABCDEF";
    // The 48-byte header is the role (1 byte), the 32-character id, the chunk number in 9 digits
    // and the data length in 6 digits: "000004" for "data".
    const std::string pack = BuildChunkPack('C', id, 123456789, "data");
    EXPECT_EQ(pack.substr(0, 48), "C" + id + "123456789" + "000004");
    TChunkHeader h;
    std::string_view data;
    // A good pack gives back the header fields and a view of the bytes after the header.
    ASSERT_EQ(ParseChunkPack(pack, h, data), TChunkPackError::None);
    EXPECT_EQ(h.role, 'C');
    EXPECT_EQ(h.idFile, id);
    EXPECT_EQ(h.chunk, 123456789);
    EXPECT_EQ(data, "data");

    // Each case breaks one part of the pack. The cases are a 47-byte header, role "X" for "C", an
    // id of "g"s, and a chunk field at bytes 33 to 41 with a non-digit or all zeros. The last ones
    // are a length field at 42 to 47 with a non-digit, and data one byte longer or shorter than
    // the length says.
    struct Case {
        std::string pack;
        TChunkPackError error;
    } cases[] = {
        {pack.substr(0, 47), TChunkPackError::Short},
        {"X" + pack.substr(1), TChunkPackError::BadRole},
        {"C" + std::string(32, 'g') + pack.substr(33), TChunkPackError::BadId},
        {pack.substr(0, 33) + "00000000x" + pack.substr(42), TChunkPackError::BadNumber},
        {pack.substr(0, 33) + "000000000" + pack.substr(42), TChunkPackError::BadNumber},
        {pack.substr(0, 42) + "00000x" + pack.substr(48), TChunkPackError::BadLength},
        {pack + "more", TChunkPackError::LengthMismatch},
        {pack.substr(0, pack.size() - 1), TChunkPackError::LengthMismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseChunkPack(c.pack, h, data), c.error) << c.pack;
}

}  // namespace
}  // namespace orvane
