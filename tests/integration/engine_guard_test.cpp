// What the engine does with frames and descriptions it must not trust, and
// with callers that break its rules: the real engine on loopback, two
// connections in one process, through the flat interface loaded by name.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtc/kest_library.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The library and the loaded flag are function-local statics, so every test in the process shares
// one loaded engine. rtc_init still runs on every call, not only the first.
const TKestApi& Engine() {
    static TKestLibrary library;
    static const bool loaded = library.Load(ORVANE_ENGINE_DIR "/");
    EXPECT_TRUE(loaded) << library.Errors();
    library.Api().rtc_init();
    return library.Api();
}

// Type and text of a description handle.
std::pair<std::string, std::string> Read(const TKestApi& e, rtc_handle sdp) {
    // The sizes leave out the terminator, so each buffer gets one more byte and is cut back after
    // the copy. If the copy fails, both strings come back empty.
    const int typeSize = e.rtc_get_sdpTypeSize(sdp), textSize = e.rtc_get_sdpSize(sdp);
    std::string type(typeSize + 1, '\0'), text(textSize + 1, '\0');
    if (!e.rtc_get_sdp_var(sdp, type.data(), typeSize + 1, text.data(), textSize + 1))
        return {};
    type.resize(typeSize);
    text.resize(textSize);
    return {type, text};
}

// Collects what one description callback hears.
struct SdpListener {
    const TKestApi* e = nullptr;
    SDPCallback cb{};
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, std::string>> created;

    // The callback points at this object, so a listener must outlive every call it was handed to.
    // The mutex makes it neither copyable nor movable.
    explicit SdpListener(const TKestApi& api) : e(&api) {
        cb = {this, [](void* arg, rtc_handle sdp, int error) {
                  auto* self = static_cast<SdpListener*>(arg);
                  auto [type, text] = Read(*self->e, sdp);
                  std::lock_guard lock(self->mutex);
                  if (error) {
                      self->errors.push_back(type + ": " + text);
                  } else {
                      self->created.emplace_back(type, text);
                  }
              }};
    }
    std::string Errors() {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& s : errors)
            all += s + "\n";
        return all;
    }
    std::size_t ErrorCount() {
        std::lock_guard lock(mutex);
        return errors.size();
    }
    // Created and Text look only at the first stored description of a type.
    bool Created(const std::string& type) {
        std::lock_guard lock(mutex);
        for (const auto& [t, text] : created)
            if (t == type)
                return true;
        return false;
    }
    std::string Text(const std::string& type) {
        std::lock_guard lock(mutex);
        for (const auto& [t, text] : created)
            if (t == type)
                return text;
        return {};
    }
};

// A connection callback with a null argument whose functions ignore everything, for connections
// whose events do not matter.
PeerConnectionCallback Quiet() {
    return {nullptr,
            [](void*, rtc_handle) {},
            [](void*, rtc_handle) {},
            [](void*, rtc_handle) {},
            [](void*, int) {},
            [](void*, rtc_handle) {}};
}

// A host's offer with video and a data channel, made by the engine itself.
std::string MakeOffer(const TKestApi& e, rtc_handle factory) {
    // The factory belongs to the caller and is not destroyed here; only the connection, stream and
    // source are.
    const PeerConnectionCallback quiet = Quiet();
    const rtc_handle pc = e.rtc_create_peerconnection(factory, 0, &quiet);
    const rtc_handle stream = e.rtc_create_local_stream(factory, "ARDAMS");
    const rtc_handle source = e.rtc_create_virtual_video_source(factory);
    e.rtc_stream_add_track(stream, e.rtc_create_video_track(factory, "ARDAMSv0", source));
    e.rtc_add_stream(pc, stream);
    DCCallback ignore{nullptr, [](void*, const uint8_t*, size_t) {}};
    e.rtc_create_datachannel(pc, "DataChannel_h1", &ignore, 1, 3);
    SdpListener offer(e);
    e.rtc_create_offer(pc, &offer.cb, 0, 0, 0);
    EXPECT_TRUE(test::WaitFor([&] { return offer.Created("offer"); }, 30s));
    e.rtc_close(pc, 0);
    e.rtc_destroy_stream(stream);
    e.rtc_destroy_video_source(source);
    return offer.Text("offer");
}

