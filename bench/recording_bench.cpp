// What recording costs the live view: orvane-host streams its moving test
// desktop at 1920x1080 and 30 fps; the viewer control (in this process, on a
// private Xvfb) shows it, first without recording, then while it records at
// 15 fps and 2 Mbit/s. Prints the frames received and painted per second in
// both phases of the same session, the recording thread's CPU (encoding
// included), and the file's size against the bit rate asked for.
// Usage: bench_recording [seconds of each phase, default 60]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rtc/video_quality.h"
#include "tests/support/host_relay.h"
#include "tests/support/qt_pump.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"
#include "ui/qt_main_thread.h"
#include "viewer/vrtc_win_viewer.h"

using namespace orvane;

namespace {

using test::Pump;

// User plus system time of every thread in the process, with microseconds turned into seconds.
double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process's threads named `name` (user and system time).
double ThreadCpuSeconds(const std::string& name) {
    // Adds up every thread under /proc/self/task whose comm is exactly name. utime and stime are
    // counted in clock ticks, so for example 250 ticks at 100 ticks per second make 2.5 s.
    double total = 0;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // Fields after the name in parentheses; utime and stime are the 14th and 15th.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        // After the closing parenthesis plus a space, the first token is field 3, so i starts at
        // 3. rfind is used because the thread name itself may contain ')' or spaces.
        for (int i = 3; rest >> field; ++i) {
            if (i == 14)
                utime = std::stod(field);
            if (i == 15) {
                stime = std::stod(field);
                break;
            }
        }
        total += (utime + stime) / tick;
    }
    return total;
}

// Frame rates per second, and CPU as a percentage of one core; processCpu can exceed 100 when
// several threads run.
struct Phase {
    double received = 0, painted = 0, processCpu = 0, recordingCpu = 0, seconds = 0;
};

// Takes the counters, pumps Qt events for the whole period (the predicate never ends it early),
// then divides each change by the time that actually elapsed. For example, 1800 frames over 60.0 s
// gives 30 frames/s, and 0.9 s of recording-thread CPU over 60 s gives 1.5 %.
Phase Measure(TVRTCWinViewer& viewer, int seconds) {
    const int frames = viewer.FramesShown();
    const int64_t painted = viewer.RenderPanel().Store().Painted;
    const double cpu = ProcessCpuSeconds(), rec = ThreadCpuSeconds("recording");
    QElapsedTimer t;
    t.start();
    Pump([] { return false; }, seconds * 1000);
    Phase p;
    p.seconds = t.elapsed() / 1000.0;
    p.received = (viewer.FramesShown() - frames) / p.seconds;
    p.painted = (viewer.RenderPanel().Store().Painted - painted) / p.seconds;
    p.processCpu = 100.0 * (ProcessCpuSeconds() - cpu) / p.seconds;
    p.recordingCpu = 100.0 * (ThreadCpuSeconds("recording") - rec) / p.seconds;
    return p;
}

