/*
 * Pins down the exact JSON text of outgoing pipe messages, how chat and clipboard-file messages
 * from the host are read, and ParseJson against the throwing parse of the library's ordered_json,
 * including its depth bound and errors that quote no input. Finally it checks that TLineFramer
 * splits a byte stream into lines at CRLF however the stream is chunked, and drops over-long lines
 * while keeping its buffer within the cap.
 */
#include "app/json_parse.h"
#include "pipe/pipe_log_lines.h"
#include "pipe/pipe_messages.h"

#include <gtest/gtest.h>

#include "pipe/line_framer.h"
#include "tests/unit/pipe/pipe_fixture.h"

namespace orvane {
namespace {

using namespace pipemsg;

// The comparison is textual, so key order, quoting and the fact that numbers go out as strings are
// all part of what is checked; the 5000000000 file size needs 64 bits, and only the Candidate
// label is a bare number.
TEST(OutgoingMessages, GoldenLines) {
    struct {
        std::string actual, expected;
    } cases[] = {
        {Foreground(4242), R"({"command":"SEMEFO","WinHandle":"4242"})"},
        {WakeUp(77), R"({"command":"WAKEUPME","handle":"77"})"},
        {GoInForeground(), R"({"command":"GOFOGRD"})"},
        {RequestABGroups(), R"({"command":"GRPADB"})"},
        {AddHostToAddressBook("123", "pw", "7"),
         R"({"command":"ADDTAB","idhost":"123","passwordhost":"pw","idgroup":"7"})"},
        {ConnectionStats("123", "G", "relay", "1.2.3.4", "udp", "host", "10.0.0.1", "tcp",
                         "5.6.7.8"),
         R"({"command":"CONSTAT","RemoteHost":"123","GuidHost":"G","RemoteCandidateType":"relay",)"
         R"("RemoteCandidateIp":"1.2.3.4","RemoteCandidateProtocol":"udp","LocalCandidateType":"host",)"
         R"("LocalCandidateIp":"10.0.0.1","LocalCandidateProtocol":"tcp","RemoteIP":"5.6.7.8"})"},
        {FileTransfer("ABC", "a.txt", "/tmp/in", 42, "123", "RECEIVE", "TRANSFERING", 5000000000LL,
                      true, false),
         R"({"command":"FILETRANS","idfile":"ABC","FileName":"a.txt","destination":"/tmp/in",)"
         R"("progress":"42","control":"123","operation":"RECEIVE","status":"TRANSFERING",)"
         R"("filesize":"5000000000","OnClipboard":"1","DragDropFile":"0"})"},
        {RevertConnection("123", true, false, true, {}),
         R"({"command":"INVCON","idhost":"123","AllowOnlyVieving":"0","AllowFileSharing":"0",)"
         R"("ShareClipboard":"1","Monitors":[]})"},
        {RevertConnection("123", false, true, false, {"1", "2"}),
         R"({"command":"INVCON","idhost":"123","AllowOnlyVieving":"1","AllowFileSharing":"1",)"
         R"("ShareClipboard":"0","Monitors":["1","2"]})"},
        {StopToReceiveClipboard(), R"({"command":"STOCLIP"})"},
        {CreateSuccess("answer", "v=0\r\na=x/y\r\n"),
         R"({"command":"createsuccess","type":"answer","sdp":"v=0\r\na=x/y\r\n"})"},
        {Candidate(0, "0", "candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host"),
         R"({"command":"candidate","label":0,"id":"0","candidate":"candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host"})"},
        {ConnectedToHost("123"), R"({"command":"CONTOHOST","id":"123"})"},
        {DisconnectedFromHost("123", 3600, "S1"),
         R"({"command":"DISTOHOST","target_host_id":"123","effective_time":"3600","session_id":"S1"})"},
        {Answer("123", "VQ_Highest"),
         R"({"command":"Answer","id":"123","VideoQuality":"VQ_Highest"})"},
        {CreateChat("123"), R"({"command":"CRECHAT","id":"123"})"},
        {OpenChat("123"), R"({"command":"OPENCHAT","id":"123"})"},
        {AddNote("123", "S1", "fixed \"it\"", false),
         R"({"command":"ADDNOTE","id_host":"123","id_session":"S1","note":"fixed \"it\""})"},
        {AddNote("123", "S1", "n", true),
         R"({"command":"ADDNOTE","id_host":"123","id_session":"S1","note":"n","ticket_solved":"1"})"},
        {DisableNote(), R"({"command":"DISNOTE"})"},
        {TicketSolved(), R"({"command":"CHTHSTA","status":"3"})"},
        {AutoElevate("admin", "pw", "CORP"),
         R"({"command":"AUTOELEVATE","username":"admin","password":"pw","domain":"CORP"})"},
        {Rights("123", true, false, true),
         R"({"command":"RIGHTS","id":"123","AllowControl":"1","AllowFileSharing":"0","ShareClipboard":"1"})"},
        {PrintedDocument("123", "/tmp/doc.pdf", "Invoice"),
         R"({"command":"REFTOP","id":"123","FileName":"/tmp/doc.pdf","TitleDoc":"Invoice"})"},
        {*PrintProgress("123", 1), R"({"command":"REFTOP","id":"123","op":"OPSHOWP"})"},
        {ClipboardText("h1", "PC", "héllo"),
         R"({"command":"PREPARECLIPFILE","peer":"h1","device":"PC","clipboardtype":"CLIPTXT","txt":"héllo"})"},
        // Invalid UTF-8 from a peer is replaced, never thrown.
        {ConnectedToHost("a\xff"), "{\"command\":\"CONTOHOST\",\"id\":\"a\xEF\xBF\xBD\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    // Progress 0 gives OPSHOW, 1 gives OPSHOWP and 4 gives OPCLOSE, while 2 has no message and
    // yields an empty optional.
    EXPECT_FALSE(PrintProgress("123", 2));
    EXPECT_EQ(*PrintProgress("123", 0), R"({"command":"REFTOP","id":"123","op":"OPSHOW"})");
    EXPECT_EQ(*PrintProgress("123", 4), R"({"command":"REFTOP","id":"123","op":"OPCLOSE"})");

    // time is left unset and is left out of the output, while the room's unset startTime still
    // appears as "" because hasRoom is true.
    TChatFields chat;
    chat.text = "hi";
    chat.IdHostChat = "123";
    chat.hasRoom = true;
    chat.ownerAdmin = "op";
    chat.peers = {"a", "b"};
    EXPECT_EQ(ReceiveChat(chat),
              R"({"command":"RECEIVECHATMSG","msgtopeer":{"text":"hi","IdHostChat":"123",)"
              R"("chatRoomInfo":{"ownerAdmin":"op","startTime":"","peers":["a","b"]}}})");
}

// A fixture only so that the log can be checked with Logged.
class ChatFromTheHost : public test::PipeFixture {};

// A chat message from the host: JSON nested too deeply is refused whole; a
// text that is an object is refused alone (the rest of the message goes on).
TEST_F(ChatFromTheHost, DeepOrStructuredTextIsRefused) {
    // Nesting past the bound refuses the whole message and logs the refusal.
    EXPECT_FALSE(ChatFieldsFromMessage(R"({"text":)" + std::string(100000, '[') +
                                       std::string(100000, ']') + "}"));
    EXPECT_TRUE(
        Logged("[ChatFieldsFromMessage] a chat message nested deeper than 32 levels: refused"));
    // A text that is an object becomes "" with a log line, and a peer that is an object is
    // dropped, while time and the string peers are kept.
    const auto chat = ChatFieldsFromMessage(
        R"({"text":{"a":[1]},"time":"10:00","chatRoomInfo":{"peers":["a",{}]}})");
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->text, "");
    EXPECT_EQ(chat->time, "10:00");
    EXPECT_EQ(chat->peers, std::vector<std::string>{"a"});
    EXPECT_TRUE(Logged(R"([JsonText] "text" is an object, not a text: ignored)"));
    // Input that is not JSON is taken as the chat text itself.
    EXPECT_EQ(ChatFieldsFromMessage("plain words")->text, "plain words");
}

class ClipboardFilesMessage : public test::PipeFixture {};

TEST_F(ClipboardFilesMessage, CopiesFilesWithSizeAndFoldersWithPath) {
    // The file with a size is kept, the file without fSize is dropped, the folder with an empty
    // name is kept with filesize "0", and the entry with fSize "-1" is dropped.
    const std::string description =
        R"({"numfiles":"4","file0":{"filename":"a.txt","fSize":"10","type":"F","lastWrite":"t0"},)"
        R"("file1":{"filename":"empty.txt","type":"F"},)"
        R"("file2":{"filename":"","folder":"docs","relativepath":"x","type":"D"},)"
        R"("file3":{"filename":"z","fSize":"-1"}})";
    EXPECT_EQ(
        *ClipboardFiles("h1", "PC", description),
        R"({"command":"PREPARECLIPFILE","peer":"h1","device":"PC","clipboardtype":"CLIPFILE",)"
        R"("files":[{"filename":"a.txt","filesize":"10","type":"F","lastWRite":"t0"},)"
        R"({"filename":"","folder":"docs","relativepath":"x","filesize":"0","type":"D","lastWRite":""}]})");
    // A zero count and a non-JSON description both give no message and log kNoClipboardFile.
    EXPECT_FALSE(ClipboardFiles("h1", "PC", R"({"numfiles":"0"})"));
    EXPECT_FALSE(ClipboardFiles("h1", "PC", "garbage"));
    EXPECT_TRUE(Logged(pipe_lines::kNoClipboardFile));
}

// The parse without exceptions accepts what the library's throwing parse
// accepts, with the same document; for a text that is not JSON it says where,
// never quoting the text (a line may carry a password).
TEST(ParseJson, MatchesTheThrowingParse) {
    // Covers an empty text, whitespace, trailing data, a number that overflows a double, invalid
    // UTF-8 inside a string, a raw tab inside a string and two documents in a row.
    const std::vector<std::string> texts = {
        R"({"command":"HELLO","n":1.5,"a":[true,null,{}]})",
        R"(["x", 2])",
        "  42  ",
        R"("\u00e9")",
        "",
        "   ",
        "{",
        R"({"a":1}})",
        "{\"a\" 1}",
        "nul",
        "1e999",
        "\"\xff\"",
        R"({"a":"b")",
        "[1,]",
        "{} {}",
        "\"tab\there\"",
    };
    for (const std::string& text : texts) {
        std::string expectedError;
        ordered_json expected;
        try {
            // The library's throwing parse is the reference: any exception means the text must be
            // refused.
            expected = ordered_json::parse(text);
        } catch (const std::exception& e) {
            expectedError = e.what();
        }
        // This sentinel shows that a refused parse leaves the output untouched.
        ordered_json got = "untouched";
        std::string error;
        const bool ok = ParseJson(text, got, error);
        EXPECT_EQ(ok, expectedError.empty()) << text;
        if (ok)
            EXPECT_EQ(got, expected) << text;
        else {
            // Every refusal begins with "not JSON" and gives a byte offset instead of quoting the
            // text.
            EXPECT_EQ(error.rfind("not JSON", 0), 0u) << text << ": " << error;
            EXPECT_NE(error.find("(at byte "), std::string::npos) << error;
            EXPECT_EQ(got, "untouched") << text;
        }
    }
}

// Nesting is bounded when the text is read: a document nested 100 000 deep
// would overflow the stack when written out again, the first time it is logged
// or passed on. A password cut by a control character stays out of the error.
TEST(ParseJson, DepthIsBoundedAndErrorsQuoteNothing) {
    const auto nested = [](int depth, const char* open, const char* close) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += open;
        for (int i = 0; i < depth; ++i)
            s += close;
        return s;
    };
    ordered_json got;
    std::string error;
    // Exactly kMaxJsonDepth levels are accepted; written out again, that is one "[" and one "]"
    // per level.
    EXPECT_TRUE(ParseJson(nested(kMaxJsonDepth, "[", "]"), got, error));
    EXPECT_EQ(got.dump().size(), 2u * kMaxJsonDepth);
    // One level too many, 100000 arrays, and 100000 objects under a key are all refused with the
    // same reason.
    for (const std::string& deep : {nested(kMaxJsonDepth + 1, "[", "]"), nested(100000, "[", "]"),
                                    "{\"text\":" + nested(100000, "{\"a\":", "}") + "}"}) {
        error.clear();
        EXPECT_FALSE(ParseJson(deep, got, error));
        EXPECT_NE(error.find("nested deeper than 32 levels"), std::string::npos) << error;
    }
    // A raw U+0001 in the middle of the password makes the line invalid JSON.
    EXPECT_FALSE(
        ParseJson("{\"command\":\"HELLO\",\"hostpassword\":\"Secr3tPw\x01rest\"}", got, error));
    EXPECT_EQ(error.find("Secr3t"), std::string::npos) << error;
    EXPECT_NE(error.find("control character"), std::string::npos) << error;
}

TEST(LineFramer, CutsAtCrLfAcrossAnyChunking) {
    // Includes an empty line, and a lone CR inside a string that does not end a line; only CR
    // followed by LF does.
    const std::string stream = "{\"a\":1}\r\n{\"b\":2}\r\n\r\n{\"c\":\"x\ry\"}\r\n";
    // Every way of cutting the stream in two, and byte by byte.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        TLineFramer f;
        auto r1 = f.Feed(std::string_view(stream).substr(0, cut));
        auto r2 = f.Feed(std::string_view(stream).substr(cut));
        // Lines from the two feeds, joined, must equal the lines of the unsplit stream.
        std::vector<std::string> lines = r1.lines;
        lines.insert(lines.end(), r2.lines.begin(), r2.lines.end());
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "", "{\"c\":\"x\ry\"}"}))
            << cut;
    }
    TLineFramer f;
    std::vector<std::string> lines;
    for (char c : stream)
        for (auto& l : f.Feed(std::string_view(&c, 1)).lines)
            lines.push_back(l);
    EXPECT_EQ(lines.size(), 4u);
    // Fed a byte at a time, the same four lines come out, and nothing is left pending.
    EXPECT_EQ(f.PendingSize(), 0u);
}