// A general form of the line filter: it drops every CRLF-terminated line that starts with the
// prefix and keeps the rest unchanged.
std::string WithoutLines(std::string sdp, const std::string& prefix) {
    std::string out;
    std::size_t pos = 0;
    while (pos < sdp.size()) {
        std::size_t end = sdp.find("\r\n", pos);
        end = end == std::string::npos ? sdp.size() : end + 2;
        const std::string line = sdp.substr(pos, end - pos);
        if (line.rfind(prefix, 0) != 0)
            out += line;
        pos = end;
    }
    return out;
}

TEST(EngineDescriptions, EachFailedStepTellsTheCallbackWhatFailed) {
    const TKestApi& e = Engine();
    const rtc_handle factory = e.rtc_create_factory(0);
    ASSERT_NE(factory, 0u);
    const std::string offer = MakeOffer(e, factory);
    // The rtcp-mux case below only tests something if the engine's offer has that line to remove.
    ASSERT_NE(offer.find("a=rtcp-mux"), std::string::npos);

    // Step picks the failing call: a remote set (by type, by text, or by state), a local set (by
    // type or by state), or rtc_create_answer with no remote offer.
    enum Step { RemoteType, RemoteText, Remote, LocalType, Local, Answer };
    // In the first case, the control byte after bogus is shown as ? in the reason, so the expected
    // text reads bogus? in quotes.
    struct Case {
        const char* name;
        Step step;
        std::string type, text;
        std::string expected;  // in the reason
    } cases[] = {
        {"unknown type", RemoteType, "bogus\x01", offer, "unknown type \"bogus?\""},
        {"text that does not parse", RemoteText, "offer", "v=0\r\nthis is not a description\r\n",
         "the remote offer was not parsed"},
        {"offer without rtcp-mux", Remote, "offer", WithoutLines(offer, "a=rtcp-mux"),
         "a=rtcp-mux"},
        {"answer with no offer made", Remote, "answer", offer, "setting the remote answer failed"},
        {"local description of unknown type", LocalType, "nonsense", offer, "unknown type"},
        {"local answer with no remote offer", Local, "answer", offer,
         "setting the local answer failed"},
        {"answer with no remote offer", Answer, "", "", "creating the answer failed"},
    };
    // Each case gets a fresh connection and listener, so no state from one case carries into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PeerConnectionCallback quiet = Quiet();
        const rtc_handle pc = e.rtc_create_peerconnection(factory, 0, &quiet);
        ASSERT_NE(pc, 0u);
        SdpListener listener(e);
        if (c.step == Answer) {
            // The answer call is accepted (returns 1) and reports the failure only through the
            // callback.
            EXPECT_EQ(e.rtc_create_answer(pc, &listener.cb, 0, 0, 0), 1);
        } else {
            const rtc_handle sdp = e.rtc_create_sdp(c.type.c_str(), c.text.c_str());
            const bool local = c.step == LocalType || c.step == Local;
            // Argument 1 means local and 0 means remote. A bad type or unparsable text is refused
            // at once (returns 0); a failure of state comes later through the callback (returns
            // 1).
            const int taken = e.rtc_set_sdp(pc, sdp, local ? 1 : 0, &listener.cb);
            // Refused on the spot or later: the callback hears of it either way.
            EXPECT_EQ(taken,
                      c.step == RemoteType || c.step == RemoteText || c.step == LocalType ? 0 : 1);
            e.rtc_destroy_sdp(sdp);
        }
        // Waits for the first report, then requires exactly one, so a failure must not be reported
        // both at once and later.
        ASSERT_TRUE(test::WaitFor([&] { return listener.ErrorCount() > 0; }, 20s));
        EXPECT_EQ(listener.ErrorCount(), 1u) << listener.Errors();
        EXPECT_NE(listener.Errors().find("error: "), std::string::npos) << listener.Errors();
        EXPECT_NE(listener.Errors().find(c.expected), std::string::npos) << listener.Errors();
        e.rtc_close(pc, 0);
    }

    // A handle that names no connection is told too, not only answered 0.
    SdpListener stale(e);
    // 987654321 is a handle the test never created.
    const rtc_handle sdp = e.rtc_create_sdp("offer", offer.c_str());
    // Both calls return 0 and also report through the callback, so stale must hear exactly two
    // errors that name the unknown connection.
    EXPECT_EQ(e.rtc_set_sdp(987654321, sdp, 0, &stale.cb), 0);
    EXPECT_EQ(e.rtc_create_offer(987654321, &stale.cb, 0, 0, 0), 0);
    e.rtc_destroy_sdp(sdp);
    EXPECT_EQ(stale.ErrorCount(), 2u);
    EXPECT_NE(stale.Errors().find("unknown connection"), std::string::npos) << stale.Errors();
    e.rtc_destroy_factory(factory);
}

