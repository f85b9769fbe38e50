/*
 * Drives TPipeDispatcher one JSON line at a time, as the parent sends them, and checks through
 * RecordingView which view and viewer calls follow, which GV_ globals change and what reaches the
 * log. The clock and the time zone are fixed, so times derived from "now" can be compared exactly.
 * Before HELLO, peer messages are held in a bounded queue; HELLO configures the view in a fixed
 * order and then replays them. Malformed, deeply nested or structured values are refused with a
 * log line, and the next good line still works. The last test checks the ICE credential scrambling
 * round trip.
 */
#include "pipe/pipe_dispatcher.h"
#include "pipe/pipe_log_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/text_codec.h"
#include "pipe/ice_credentials.h"
#include "tests/unit/pipe/pipe_fixture.h"
#include "tests/unit/pipe/recording_view.h"

namespace orvane {
namespace {

using test::RecordingView;
using ::testing::ElementsAre;

// A fixed "now", so that lastContact offsets and the history timestamp come out as exact values.
const auto kFixedNow =
    std::chrono::system_clock::from_time_t(1738367998);  // 2025-01-31 23:59:58 UTC

class Dispatcher : public test::PipeFixture {
  protected:
    void SetUp() override {
        PipeFixture::SetUp();
        // With TZ set to UTC and tzset called, the local-time formatting of kFixedNow gives the
        // same digits on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    RecordingView view;
    // The dispatcher gets the ICE key that the test uses to scramble credentials, and a clock that
    // always returns kFixedNow.
    TPipeDispatcher dispatcher{&view, kDefaultIceKey, [] { return kFixedNow; }};
};

TEST_F(Dispatcher, HelloConfiguresInOrderAndReplaysQueuedPeerMessages) {
    dispatcher.ProcessLine(R"({"command":"message","from":"h1","type":"offer"})");
    dispatcher.ProcessLine(R"({"command":"message","from":"h1","type":"candidate"})");
    // Peer messages that come before HELLO cause no view calls; both wait in the queue.
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(dispatcher.PendingPeerMessageCount(), 2u);

    // Server credentials arrive scrambled with the dispatcher's own key; the test expects them
    // unscrambled in the view's server list.
    const std::string user = ScrambleCredential("operator", kDefaultIceKey);
    const std::string pass = ScrambleCredential("s3cret-long-password", kDefaultIceKey);
    // Some values are deliberately bad: a height of "x", "true" rather than "1" for
    // ConfirmClosing, and a second server with port "x" and no type.
    dispatcher.ProcessLine(
        R"({"command":"HELLO","THUMBNAIL_WIDTH":"320","THUMBNAIL_HEIGHT":"x","dbuserpath":"/d/db",)"
        R"("SystemAudioEnabled":"1","Rendering":"RenderOpenGL","Videoquality":"VQ_Medium",)"
        R"("ComputerName":"ws-1","PromptForNote":"1","ConfirmClosing":"true","IsNotElevated":"1",)"
        R"("id_ticket":"T-9","hostpassword":"hp","language":"Italian",)"
        R"("servers":[{"url":"turn:10.0.0.1:3478","type":"turn","transport":"udp","port":"3478",)"
        R"("username":")" +
        user + R"(","password":")" + pass +
        R"("},)"
        R"({"url":"stun:10.0.0.2","port":"x"}]})");

    // The order is fixed, and the queued peer messages are replayed only after InitializeWindow
    // and ShowMainForm, in the order they arrived.
    EXPECT_THAT(
        view.calls,
        ElementsAre("SetRTCViewer", "EnableMuteButton", "ChangeRenderMode RenderOpenGL",
                    "CreateAndStartAllThread", "VideoParameter VQ_Medium", "EnableElevateButton",
                    "IceServers 2", "InitializeWindow", "ShowMainForm",
                    R"(Peer {"command":"message","from":"h1","type":"offer"})",
                    R"(Peer {"command":"message","from":"h1","type":"candidate"})"));
    EXPECT_TRUE(GV_HelloReceived);
    EXPECT_TRUE(GV_WindowInitialized);
    EXPECT_TRUE(GV_ActionDone);
    EXPECT_EQ(GV_ThumbnailWidth, 320);
    // A non-numeric height reads as 0 and does not stop HELLO.
    EXPECT_EQ(GV_ThumbnailHeight, 0);
    EXPECT_EQ(GV_DbUserPath, "/d/db");
    EXPECT_TRUE(GV_SystemAudioEnabled);
    EXPECT_EQ(GV_ComputerName, "ws-1");
    EXPECT_TRUE(GV_PromptForNote);
    // Only "1" sets a flag; "true" leaves ConfirmClosing false.
    EXPECT_FALSE(GV_ConfirmClosing);
    EXPECT_TRUE(GV_IsNotElevated);
    EXPECT_EQ(GV_IdTicket, "T-9");
    EXPECT_EQ(GV_Language, "Italian");

