// The host's sound end to end: orvane-host sends a tone as its system sound,
// the viewer's client plays it through a private PulseAudio server, and the
// test reads what was played back from the null sink's monitor.

#include <gtest/gtest.h>

#include <filesystem>

#include "pipe/pipe_messages.h"
#include "rtc/rtc_log_lines.h"
#include "session/desktop_control.h"
#include "tests/support/host_relay.h"
#include "tests/support/process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

std::string ClientLog(const test::TempDir& dir) {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("KEST_Client", 0) == 0)
            all += test::ReadFile(e.path());
    return all;
}

// The viewer side as the main window sets it up: receive audio as the
// parent's SystemAudioEnabled says, the client's log in `logDir`.
test::ViewerSide StartViewer(const test::TempDir& logDir, bool receiveAudio) {
    test::ViewerSide v;
    v.client = TWebRtcClientVcl::Create(std::string(ORVANE_ENGINE_DIR) + "/");
    if (!v.client->ReadyForConnection()) {
        v.error = v.client->Errors();
        return v;
    }
    v.client->SetLogFileName(logDir.dir() + "KEST_Client");
    v.client->IsControl = true;
    v.client->VideoCodec = TVideoCodec::H264;
    v.client->VideoConstraints.Apply(GetVideoParameters(VQ_Highest));
    v.client->PeerConnectionConstraints.ReceiveAudio = receiveAudio;
    v.client->SetActive(true);
    v.control = TVRTCDesktopControl::Create();
    v.control->ID = "viewer";
    v.control->SetClientWebRTC(v.client);
    v.control->Connect();
    return v;
}

// One session: a host sending a tone and the viewer side relayed to it.
struct Session {
    explicit Session(bool receiveAudio, std::vector<std::string> hostArgs = {"--audio", "tone"})
        : host(
              std::string(ORVANE_BIN_DIR) + "/orvane-host",
              [&] {
                  std::vector<std::string> a{"--engine", ORVANE_ENGINE_DIR, "--id",
                                             "host1",    "--viewer-id",     "viewer"};
                  a.insert(a.end(), hostArgs.begin(), hostArgs.end());
                  return a;
              }(),
              {}, (tmp.path() / "host-out.txt").string(), true),
          viewer(StartViewer(tmp, receiveAudio)) {
        if (!viewer.control)
            return;
        viewer.client->OnSdpCreateSuccess = nullptr;
        relay = std::make_unique<test::HostRelay>(host, (tmp.path() / "host-out.txt").string(),
                                                  viewer.client, viewer.control, "host1");
        // Keep the answer the viewer sends, behind the relay's own handler.
        auto relayed = viewer.client->OnSdpCreateSuccess;
        viewer.client->OnSdpCreateSuccess =
            [this, relayed](const IPeerPtr& p, const std::string& type, const std::string& sdp) {
                {
                    std::lock_guard lock(mutex);
                    answer = sdp;
                }
                relayed(p, type, sdp);
            };
    }
    ~Session() {
        if (viewer.control) {
            viewer.control->SendFrame("host1", "|Exec|CCall|");
            host.Wait(30s);
            viewer.control->CloseViewerCall("host1", false);
        }
    }
    std::string Log() const { return ClientLog(tmp); }
    // The log is written by a thread of its own: wait for the line.
    bool LogHas(const std::string& line) const {
        return test::WaitFor([&] { return Log().find(line) != std::string::npos; }, 10s);
    }
    std::string Answer() {
        std::lock_guard lock(mutex);
        return answer;
    }
    // The answer's audio section.
    std::string AnswerAudio() {
        const std::string a = Answer();
        const std::size_t from = a.find("m=audio");
        if (from == std::string::npos)
            return {};
        return a.substr(from, a.find("m=", from + 1) - from);
    }

    test::TempDir tmp;
    test::ChildProcess host;
    test::ViewerSide viewer;
    std::unique_ptr<test::HostRelay> relay;
    std::mutex mutex;
    std::string answer;
};

// The last `ms` milliseconds the sink played.
std::vector<int16_t> Last(test::MonitorRecorder& rec, int ms) {
    return rec.Since(rec.Position() - test::MonitorRecorder::kRate / 1000 * ms);
}

bool HearsTone(test::MonitorRecorder& rec) {
    const auto s = Last(rec, 200);
    return s.size() >= 9000 && test::MonitorRecorder::Rms(s) > 1000 &&
           std::abs(test::MonitorRecorder::Frequency(s) - 440) < 15;
}

bool HearsSilence(test::MonitorRecorder& rec) {
    const auto s = Last(rec, 200);
    return s.size() >= 9000 && test::MonitorRecorder::Rms(s) < 30;
}