TEST(EngineDescriptions, AnOfferThatDoesNotBundleIsAnswered) {
    const TKestApi& e = Engine();
    const rtc_handle factory = e.rtc_create_factory(0);
    // Removing the group line leaves an offer whose sections are not bundled. Setting it as remote
    // and answering must still succeed with no error.
    const std::string offer = WithoutLines(MakeOffer(e, factory), "a=group:BUNDLE");
    ASSERT_EQ(offer.find("a=group:BUNDLE"), std::string::npos);
    const PeerConnectionCallback quiet = Quiet();
    const rtc_handle pc = e.rtc_create_peerconnection(factory, 0, &quiet);
    SdpListener listener(e);
    const rtc_handle sdp = e.rtc_create_sdp("offer", offer.c_str());
    ASSERT_EQ(e.rtc_set_sdp(pc, sdp, 0, &listener.cb), 1);
    e.rtc_destroy_sdp(sdp);
    ASSERT_EQ(e.rtc_create_answer(pc, &listener.cb, 0, 0, 0), 1);
    EXPECT_TRUE(test::WaitFor(
        [&] { return listener.Created("answer") || listener.ErrorCount() > 0; }, 20s));
    EXPECT_TRUE(listener.Created("answer")) << listener.Errors();
    EXPECT_EQ(listener.ErrorCount(), 0u) << listener.Errors();
    e.rtc_close(pc, 0);
    e.rtc_destroy_factory(factory);
}

// One sending and one receiving connection wired to each other.
struct Pair {
    // A reference member: the pair shares the caller's engine table, and both of its connections
    // are built on its own factory.
    const TKestApi& e;
    rtc_handle factory = 0, sender = 0, receiver = 0, source = 0, stream = 0;
    PeerConnectionCallback senderCb{}, receiverCb{};
    SdpListener senderSdp, receiverSdp;
    // Atomic because receiverCb sets it from an engine thread while Connect polls it.
    std::atomic<rtc_handle> remoteStream{0};