    ASSERT_EQ(view.iceServers.size(), 2u);
    // Servers are keyed by their position in the array, written as text: "0", "1".
    const CT_IceServer& turn = view.iceServers.at("0");
    EXPECT_EQ(turn.URL, "turn:10.0.0.1:3478");
    EXPECT_EQ(turn.TType, "turn");
    EXPECT_EQ(turn.Transport, "udp");
    EXPECT_EQ(turn.port, 3478);
    EXPECT_EQ(turn.username, "operator");
    EXPECT_EQ(turn.password, "s3cret-long-password");
    // The second server is kept even with a non-numeric port, which reads as 0.
    EXPECT_EQ(view.iceServers.at("1").port, 0);

    const std::string log = Log();
    EXPECT_NE(log.find("peer message queued until the window is initialized (2)"),
              std::string::npos);
    EXPECT_NE(log.find("[TPipeServer.FlushPendingPeerMessages] processing 2 queued peer messages"),
              std::string::npos);
    EXPECT_NE(log.find("HELLOC set id ticket T-9"), std::string::npos);
    // Credentials never reach the log.
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    // The scrambled form of the password must stay out of the log as well.
    EXPECT_EQ(log.find(pass), std::string::npos);

    // After HELLO, peer messages go straight through.
    view.calls.clear();
    // Once HELLO has been handled, even a peer message without "from" goes straight to the view.
    dispatcher.ProcessLine(R"({"command":"message","type":"answer"})");
    EXPECT_THAT(view.calls, ElementsAre(R"(Peer {"command":"message","type":"answer"})"));
}

TEST_F(Dispatcher, HelloWithoutUsableServersSaysSo) {
    // An empty server list logs NO ICE SERVERS and makes no IceServers call at all.
    dispatcher.ProcessLine(R"({"command":"HELLO","servers":[]})");
    EXPECT_TRUE(Logged("[TPipeServer.CPipeToServiceDataIn] NO ICE SERVERS"));
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "IceServers 0"), 0);
}

TEST_F(Dispatcher, CommandNamesAreExactAndMsgWins) {
    // Lowercase "gofogrd" does nothing: command names are matched by case. When both keys are
    // present, "msg" is used over "command", so the third line brings the app to the front.
    dispatcher.ProcessLine(R"({"command":"gofogrd"})");
    dispatcher.ProcessLine(R"({"command":"UNKNOWN"})");
    dispatcher.ProcessLine(R"({"command":"DISEXT","msg":"GOFOGRD"})");
    EXPECT_THAT(view.calls, ElementsAre("BringAppToFront"));
    dispatcher.ProcessLine(R"({"msg":"DISEXT"})");
    // DISEXT closes without any question (not even the ticket's).
    EXPECT_THAT(view.calls, ElementsAre("BringAppToFront", "CloseWithoutQuestions"));
    // An unknown command leaves no trace of its name in the log.
    EXPECT_EQ(Log().find("UNKNOWN"), std::string::npos);
}

TEST_F(Dispatcher, MalformedLinesChangeNothingButTheLog) {
    // Non-JSON, an unclosed object, an array, a bare string, an object without a command, a
    // numeric command, and a null command with an object msg.
    const char* bad[] = {
        "not json",          "{\"command\":\"HELLO\"",           "[\"HELLO\"]", "\"HELLO\"", "{}",
        R"({"command":42})", R"({"command":null,"msg":{"a":1}})"};
    for (const char* line : bad)
        dispatcher.ProcessLine(line);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_FALSE(GV_HelloReceived);
    const std::string log = Log();
    // Parse failures are logged with the "EX " marker.
    EXPECT_NE(log.find("[TPipeServer.CPipeToServiceDataIn] EX "), std::string::npos);
}

