// The real engine on loopback: two connections in one process, one sending a
// generated screen and a data channel, the other answering, rendering and
// receiving, all through the library's flat interface loaded by name.

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "rtc/kest_library.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

namespace orvane {
namespace {

// Function table of the loaded engine. Every free callback below reaches the engine through it,
// because the engine hands them only a void* context. Each test sets it right after Load and
// before creating any connection.
const TKestApi* g = nullptr;

// One end of a connection. Its callback tables carry this Side as their context, so it must stay
// at one address for as long as its connection lives. Engine threads write the atomics while the
// test thread reads them. messages and answerSdp are guarded by mutex.
struct Side {
    rtc_handle pc = 0;
    // The opposite end. OnCandidate and OnSdp relay to it, so it must be set before any offer is
    // created.
    Side* other = nullptr;
    PeerConnectionCallback pcCb{};
    SDPCallback sdpCb{};
    DCCallback dcCb{};
    VideoRendererCallback renderCb{};
    // Stays -1 until OnIce is first called.
    std::atomic<int> iceState{-1};
    std::atomic<rtc_handle> remoteChannel{0};
    std::atomic<rtc_handle> remoteTrack{0};
    std::atomic<int> frames{0};
    std::atomic<int> lastWidth{0}, lastHeight{0};
    // The four bytes of the middle pixel of the latest frame, copied raw into one integer.
    std::atomic<uint32_t> centrePixel{0};
    std::mutex mutex;
    std::vector<std::string> messages;
    std::string answerSdp;
};

// Takes the stream's first video track and attaches this side's renderer, which starts the OnFrame
// calls. The track is kept so the test can check later that removing its renderer fails once the
// connection is closed.
void OnAddStream(void* arg, rtc_handle stream) {
    auto* s = static_cast<Side*>(arg);
    const rtc_handle track = g->rtc_get_videotrack(stream, 0);
    g->rtc_add_renderer(track, &s->renderCb);
    s->remoteTrack = track;
}
void OnRemoveStream(void*, rtc_handle) {}
// A channel opened by the far end. Observing it with dcCb routes its messages into OnMessage. The
// handle is kept for the label check.
void OnOpenChannel(void* arg, rtc_handle channel) {
    auto* s = static_cast<Side*>(arg);
    g->rtc_datachannel_observe(channel, &s->dcCb);
    s->remoteChannel = channel;
}
void OnIce(void* arg, int state) {
    static_cast<Side*>(arg)->iceState = state;
}
// Relays each local candidate to the other connection through a freshly built copy, destroyed once
// added. The mid and text must fit in 63 and 1023 characters. An ASSERT failure here only returns
// from this callback; the test itself goes on.
void OnCandidate(void* arg, rtc_handle candidate) {
    auto* s = static_cast<Side*>(arg);
    char mid[64], text[1024];
    int index = -1;
    ASSERT_TRUE(g->rtc_get_candidate_var(candidate, mid, sizeof mid, &index, text, sizeof text));
    const rtc_handle copy = g->rtc_create_candidate(mid, index, text);
    g->rtc_add_candidate(s->other->pc, copy);
    g->rtc_destroy_candidate(copy);
}
// Drives the whole negotiation. Each description a side produces is set on its own connection, and
// a copy is set on the other one. An offer makes the other side answer. That answer comes back
// here with the other Side as arg, so its text ends up in answerSdp.
void OnSdp(void* arg, rtc_handle sdp, int error) {
    auto* s = static_cast<Side*>(arg);
    ASSERT_EQ(error, 0);
    // One extra byte leaves room for a terminator and is trimmed afterwards. For "offer", a size
    // of 5 gives a 6-byte buffer and a 5-character string.
    std::string type(g->rtc_get_sdpTypeSize(sdp) + 1, '\0');
    std::string text(g->rtc_get_sdpSize(sdp) + 1, '\0');
    ASSERT_TRUE(g->rtc_get_sdp_var(sdp, type.data(), type.size(), text.data(), text.size()));
    type.resize(type.size() - 1);
    text.resize(text.size() - 1);
    g->rtc_set_sdp(s->pc, sdp, 1, &s->sdpCb);
    const rtc_handle remote = g->rtc_create_sdp(type.c_str(), text.c_str());
    g->rtc_set_sdp(s->other->pc, remote, 0, &s->other->sdpCb);
    g->rtc_destroy_sdp(remote);
    if (type == "offer") {
        g->rtc_create_answer(s->other->pc, &s->other->sdpCb, 2000000, 1000000, 3000000);
    } else {
        std::lock_guard lock(s->mutex);
        s->answerSdp = text;
    }
}
void OnMessage(void* arg, const uint8_t* data, size_t length) {
    auto* s = static_cast<Side*>(arg);
    std::lock_guard lock(s->mutex);
    s->messages.emplace_back(reinterpret_cast<const char*>(data), length);
}
// Pixels are taken as four bytes each, rows packed with no padding. For 640x360 the centre is at
// (180*640 + 320)*4 = 462080. frames is incremented last, so a waiter that sees the new count also
// sees the size and pixel of that frame.
void OnFrame(void* arg, const uint8_t* pixels, int width, int height) {
    auto* s = static_cast<Side*>(arg);
    s->lastWidth = width;
    s->lastHeight = height;
    uint32_t px;
    std::memcpy(&px, pixels + (static_cast<size_t>(height / 2) * width + width / 2) * 4, 4);
    s->centrePixel = px;
    ++s->frames;
}

// The receive buffers of this process's UDP sockets bound to 127.0.0.1 (the
// engine's loopback candidates), as the kernel reports them.
std::vector<int> LoopbackUdpReceiveBuffers() {
    std::vector<int> sizes;
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return sizes;
    while (dirent* e = readdir(d)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == dirfd(d))
            continue;
        int type = 0;
        socklen_t len = sizeof type;
        sockaddr_in a{};
        socklen_t alen = sizeof a;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &alen) != 0 ||
            a.sin_family != AF_INET || a.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        int size = 0;
        len = sizeof size;
        if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0)
            sizes.push_back(size);
    }
    closedir(d);
    return sizes;
}