    explicit Pair(const TKestApi& api) : e(api), senderSdp(api), receiverSdp(api) {
        factory = e.rtc_create_factory(0);
        // On the sender only the candidate function acts. The receiver also stores the handle its
        // first function gets as remoteStream.
        senderCb = {this,
                    [](void*, rtc_handle) {},
                    [](void*, rtc_handle) {},
                    [](void*, rtc_handle) {},
                    [](void*, int) {},
                    [](void* a, rtc_handle c) { static_cast<Pair*>(a)->Relay(c, true); }};
        receiverCb = {this,
                      [](void* a, rtc_handle s) { static_cast<Pair*>(a)->remoteStream = s; },
                      [](void*, rtc_handle) {},
                      [](void*, rtc_handle) {},
                      [](void*, int) {},
                      [](void* a, rtc_handle c) { static_cast<Pair*>(a)->Relay(c, false); }};
        sender = e.rtc_create_peerconnection(factory, 0, &senderCb);
        receiver = e.rtc_create_peerconnection(factory, 0, &receiverCb);
        stream = e.rtc_create_local_stream(factory, "ARDAMS");
        source = e.rtc_create_virtual_video_source(factory);
        e.rtc_stream_add_track(stream, e.rtc_create_video_track(factory, "ARDAMSv0", source));
        e.rtc_add_stream(sender, stream);
    }
    // Copies the candidate into a fresh handle before adding it to the other connection. A
    // candidate that cannot be read is dropped.
    void Relay(rtc_handle candidate, bool fromSender) {
        char mid[64] = {}, text[1024] = {};
        int index = 0;
        if (!e.rtc_get_candidate_var(candidate, mid, sizeof mid, &index, text, sizeof text))
            return;
        const rtc_handle copy = e.rtc_create_candidate(mid, index, text);
        e.rtc_add_candidate(fromSender ? receiver : sender, copy);
        e.rtc_destroy_candidate(copy);
    }
    // Offer, answer, both applied; true once the receiver has the stream.
    bool Connect() {
        // Each description is set locally on its maker and remotely on the other side before the
        // next step. The answer can only be created once the receiver holds the offer.
        e.rtc_create_offer(sender, &senderSdp.cb, 0, 0, 0);
        if (!test::WaitFor([&] { return senderSdp.Created("offer"); }, 30s))
            return false;
        Apply(sender, receiver, senderSdp.Text("offer"), "offer");
        e.rtc_create_answer(receiver, &receiverSdp.cb, 0, 0, 0);
        if (!test::WaitFor([&] { return receiverSdp.Created("answer"); }, 30s))
            return false;
        Apply(receiver, sender, receiverSdp.Text("answer"), "answer");
        // Success means the receiver has a remote stream handle, not that any connection state was
        // reached.
        return test::WaitFor([&] { return remoteStream != 0; }, 30s);
    }
    // Both sets pass a null callback, so a failure here goes unseen except through Connect's final
    // wait.
    void Apply(rtc_handle own, rtc_handle other, const std::string& text, const char* type) {
        const rtc_handle mine = e.rtc_create_sdp(type, text.c_str());
        e.rtc_set_sdp(own, mine, 1, nullptr);
        e.rtc_set_sdp(other, mine, 0, nullptr);
        e.rtc_destroy_sdp(mine);
    }
    // Both connections are closed before the stream, source and factory they were built from are
    // destroyed.
    ~Pair() {
        e.rtc_close(receiver, 0);
        e.rtc_close(sender, 0);
        e.rtc_destroy_stream(stream);
        e.rtc_destroy_video_source(source);
        e.rtc_destroy_factory(factory);
    }
};

// Keeps pushing pictures until destroyed.
struct Feeder {
    std::atomic<bool> stop{false};
    std::thread thread;
    // push is captured by value, so it must be copyable, and any references it holds must outlive
    // the Feeder.
    template <class F>
    explicit Feeder(F&& push)
        : thread([this, push] {
              while (!stop) {
                  push();
                  std::this_thread::sleep_for(40ms);
              }
          }) {}
    // The constructor always starts the thread, so join always has one to wait for. Destroying a
    // Feeder stops the pushes before the next statement runs.
    ~Feeder() {
        stop = true;
        thread.join();
    }
};

// Written by the renderer on an engine thread. Plain counters are atomics, and the list of reasons
// uses the mutex. rotation starts at -1 so that a delivered 0 can be told apart from nothing.
struct FrameLog {
    std::mutex mutex;
    std::vector<std::string> dropped;
    std::atomic<int> frames{0}, width{0}, height{0}, rotation{-1}, widest{0};
    std::atomic<uint32_t> top{0}, bottom{0};
};

