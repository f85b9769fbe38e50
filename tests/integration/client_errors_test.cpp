// A viewer-role client with the real engine: each signalling step that fails
// reaches the client's log and OnError once, with what failed, and a session
// that cannot go on shows the failed state instead of connecting for ever.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "rtc/webrtc_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

std::string ClientLog(const test::TempDir& dir) {
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
        if (f.path().filename().string().rfind("KEST_Client", 0) == 0)
            all += test::ReadFile(f.path());
    return all;
}

// An offer as a host makes it: video and a data channel.
std::string HostOffer(const TKestApi& e) {
    // Builds a separate connection on its own factory only to get offer text. Its callbacks ignore
    // everything, and the connection, stream, source and factory are all torn down before the
    // function returns.
    const rtc_handle factory = e.rtc_create_factory(0);
    PeerConnectionCallback quiet{nullptr,
                                 [](void*, rtc_handle) {},
                                 [](void*, rtc_handle) {},
                                 [](void*, rtc_handle) {},
                                 [](void*, int) {},
                                 [](void*, rtc_handle) {}};
    const rtc_handle pc = e.rtc_create_peerconnection(factory, 0, &quiet);
    const rtc_handle stream = e.rtc_create_local_stream(factory, "ARDAMS");
    const rtc_handle source = e.rtc_create_virtual_video_source(factory);
    e.rtc_stream_add_track(stream, e.rtc_create_video_track(factory, "ARDAMSv0", source));
    e.rtc_add_stream(pc, stream);
    DCCallback ignore{nullptr, [](void*, const uint8_t*, size_t) {}};
    // The data channel puts a data section into the offer, next to the video track added above.
    e.rtc_create_datachannel(pc, "DataChannel_v1", &ignore, 1, 3);
    struct Out {
        const TKestApi* e = nullptr;
        std::mutex mutex;
        std::string text;
    } out;
    out.e = &e;
    // The callback may run on an engine thread, so the text is stored under the mutex. On error
    // nothing is stored, the wait below times out and an empty string comes back, which the test's
    // ASSERT_FALSE rejects.
    SDPCallback cb{&out, [](void* a, rtc_handle sdp, int error) {
                       auto* o = static_cast<Out*>(a);
                       if (error)
                           return;
                       std::string type(o->e->rtc_get_sdpTypeSize(sdp) + 1, '\0');
                       std::string text(o->e->rtc_get_sdpSize(sdp) + 1, '\0');
                       o->e->rtc_get_sdp_var(sdp, type.data(), type.size(), text.data(),
                                             text.size());
                       text.resize(text.size() - 1);
                       std::lock_guard lock(o->mutex);
                       o->text = text;
                   }};
    // The offer is made asynchronously, so the result is polled for up to 30 seconds rather than
    // read here.
    e.rtc_create_offer(pc, &cb, 0, 0, 0);
    EXPECT_TRUE(test::WaitFor(
        [&] {
            std::lock_guard lock(out.mutex);
            return !out.text.empty();
        },
        30s));
    e.rtc_close(pc, 0);
    e.rtc_destroy_stream(stream);
    e.rtc_destroy_video_source(source);
    e.rtc_destroy_factory(factory);
    std::lock_guard lock(out.mutex);
    return out.text;
}

// Copies the description line by line and keeps each CRLF, dropping lines that start with
// a=rtcp-mux. A last line without CRLF is kept whole. Example: "v=0\r\na=rtcp-mux\r\nm=x" becomes
// "v=0\r\nm=x".
std::string WithoutMux(const std::string& sdp) {
    std::string out;
    std::size_t pos = 0;
    while (pos < sdp.size()) {
        std::size_t end = sdp.find("\r\n", pos);
        end = end == std::string::npos ? sdp.size() : end + 2;
        if (sdp.compare(pos, 10, "a=rtcp-mux") != 0)
            out += sdp.substr(pos, end - pos);
        pos = end;
    }
    return out;
}

// Shared by the client's two callbacks and by the polling test thread, so every access takes the
// mutex.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> errors;  // peer, text
    std::map<std::string, int> failed;                        // peer -> FAILED states

    int Errors(const std::string& peer, const std::string& text) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& [p, t] : errors)
            if (p == peer && t.find(text) != std::string::npos)
                ++n;
        return n;
    }
    int Failed(const std::string& peer) {
        std::lock_guard lock(mutex);
        // operator[] inserts a zero entry for a peer never seen, so a peer that never failed reads
        // as 0.
        return failed[peer];
    }
    std::string All() {
        std::lock_guard lock(mutex);
        std::string s;
        for (const auto& [p, t] : errors)
            s += p + ": " + t + "\n";
        return s;
    }
};