// errorcode may be a string or a number; codes 1, 2 and 4 each have their own warning, while 3, a
// missing code and a non-numeric code all fall back to the generic failure box.
TEST_F(Dispatcher, AutoElevateErrorsPickTheirMessage) {
    struct {
        const char* line;
        const char* box;
    } cases[] = {
        {R"({"command":"AUTOELEVATEERR","errorcode":"1"})",
         "Box 1 Warning: The administrator credentials are incorrect"},
        {R"({"command":"AUTOELEVATEERR","errorcode":2})",
         "Box 1 Warning: The specified user is not an administrator"},
        {R"({"command":"AUTOELEVATEERR","errorcode":"4"})",
         "Box 1 Warning: The remote user denied the elevation request"},
        {R"({"command":"AUTOELEVATEERR","errorcode":"3"})",
         "Box 2 Orvane Remote: Elevation failed"},
        {R"({"command":"AUTOELEVATEERR"})", "Box 2 Orvane Remote: Elevation failed"},
        {R"({"command":"AUTOELEVATEERR","errorcode":"x"})",
         "Box 2 Orvane Remote: Elevation failed"},
    };
    for (const auto& c : cases) {
        view.calls.clear();
        dispatcher.ProcessLine(c.line);
        EXPECT_THAT(view.calls, ElementsAre(c.box)) << c.line;
    }
    // At least one case without a usable code is logged with code 0.
    EXPECT_TRUE(Logged("[TPipeServer] GC_AUTOLEVATE_ERR code=0"));
}

TEST_F(Dispatcher, ActionDoneSetsTheFlagsAndReleasesScreenshots) {
    // Set beforehand so the test can see ACTDONE clear it.
    GV_NoteSuccess = true;
    dispatcher.ProcessLine(R"({"command":"ACTDONE","OP":"DISTOHOST"})");
    EXPECT_TRUE(GV_ActionDone);
    EXPECT_FALSE(GV_NoteSuccess);
    // Only the UPDSST operation releases the shared screenshot, and note_success "1" sets the flag
    // again.
    dispatcher.ProcessLine(R"({"command":"ACTDONE","OP":"UPDSST","note_success":"1"})");
    EXPECT_TRUE(GV_NoteSuccess);
    EXPECT_THAT(view.calls, ElementsAre("ReleaseSharedScreenshot"));
}

TEST_F(Dispatcher, HostOnlineMovesTheLastContact) {
    view.GetViewer();
    dispatcher.ProcessLine(R"({"command":"ISHOSTON","online":"0"})");
    dispatcher.ProcessLine(R"({"command":"ISHOSTON"})");
    // An online value of "0", or none at all, leaves the viewer untouched.
    EXPECT_TRUE(view.viewer.calls.empty());
    dispatcher.ProcessLine(R"({"command":"ISHOSTON","online":"1"})");
    // A host that is online moves lastContact 6000 ms past now; once the host device is "MAC" the
    // offset is 15000 ms.
    EXPECT_EQ(view.viewer.lastContact, kFixedNow + std::chrono::milliseconds(6000));
    view.viewer.host.device = "MAC";
    dispatcher.ProcessLine(R"({"command":"ISHOSTON","online":"1"})");
    EXPECT_EQ(view.viewer.lastContact, kFixedNow + std::chrono::milliseconds(15000));
}

TEST_F(Dispatcher, ChatIsRebuiltWithOnlyThePresentKeys) {
    view.GetViewer();
    // The unknown "extra" key is dropped, the number 2 among the peers becomes the text "2", keys
    // come out as time, text, chatRoomInfo, and the slash is not escaped.
    dispatcher.ProcessLine(
        R"({"command":"SENDCHATMSG","text":"hi / there","time":"10:00","extra":"x",)"
        R"("chatRoomInfo":{"ownerAdmin":"op","startTime":"9","peers":["a",2]}})");
    // A message with none of the chat keys sends nothing to the viewer and logs "jsontosend void".
    dispatcher.ProcessLine(R"({"command":"SENDCHATMSG"})");
    EXPECT_THAT(view.viewer.calls,
                ElementsAre(R"(Chat {"time":"10:00","text":"hi / there","chatRoomInfo":)"
                            R"({"ownerAdmin":"op","startTime":"9","peers":["a","2"]}})"));
    EXPECT_TRUE(Logged("[TPipeServer.CPipeToServiceDataIn]  jsontosend void "));
}