TEST(EngineFrames, OversizedFramesAreRefusedAndRotatedOnesArriveUpright) {
    const TKestApi& e = Engine();
    // Both entry points may be absent from the loaded table, and this test needs them.
    ASSERT_NE(e.rtc_add_renderer_ex, nullptr);
    ASSERT_NE(e.rtc_push_frame_rotated, nullptr);
    Pair pair(e);
    ASSERT_TRUE(pair.Connect());
    const rtc_handle track = e.rtc_get_videotrack(pair.remoteStream, 0);
    FrameLog log;
    VideoRendererCallbackEx renderer{
        &log,
        [](void* arg, const uint8_t* pixels, int w, int h, int rotation) {
            auto* l = static_cast<FrameLog*>(arg);
            l->width = w;
            l->height = h;
            l->rotation = rotation;
            if (w > l->widest)
                l->widest = w;
            uint32_t px;
            std::memcpy(&px, pixels + (static_cast<size_t>(h / 8) * w + w / 2) * 4, 4);
            l->top = px;
            std::memcpy(&px, pixels + (static_cast<size_t>(h * 7 / 8) * w + w / 2) * 4, 4);
            l->bottom = px;
            ++l->frames;
        },
        [](void* arg, const char* reason) {
            auto* l = static_cast<FrameLog*>(arg);
            std::lock_guard lock(l->mutex);
            l->dropped.emplace_back(reason);
        }};
    ASSERT_EQ(e.rtc_add_renderer_ex(track, &renderer), 1);

    // First a picture wider than any the engine hands over.
    {
        // 8200 by 64 pixels. The refusal is expected to name that size, and no frame wider than
        // RTC_MAX_FRAME_SIDE may be delivered.
        std::vector<uint8_t> wide(8200 * 64 * 4, 0x80);
        // Scoped to this block, so pushing stops before the reports are counted.
        Feeder feeder([&] { e.rtc_push_frame(pair.source, wide.data(), 8200, 64, 0); });
        ASSERT_TRUE(test::WaitFor(
            [&] {
                std::lock_guard lock(log.mutex);
                return !log.dropped.empty();
            },
            60s))
            << "frames " << log.frames << " width " << log.width;
    }
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.dropped.size(), 1u) << "one report for a run of such frames";
        EXPECT_NE(log.dropped[0].find("8200x64 refused"), std::string::npos) << log.dropped[0];
    }
    EXPECT_LE(log.widest.load(), RTC_MAX_FRAME_SIDE);

    // Then a landscape picture, left half red and right half blue, that the
    // receiver must turn a quarter clockwise: upright it is portrait, red on top.
    constexpr int W = 320, H = 240;
    // Left half blue 0 and red 255, right half the reverse; every pixel is opaque.
    std::vector<uint8_t> picture(W * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &picture[(static_cast<size_t>(y) * W + x) * 4];
            p[0] = x < W / 2 ? 0 : 255;  // blue
            p[1] = 0;                    // green
            p[2] = x < W / 2 ? 255 : 0;  // red
            p[3] = 255;
        }
    // A snapshot of the count, so only frames after this point satisfy the wait.
    const int before = log.frames;
    Feeder feeder([&] { e.rtc_push_frame_rotated(pair.source, picture.data(), W, H, 0, 90); });
    // Waits for more than three new frames at width H: 320x240 went in, so the upright frame must
    // be 240x320.
    ASSERT_TRUE(test::WaitFor([&] { return log.frames > before + 3 && log.width == H; }, 60s))
        << "width " << log.width << " height " << log.height;
    EXPECT_EQ(log.height.load(), W);
    EXPECT_EQ(log.rotation.load(), 90);
    // Turned a quarter clockwise, the left (red) half ends up on top and the right (blue) half at
    // the bottom.
    const uint32_t top = log.top, bottom = log.bottom;
    EXPECT_GT(static_cast<int>((top >> 16) & 0xFF), 180) << std::hex << top;  // red
    EXPECT_LT(static_cast<int>(top & 0xFF), 80) << std::hex << top;
    EXPECT_GT(static_cast<int>(bottom & 0xFF), 180) << std::hex << bottom;  // blue
    EXPECT_LT(static_cast<int>((bottom >> 16) & 0xFF), 80) << std::hex << bottom;
    EXPECT_EQ(e.rtc_remove_renderer_ex(track, &renderer), 1);
}