TEST(ClientErrors, EachFailedStepIsReportedOnceAndTheSessionShowsItFailed) {
    test::TempDir tmp;
    auto viewer = TWebRtcClientVcl::Create(ORVANE_ENGINE_DIR "/");
    ASSERT_TRUE(viewer->ReadyForConnection()) << viewer->Errors();
    // The log name is the temp directory followed by the same KEST_Client prefix that ClientLog
    // searches for.
    viewer->SetLogFileName(tmp.dir() + "KEST_Client");
    viewer->IsControl = true;
    viewer->SetActive(true);
    Recorder rec;
    // A null peer is recorded under the empty id.
    viewer->OnError = [&](const IPeerPtr& p, const std::string& text) {
        std::lock_guard lock(rec.mutex);
        rec.errors.emplace_back(p ? p->GetIdPeer() : "", text);
    };
    // Only transitions into FAILED are counted, once per report, per peer id.
    viewer->OnStatusChanged = [&](const IPeerPtr& p, TWebrtcState state) {
        std::lock_guard lock(rec.mutex);
        if (state == FAILED)
            ++rec.failed[p->GetIdPeer()];
    };
    // The offer comes from the viewer's own engine, so each case below corrupts a description that
    // this engine actually produced.
    const std::string offer = HostOffer(viewer->Engine());
    ASSERT_FALSE(offer.empty());

    // Each case has a fresh peer id, the call that makes one signalling step fail for it, a
    // fragment expected both in OnError and in the log, and whether the session must reach FAILED.
    // The two candidate cases are not fatal: a dropped candidate leaves the session to go on.
    struct Case {
        const char* peer;
        std::function<void()> inject;
        std::string expected;
        bool fatal;
    } cases[] = {
        {"garbage",
         [&] { viewer->CreateAnswer("garbage", "offer", "v=0\r\nnot a description\r\n"); },
         "[OnCreateSdp] the remote offer was not parsed", true},
        {"type", [&] { viewer->CreateAnswer("type", "bogus", offer); },
         "[OnCreateSdp] setting the remote description failed: unknown type \"bogus\"", true},
        {"mux", [&] { viewer->CreateAnswer("mux", "offer", WithoutMux(offer)); }, "a=rtcp-mux",
         true},
        {"state", [&] { viewer->SetAndReorderRemoteSDP("state", "answer", offer); },
         "[OnCreateSdp] setting the remote answer failed", true},
        {"label",
         [&] {
             // The index "x1" is not a number, so the candidate is dropped before the engine sees
             // it, as the expected text says.
             viewer->AddIceCandidate("label", "0", "x1",
                                     "candidate:1 1 udp 1 127.0.0.1 9 typ host");
         },
         "[AddIceCandidate] candidate dropped: its index is not a number", false},
        {"candidate", [&] { viewer->AddIceCandidate("candidate", "0", "0", "not a candidate"); },
         "[AddIceCandidate] candidate refused by the engine", false},
    };
    // Each case waits for its own error before the next peer is added. Errors are matched by peer
    // id, so a late report from an earlier case is not mistaken for the current one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        ASSERT_NE(viewer->AddPeer(c.peer, viewer->FindEndPoint(), false, TPeerValues{}), nullptr);
        c.inject();
        ASSERT_TRUE(test::WaitFor([&] { return rec.Errors(c.peer, c.expected) > 0; }, 20s))
            << rec.All();
        if (c.fatal) {
            EXPECT_TRUE(test::WaitFor([&] { return rec.Failed(c.peer) > 0; }, 20s));
        }
    }
    // Once each: a refused offer is not answered, so nothing fails after it.
    std::this_thread::sleep_for(300ms);
    // After the pause for late reports, each peer must have exactly one error in all. Its FAILED
    // count must be one for fatal cases and zero for the rest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        EXPECT_EQ(rec.Errors(c.peer, ""), 1) << rec.All();
        EXPECT_EQ(rec.Failed(c.peer), c.fatal ? 1 : 0);
        // The log file may be written after the callback fires, so it is polled instead of read
        // once.
        EXPECT_TRUE(test::WaitFor(
            [&] { return ClientLog(tmp).find(c.expected) != std::string::npos; }, 10s))
            << ClientLog(tmp);
    }

    // Without a factory no connection can be made: failed at once, not connecting for ever.
    viewer->SetActive(false);
    // With the client inactive, AddPeer still returns a peer. Both counts are checked right after
    // the call returns with no wait, so the error and the FAILED state must already be reported by
    // then.
    ASSERT_NE(viewer->AddPeer("nofactory", viewer->FindEndPoint(), false, TPeerValues{}), nullptr);
    EXPECT_EQ(rec.Errors("nofactory", "[Connect] rtc_create_peerconnection failed"), 1)
        << rec.All();
    EXPECT_EQ(rec.Failed("nofactory"), 1);
}

}  // namespace
}  // namespace orvane
