// The viewer with a host it did not grow up with: a headless Chromium plays
// the host with the browser's own WebRTC stack (tests/e2e/browser_host.html,
// driven by browser_host over the browser's debugging pipe), relayed by
// orvane-parent to orvane-viewer under Xvfb, as a user would run it. The
// host's sound is offered as Opus only; its picture either in the browser's
// usual formats or as AV1 only, which this viewer cannot decode. Its
// messages after the first carry no version, as some hosts' do.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>

#include "rtc/rtc_log_lines.h"
#include "tests/support/process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

// Xlib last: its macros clash with other names.
#include "tests/support/x11_input.h"

namespace orvane {
namespace {

using namespace std::chrono;

const std::string kTitle = "123 456 789";

bool HaveBrowser() {
    return std::system("command -v chromium >/dev/null 2>&1") == 0;
}

class BrowserHost : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveBrowser())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(x.Started());
        std::filesystem::create_directories(tmp.path() / "data/OrvaneRemote/Logs");
    }
    void TearDown() override {
        if (parent && parent->Running()) {
            parent->WriteStdin("{\"command\":\"DISEXT\"}\n");
            parent->Wait(seconds(30));
        }
    }

    void Start(const std::string& mode, const std::string& pulseServer) {
        const std::string host = std::string(ORVANE_BIN_DIR) +
                                 "/browser_host --page " ORVANE_SOURCE_DIR
                                 "/tests/e2e/browser_host.html --id 123456789"
                                 " --viewer-id viewer --mode " +
                                 mode + " --report " + report();
        parent = std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent",
            std::vector<std::string>{"--auto-ack", "--out", out(), "--host", host, "--set",
                                     "SystemAudioEnabled=1", "--", "-idhost=123456789",
                                     "-id=viewer", "-debug=1", "-device=PC", "-language=English"},
            std::map<std::string, std::string>{{"HOME", (tmp.path() / "home").string()},
                                               {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                                               {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                                               {"XDG_RUNTIME_DIR", tmp.path().string()},
                                               {"PULSE_SERVER", pulseServer},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"DISPLAY", x.Display()}},
            (tmp.path() / "parent-stderr.txt").string(), true);
        ASSERT_TRUE(parent->started());
    }

    std::string report() const { return tmp.dir() + "browser-report.jsonl"; }
    std::string out() const { return tmp.dir() + "pipe.txt"; }
    std::string Log(const std::string& prefix) {
        const auto logs = tmp.path() / "data/OrvaneRemote/Logs";
        std::string all;
        if (std::filesystem::exists(logs))
            for (auto& f : std::filesystem::directory_iterator(logs))
                if (f.path().filename().string().rfind(prefix, 0) == 0)
                    all += test::ReadFile(f.path());
        return all;
    }
    std::string ViewerLog() { return Log("RAZUvovuv"); }
    // The engine's own file ("KEST_Client_yyyymmdd.log"), beside the client's
    // ("KEST_Clientyyyymmdd.log").
    std::string EngineLog() { return Log("KEST_Client_"); }
    bool Has(const std::function<std::string()>& text, const std::string& what,
             milliseconds timeout = seconds(60)) {
        return test::WaitFor([&] { return text().find(what) != std::string::npos; }, timeout);
    }
    bool HostGot(const std::string& what, milliseconds timeout = seconds(60)) {
        return Has([&] { return test::ReadFile(report()); }, what, timeout);
    }
    bool ParentGot(const std::string& what, milliseconds timeout = seconds(90)) {
        return Has([&] { return test::ReadFile(out()); }, what, timeout);
    }
    std::string Everything() {
        return "--- viewer log\n" + ViewerLog() + "\n--- parent\n" +
               test::ReadFile(tmp.path() / "parent-stderr.txt") + "\n--- host report (tail)\n" +
               Tail(test::ReadFile(report()), 4000);
    }
    static std::string Tail(const std::string& s, std::size_t n) {
        return s.size() > n ? s.substr(s.size() - n) : s;
    }
    // The share of the viewer window's pixels that are the host's green desktop.
    double GreenShare() {
        const QImage img = test::WindowImage(x.Display(), kTitle);
        if (img.isNull())
            return 0;
        int64_t green = 0;
        for (int yy = 0; yy < img.height(); yy += 4)
            for (int xx = 0; xx < img.width(); xx += 4) {
                const QRgb p = img.pixel(xx, yy);
                if (qGreen(p) > 150 && qRed(p) < 90 && qBlue(p) < 120)
                    ++green;
            }
        return static_cast<double>(green) / ((img.height() / 4 + 1) * (img.width() / 4 + 1));
    }

    test::Xvfb x;
    test::TempDir tmp;
    std::unique_ptr<test::ChildProcess> parent;
};