// Every table's context is the Side itself, which is why a Side must not move once it is wired.
void Wire(Side& s) {
    s.pcCb = {&s, OnAddStream, OnRemoveStream, OnOpenChannel, OnIce, OnCandidate};
    s.sdpCb = {&s, OnSdp};
    s.dcCb = {&s, OnMessage};
    s.renderCb = {&s, OnFrame};
}

// Connects two connections of one engine to each other in this process, then checks video, data
// channel, socket buffers, statistics and behaviour after close. The library is static, so it
// stays loaded after the test returns.
TEST(EngineLoopback, ScreenAndDataFlowBetweenTwoConnections) {
    static TKestLibrary library;
    ASSERT_TRUE(library.Load(ORVANE_ENGINE_DIR "/")) << library.Errors();
    g = &library.Api();
    ASSERT_EQ(g->rtc_init(), 0);
    // The version is divided by a million to get the major number: 8001002 gives 8.
    EXPECT_EQ(g->rtc_version() / 1000000, 8);

    const rtc_handle factory = g->rtc_create_factory(0);
    ASSERT_NE(factory, 0u);
    const rtc_handle ice = g->rtc_create_iceservers();

    // Both Sides live on this stack frame until after both connections are closed, since the
    // engine calls back into them until then.
    Side host, viewer;
    host.other = &viewer;
    viewer.other = &host;
    Wire(host);
    Wire(viewer);
    host.pc = g->rtc_create_peerconnection(factory, ice, &host.pcCb);
    viewer.pc = g->rtc_create_peerconnection(factory, ice, &viewer.pcCb);
    ASSERT_NE(host.pc, 0u);
    ASSERT_NE(viewer.pc, 0u);

    // The host's screen: a program-fed source, blue-green-red-alpha pixels.
    const rtc_handle stream = g->rtc_create_local_stream(factory, "ARDAMS");
    // A source with no capture of its own. It only carries the frames that rtc_push_frame hands it
    // below.
    const rtc_handle source = g->rtc_create_virtual_video_source(factory);
    const rtc_handle track = g->rtc_create_video_track(factory, "ARDAMSv0", source);
    ASSERT_TRUE(g->rtc_stream_add_track(stream, track));
    // The frame-rate limit takes 1..120 on a video source and nothing else.
    EXPECT_EQ(g->rtc_set_fps(source, 30), 0);
    EXPECT_EQ(g->rtc_set_fps(source, 0), -1);
    EXPECT_EQ(g->rtc_set_fps(source, 121), -1);
    EXPECT_EQ(g->rtc_set_fps(track, 30), -1);
    EXPECT_EQ(g->rtc_set_fps(0, 30), -1);
    ASSERT_TRUE(g->rtc_add_stream(host.pc, stream));
    const rtc_handle channel =
        g->rtc_create_datachannel(host.pc, "DataChannel_h1", &host.dcCb, 1, 3);
    ASSERT_NE(channel, 0u);

    // Only starts the exchange. Descriptions and candidates then flow through OnSdp and
    // OnCandidate on engine threads.
    ASSERT_TRUE(g->rtc_create_offer(host.pc, &host.sdpCb, 2000000, 1000000, 3000000));

    constexpr int W = 640, H = 360;
    // Every pixel has the same colour, so the centre check holds wherever lossy coding blurs the
    // edges.
    std::vector<uint8_t> picture(W * H * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = 200;     // blue
        picture[i + 1] = 40;  // green
        picture[i + 2] = 20;  // red
        picture[i + 3] = 255;
    }
    std::atomic<bool> stop{false};
    // Pushes the same picture about every 33 ms until stop is set, while negotiation runs in
    // parallel.
    std::thread feeder([&] {
        while (!stop) {
            g->rtc_push_frame(source, picture.data(), W, H, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    });

    // The ICE state goes into the failure message to show how far the connection got.
    EXPECT_TRUE(test::WaitFor([&] { return viewer.frames >= 5; }, std::chrono::seconds(30)))
        << "ice " << viewer.iceState;
    // Waits for the channel state the test treats as ready before sending.
    EXPECT_TRUE(test::WaitFor([&] { return g->rtc_datachannel_state(channel) == 1; }));
    ASSERT_TRUE(g->rtc_send_data(channel, "0|Hello|", 8));
    // A binary message holding a zero byte and 255. It is compared below as a 5-byte string, so
    // the embedded zero counts.
    const uint8_t bytes[] = {'3', 0, 1, 2, 255};
    ASSERT_TRUE(g->rtc_send_dataByte(channel, bytes, sizeof bytes));
    EXPECT_TRUE(test::WaitFor([&] {
        std::lock_guard lock(viewer.mutex);
        return viewer.messages.size() == 2;
    }));
    {
        std::lock_guard lock(viewer.mutex);
        ASSERT_EQ(viewer.messages.size(), 2u);
        EXPECT_EQ(viewer.messages[0], "0|Hello|");
        EXPECT_EQ(viewer.messages[1], std::string(reinterpret_cast<const char*>(bytes), 5));
    }
    char label[64] = {};
    ASSERT_TRUE(g->rtc_datachannel_label(viewer.remoteChannel, label, sizeof label));
    EXPECT_STREQ(label, "DataChannel_h1");
    EXPECT_GE(viewer.iceState.load(), RTC_ICE_CONNECTED);

    // The connections' sockets ask the kernel for 4 MiB buffers (granted up to
    // net.core.rmem_max, reported doubled): with the default of about 200 KB a
    // network thread held for a few milliseconds loses packets at 100 Mbit/s.
    {
        long rmemMax = 0;
        std::ifstream("/proc/sys/net/core/rmem_max") >> rmemMax;
        // Worked case: an rmem_max of 212992 is below 4 MiB, so the expected size is 2*212992 =
        // 425984. An rmem_max of 8 MiB caps the request at 4 MiB, giving 8388608.
        const long expected = 2 * std::min<long>(4 << 20, rmemMax);
        const std::vector<int> sizes = LoopbackUdpReceiveBuffers();
        // At least one loopback socket per connection.
        EXPECT_GE(sizes.size(), 2u);
        for (int size : sizes)
            EXPECT_GE(size, expected) << "rmem_max " << rmemMax;
    }

    // The picture arrives at its size and colour (lossy: a tolerance).
    EXPECT_EQ(viewer.lastWidth, W);
    EXPECT_EQ(viewer.lastHeight, H);
    const uint32_t px = viewer.centrePixel;
    // Byte 0 is blue, byte 1 green and byte 2 red, each within 12 of the value sent.
    EXPECT_NEAR(static_cast<int>(px & 0xFF), 200, 12);
    EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), 40, 12);
    EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 20, 12);

    // Statistics come as one call per value, then a completion.
    std::atomic<int> values{0};
    std::atomic<bool> done{false};
    // The callbacks are lambdas with no captures, used as plain function pointers. They reach the
    // counters only through this struct, passed as the context.
    struct StatsState {
        std::atomic<int>* values;
        std::atomic<bool>* done;
    } state{&values, &done};
    // 42 is the tag handed back as the value callback's second argument. Only values carrying that
    // tag are counted.
    StatsCallback stats{
        &state, 42,
        [](void* a, uint64_t pc, const char*, int64_t, const char*, const char*, const char*) {
            if (pc == 42)
                ++*static_cast<StatsState*>(a)->values;
        },
        [](void* a) { *static_cast<StatsState*>(a)->done = true; }};
    ASSERT_TRUE(g->rtc_get_stats(viewer.pc, &stats));
    EXPECT_TRUE(test::WaitFor([&] { return done.load(); }));
    EXPECT_GT(values.load(), 10);

    // Joining is required before the locals go: destroying a joinable std::thread ends the
    // process. The feeder also uses source and picture.
    stop = true;
    feeder.join();
    EXPECT_TRUE(g->rtc_close(viewer.pc, 1));
    EXPECT_TRUE(g->rtc_close(host.pc, 1));
    // A closed connection's handles are gone: calls on them fail quietly.
    EXPECT_FALSE(g->rtc_send_data(channel, "x", 1));
    // Its context is null. If the engine does call it, the error it reports must be nonzero.
    SDPCallback told{nullptr, [](void*, rtc_handle, int error) { EXPECT_NE(error, 0); }};
    EXPECT_FALSE(g->rtc_create_offer(host.pc, &told, 0, 0, 0));
    // So is the remote stream's track with its renderer (and the renderer's picture), which
    // the program has no call to release: each reconnection kept one for ever.
    EXPECT_FALSE(g->rtc_remove_renderer(viewer.remoteTrack, &viewer.renderCb));
}