TEST(AudioSession, HostToneIsPlayedMuteSilencesItUnmuteBringsItBack) {
    test::PulseServer pulse;
    if (!pulse.started())
        GTEST_SKIP() << "no PulseAudio server for the test: " << pulse.error();
    pulse.UseForThisProcess();
    test::MonitorRecorder rec(pulse.address());
    ASSERT_TRUE(rec.ok()) << rec.error();

    Session s(true);
    ASSERT_TRUE(s.viewer.control) << s.viewer.error;
    ASSERT_TRUE(test::WaitFor([&] { return HearsTone(rec); }, 60s))
        << "rms " << test::MonitorRecorder::Rms(Last(rec, 200)) << " Hz "
        << test::MonitorRecorder::Frequency(Last(rec, 200)) << " read " << rec.Position() << "\n"
        << s.Log() << test::ReadFile(s.tmp.path() / "host-out.txt").substr(0, 3000);
    EXPECT_TRUE(s.LogHas(rtc_lines::kMicrophoneModuleCreated));
    EXPECT_TRUE(s.LogHas(rtc_lines::kPlayoutStarted)) << s.Log();
    EXPECT_NE(s.AnswerAudio().find("a=recvonly"), std::string::npos) << s.Answer();

    ASSERT_TRUE(s.viewer.client->MuteRemoteSystemAudio(true));
    EXPECT_TRUE(s.viewer.client->RemoteAudioMuted());
    EXPECT_TRUE(test::WaitFor([&] { return HearsSilence(rec); }, 20s))
        << "rms " << test::MonitorRecorder::Rms(Last(rec, 200));
    EXPECT_TRUE(s.LogHas("[MuteRemoteSystemAudio] mute=True"));

    ASSERT_TRUE(s.viewer.client->MuteRemoteSystemAudio(false));
    EXPECT_FALSE(s.viewer.client->RemoteAudioMuted());
    EXPECT_TRUE(test::WaitFor([&] { return HearsTone(rec); }, 20s));
    EXPECT_TRUE(s.LogHas("[MuteRemoteSystemAudio] mute=False"));
}

TEST(AudioSession, WithoutReceiveAudioTheAnswerRefusesTheSoundAndNothingPlays) {
    test::PulseServer pulse;
    if (!pulse.started())
        GTEST_SKIP() << "no PulseAudio server for the test: " << pulse.error();
    pulse.UseForThisProcess();
    test::MonitorRecorder rec(pulse.address());
    ASSERT_TRUE(rec.ok()) << rec.error();

    Session s(false);
    ASSERT_TRUE(s.viewer.control) << s.viewer.error;
    ASSERT_TRUE(test::WaitFor([&] { return s.LogHas("[DoAddRemoteStream]"); }, 60s)) << s.Log();
    // The audio section is answered inactive: the host sends no sound.
    ASSERT_TRUE(test::WaitFor([&] { return !s.Answer().empty(); }));
    EXPECT_NE(s.AnswerAudio().find("a=inactive"), std::string::npos) << s.Answer();
    // A second of what the sink played while the session runs: silence.
    const int64_t from = rec.Position();
    ASSERT_TRUE(
        test::WaitFor([&] { return rec.Position() >= from + test::MonitorRecorder::kRate; }));
    EXPECT_LT(test::MonitorRecorder::Rms(rec.Since(from)), 30);
}

TEST(AudioSession, WithoutSoundServerTheSessionRunsAndTheLogSaysSo) {
    test::TempDir none;
    ::setenv("PULSE_SERVER", ("unix:" + (none.path() / "no-server").string()).c_str(), 1);

    Session s(true);
    ASSERT_TRUE(s.viewer.control) << s.viewer.error;
    // Before any stream, mute has nothing to act on.
    EXPECT_FALSE(s.viewer.client->MuteRemoteSystemAudio(true));
    EXPECT_TRUE(s.LogHas(rtc_lines::kMuteBeforeStream));
    EXPECT_TRUE(s.LogHas(
        "[Constructor] FAdmSystem not initialized (init=-1) - ADM distrutto, factory usera nil"))
        << s.Log();
    EXPECT_TRUE(s.LogHas("[Constructor] FAdmMicrophone not initialized (init=-1)"));
    EXPECT_EQ(s.viewer.client->GetAudioSourceCount(), 0);

    ASSERT_TRUE(test::WaitFor([&] { return s.LogHas(rtc_lines::kNoMicrophoneModule); }, 60s))
        << s.Log();
    // The session goes on: the host answers a request on the data channels.
    IPeerPtr peer = s.viewer.control->GetPeer("host1");
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(test::WaitFor([&] {
        return peer->GetConnectionStatus() == pcCONNECTED ||
               peer->GetConnectionStatus() == pcCOMPLETED;
    }));
    EXPECT_TRUE(s.host.Running());
    // The remote track exists even with nothing to play it on: mute still works.
    EXPECT_TRUE(s.viewer.client->MuteRemoteSystemAudio(true));
}