TEST_F(BrowserHost, PictureInputChannelsAndOpusSoundWithABrowserHost) {
    test::PulseServer pulse;
    if (!pulse.started())
        GTEST_SKIP() << "no PulseAudio server for the test: " << pulse.error();
    test::MonitorRecorder rec(pulse.address());
    ASSERT_TRUE(rec.ok()) << rec.error();
    Start("normal", pulse.address());

    // Connected: the first frame arrived and the viewer told the parent.
    ASSERT_TRUE(ParentGot("CONTOHOST")) << Everything();
    // The picture is the host's canvas.
    EXPECT_TRUE(test::WaitFor([&] { return GreenShare() > 0.2; }, seconds(30))) << GreenShare();
    // Data channels both ways: the host's heartbeat is answered on the viewer's own channel.
    EXPECT_TRUE(HostGot(R"({"data":"0|ImAlive|","got":"DataChannel_123456789"})")) << Everything();
    // Input: a click on the picture reaches the host's desktop-event channel.
    const auto size = test::WindowSize(x.Display(), kTitle);
    ASSERT_TRUE(test::ClickAt(x.Display(), kTitle, size.first / 2, size.second / 2));
    EXPECT_TRUE(HostGot(R"("got":"DataChannelDE_123456789")")) << Everything();

    // Sound: the answer takes Opus in stereo, the browser sends Opus, the viewer plays the tone.
    const std::string pipe = test::ReadFile(out());
    const auto audio = pipe.find("m=audio");
    ASSERT_NE(audio, std::string::npos) << pipe;
    EXPECT_NE(pipe.find("opus/48000/2", audio), std::string::npos);
    EXPECT_NE(pipe.find("stereo=1", audio), std::string::npos);
    // Large data-channel messages: the answer states the size the host may send in one message.
    EXPECT_NE(pipe.find("a=max-message-size:262144"), std::string::npos);
    EXPECT_TRUE(HostGot(R"("audio":{"channels":2,"clock":48000,"mime":"audio/opus"})"))
        << Everything();
    const bool heard = test::WaitFor(
        [&] {
            const auto s = rec.Since(rec.Position() - test::MonitorRecorder::kRate / 5);
            return s.size() >= 9000 && test::MonitorRecorder::Rms(s) > 1000 &&
                   std::abs(test::MonitorRecorder::Frequency(s) - 440) < 15;
        },
        seconds(60));
    EXPECT_TRUE(heard) << Everything();

    // The host's later messages named no version: it stays the one "init" gave, so the
    // operator is not asked to update a current host.
    EXPECT_EQ(test::WindowSize(x.Display(), "Remote client update").first, 0);
    const std::string log = ViewerLog();
    const auto engineError = log.find(rtc_lines::kEngineError);
    EXPECT_EQ(engineError, std::string::npos)
        << "no engine error in a good session: "
        << (engineError == std::string::npos ? "" : log.substr(engineError, 300));

    // Debug is on: the engine keeps its own log.
    EXPECT_TRUE(Has([&] { return EngineLog(); }, "[kest] log opened")) << EngineLog();
}