// What a renderer that takes the engine's report of changes builds: a copy
// kept up to date only inside the reported rectangles.
struct DeltaLog {
    std::mutex mutex;
    // A copy of the frame updated only inside the reported rectangles, or in full on a whole-frame
    // report or a size change.
    std::vector<uint8_t> kept;
    int width = 0, height = 0;
    // partial counts frames whose rectangles cover less than the whole area. stale counts frames
    // where the copy differed from the frame after updating.
    int frames = 0, partial = 0, stale = 0, wholeFrames = 0;
    uint8_t dot = 0;      // the green byte of the watched pixel in the last frame
    int dotChanges = 0;   // frames in which it changed
    int dotReported = 0;  // of those, frames that reported a rectangle over it
    // Set if any rectangle has a negative origin, a size of zero or less, or reaches past the
    // frame.
    bool badRect = false;
};

TEST(EngineFrames, TheReportOfChangesCoversEveryChangedPixelAndAOnePixelChange) {
    // Kept up to date only where the engine says the frame changed, the copy
    // must equal every frame the engine hands over, through the real codec.
    constexpr int W = 320, H = 240, DotX = 150, DotY = 100;
    const TKestApi& e = Engine();
    ASSERT_NE(e.rtc_add_renderer_delta, nullptr);
    Pair pair(e);
    ASSERT_TRUE(pair.Connect());
    const rtc_handle track = e.rtc_get_videotrack(pair.remoteStream, 0);
    DeltaLog log;
    VideoRendererCallbackDelta renderer{
        &log,
        [](void* arg, const uint8_t* pixels, int w, int h, int, const int32_t* rects, int count) {
            auto* l = static_cast<DeltaLog*>(arg);
            std::lock_guard lock(l->mutex);
            const std::size_t size = static_cast<std::size_t>(w) * h * 4;
            const uint8_t dot = pixels[(static_cast<std::size_t>(DotY) * w + DotX) * 4 + 1];
            // A whole-frame delivery counts as reporting the dot, since every pixel is reported.
            bool dotReported = count < 0;
            if (count < 0 || w != l->width || h != l->height) {
                l->kept.assign(pixels, pixels + size);
                l->width = w;
                l->height = h;
                ++l->wholeFrames;
            } else {
                int64_t area = 0;
                for (int k = 0; k < count; ++k) {
                    // Example: the rectangle 140,90,20,20 covers the dot at 150,100, because
                    // 140<=150<160 and 90<=100<110.
                    const int32_t* r = rects + 4 * k;
                    if (r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] + r[2] > w ||
                        r[1] + r[3] > h) {
                        l->badRect = true;
                        continue;
                    }
                    // The area is kept in int64. Overlapping rectangles are counted twice, so a
                    // frame only counts as partial when the summed area falls below w*h.
                    area += int64_t{r[2]} * r[3];
                    dotReported |=
                        DotX >= r[0] && DotX < r[0] + r[2] && DotY >= r[1] && DotY < r[1] + r[3];
                    for (int y = r[1]; y < r[1] + r[3]; ++y)
                        std::memcpy(&l->kept[(static_cast<std::size_t>(y) * w + r[0]) * 4],
                                    pixels + (static_cast<std::size_t>(y) * w + r[0]) * 4,
                                    static_cast<std::size_t>(r[2]) * 4);
                }
                if (area < int64_t{w} * h)
                    ++l->partial;
            }
            // After the update, the copy must match the frame byte for byte; a mismatch is a
            // change that no rectangle covered.
            if (std::memcmp(l->kept.data(), pixels, size) != 0)
                ++l->stale;
            // The first frame has no earlier dot value to compare with.
            if (l->frames > 0 && dot != l->dot) {
                ++l->dotChanges;
                l->dotReported += dotReported ? 1 : 0;
            }
            l->dot = dot;
            ++l->frames;
        },
        nullptr};
    ASSERT_EQ(e.rtc_add_renderer_delta(track, &renderer), 1);

    // A dark picture whose one pixel turns white and back every few frames.
    std::vector<uint8_t> picture(static_cast<std::size_t>(W) * H * 4);
    // Every pixel starts at 16,16,16 and is opaque.
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = picture[i + 1] = picture[i + 2] = 16;
        picture[i + 3] = 255;
    }
    std::atomic<int> pushed{0};
    {
        Feeder feeder([&] {
            uint8_t* dot = &picture[(static_cast<std::size_t>(DotY) * W + DotX) * 4];
            // pushed counts pushes: pushes 0-4 set the dot to 16, pushes 5-9 set it to 255, pushes
            // 10-14 set it to 16 again, so it flips every five frames.
            const uint8_t value = (pushed++ / 5) % 2 ? 255 : 16;
            dot[0] = dot[1] = dot[2] = value;
            e.rtc_push_frame(pair.source, picture.data(), W, H, 0);
        });
        // Needs at least six observed dot changes and ten partial frames within 90 seconds.
        ASSERT_TRUE(test::WaitFor(
            [&] {
                std::lock_guard lock(log.mutex);
                return log.dotChanges >= 6 && log.partial >= 10;
            },
            90s))
            << "frames " << log.frames << " partial " << log.partial << " dot changes "
            << log.dotChanges;
    }
    EXPECT_EQ(e.rtc_remove_renderer_delta(track, &renderer), 1);
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.stale, 0) << "frames whose copy missed a change, of " << log.frames;
    EXPECT_FALSE(log.badRect);
    // Every frame in which the dot changed must have reported it, either through a covering
    // rectangle or as a whole frame.
    EXPECT_EQ(log.dotReported, log.dotChanges);
    EXPECT_GE(log.wholeFrames, 1);
}

