// A host that sends what a viewer must not take on trust, against the viewer
// side's real client and desktop control: orvane-host with its test aids for
// oversized and rotated frames, signalling relayed in process.

#include <gtest/gtest.h>

#include <mutex>

#include "session/desktop_control.h"
#include "tests/support/host_relay.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

struct HostileSession {
    explicit HostileSession(std::vector<std::string> hostArgs, TVideoCodec codec = TVideoCodec::VP9)
        : host(
              std::string(ORVANE_BIN_DIR) + "/orvane-host",
              [&] {
                  std::vector<std::string> a{"--engine", ORVANE_ENGINE_DIR, "--id",
                                             "host1",    "--viewer-id",     "viewer"};
                  a.insert(a.end(), hostArgs.begin(), hostArgs.end());
                  return a;
              }(),
              {}, (tmp.path() / "host-out.txt").string(), true),
          viewer(test::StartViewerSide(ORVANE_ENGINE_DIR, "viewer")) {
        if (!viewer.control)
            return;
        // VP9 carries pictures of any size the test needs.
        viewer.client->VideoCodec = codec;
        viewer.client->OnError = [this](const IPeerPtr&, const std::string& text) {
            std::lock_guard lock(mutex);
            errors.push_back(text);
        };
        relay = std::make_unique<test::HostRelay>(host, (tmp.path() / "host-out.txt").string(),
                                                  viewer.client, viewer.control, "host1");
    }
    ~HostileSession() {
        if (!viewer.control)
            return;
        viewer.control->SendFrame("host1", "|Exec|CCall|");
        host.Wait(30s);
        viewer.control->CloseViewerCall("host1", false);
    }
    bool Reported(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& e : errors)
            if (e.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string Errors() {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& e : errors)
            all += e + "\n";
        return all;
    }
    std::string HostOutput() {
        const std::string all = test::ReadFile(tmp.path() / "host-out.txt");
        return all.substr(all.size() > 4000 ? all.size() - 4000 : 0);
    }
    TPicturePtr Picture() {
        IPeerPtr peer = viewer.control->GetPeer("host1");
        return peer ? peer->GetPicture() : nullptr;
    }

    test::TempDir tmp;
    test::ChildProcess host;
    test::ViewerSide viewer;
    std::unique_ptr<test::HostRelay> relay;
    std::mutex mutex;
    std::vector<std::string> errors;
};

// VP9 allows 65536 pixels a side: one such key frame would ask for gigabytes.
// The viewer refuses it with one line in its error report, never holds a
// picture of that size, and the session goes on: the host's screen that
// follows is shown. Run for each codec the viewer may ask for.
class EngineHostileHostCodec : public ::testing::TestWithParam<TVideoCodec> {};

TEST_P(EngineHostileHostCodec, AnOversizedFrameIsRefusedWithALogLineAndThePictureComesBack) {
    HostileSession s({"--oversized-frame", "8200x64"}, GetParam());
    ASSERT_TRUE(s.viewer.control) << s.viewer.error;
    ASSERT_TRUE(
        test::WaitFor([&] { return s.Reported("[RenderFrame] frame of 8200x64 refused"); }, 90s))
        << s.Errors();
    const TPicturePtr p = s.Picture();
    EXPECT_TRUE(!p || p->width <= RTC_MAX_FRAME_SIDE);
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const TPicturePtr q = s.Picture();
            return q && q->width == 1280 && q->height == 720;
        },
        90s))
        << "no picture after the oversized frames\n"
        << s.Errors() << "the host said:\n"
        << s.HostOutput();
    EXPECT_TRUE(s.viewer.control->SendFrame("host1", "|Req|Screen|"));
    EXPECT_TRUE(s.host.Running());
    IPeerPtr peer = s.viewer.control->GetPeer("host1");
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->GetConnectionStatus() == pcCONNECTED ||
                peer->GetConnectionStatus() == pcCOMPLETED);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EngineHostileHostCodec,
                         ::testing::Values(TVideoCodec::VP8, TVideoCodec::VP9, TVideoCodec::H264),
                         [](const ::testing::TestParamInfo<TVideoCodec>& info) {
                             switch (info.param) {
                                 case TVideoCodec::VP8:
                                     return std::string("VP8");
                                 case TVideoCodec::VP9:
                                     return std::string("VP9");
                                 default:
                                     return std::string("H264");
                             }
                         });

// A host that marks its frames to be turned a quarter clockwise (a phone in
// portrait): the viewer's picture is upright and says how it was turned.
TEST(EngineHostileHost, ARotatedStreamIsShownUpright) {
    HostileSession s({"--rotation", "90"});
    ASSERT_TRUE(s.viewer.control) << s.viewer.error;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const TPicturePtr p = s.Picture();
            return p && p->width == 720 && p->height == 1280;
        },
        90s));
    EXPECT_EQ(s.Picture()->rotation, 90);
    EXPECT_EQ(s.Errors(), "");
}

}  // namespace
}  // namespace orvane