// Captures a virtual 800x600 white X screen, renders it locally with no connection, and checks its
// size and colour.
TEST(EngineScreenSource, CapturesAnXDisplay) {
    test::Xvfb x("800x600x24", {"-wr"});  // a white screen
    ASSERT_TRUE(x.Started());
    static TKestLibrary library;
    ASSERT_TRUE(library.Load(ORVANE_ENGINE_DIR "/")) << library.Errors();
    g = &library.Api();
    g->rtc_init();
    const rtc_handle factory = g->rtc_create_factory(0);
    // A display number nothing serves, so no source is created.
    EXPECT_EQ(g->rtc_create_screen_source(factory, ":99999", 10), 0u);
    const rtc_handle source = g->rtc_create_screen_source(factory, x.Display().c_str(), 10);
    ASSERT_NE(source, 0u);
    const rtc_handle track = g->rtc_create_video_track(factory, "screen", source);
    // Only the renderer table of this Side is used here; no connection exists.
    Side local;
    Wire(local);
    ASSERT_TRUE(g->rtc_add_renderer(track, &local.renderCb));
    EXPECT_TRUE(test::WaitFor([&] { return local.frames >= 3; }));
    EXPECT_EQ(local.lastWidth, 800);
    EXPECT_EQ(local.lastHeight, 600);
    // A white screen gives a blue byte near 255.
    EXPECT_NEAR(static_cast<int>(local.centrePixel & 0xFF), 255, 8);
    // The renderer is removed before the source is destroyed, so OnFrame stops touching local.
    g->rtc_remove_renderer(track, &local.renderCb);
    g->rtc_destroy_video_source(source);
}

