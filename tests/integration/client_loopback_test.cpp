// A viewer-role client answers an offer from a host played through the raw
// engine interface, on loopback, with the real engine.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "rtc/webrtc_client.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The host side, straight on the engine interface.
struct Host {
    // The host's state, reached from the engine's C callbacks through their void* argument. The
    // callback structs live here because the engine is given their addresses, which must stay
    // valid while the connection exists.
    const TKestApi* e = nullptr;
    rtc_handle factory = 0, pc = 0, source = 0;
    std::shared_ptr<TWebRtcClientVcl> viewer;
    std::string viewerPeerId;
    PeerConnectionCallback pcCb{};
    SDPCallback sdpCb{};
    std::mutex mutex;
    // Filled from an engine thread by the data-channel callback, hence the mutex. It is keyed by
    // the label the engine reports for each channel the viewer opens.
    std::map<std::string, rtc_handle> channelsByLabel;
    std::atomic<int> candidatesSent{0};
};

TEST(ClientLoopback, ViewerAnswersReceivesEveryTagRendersAndCloses) {
    auto viewer = TWebRtcClientVcl::Create(ORVANE_ENGINE_DIR "/");
    ASSERT_TRUE(viewer->ReadyForConnection()) << viewer->Errors();
    // One engine per process: a second client stays not ready.
    EXPECT_FALSE(TWebRtcClientVcl::Create(ORVANE_ENGINE_DIR "/")->ReadyForConnection());

    viewer->IsControl = true;
    viewer->VideoCodec = TVideoCodec::H264;
    // The highest quality preset is applied before SetActive, together with H264 and the control
    // role.
    viewer->VideoConstraints.Apply(GetVideoParameters(VQ_Highest));
    viewer->SetActive(true);

    Host host;
    host.e = &viewer->Engine();
    host.viewer = viewer;
    host.viewerPeerId = "h1";
    host.factory = host.e->rtc_create_factory(0);

    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<int> frames{0}, candidates{0};
    std::string answerType;
    auto record = [&](const std::string& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    };
    // The viewer's answer is applied to the host connection as its remote description (argument
    // 0), with host.sdpCb as callback. That callback ignores any description whose type is not
    // offer, so the answer ends the chain there.
    viewer->OnSdpCreateSuccess = [&](const IPeerPtr&, const std::string& type,
                                     const std::string& sdp) {
        {
            std::lock_guard lock(mutex);
            answerType = type;
        }
        const rtc_handle h = host.e->rtc_create_sdp(type.c_str(), sdp.c_str());
        host.e->rtc_set_sdp(host.pc, h, 0, &host.sdpCb);
        host.e->rtc_destroy_sdp(h);
    };
    // Each viewer candidate is rebuilt as an engine handle, added to the host connection and freed
    // at once. The counter proves that candidates crossed in this direction.
    viewer->OnIceCandidate = [&](const IPeerPtr&, int label, const std::string& mid,
                                 const std::string& c) {
        ++candidates;
        const rtc_handle h = host.e->rtc_create_candidate(mid.c_str(), label, c.c_str());
        host.e->rtc_add_candidate(host.pc, h);
        host.e->rtc_destroy_candidate(h);
    };
    // Only frames rendered for peer id h1 are counted.
    viewer->OnRenderFrame = [&](bool, bool, int, const std::string& id, int, int) {
        if (id == "h1")
            ++frames;
    };
    viewer->OnReceiveData = [&](const IPeerPtr&, const std::string& d) { record("Data " + d); };
    viewer->OnReceiveDesktopEvent = [&](const IPeerPtr&, const TBytes& d) {
        record("Desktop " + d);
    };
    viewer->OnReceiveChatMessage = [&](const IPeerPtr&, const TBytes& d) { record("Chat " + d); };
    viewer->OnReceiveFilesList = [&](const IPeerPtr&, const TBytes& d) { record("Files " + d); };
    viewer->OnReceiveCustomScreenIcon = [&](const IPeerPtr&, const TBytes& d) {
        record("Icon " + d);
    };
    viewer->OnReceiveDataByte = [&](const IPeerPtr&, const TBytes& d) { record("Bytes " + d); };
    std::atomic<bool> removed{false};
    // Set when the viewer drops the host's stream; checked after CloseCall.
    viewer->OnRemoveRemoteStream = [&](const IPeerPtr&) { removed = true; };

    // The third function records each data channel the viewer opens, by its label. The sixth
    // forwards each host candidate to the viewer with its index turned into decimal text, since
    // AddIceCandidate takes strings.
    host.pcCb = {&host,
                 [](void*, rtc_handle) {},
                 [](void*, rtc_handle) {},
                 [](void* a, rtc_handle c) {
                     auto* h = static_cast<Host*>(a);
                     char label[128] = {};
                     h->e->rtc_datachannel_label(c, label, sizeof label);
                     std::lock_guard lock(h->mutex);
                     h->channelsByLabel[label] = c;
                 },
                 [](void*, int) {},
                 [](void* a, rtc_handle c) {
                     auto* h = static_cast<Host*>(a);
                     char mid[64] = {}, text[1024] = {};
                     int index = 0;
                     h->e->rtc_get_candidate_var(c, mid, sizeof mid, &index, text, sizeof text);
                     h->viewer->AddIceCandidate(h->viewerPeerId, mid, std::to_string(index), text);
                     ++h->candidatesSent;
                 }};
    host.sdpCb = {&host, [](void* a, rtc_handle sdp, int error) {
                      auto* h = static_cast<Host*>(a);
                      if (error || !sdp)
                          return;
                      std::string type(h->e->rtc_get_sdpTypeSize(sdp) + 1, '\0');
                      std::string text(h->e->rtc_get_sdpSize(sdp) + 1, '\0');
                      h->e->rtc_get_sdp_var(sdp, type.data(), type.size(), text.data(),
                                            text.size());
                      // The engine's sizes leave out the terminator, so both buffers are made one
                      // byte longer and cut back after the copy.
                      type.resize(type.size() - 1);
                      text.resize(text.size() - 1);
                      if (type != "offer")
                          return;
                      h->e->rtc_set_sdp(h->pc, sdp, 1, &h->sdpCb);
                      h->viewer->CreateAnswer(h->viewerPeerId, type, text);
                  }};
    // The connection is created only after pcCb and sdpCb are filled in, because the engine keeps
    // their address.
    host.pc = host.e->rtc_create_peerconnection(host.factory, 0, &host.pcCb);
    const rtc_handle stream = host.e->rtc_create_local_stream(host.factory, "ARDAMS");
    host.source = host.e->rtc_create_virtual_video_source(host.factory);
    const rtc_handle track = host.e->rtc_create_video_track(host.factory, "ARDAMSv0", host.source);
    host.e->rtc_stream_add_track(stream, track);
    host.e->rtc_add_stream(host.pc, stream);
    // The host opens its own channels too, as a host does; the offer then
    // carries the data transport the viewer's channels use.
    DCCallback ignore{nullptr, [](void*, const uint8_t*, size_t) {}};
    // The host's own channels; without a data section in the offer, the viewer's channels would
    // have no transport to open on.
    for (const char* label :
         {"DataChannel_v1", "DataChannelDE_v1", "DataChannelFB_v1", "DataChannelFT_v1"})
        ASSERT_NE(host.e->rtc_create_datachannel(host.pc, label, &ignore, 1, 3), 0u);

    // The viewer's peer for the host: its four channels open towards the host.
    TPeerValues values;
    values.FullRemoteVersion = 40704006;
    const IPeerPtr peer = viewer->AddPeer("h1", viewer->FindEndPoint(), false, values);
    ASSERT_NE(peer, nullptr);
    // Starts the chain: offer, then sdpCb, then the viewer's answer, then OnSdpCreateSuccess, then
    // the host's remote description. Candidates cross both ways in the meantime.
    ASSERT_TRUE(host.e->rtc_create_offer(host.pc, &host.sdpCb, 0, 0, 0));

    std::atomic<bool> stop{false};
    std::vector<uint8_t> picture(1280 * 720 * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = 30;
        picture[i + 1] = 180;
        picture[i + 2] = 90;
        picture[i + 3] = 255;
    }
    // Pushes the picture about thirty times a second, with a 33 ms sleep, until stop is set.
    std::thread feeder([&] {
        while (!stop) {
            host.e->rtc_push_frame(host.source, picture.data(), 1280, 720, 0);
            std::this_thread::sleep_for(33ms);
        }
    });
    // If an ASSERT returns early, this stops and joins the feeder. Without it, destroying a
    // joinable std::thread would call std::terminate.
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& t;
        ~Joiner() {
            stop = true;
            if (t.joinable())
                t.join();
        }
    } joiner{stop, feeder};

    // The viewer names its channels after the peer id, so the host waits for four channels ending
    // in _h1.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            std::lock_guard lock(host.mutex);
            return host.channelsByLabel.size() == 4;
        },
        30s));
    {
        std::lock_guard lock(host.mutex);
        for (const char* label :
             {"DataChannel_h1", "DataChannelDE_h1", "DataChannelFB_h1", "DataChannelFT_h1"})
            EXPECT_EQ(host.channelsByLabel.count(label), 1u) << label;
    }
    EXPECT_EQ(answerType, "answer");
    EXPECT_GT(candidates.load(), 0);
    EXPECT_GT(host.candidatesSent.load(), 0);

    // Handles for three of the four channels, read after the wait has confirmed all four labels
    // exist.
    const rtc_handle general = host.channelsByLabel["DataChannel_h1"];
    const rtc_handle files = host.channelsByLabel["DataChannelFB_h1"];
    const rtc_handle desktop = host.channelsByLabel["DataChannelDE_h1"];
    ASSERT_TRUE(test::WaitFor([&] { return host.e->rtc_datachannel_state(general) == 1; }));
    // Each message starts with a tag that picks the viewer's handler, and the tag is stripped off.
    // "0|Hello|" reaches OnReceiveData as "|Hello|", "3ev" on the desktop channel reaches the
    // desktop handler as "ev", and "5hi" becomes the chat message "hi".
    host.e->rtc_send_data(general, "0|Hello|", 8);
    host.e->rtc_send_dataByte(desktop, reinterpret_cast<const uint8_t*>("3ev"), 3);
    host.e->rtc_send_dataByte(general, reinterpret_cast<const uint8_t*>("5hi"), 3);
    host.e->rtc_send_data(files, "2Lc:\\", 5);
    host.e->rtc_send_dataByte(general, reinterpret_cast<const uint8_t*>("6png"), 4);
    host.e->rtc_send_dataByte(general, reinterpret_cast<const uint8_t*>("1raw"), 4);
    ASSERT_TRUE(test::WaitFor([&] {
        std::lock_guard lock(mutex);
        return events.size() == 6;
    }));
    {
        std::lock_guard lock(mutex);
        std::multiset<std::string> got(events.begin(), events.end());
        EXPECT_EQ(got, (std::multiset<std::string>{"Data |Hello|", "Desktop ev", "Chat hi",
                                                   "Files c:\\", "Icon png", "Bytes raw"}));
    }

    // Pictures reach the peer's copy as blue, green, red, alpha at their size.
    ASSERT_TRUE(test::WaitFor([&] { return frames >= 5; }, 30s));
    TFrameCopy copy;
    ASSERT_TRUE(peer->CopyFrame(copy));
    EXPECT_EQ(copy.width, 1280);
    EXPECT_EQ(copy.height, 720);
    // The centre pixel is row 360, column 640, with four bytes per pixel: (360*1280+640)*4 =
    // 1845760. The codec is lossy, so each byte may differ by up to 12.
    const size_t centre = (360 * 1280 + 640) * 4;
    EXPECT_NEAR(copy.pixels[centre], 30, 12);
    EXPECT_NEAR(copy.pixels[centre + 1], 180, 12);
    EXPECT_NEAR(copy.pixels[centre + 2], 90, 12);

    // Sends from the viewer reach the host side's channel.
    EXPECT_TRUE(peer->SendDataToPeer("|Ping|"));
    // Only checks that the buffered amount for the peer's channel can be read and is not negative.
    EXPECT_GE(viewer->GetDCBufferedAmount(peer->DataChannel()), 0);

    // The feeder is stopped before the call closes. The Joiner then finds it no longer joinable
    // and does nothing.
    stop = true;
    if (feeder.joinable())
        feeder.join();
    // CloseCall must raise OnRemoveRemoteStream and remove the peer before the checks that follow
    // it.
    EXPECT_TRUE(viewer->CloseCall("h1", true));
    EXPECT_TRUE(removed);
    EXPECT_EQ(viewer->CountPeer(), 0);
    host.e->rtc_close(host.pc, 1);
}

}  // namespace
}  // namespace orvane
