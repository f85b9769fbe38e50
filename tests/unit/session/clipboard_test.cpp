/*
 * Exercises the clipboard path to a remote host. It covers cutting outgoing text into flagged
 * pieces and sending them with retries, choosing UTF-8 or UTF-16LE by host version, the window's
 * receive and activation decisions, the received-content cache, and the receive paths through
 * control and client. It also covers the invitation that lets the host read the clipboard.
 * PiecewiseSend drives the sender through a TSendContext whose lookup, clock, sleep and log are
 * lambdas over fixture counters, so retries take no real time. The stub engine and the received
 * cache live for the whole process, so tests reset them before use.
 */
#include "session/clipboard.h"

#include <gtest/gtest.h>

#include "app/main_thread.h"
#include "session/clipboard_invitation.h"
#include "session/protocol.h"

#include <atomic>
#include <set>
#include <thread>

#include "app/text_codec.h"
#include "rtc/webrtc_client.h"
#include "session/desktop_control.h"
#include "tests/support/recording_client.h"

namespace orvane {
namespace {

// Each case gives a text size and the expected (piece size, last flag) pairs. 130000 becomes 63000
// + 63000 + 4000, with only the last piece flagged. Exactly 63000 is one flagged piece, one byte
// more spills a flagged 1-byte piece, and empty text gives no pieces at all.
TEST(ClipboardPieces, CutAt63000WithTheLastFlagged) {
    struct {
        std::size_t size;
        std::vector<std::pair<std::size_t, bool>> pieces;
    } cases[] = {
        {130000, {{63000, false}, {63000, false}, {4000, true}}},
        {63000, {{63000, true}}},
        {63001, {{63000, false}, {1, true}}},
        {0, {}},
    };
    for (const auto& c : cases) {
        const std::string data(c.size, 'x');
        std::vector<std::pair<std::size_t, bool>> got;
        // Every byte is 'x', so only each piece's size and flag need comparing.
        for (const auto& p : CutClipboardPieces(data))
            got.emplace_back(p.data.size(), p.last);
        // Streaming the size names the failing case in the report.
        EXPECT_EQ(got, c.pieces) << c.size;
    }
}

class PiecewiseSend : public ::testing::Test {
  protected:
    // The stub engine outlives each test, so it is set back to accepting with no recorded sends
    // before peer "h1" is created as a host of the recording client.
    void SetUp() override {
        test::StubEngine().refuse = false;
        test::StubEngine().sent.clear();
        client->withEngine = true;
        peer = TPeer::Create(client, "h1", 0, "PC", TPType_Host);
        // Every lookup is counted and reported to onLookup before it is answered, so a test can
        // change the engine at a chosen lookup. Only "h1" resolves; any other id yields null.
        ctx.findPeer = [this](const std::string& id) {
            ++lookups;
            if (onLookup)
                onLookup(lookups);
            return id == "h1" ? IPeerPtr(peer) : nullptr;
        };
        ctx.log = [this](const std::string& line, bool) { logged.push_back(line); };
        // Time is derived from elapsed, which only the sleep lambda advances. The sender's 3000 ms
        // time-out is therefore measured in simulated milliseconds.
        ctx.now = [this] { return std::chrono::steady_clock::time_point(elapsed); };
        // Each pause adds its duration to the clock, bumps the pause count and hands that count to
        // onPause.
        ctx.sleep = [this](std::chrono::milliseconds d) {
            elapsed += d;
            ++pauses;
            if (onPause)
                onPause(pauses);
        };
    }
    // Renders each sent message as its first four bytes plus the length of the rest. A 63004-byte
    // message starting "C\0C\0" shows as that header followed by "63000".
    std::vector<std::string> SentPrefixes() const {
        std::vector<std::string> out;
        for (const auto& m : test::StubEngine().sent)
            out.push_back(m.substr(0, 4) + std::to_string(m.size() - 4));
        return out;
    }
    std::shared_ptr<test::RecordingClient> client = std::make_shared<test::RecordingClient>();
    std::shared_ptr<TPeer> peer;
    TSendContext ctx;
    std::vector<std::string> logged;
    std::chrono::milliseconds elapsed{0};
    int pauses = 0, lookups = 0;
    std::function<void(int)> onPause, onLookup;
};

// 130000 bytes go out as three messages. "C\0C\0" heads pieces with more to come and "C\0E\0"
// heads the final one, and each body length equals its piece size.
TEST_F(PiecewiseSend, SendsEveryPieceWithItsFlag) {
    const std::string text(130000, 'a');
    ASSERT_TRUE(SecureSendClipboardToPeer(ctx, "h1", text, 3000));
    const std::string more("C\0C\0", 4), last("C\0E\0", 4);
    EXPECT_EQ(SentPrefixes(),
              (std::vector<std::string>{more + "63000", more + "63000", last + "4000"}));
    // Nothing to send, or nobody to send it to: false and nothing sent.
    test::StubEngine().sent.clear();
    // Empty text and an unknown peer are both turned away before any send or pause.
    EXPECT_FALSE(SecureSendClipboardToPeer(ctx, "h1", "", 3000));
    EXPECT_FALSE(SecureSendClipboardToPeer(ctx, "nobody", text, 3000));
    EXPECT_TRUE(test::StubEngine().sent.empty());
    EXPECT_EQ(pauses, 0);
}

// Piece one is sent, then piece two is refused and retried. At the fourth pause the peer goes
// disconnected, and the next check ends the whole text before piece three.
TEST_F(PiecewiseSend, ADisconnectWhilePieceTwoIsRetriedStopsTheText) {
    // Lookup 1 checks the peer, 2 sends piece 1; from lookup 3 the channel refuses.
    onLookup = [](int n) {
        if (n == 3)
            test::StubEngine().refuse = true;
    };
    onPause = [this](int n) {
        // Changing status during a pause means the following retry is the first to see the
        // disconnect.
        if (n == 4)
            peer->SetConnectionStatus(pcDISCONNECTED);
    };
    EXPECT_FALSE(SecureSendClipboardToPeer(ctx, "h1", std::string(130000, 'b'), 3000));
    EXPECT_EQ(test::StubEngine().sent.size(), 1u);  // piece 3 never went
    EXPECT_EQ(pauses, 4);
    // The expected log line is matched exactly, including the trailing space.
    EXPECT_EQ(logged.back(), "[TVRTCDesktopControl.SecureSendClipboardToPeer] peer disconnected ");
}

TEST_F(PiecewiseSend, APieceThatKeepsFailingEndsTheTextAfterItsTimeOut) {
    // With every send refused, the one piece of "short" is retried every 50 ms of simulated time.
    test::StubEngine().refuse = true;
    EXPECT_FALSE(SecureSendClipboardToPeer(ctx, "h1", "short", 3000));
    // 61 pauses of 50 ms put the last of 62 attempts at 3050 ms, the first moment past the 3000 ms
    // time-out.
    EXPECT_EQ(pauses, 61);  // attempts at 0, 50, ..., 3050 ms
    EXPECT_EQ(
        logged.front(),
        "[TVRTCDesktopControl.SecureSendClipboardToPeer] Err the clipboard piece was not accepted");
}

// 40301001 and older get the UTF-8 text unchanged; 40301002 and later get UTF-16LE.
// ClipboardTextIsUtf16 reports the same boundary, and decoding follows the flag it is given.
TEST(ClipboardVersions, EncodingsFollowTheHostsVersion) {
    const std::string text = "h\xC3\xA9llo";  // "héllo"
    EXPECT_EQ(EncodeClipboardTextForHost(text, 40301001), text);
    EXPECT_EQ(EncodeClipboardTextForHost(text, 40301002), Utf8ToUtf16LE(text));
    EXPECT_EQ(EncodeClipboardTextForHost(text, 40704006), Utf8ToUtf16LE(text));
    EXPECT_FALSE(ClipboardTextIsUtf16(40301001));
    EXPECT_TRUE(ClipboardTextIsUtf16(40301002));
    EXPECT_EQ(DecodeClipboardText(text, false), text);
    EXPECT_EQ(DecodeClipboardText(Utf8ToUtf16LE(text), true), text);
    // A lone surrogate and invalid UTF-8 become U+FFFD: what is handed on is valid text.
    EXPECT_EQ(DecodeClipboardText(std::string("a\0\x00\xD8"
                                              "b\0",
                                              6),
                                  true),
              "a\xEF\xBF\xBD"
              "b");
    // A lone 0xFF is no valid UTF-8, so it is replaced by the three bytes of U+FFFD.
    EXPECT_EQ(DecodeClipboardText("a\xFF", false), "a\xEF\xBF\xBD");
}

TEST(ClipboardDecisions, TheMainWindowsRules) {
    using R = TClipReceivedAction;
    // At 40704006 a READ signal passes on the cache whatever the flags. Shared text is stored and
    // passed on only while the window is in the foreground; in the background it is only stored.
    // Files are stored even without sharing. 40301002 acts like newer hosts. 40301001 and 40301000
    // set the local clipboard directly even unshared, and READ does nothing at 40301000.
    struct {
        int version;
        const char* format;
        bool share, foreground;
        R expected;
    } received[] = {
        {40704006, "READ", false, false, R::PassOnCache},
        {40704006, "CLIPTXT", true, true, R::StoreAndPassOn},
        {40704006, "CLIPTXT", true, false, R::Store},
        {40704006, "CLIPFILE", false, true, R::Store},
        {40301002, "CLIPTXT", true, true, R::StoreAndPassOn},
        {40301001, "CLIPTXT", true, true, R::SetLocalClipboard},
        {40301000, "CLIPTXT", false, false, R::SetLocalClipboard},
        {40301000, "READ", true, true, R::None},
    };
    for (const auto& c : received)
        EXPECT_EQ(ClipboardReceivedAction(c.version, c.format, c.share, c.foreground), c.expected)
            << c.version << " " << c.format;

    using A = TClipActivationAction;
    // An inactive window with a connected host asks a 40301001 host for its clipboard and hands
    // cached files to 40301002, but does nothing for cached text at 40704006. An active window
    // sends local text to 40301000 only if there is some, and sends the read signal to 40301001.
    // Without a connection nothing happens.
    struct {
        bool active, connected;
        int version;
        const char* cached;
        bool localText;
        A expected;
    } activation[] = {
        {false, true, 40301001, "", false, A::AskHostClipboard},
        {false, true, 40301002, "CLIPFILE", false, A::PassOnCachedFiles},
        {false, true, 40704006, "CLIPTXT", false, A::None},
        {true, true, 40301000, "", true, A::SendLocalText},
        {true, true, 40301000, "", false, A::None},
        {true, true, 40301001, "", true, A::SendReadSignal},
        {true, false, 40704006, "", true, A::None},
    };
    // The active flag and version label a failing row.
    for (const auto& c : activation)
        EXPECT_EQ(
            ClipboardActivationAction(c.active, c.connected, c.version, c.cached, c.localText),
            c.expected)
            << c.active << " " << c.version;
}

TEST(ClipboardCache, HandsItsContentOverOnceEvenWhileStoresRace) {
    // The cache is a process-wide singleton, so it is emptied before use.
    auto& cache = GV_ClipBoardReceived();
    cache.Clear();
    std::vector<std::string> passed;
    const auto passOn = [&](const TClipBoardReceived::TContent& c, const std::string& device) {
        passed.push_back(c.id + " " + c.Format + " " + c.AsText + " " + device);
    };
    // An empty cache passes nothing on and reports false.
    EXPECT_FALSE(CFU_SetClipboardFromCache("PC", passOn));
    cache.setClip("h1", "CLIPTXT", "one");
    cache.setClip("h1", "CLIPTXT", "two");  // a newer one replaces it
    // Only the newest content is handed over, together with the device name given by the caller.
    EXPECT_TRUE(CFU_SetClipboardFromCache("PC", passOn));
    EXPECT_EQ(passed, std::vector<std::string>{"h1 CLIPTXT two PC"});
    // Handing content over empties the cache, which is what keeps one content from being passed on
    // twice.
    EXPECT_TRUE(cache.Get().empty());

    // An engine thread stores while the main thread passes on: every text is
    // passed on at most once and the last one is never lost.
    passed.clear();
    std::atomic<bool> stored{false};
    // The engine thread stores 2000 texts while the test thread keeps draining the cache
    // concurrently.
    std::thread engine([&] {
        for (int i = 0; i < 2000; ++i)
            cache.setClip("h1", "CLIPTXT", std::to_string(i));
        stored = true;
    });
    while (!stored)
        CFU_SetClipboardFromCache("PC", passOn);
    engine.join();
    // One last drain after the join picks up whatever the final stores left behind.
    CFU_SetClipboardFromCache("PC", passOn);
    std::set<std::string> unique(passed.begin(), passed.end());
    // A set as large as the list means no text was passed on twice.
    EXPECT_EQ(unique.size(), passed.size());
    EXPECT_EQ(passed.back(), "h1 CLIPTXT 1999 PC");
}

TEST(ClipboardFileList, LegacyListEndsEachEntryAndTheListWithNul) {
    // Both strings embed NULs, so their lengths are given explicitly. Each entry ends with a NUL
    // and one more ends the list, so an empty list is a single NUL.
    EXPECT_EQ(LegacyClipboardFileList({{"/home/a.txt", false}, {"/home/dir", true}}),
              std::string("/home/a.txt\0./home/dir\0\0", 24));
    EXPECT_EQ(LegacyClipboardFileList({}), std::string(1, '\0'));
}

// The receive paths through the desktop control and the client.
class ClipboardReceive : public ::testing::Test {
  protected:
    // Each clipboard event is recorded as "peer format value" under the mutex, and Raised copies
    // the list under the same lock.
    void SetUp() override {
        control->SetClientWebRTC(client);
        control->OnReceiveClipboard = [this](const IPeerPtr& p, const std::string& f,
                                             const std::string& v) {
            std::lock_guard lock(mutex);
            raised.push_back(p->GetIdPeer() + " " + f + " " + v);
        };
    }
    // The peer's FullRemoteVersion is what selects UTF-16LE or UTF-8 for its clipboard.
    IPeerPtr Host(const std::string& id, int version) {
        TPeerValues v;
        v.FullRemoteVersion = version;
        return client->AddPeer(id, 0, false, v);
    }
    std::vector<std::string> Raised() {
        std::lock_guard lock(mutex);
        return raised;
    }
    std::shared_ptr<TWebRtcClientVcl> client = TWebRtcClientVcl::Create("/nonexistent/");
    std::shared_ptr<TVRTCDesktopControl> control = TVRTCDesktopControl::Create();
    std::mutex mutex;
    std::vector<std::string> raised;
};

// The current host sends UTF-16LE and the 40301001 host sends UTF-8, yet both arrive as the same
// UTF-8 text. HDROP content is decoded into a CLIPFILE event and "|RECBR|" becomes READ with an
// empty value. Both paste signals are raised as ACSPEPASTE, while "|GetClipHDROP|" raises nothing.
TEST_F(ClipboardReceive, TextFilesAndSignalsReachTheWindow) {
    const IPeerPtr current = Host("new", 40704006), exact = Host("exact", 40301001);
    control->ClientWebRTCReceiveClipboard(current, Utf8ToUtf16LE("h\xC3\xA9"));
    control->ClientWebRTCReceiveClipboard(exact, "h\xC3\xA9");
    control->ClientWebRTCReceiveClipboard(current, "");  // empty: no event
    control->ClientWebRTCReceiveClipboardHDROP(current, Utf8ToUtf16LE(R"({"numfiles":"1"})"));
    for (const char* frame : {"|RECBR|", "|ACSPEPASTE|", "|DOSPEPASTE|", "|GetClipHDROP|"})
        control->ClientWebRTCReceiveData(current, frame);
    EXPECT_EQ(Raised(),
              (std::vector<std::string>{"new CLIPTXT h\xC3\xA9", "exact CLIPTXT h\xC3\xA9",
                                        R"(new CLIPFILE {"numfiles":"1"})", "new READ ",
                                        "new ACSPEPASTE ", "new ACSPEPASTE "}));
}

TEST_F(ClipboardReceive, PiecesJoinAsBytesAndAStreamWithoutEndIsBounded) {
    const IPeerPtr host = Host("h1", 40704006);
    // "a😀b" cut inside the surrogate pair: each piece alone is not valid UTF-16.
    const std::string whole = Utf8ToUtf16LE(
        "a\xF0\x9F\x98\x80"
        "b");
    // Headers are "C\0" for a piece with more to follow and "E\0" for the last. The first four
    // UTF-16LE bytes hold "a" and the high half of the surrogate pair, so only the joined bytes
    // decode.
    const std::string more("C\0", 2), last("E\0", 2);
    client->DoReceiveClipboardEX(host, more + whole.substr(0, 4));
    client->DoReceiveClipboardEX(host, last + whole.substr(4));
    ASSERT_EQ(Raised().size(), 2u);
    EXPECT_EQ(Raised().back(),
              "h1 CLIPTXT a\xF0\x9F\x98\x80"
              "b");

    // Pieces that never end: nothing is raised past the bound, and the next text is whole.
    raised.clear();
    const std::string piece(kClipboardPieceSize, 'x');
    // This is the number of whole pieces that fit within the receive bound.
    const std::size_t fit = kClipboardCacheLimit / kClipboardPieceSize;
    for (std::size_t i = 0; i < fit + 5; ++i)
        client->DoReceiveClipboardEX(host, more + piece);
    // Five pieces beyond the bound add no events.
    EXPECT_EQ(Raised().size(), fit);
    // The final piece of the overlong text closes it without an event, so "ok" decodes as a fresh
    // one-piece text.
    client->DoReceiveClipboardEX(host, last + piece);  // ends the dropped text
    client->DoReceiveClipboardEX(host, last + Utf8ToUtf16LE("ok"));
    EXPECT_EQ(Raised().back(), "h1 CLIPTXT ok");
}

TEST_F(ClipboardReceive, LogonTextsAreKeptOnlyFromAHostThatMayBeControlled) {
    // A logon text is kept only from a "LogonActive" with Status "1" and a string Text. Status
    // "0", a missing Text and a numeric Text leave the first one in place.
    const IPeerPtr host = Host("h1", 40704006);
    control->ClientWebRTCReceiveData(host,
                                     R"({"Command":"LogonActive","Text":"s3cret","Status":"1"})");
    control->ClientWebRTCReceiveData(host,
                                     R"({"Command":"LogonActive","Text":"other","Status":"0"})");
    control->ClientWebRTCReceiveData(host, R"({"Command":"LogonActive","Status":"1"})");
    control->ClientWebRTCReceiveData(host, R"({"Command":"LogonActive","Text":5,"Status":"1"})");
    EXPECT_EQ(control->ClipboardOnLogon(), "s3cret");
    // Marking the host view-only makes it refuse later logon texts.
    TPeerValues v = host->GetValues();
    v.AllowOnlyWieving = true;
    host->SetValues(v);
    control->ClientWebRTCReceiveData(host,
                                     R"({"Command":"LogonActive","Text":"viewer","Status":"1"})");
    EXPECT_EQ(control->ClipboardOnLogon(), "s3cret");
    EXPECT_TRUE(Raised().empty());
}

// The host reads the operator's clipboard only in answer to the viewer's own
// read signal: once per "|RECBR|", within its window, never unasked.
TEST(ClipboardInvitation, OneAnswerPerInvitationWithinItsWindow) {
    using namespace std::chrono;
    // Every request time is an offset from t0, one hour past the clock's zero.
    const auto t0 = TClipboardInvitation::TClock::time_point{} + hours(1);
    struct {
        const char* what;
        std::vector<milliseconds> invites;  // relative to t0
        milliseconds request;
        bool answered;
    } cases[] = {
        {"never invited", {}, milliseconds(10), false},
        {"right after the signal", {milliseconds(0)}, milliseconds(100), true},
        {"at the end of the window", {milliseconds(0)}, TClipboardInvitation::kWindow, true},
        {"too late", {milliseconds(0)}, TClipboardInvitation::kWindow + milliseconds(1), false},
        {"a new signal opens it again", {milliseconds(0), seconds(20)}, seconds(21), true},
        {"before the signal", {seconds(5)}, seconds(4), false},
        {"the operator left", {milliseconds(0), milliseconds(-1)}, milliseconds(100), false},
    };
    // A fresh invitation per case keeps cases independent. A negative offset stands for
    // withdrawing rather than inviting.
    for (const auto& c : cases) {
        TClipboardInvitation invitation;
        for (auto at : c.invites) {
            if (at < milliseconds(0))
                invitation.Withdraw();  // the viewer went to the back
            else
                invitation.Invite(t0 + at);
        }
        // The window's end is inclusive: kWindow passes and 1 ms more fails. A second request at
        // the same moment is always refused, so one invitation yields at most one answer.
        EXPECT_EQ(invitation.Accept(t0 + c.request), c.answered) << c.what;
        EXPECT_FALSE(invitation.Accept(t0 + c.request)) << c.what << ": a second request";
    }
}

TEST_F(ClipboardReceive, GetClipIsPassedOnOnlyAfterTheViewersReadSignal) {
    const IPeerPtr host = Host("h1", 40704006);
    std::atomic<int> requests{0};
    control->OnClipboardRequested = [&](const IPeerPtr&) { ++requests; };
    // Before any read signal, a "|GetClip|" is dropped.
    control->ClientWebRTCReceiveData(host, "|GetClip|");
    EXPECT_EQ(requests.load(), 0);
    TEventLoop loop;
    // Sending "|RECBR|" opens the invitation, after which only the first of two requests is passed
    // on.
    SetMainThread(&loop);  // the read signal is sent from the main thread, which never waits
    control->SendFrame("h1", Frame({"RECBR"}));
    SetMainThread(nullptr);
    control->ClientWebRTCReceiveData(host, "|GetClip|");
    control->ClientWebRTCReceiveData(host, "|GetClip|");
    EXPECT_EQ(requests.load(), 1);
}

}  // namespace
}  // namespace orvane