// A current browser's offer, trimmed to what matters: `video` and `audio` are the
// sections' payload lines; data channels come last.
std::string BrowserOffer(const std::string& videoPayloads, const std::string& video,
                         const std::string& audioPayloads, const std::string& audio) {
    // The transport block is repeated in all three sections, which the BUNDLE line groups by mids
    // 0, 1 and 2.
    const std::string transport =
        "c=IN IP4 "
        "0.0.0.0\r\na=ice-ufrag:Dn3t\r\na=ice-pwd:dPA3NxhFNbHz47ddOINl8N3K\r\na=ice-options:"
        "trickle\r\n"
        "a=fingerprint:sha-256 "
        "EB:75:DF:7D:F6:81:00:2C:4F:09:4C:BA:84:A2:6D:48:5F:42:F0:8B:41:3F:63:17:98:5A:1E:AF:BE:C7:"
        "18:3B\r\n"
        "a=setup:actpass\r\n";
    return "v=0\r\no=- 6783489511863698496 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 "
           "1 2\r\n"
           "a=extmap-allow-mixed\r\na=msid-semantic: WMS s\r\n"
           "m=video 9 UDP/TLS/RTP/SAVPF " +
           videoPayloads + "\r\n" + transport +
           "a=mid:0\r\na=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\na=sendonly\r\na=msid:s "
           "v\r\n"
           "a=rtcp-mux\r\na=rtcp-rsize\r\n" +
           video + "m=audio 9 UDP/TLS/RTP/SAVPF " + audioPayloads + "\r\n" + transport +
           "a=mid:1\r\na=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\na=sendonly\r\na=msid:s "
           "a\r\n"
           "a=rtcp-mux\r\na=rtcp-rsize\r\n" +
           audio + "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n" + transport +
           "a=mid:2\r\na=sctp-port:5000\r\na=max-message-size:262144\r\n";
}