TEST(AudioSession, WhenTheSoundServerGoesAwayTheSessionGoesOn) {
    auto pulse = std::make_unique<test::PulseServer>();
    if (!pulse->started())
        GTEST_SKIP() << "no PulseAudio server for the test: " << pulse->error();
    pulse->UseForThisProcess();
    auto rec = std::make_unique<test::MonitorRecorder>(pulse->address());
    ASSERT_TRUE(rec->ok()) << rec->error();

    Session s(true);
    ASSERT_TRUE(s.viewer.control) << s.viewer.error;
    ASSERT_TRUE(test::WaitFor([&] { return HearsTone(*rec); }, 60s)) << s.Log();
    rec.reset();
    pulse.reset();  // the desktop's sound server stops while the host's sound plays

    // The session still answers and the sound can still be muted.
    IPeerPtr peer = s.viewer.control->GetPeer("host1");
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(s.viewer.control->SendFrame("host1", "|Req|Screen|"));
    EXPECT_TRUE(s.viewer.client->MuteRemoteSystemAudio(true));
    EXPECT_TRUE(peer->GetConnectionStatus() == pcCONNECTED ||
                peer->GetConnectionStatus() == pcCOMPLETED);
    EXPECT_TRUE(s.host.Running());
}

// The desktop's sound server crashes or restarts mid-call: once it is back,
// the host's sound plays again without a new call.
TEST(AudioSession, TheToneIsHeardAgainAfterTheSoundServerRestarts) {
    test::PulseServer pulse;
    if (!pulse.started())
        GTEST_SKIP() << "no PulseAudio server for the test: " << pulse.error();
    pulse.UseForThisProcess();
    auto rec = std::make_unique<test::MonitorRecorder>(pulse.address());
    ASSERT_TRUE(rec->ok()) << rec->error();

    Session s(true);
    ASSERT_TRUE(s.viewer.control) << s.viewer.error;
    ASSERT_TRUE(test::WaitFor([&] { return HearsTone(*rec); }, 60s)) << s.Log();
    rec.reset();
    pulse.Stop();
    ASSERT_TRUE(pulse.Start()) << pulse.error();
    rec = std::make_unique<test::MonitorRecorder>(pulse.address());
    ASSERT_TRUE(rec->ok()) << rec->error();
    EXPECT_TRUE(test::WaitFor([&] { return HearsTone(*rec); }, 60s)) << s.Log();
    EXPECT_TRUE(s.host.Running());
}

// No sound server when the call starts (the session runs silent, as the log
// says); one that starts during the call gets the host's sound.
TEST(AudioSession, TheToneIsPlayedOnceASoundServerAppearsDuringTheCall) {
    test::PulseServer pulse;
    if (!pulse.started())
        GTEST_SKIP() << "no PulseAudio server for the test: " << pulse.error();
    pulse.Stop();
    pulse.UseForThisProcess();

    Session s(true);
    ASSERT_TRUE(s.viewer.control) << s.viewer.error;
    ASSERT_TRUE(s.LogHas("[Constructor] FAdmMicrophone not initialized (init=-1)")) << s.Log();
    ASSERT_TRUE(test::WaitFor([&] { return s.LogHas(rtc_lines::kNoMicrophoneModule); }, 60s))
        << s.Log();

    ASSERT_TRUE(pulse.Start()) << pulse.error();
    test::MonitorRecorder rec(pulse.address());
    ASSERT_TRUE(rec.ok()) << rec.error();
    EXPECT_TRUE(test::WaitFor([&] { return HearsTone(rec); }, 60s)) << s.Log();
}

TEST(AudioDevices, OutputsAreListedAndALongNameIsCutAtACharacter) {
    // 200 two-byte characters: 400 bytes, more than the 256-byte buffer.
    std::string longName;
    for (int i = 0; i < 200; ++i)
        longName += "\xC3\xA9";
    test::PulseServer pulse(longName);
    if (!pulse.started())
        GTEST_SKIP() << "no PulseAudio server for the test: " << pulse.error();
    pulse.UseForThisProcess();

    auto client = TWebRtcClientVcl::Create(std::string(ORVANE_ENGINE_DIR) + "/");
    ASSERT_TRUE(client->ReadyForConnection()) << client->Errors();
    ASSERT_EQ(client->GetAudioSourceCount(), 1);
    const std::string name = client->GetAudioSourceName(0);
    EXPECT_EQ(name.size(), 254u);  // 127 whole characters: the 128th would not fit with the zero
    EXPECT_EQ(name, longName.substr(0, 254));
    EXPECT_EQ(client->GetAudioSourceName(1), "");
    EXPECT_EQ(client->GetAudioSourceName(-1), "");
    EXPECT_TRUE(client->SetAudioSource(0));
    EXPECT_TRUE(client->SetAudioSource(-1));
    EXPECT_FALSE(client->SetAudioSource(1));
}

}  // namespace
}  // namespace orvane