bool Run(std::shared_ptr<TWebRtcClientVcl> client, int seconds) {
    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    test::ChildProcess host(std::string(ORVANE_BIN_DIR) + "/orvane-host",
                            {"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id",
                             "viewer", "--monitors", "1920x1080", "--fps", "30"},
                            {}, out, true);
    auto control = TVRTCDesktopControl::Create();
    control->SetClientWebRTC(client);
    control->Connect();
    auto viewer = std::make_shared<TVRTCWinViewer>();
    viewer->resize(1280, 720);
    viewer->show();
    viewer->SetRecordingPath(tmp.dir());
    test::HostRelay relay(host, out, client, control, "host1");
    // Wires the viewer to the host's peer only once the relay has created it.
    relay.OnPeerCreated = [&] {
        viewer->SetPeer(control->GetPeer("host1"));
        viewer->Connect("host1", Connecting);
        control->AddDViewer("host1", viewer);
    };
    // Waits up to 60 s for a connected view with more than 10 frames, so start-up is kept out of
    // the first phase.
    if (!Pump([&] { return viewer->Status() == Connected && viewer->FramesShown() > 10; }, 60000)) {
        std::printf("no picture from the host\n");
        return false;
    }
    const Phase without = Measure(*viewer, seconds);
    if (!viewer->StartRecording()) {
        std::printf("the recording did not start\n");
        return false;
    }
    // The second phase runs in the same session, right after recording starts, so the two phases
    // differ only in whether recording is on.
    const Phase with = Measure(*viewer, seconds);
    // Recording time and file name are read while recording is still on; the file size is read
    // after StopRecording.
    const double recorded = viewer->GetRecordingTime();
    const std::string file = viewer->RecordingFileName();
    viewer->StopRecording();
    const auto bytes = std::filesystem::file_size(file);
    // These medium parameters supply the frame rate and bit rate the report states. For example,
    // 15,000,000 bytes over 60 s is 15e6 × 8 / 60 / 1e6 = 2.00 Mbit/s, which is 100 % of 2 Mbit/s.
    const TVRTCVideoQualityParameter medium = GetVideoParameters(VQ_Medium);

    std::printf(
        "%dx%d from the host at 30 fps, recorded at %d fps and %.1f Mbit/s, %d s per phase\n",
        viewer->DesktopHostWidth(), viewer->DesktopHostHeight(), medium.MaxFramerate,
        medium.MaxBitRate / 1e6, seconds);
    std::printf("  without recording: %.1f frames/s received, %.1f painted, process CPU %.0f%%\n",
                without.received, without.painted, without.processCpu);
    std::printf("  while recording:   %.1f frames/s received, %.1f painted, process CPU %.0f%%\n",
                with.received, with.painted, with.processCpu);
    std::printf(
        "  recording thread (copy-free hand-over, colour conversion, WMV2 encoding): %.0f%% "
        "of one core\n",
        with.recordingCpu);
    std::printf("  file: %.2f MB for %.0f s = %.2f Mbit/s (asked for %.2f Mbit/s, %.0f%%)\n",
                bytes / 1e6, recorded, bytes * 8 / recorded / 1e6, medium.MaxBitRate / 1e6,
                100.0 * bytes * 8 / recorded / medium.MaxBitRate);
    // Teardown order: close the call, give the host up to 10 s to exit, then disconnect the
    // viewer.
    control->CloseViewerCall("host1", true);
    host.Wait(std::chrono::seconds(10));
    viewer->Disconnect();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Each phase lasts at least 3 s; a non-numeric argument makes atoi return 0, which becomes 3.
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 60;
    int code = 1;
    {
        test::Xvfb x("1920x1080x24");  // stopped at the end of this block
        std::string msg;
        // If the recorder cannot be set up, its message is printed and the exit code stays 1.
        if (!TVideoRecClass::InitializeWrapper(ORVANE_RECORDER_DIR, msg)) {
            std::printf("recorder: %s\n", msg.c_str());
        } else if (x.Started()) {
            // Set before QApplication is created, so Qt's xcb platform opens the private Xvfb
            // display.
            setenv("DISPLAY", x.Display().c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            // Never destroyed: the engine's threads outlive main.
            new QApplication(argc, argv);
            static TQtMainThread mainThread;
            SetMainThread(&mainThread);
            auto client = TWebRtcClientVcl::Create(ORVANE_ENGINE_DIR "/");
            if (client->ReadyForConnection()) {
                client->IsControl = true;
                client->VideoCodec = TVideoCodec::H264;
                // The client is configured as a control, with H264 and ultra constraints, before
                // SetActive starts it.
                client->VideoConstraints.Apply(GetVideoParameters(VQ_Ultra));
                client->SetActive(true);
                code = Run(client, seconds) ? 0 : 1;
            }
            SetMainThread(nullptr);
        }
    }
    std::fflush(stdout);
    // _Exit skips static destructors and stdio flushing, hence the explicit fflush; the
    // QApplication and the engine threads are never torn down.
    std::_Exit(code);
}