TEST(LineFramer, OverlongLineIsDroppedAndTheStreamResynchronises) {
    // Cap of 16 bytes per line.
    TLineFramer f(16);
    auto r = f.Feed("0123456789");
    EXPECT_TRUE(r.lines.empty());
    // 10 pending plus 14 new bytes is 24, over the cap, so the line is dropped; the buffer is
    // emptied even though the CR's LF has not come yet.
    r = f.Feed("0123456789abc\r");  // over the cap: dropped, CR at the edge
    EXPECT_EQ(r.dropped, 1u);
    EXPECT_EQ(f.PendingSize(), 0u);
    // The LF that completes the dropped line's CRLF ends it, so the next line, "ok", comes out
    // intact.
    r = f.Feed("\nok\r\n");
    EXPECT_EQ(r.lines, std::vector<std::string>{"ok"});
    // An over-long line inside one chunk, between two good ones.
    r = f.Feed("a\r\n" + std::string(100, 'x') + "\r\nb\r\n");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.dropped, 1u);
    // Memory stays bounded however long the line runs.
    for (int i = 0; i < 1000; ++i)
        f.Feed(std::string(1000, 'y'));
    // A million bytes with no line end leave at most the cap pending.
    EXPECT_LE(f.PendingSize(), 16u);
    // "tail" ends the over-long line, so it is dropped, and only "next" comes out.
    EXPECT_EQ(f.Feed("tail\r\nnext\r\n").lines, std::vector<std::string>{"next"});
}

}  // namespace
}  // namespace orvane