// Collects every line the engine reports through its error callback. It is guarded because engine
// threads call in.
std::mutex g_errorsMutex;
std::string g_errors;
void CollectError(const char* text) {
    std::lock_guard lock(g_errorsMutex);
    g_errors += std::string(text) + "\n";
}

// State of the answering connection. cb carries this struct as its context and fills answer or
// counts errors.
struct Answerer {
    std::mutex mutex;
    std::string answer;
    int errors = 0;
    rtc_handle pc = 0;
    SDPCallback cb{};
};

// Sets browser-style offers on a fresh connection and checks the answer. Opus must come first and
// in stereo. A video section with no shared codec must be refused with port 0 and a logged reason,
// while the data channel section must still be answered.
TEST(EngineOffers, OpusIsTakenInStereoAndASectionWithoutCommonCodecIsRefused) {
    static TKestLibrary library;
    ASSERT_TRUE(library.Load(ORVANE_ENGINE_DIR "/")) << library.Errors();
    g = &library.Api();
    ASSERT_EQ(g->rtc_init(), 0);
    g->rtc_set_error_callback(&CollectError);
    const rtc_handle factory = g->rtc_create_factory(0);
    const rtc_handle ice = g->rtc_create_iceservers();
    const std::string opus =
        "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;useinbandfec=1\r\n";
    // Opus first, then three more audio codecs. The answer must still pick 111.
    const std::string many =
        opus + "a=rtpmap:63 red/48000/2\r\na=rtpmap:9 G722/8000\r\na=rtpmap:0 PCMU/8000\r\n";
    struct Case {
        const char* what;
        std::string offer;
        bool pictureTaken;
    } cases[] = {
        {"AV1-only picture, Opus-only sound",
         BrowserOffer("45 46",
                      "a=rtpmap:45 AV1/90000\r\na=rtpmap:46 rtx/90000\r\na=fmtp:46 apt=45\r\n",
                      "111", opus),
         false},
        {"VP8 and AV1, Opus among others",
         BrowserOffer("96 45", "a=rtpmap:96 VP8/90000\r\na=rtpmap:45 AV1/90000\r\n", "111 63 9 0",
                      many),
         true},
    };
    // Each case clears the collected errors and uses its own connection, so lines from one case
    // cannot satisfy the next.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(g_errorsMutex);
            g_errors.clear();
        }
        Answerer a;
        PeerConnectionCallback pcCb{&a,
                                    [](void*, rtc_handle) {},
                                    [](void*, rtc_handle) {},
                                    [](void*, rtc_handle) {},
                                    [](void*, int) {},
                                    [](void*, rtc_handle) {}};
        // Failures are only counted. Any other description is stored as text. The wait below ends
        // on whichever of the two happens first.
        a.cb = {&a, [](void* arg, rtc_handle sdp, int error) {
                    auto* self = static_cast<Answerer*>(arg);
                    std::lock_guard lock(self->mutex);
                    if (error) {
                        ++self->errors;
                        return;
                    }
                    std::string text(g->rtc_get_sdpSize(sdp) + 1, '\0');
                    std::string type(g->rtc_get_sdpTypeSize(sdp) + 1, '\0');
                    g->rtc_get_sdp_var(sdp, type.data(), type.size(), text.data(), text.size());
                    text.resize(text.size() - 1);
                    self->answer = text;
                }};
        a.pc = g->rtc_create_peerconnection(factory, ice, &pcCb);
        ASSERT_NE(a.pc, 0u);
        // The offer handle is only needed until it has been set, so it is destroyed right after.
        const rtc_handle offer = g->rtc_create_sdp("offer", c.offer.c_str());
        ASSERT_TRUE(g->rtc_set_sdp(a.pc, offer, 0, &a.cb));
        g->rtc_destroy_sdp(offer);
        ASSERT_TRUE(g->rtc_create_answer(a.pc, &a.cb, 0, 0, 0));
        ASSERT_TRUE(test::WaitFor(
            [&] {
                std::lock_guard lock(a.mutex);
                return !a.answer.empty() || a.errors > 0;
            },
            std::chrono::seconds(20)));
        std::string answer, errors;
        {
            std::lock_guard lock(g_errorsMutex);
            errors = g_errors;
        }
        {
            std::lock_guard lock(a.mutex);
            EXPECT_EQ(a.errors, 0) << errors;
            answer = a.answer;
        }
        // Sound: Opus first, both channels asked for.
        const auto audio = answer.find("m=audio 9 UDP/TLS/RTP/SAVPF 111");
        ASSERT_NE(audio, std::string::npos) << answer;
        EXPECT_NE(answer.find("a=rtpmap:111 opus/48000/2", audio), std::string::npos) << answer;
        EXPECT_NE(answer.find("stereo=1", audio), std::string::npos) << answer;
        // Data channels always.
        EXPECT_NE(answer.find("m=application 9 "), std::string::npos) << answer;
        if (c.pictureTaken) {
            EXPECT_NE(answer.find("m=video 9 UDP/TLS/RTP/SAVPF 96"), std::string::npos) << answer;
            EXPECT_EQ(errors, "");
        } else {
            // Port 0 on a media line is the standard way an answer refuses a section.
            EXPECT_NE(answer.find("m=video 0 "), std::string::npos) << answer;
            EXPECT_NE(errors.find("remote offer: video section (mid 0) refused: no codec in common "
                                  "(offered AV1)"),
                      std::string::npos)
                << errors;
        }
        // Each case closes its own connection before the next case starts.
        g->rtc_close(a.pc, 0);
    }
    // Unset before the test ends, so CollectError is not called through the callback after this
    // test.
    g->rtc_set_error_callback(nullptr);
    g->rtc_destroy_iceservers(ice);
    g->rtc_destroy_factory(factory);
}

// A library object on the stack whose folder does not exist. The error line names the full file
// path the loader tried: the folder with the library file name appended.
TEST(EngineLibrary, MissingFileIsReportedAndLeavesItUnusable) {
    TKestLibrary library;
    EXPECT_FALSE(library.Load("/nonexistent/folder/"));
    EXPECT_FALSE(library.Loaded());
    EXPECT_NE(library.Errors().find(
                  "[LoadLibraryEx] Can not load dll from /nonexistent/folder/libOrvaneKEST.so"),
              std::string::npos);
}

}  // namespace
}  // namespace orvane