// A render callback runs under the track's frame lock: an engine call made
// there that releases the renderer would wait on that lock for ever.
TEST(EngineFrames, EngineCallsFromInsideARenderCallbackAreRefused) {
    const TKestApi& e = Engine();
    Pair pair(e);
    ASSERT_TRUE(pair.Connect());
    // Holds what the callback needs. calls counts render callbacks; removed and closed start at -1
    // so that "never called" is distinct from a refusal of 0.
    struct Inside {
        const TKestApi* e;
        rtc_handle track = 0, pc = 0;
        VideoRendererCallback self{};
        std::atomic<int> calls{0}, removed{-1}, closed{-1};
    } inside{&e};
    inside.pc = pair.receiver;
    inside.track = e.rtc_get_videotrack(pair.remoteStream, 0);
    // Only the first callback tries to remove itself and close the receiver. Both calls are
    // expected to return 0 because the callback runs under the track's frame lock.
    inside.self = {&inside, [](void* arg, const uint8_t*, int, int) {
                       auto* in = static_cast<Inside*>(arg);
                       if (in->calls++ > 0)
                           return;
                       in->removed = in->e->rtc_remove_renderer(in->track, &in->self);
                       in->closed = in->e->rtc_close(in->pc, 0);
                   }};
    ASSERT_EQ(e.rtc_add_renderer(inside.track, &inside.self), 1);
    std::vector<uint8_t> picture(160 * 120 * 4, 0x40);
    Feeder feeder([&] { e.rtc_push_frame(pair.source, picture.data(), 160, 120, 0); });
    // Reaching three calls shows frames kept coming after those attempts were refused.
    ASSERT_TRUE(test::WaitFor([&] { return inside.calls >= 3; }, 60s))
        << "frames stopped: a deadlock?";
    EXPECT_EQ(inside.removed.load(), 0);
    EXPECT_EQ(inside.closed.load(), 0);  // and the frames kept coming
    // Outside the callback the same call works.
    EXPECT_EQ(e.rtc_remove_renderer(inside.track, &inside.self), 1);
}