TEST_F(BrowserHost, AnAv1OnlyPictureIsRefusedTheChannelsWorkAndTheOperatorIsToldWhy) {
    Start("av1", "unix:" + (tmp.path() / "no-sound-server").string());

    // The answer refuses just the picture ...
    ASSERT_TRUE(ParentGot("createsuccess")) << Everything();
    EXPECT_TRUE(ParentGot("m=video 0 ")) << test::ReadFile(out());
    EXPECT_TRUE(HostGot(R"("answer":"applied")")) << Everything();
    // ... the call goes on: both directions of the data channels, and the session counts as
    // connected without a frame.
    EXPECT_TRUE(HostGot(R"({"data":"0|ImAlive|","got":"DataChannel_123456789"})")) << Everything();
    EXPECT_TRUE(ParentGot("CONTOHOST")) << Everything();
    // Why there is no picture: on screen, in the program log as an error, in the engine's log.
    EXPECT_TRUE(Has([&] { return ViewerLog(); },
                    "[PictureRefused] shown in place of the picture: The remote picture cannot be "
                    "shown: the host "
                    "sends it as AV1, which this viewer cannot decode."))
        << Everything();
    EXPECT_TRUE(Has([&] { return ViewerLog(); }, "video (mid 0): offered AV1")) << Everything();
    EXPECT_TRUE(Has([&] { return EngineLog(); }, "remote offer: video section (mid 0) refused"))
        << EngineLog();
    // The text is drawn where the picture would be: white on black.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            const QImage img = test::WindowImage(x.Display(), kTitle);
            int white = 0;
            for (int yy = img.height() / 3; yy < 2 * img.height() / 3; ++yy)
                for (int xx = 0; xx < img.width(); ++xx)
                    if (qGray(img.pixel(xx, yy)) > 200)
                        ++white;
            return white > 50;
        },
        seconds(20)));
    // A while later (ten more heartbeats answered, one a second) the session has neither
    // frozen nor tried to reconnect for want of frames.
    const auto answered = [&] {
        const std::string r = test::ReadFile(report());
        int n = 0;
        for (auto at = r.find("0|ImAlive|"); at != std::string::npos;
             at = r.find("0|ImAlive|", at + 1))
            ++n;
        return n;
    };
    const int before = answered();
    EXPECT_TRUE(test::WaitFor([&] { return answered() >= before + 10; }, seconds(60)))
        << Everything();
    EXPECT_EQ(ViewerLog().find("TryToReconnect"), std::string::npos) << Everything();
    EXPECT_EQ(ViewerLog().find("Freezed"), std::string::npos) << Everything();
    EXPECT_TRUE(parent->Running());
}

// What a browser host may do beyond the plain call: send its picture in simulcast layers, or
// offer again mid-session (its sound dropped, a second picture added). The session goes on.
class BrowserHostOffers : public BrowserHost, public ::testing::WithParamInterface<const char*> {};

TEST_P(BrowserHostOffers, TheSessionGoesOn) {
    const std::string mode = GetParam();
    Start(mode, "unix:" + (tmp.path() / "no-sound-server").string());
    ASSERT_TRUE(ParentGot("CONTOHOST")) << Everything();
    EXPECT_TRUE(test::WaitFor([&] { return GreenShare() > 0.2; }, seconds(30))) << GreenShare();
    const auto count = [&](const std::string& what) {
        const std::string r = test::ReadFile(report());
        int n = 0;
        for (auto at = r.find(what); at != std::string::npos; at = r.find(what, at + 1))
            ++n;
        return n;
    };
    if (mode == "renegotiate") {
        EXPECT_TRUE(HostGot(R"("renegotiation":"offered")")) << Everything();
        EXPECT_TRUE(test::WaitFor([&] { return count(R"("answer":"applied")") >= 2; }, seconds(60)))
            << Everything();
    }
    // The data channels still carry both ways, and the picture still comes.
    const int before = count("0|ImAlive|");
    EXPECT_TRUE(test::WaitFor([&] { return count("0|ImAlive|") >= before + 3; }, seconds(60)))
        << Everything();
    EXPECT_TRUE(test::WaitFor([&] { return GreenShare() > 0.2; }, seconds(30))) << GreenShare();
    EXPECT_EQ(count(R"("error")"), 0) << Everything();
}

INSTANTIATE_TEST_SUITE_P(Browser, BrowserHostOffers, ::testing::Values("simulcast", "renegotiate"));

}  // namespace
}  // namespace orvane
