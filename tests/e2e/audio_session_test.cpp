// The host's sound as a user hears it: orvane-parent starts orvane-host with
// a tone and orvane-viewer with SystemAudioEnabled in HELLO; the viewer plays
// the tone through a private PulseAudio server, read back from its null sink.
// Without a sound server the viewer still connects and its log says why it
// is silent.

#include <gtest/gtest.h>

#include <filesystem>

#include "rtc/rtc_log_lines.h"
#include "tests/support/process.h"
#include "tests/support/pulse_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

using namespace std::chrono;

// Each test gets a fresh temporary directory that serves as HOME and the XDG folders, so the
// children's logs and files stay inside it.
class AudioSession : public ::testing::Test {
  protected:
    // The viewer's program log and the client's log, together.
    std::string Logs() {
        // XDG_DATA_HOME points at tmp/data, so the viewer's logs land here. Every file is joined
        // in directory order.
        const auto logs = tmp.path() / "data/OrvaneRemote/Logs";
        std::string all;
        if (std::filesystem::exists(logs))
            for (auto& f : std::filesystem::directory_iterator(logs))
                all += test::ReadFile(f.path());
        return all;
    }
    bool Logged(const std::string& text) {
        // Polls for up to 30 s, because the child processes write their logs while the test waits.
        return test::WaitFor([&] { return Logs().find(text) != std::string::npos; }, seconds(30));
    }
    std::unique_ptr<test::ChildProcess> StartSession(const std::string& pulseServer) {
        std::filesystem::create_directories(tmp.path() / "data/OrvaneRemote/Logs");
        // The host id given here matches -idhost below, and --audio tone makes the host send its
        // tone.
        const std::string host = std::string(ORVANE_BIN_DIR) +
                                 "/orvane-host --engine " ORVANE_ENGINE_DIR
                                 " --id 123456789 --viewer-id viewer --audio tone";
        // PULSE_SERVER routes the viewer's sound to the given server. The offscreen Qt platform
        // needs no display.
        return std::make_unique<test::ChildProcess>(
            std::string(ORVANE_BIN_DIR) + "/orvane-parent",
            std::vector<std::string>{"--auto-ack", "--out", (tmp.path() / "out.txt").string(),
                                     "--host", host, "--set", "SystemAudioEnabled=1", "--",
                                     "-idhost=123456789", "-debug=1", "-device=PC"},
            std::map<std::string, std::string>{{"HOME", (tmp.path() / "home").string()},
                                               {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
                                               {"XDG_DATA_HOME", (tmp.path() / "data").string()},
                                               {"XDG_RUNTIME_DIR", tmp.path().string()},
                                               {"PULSE_SERVER", pulseServer},
                                               {"QT_QPA_PLATFORM", "offscreen"}},
            (tmp.path() / "parent.txt").string(), true);
    }
    void EndSession(test::ChildProcess& parent) {
        // DISEXT on the parent's stdin ends the session; Wait returns a value only if the parent
        // exits within 30 s.
        parent.WriteStdin("{\"command\":\"DISEXT\"}\n");
        EXPECT_TRUE(parent.Wait(seconds(30)).has_value());
    }
    test::TempDir tmp;
};

TEST_F(AudioSession, TheViewerPlaysTheHostsToneWhenTheParentEnablesSystemAudio) {
    test::PulseServer pulse;
    // Skips rather than fails where no private server can run.
    if (!pulse.started())
        GTEST_SKIP() << "no PulseAudio server for the test: " << pulse.error();
    // The recorder starts before the session, so the tone is captured from its first sample.
    test::MonitorRecorder rec(pulse.address());
    ASSERT_TRUE(rec.ok()) << rec.error();

    auto parent = StartSession(pulse.address());
    ASSERT_TRUE(parent->started());
    EXPECT_TRUE(Logged("[TPipeServer.CPipeToServiceDataIn] SystemAudioEnabled"));
    const bool heard = test::WaitFor(
        [&] {
            // Takes the last kRate/5 samples, a fifth of a second. The tone counts as heard when
            // there are at least 9000 samples, the level is above 1000 RMS and the pitch is within
            // 15 Hz of 440; for example, 430 Hz passes and 460 Hz fails.
            const auto s = rec.Since(rec.Position() - test::MonitorRecorder::kRate / 5);
            return s.size() >= 9000 && test::MonitorRecorder::Rms(s) > 1000 &&
                   std::abs(test::MonitorRecorder::Frequency(s) - 440) < 15;
        },
        seconds(60));
    // On failure, both logs are printed to show where the sound stopped.
    EXPECT_TRUE(heard) << Logs() << test::ReadFile(tmp.path() / "parent.txt");
    EXPECT_TRUE(Logged(rtc_lines::kPlayoutStarted));
    EndSession(*parent);
}

TEST_F(AudioSession, WithoutSoundServerTheViewerConnectsAndLogsWhy) {
    // No server listens on this socket path, so the viewer's audio modules fail to initialize.
    auto parent = StartSession("unix:" + (tmp.path() / "no-server").string());
    ASSERT_TRUE(parent->started());
    EXPECT_TRUE(Logged(
        "[Constructor] FAdmSystem not initialized (init=-1) - ADM distrutto, factory usera nil"))
        << Logs();
    EXPECT_TRUE(Logged("[Constructor] FAdmMicrophone not initialized (init=-1)"));
    EXPECT_TRUE(Logged(rtc_lines::kNoMicrophoneModule));
    // The session itself is up: the viewer told the parent it is connected.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            // out.txt is the parent's --out file, holding what the viewer sent it.
            return test::ReadFile(tmp.path() / "out.txt").find("CONTOHOST") != std::string::npos;
        },
        seconds(60)))
        << test::ReadFile(tmp.path() / "out.txt");
    // The audio failure left the parent running until DISEXT.
    EXPECT_TRUE(parent->Running());
    EndSession(*parent);
}

}  // namespace
}  // namespace orvane