TEST(EngineStatistics, TheCompletionComesOnceEvenWhenTheConnectionClosesFirst) {
    const TKestApi& e = Engine();
    const rtc_handle factory = e.rtc_create_factory(0);
    std::atomic<int> completions{0};
    for (int i = 0; i < 5; ++i) {
        const PeerConnectionCallback quiet = Quiet();
        const rtc_handle pc = e.rtc_create_peerconnection(factory, 0, &quiet);
        // The last function is the completion; the one before it, which hears each statistic,
        // ignores it.
        StatsCallback cb{
            &completions, 0,
            [](void*, uint64_t, const char*, int64_t, const char*, const char*, const char*) {},
            [](void* arg) { ++*static_cast<std::atomic<int>*>(arg); }};
        ASSERT_EQ(e.rtc_get_stats(pc, &cb), 1);
        // The connection is closed right after the statistics request, before the results can
        // arrive.
        e.rtc_close(pc, 0);
    }
    EXPECT_TRUE(test::WaitFor([&] { return completions == 5; }, 20s)) << completions;
    std::this_thread::sleep_for(200ms);  // a second completion would come now
    EXPECT_EQ(completions.load(), 5);
    e.rtc_destroy_factory(factory);
}

// Every handle a session made goes with it: both connections with their
// channels, remote stream and track, the local stream with its track, the
// source, the constraints with their options, the factory. The first session
// runs before counting: what the engine makes once for the process is not a leak.
TEST(EngineClose, ASessionLeavesNoHandleBehind) {
    const TKestApi& e = Engine();
    // This counter is an optional entry point, and the test relies on it.
    ASSERT_NE(e.rtc_debug_live_handles, nullptr);
    // Each session makes constraints, adds an option on options handle 1 and fetches handle 0,
    // then builds a Pair with a data channel, connects, and adds and removes a renderer.
    // Everything is released by the end of the lambda.
    const auto session = [&] {
        const rtc_handle constraints = e.rtc_create_constraints();
        e.rtc_add_option(e.rtc_get_options(constraints, 1), "OfferToReceiveAudio", "true");
        e.rtc_get_options(constraints, 0);
        {
            Pair pair(e);
            e.rtc_apply_constraints(pair.receiver, constraints);
            DCCallback ignore{nullptr, [](void*, const uint8_t*, size_t) {}};
            EXPECT_NE(e.rtc_create_datachannel(pair.sender, "DataChannel_h1", &ignore, 1, 3), 0);
            ASSERT_TRUE(pair.Connect());
            const rtc_handle track = e.rtc_get_videotrack(pair.remoteStream, 0);
            ASSERT_NE(track, 0);
            VideoRendererCallback renderer{nullptr, [](void*, const uint8_t*, int, int) {}};
            EXPECT_EQ(e.rtc_add_renderer(track, &renderer), 1);
            EXPECT_EQ(e.rtc_remove_renderer(track, &renderer), 1);
        }
        e.rtc_destroy_constraints(constraints);
    };
    session();
    // The count after one warm-up session is the baseline.
    const int64_t before = e.rtc_debug_live_handles();
    session();
    session();
    // Two more sessions must leave the count exactly where it was, so any handle a session leaves
    // alive shows up as a difference.
    EXPECT_EQ(e.rtc_debug_live_handles(), before);
}

}  // namespace
}  // namespace orvane