// A confused or hostile parent: values nested far too deep or objects where a
// text belongs are refused with a log line, nothing is echoed into the log,
// and the next good line still works.
TEST_F(Dispatcher, DeepOrStructuredValuesAreRefusedAndTheLinkGoesOn) {
    view.GetViewer();
    // 100000 open brackets followed by 100000 closing ones, far past the 32-level bound.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "[";
    for (int i = 0; i < 100000; ++i)
        deep += "]";
    const struct {
        std::string line;
        const char* logged;
    } cases[] = {
        {R"({"command":"SENDCHATMSG","text":)" + deep + "}", "EX nested deeper than 32 levels"},
        {R"({"command":)" + deep + "}", "EX nested deeper than 32 levels"},
        {R"({"msg":)" + deep + "}", "EX nested deeper than 32 levels"},
        {R"({"command":{"a":"SENDCHATMSG"}})",
         R"([JsonText] "command" is an object, not a text: ignored)"},
        {R"({"command":"SENDCHATMSG","text":[[["x"]]]})",
         R"([JsonText] "text" is an array, not a text: ignored)"},
        {R"({"command":"SENDCHATMSG","chatRoomInfo":{"peers":[{"p":1}]}})",
         "SENDCHATMSG a chat peer is not a text"},
        {"{\"command\":\"HELLO\",\"hostpassword\":\"Pw8Secret\x01\"}",
         "control character U+0001 (SOH) must be escaped"},
    };
    for (const auto& c : cases) {
        dispatcher.ProcessLine(c.line);
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
    }
    // The control-character error names the code point but does not quote the password around it.
    EXPECT_FALSE(Logged("Pw8Secret"));
    // The HELLO line with the control character is refused whole, so nothing from it is applied.
    EXPECT_FALSE(GV_HelloReceived);
    view.viewer.calls.clear();
    dispatcher.ProcessLine(R"({"command":"SENDCHATMSG","text":"still here"})");
    EXPECT_THAT(view.viewer.calls, ElementsAre(R"(Chat {"text":"still here"})"));
}

// Before HELLO peer messages are held, up to a bound; the rest is refused.
TEST_F(Dispatcher, PeerMessagesBeforeHelloAreBounded) {
    const std::string line = R"({"command":"message","from":"h1","type":"candidate"})";
    // 100 more than the queue holds; the extra ones are refused, and the refusal log line names
    // the count.
    for (std::size_t i = 0; i < kMaxPendingPeerMessages + 100; ++i)
        dispatcher.ProcessLine(line);
    EXPECT_EQ(dispatcher.PendingPeerMessageCount(), kMaxPendingPeerMessages);
    EXPECT_TRUE(Logged("peer message before HELLO refused: 512 messages"));
    const std::string big =
        R"({"command":"message","pad":")" + std::string(kMaxPendingPeerBytes, 'x') + "\"}";
    // With the queue already full, a message padded to kMaxPendingPeerBytes does not change the
    // count either.
    dispatcher.ProcessLine(big);
    EXPECT_EQ(dispatcher.PendingPeerMessageCount(), kMaxPendingPeerMessages);
}

TEST_F(Dispatcher, ClipboardTextFollowsTheHostVersion) {
    view.GetViewer();
    struct {
        int64_t version;
        std::vector<std::string> calls;
        bool utf16;
        bool readSignal;
    } cases[] = {
        {40301001, {"Pack 1 [] 0 6 3000"}, false, true},
        {40301000, {"Pack 1 [] 0 10 3000"}, true, false},
        {40504005, {"Logon héllo", "Clipboard 10 3000"}, true, true},
        {0, {"Pack 1 [] 0 10 3000"}, true, false},
    };
    // In the cases, 6 is the length of "héllo" in UTF-8 bytes and 10 its length in UTF-16LE (five
    // units of two bytes). The lower version and 0 get UTF-16 with no read signal; the middle one
    // gets UTF-8 with a signal; the highest sends a Logon with the text, then a 10-byte Clipboard.
    for (const auto& c : cases) {
        view.calls.clear();
        view.viewer.calls.clear();
        view.viewer.fullVersion = c.version;
        dispatcher.ProcessLine(R"({"command":"SECLTXT","txt":"héllo"})");
        EXPECT_EQ(view.calls, c.calls) << c.version;
        EXPECT_EQ(view.lastBytes, c.utf16 ? Utf8ToUtf16LE("héllo") : std::string("héllo"));
        EXPECT_EQ(view.viewer.calls.size(), c.readSignal ? 1u : 0u) << c.version;
    }
    view.calls.clear();
    // An empty text sends nothing.
    dispatcher.ProcessLine(R"({"command":"SECLTXT","txt":""})");
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(Dispatcher, ClipboardFilesAndRequestedFile) {
    view.GetViewer();
    view.viewer.fullVersion = 40301001;
    dispatcher.ProcessLine(R"({"command":"SECLFIL","values":"/home/a.txt"})");
    // An empty path list sends nothing, and the RECLFI with an empty name is not requested.
    dispatcher.ProcessLine(R"({"command":"SECLFIL","values":""})");
    dispatcher.ProcessLine(R"({"command":"RECLFI","namefile":"report.pdf","filesize":"2048"})");
    // 3000000000 is above the signed 32-bit maximum of 2147483647, yet the request still goes out.
    dispatcher.ProcessLine(R"({"command":"RECLFI","namefile":"big.iso","filesize":"3000000000"})");
    dispatcher.ProcessLine(R"({"command":"RECLFI","namefile":"","filesize":"5"})");
    // Sizes are 64-bit: a file of 2 GiB and more is fetched too.
    EXPECT_THAT(view.calls, ElementsAre("Pack 2 [] 0 22 3000",
                                        "RequestFiles report.pdf|2048| 123456789 [] PC 01",
                                        "RequestFiles big.iso|3000000000| 123456789 [] PC 01"));
    // One read signal in all, for the one clipboard-file pack.
    EXPECT_THAT(view.viewer.calls, ElementsAre("ReadClipboardSignal"));
}

TEST_F(Dispatcher, AddressBookGroups) {
    // Neither a missing groups key nor an empty array gives view calls; each writes its own line,
    // kGroupsVoid or kGroupsNone.
    dispatcher.ProcessLine(R"({"command":"GRPADB"})");
    dispatcher.ProcessLine(R"({"command":"GRPADB","groups":[]})");
    EXPECT_TRUE(view.calls.empty());
    // The group with an empty id is skipped and the numeric id 7 is taken as "7"; the additions
    // are wrapped in Populated 0 and Populated 1, while the "found 3" log line counts every entry.
    dispatcher.ProcessLine(
        R"({"command":"GRPADB","groups":[{"id_group":"1","name_group":"Ops"},)"
        R"({"id_group":"","name_group":"x"},{"id_group":7,"name_group":"Dev"}]})");
    EXPECT_THAT(view.calls, ElementsAre("Populated 0", "AddToADDBList 1 Ops", "AddToADDBList 7 Dev",
                                        "Populated 1"));
    const std::string log = Log();
    EXPECT_NE(log.find(pipe_lines::kGroupsVoid), std::string::npos);
    EXPECT_NE(log.find(pipe_lines::kGroupsNone), std::string::npos);
    EXPECT_NE(log.find("GC_GRPADB found 3"), std::string::npos);
}

TEST_F(Dispatcher, ConnectedToHostFillsTheRecordHistoryAndTitle) {
    // The host password set here becomes password_remote, while the history record's Password
    // stays empty.
    GV_HostPassword = "hp";
    view.GetViewer();
    view.viewer.fullVersion = 40704006;
    // pc_ram "abc" reads as 0 and num_monitor "x" reads as 1.
    dispatcher.ProcessLine(
        R"({"command":"CONTOHOST","computer_name":"srv","computer_descr":"Front desk",)"
        R"("organization_name":"ACME","country":"IT","ipaddress_lan":"10.0.0.5",)"
        R"("ipaddress_public":"1.2.3.4","language":"it","os_version_number":"10.0",)"
        R"("os_version_full":"Windows 10","username":"bob","version_remote":"4.7",)"
        R"("screen_width":"1920","screen_height":"1080","ServiceInstalled":"1","device":"PC",)"
        R"("session_id":"S1","pc_ram":"abc","pc_cpu":"i7","OnlyViewing":"1",)"
        R"("NotAllowAddAddressbook":"0","num_monitor":"x","active_monitor":"2",)"
        R"("mac_address":"aa:bb","guid_host":"G-1"})");

    EXPECT_EQ(GV_Device, "PC");
    EXPECT_EQ(GV_GuidHost, "G-1");
    EXPECT_TRUE(GV_ActionDone);
    const THostPC& h = view.viewer.host;
    EXPECT_EQ(h.pcname, "srv");
    EXPECT_EQ(h.pcdescription, "Front desk");
    EXPECT_EQ(h.pc_ram, 0);
    EXPECT_EQ(h.num_monitor, 1);
    EXPECT_TRUE(h.only_viewing);
    EXPECT_TRUE(h.service_installed);
    EXPECT_FALSE(h.is_onBook);
    EXPECT_EQ(h.password_remote, "hp");
    EXPECT_EQ(h.guid_remote, "G-1");
    // The viewer's countdown for the host's update reads the service flag.
    EXPECT_THAT(view.viewer.calls, ElementsAre("SessionId S1", "OnlyViewing 1", "Service 1",
                                               "ActiveMonitor 2", "Advise 1", "Desktop 1920x1080"));
    // AdviceToUpdateHost gets the viewer's fullVersion, and StartPopulateGroupsPopMenu comes only
    // for a host that is not in the address book.
    EXPECT_THAT(view.calls, ElementsAre("AdviceToUpdateHost 40704006", "InsertHistory",
                                        "SetApplicationTitle", "StartPopulateGroupsPopMenu"));
    EXPECT_EQ(view.history.HostId, "123456789");
    EXPECT_EQ(view.history.Password, "");
    // kFixedNow formatted in UTC as year, month, day, hour, minute and second, with no separators.
    EXPECT_EQ(view.history.LastConnectionDateTime, "20250131235958");
    EXPECT_EQ(view.history.MacAddress, "aa:bb");
    EXPECT_EQ(view.history.Duration, 0);

    // A second guid does not replace the first; a host in the book needs no groups.
    view.calls.clear();
    // With the desktop set to fail and a width of "w", the size goes in as 0x0, and the failure is
    // logged rather than stopping the rest.
    view.viewer.failDesktop = true;
    dispatcher.ProcessLine(
        R"({"command":"CONTOHOST","guid_host":"G-2","isOnBook":"1","screen_width":"w"})");
    EXPECT_EQ(GV_GuidHost, "G-1");
    // The second message has no device key, and GV_Device keeps "PC".
    EXPECT_EQ(GV_Device, "PC");
    EXPECT_TRUE(view.viewer.host.is_onBook);
    EXPECT_THAT(view.calls,
                ElementsAre("AdviceToUpdateHost 40704006", "InsertHistory", "SetApplicationTitle"));
    EXPECT_TRUE(Logged("[TPipeServer.CPipeToServiceDataIn] SetDesktop 0x0 EX no picture yet"));
}

TEST_F(Dispatcher, AddedToAddressBookMarksTheHost) {
    view.GetViewer();
    // TABADD on its own, with no other keys, marks the host as in the address book.
    dispatcher.ProcessLine(R"({"command":"TABADD"})");
    EXPECT_TRUE(view.viewer.host.is_onBook);
}

TEST(IceCredentials, RoundTripAndRejection) {
    const TIceKey key = {1, 2, 3, 4, 5, 6, 7, 8};
    // Nine input characters give eighteen output characters, two for each byte.
    EXPECT_EQ(ScrambleCredential("AAAAAAAAA", key), "404342454447464940");
    EXPECT_EQ(UnscrambleCredential("404342454447464940", key), "AAAAAAAAA");
    // An empty text gives an empty result, not a refusal.
    EXPECT_EQ(UnscrambleCredential("", key), "");
    // A text of odd length, or one with characters other than hex digits, is refused with an empty
    // optional.
    EXPECT_FALSE(UnscrambleCredential("4", key));
    EXPECT_FALSE(UnscrambleCredential("zz", key));
}

}  // namespace
}  // namespace orvane
