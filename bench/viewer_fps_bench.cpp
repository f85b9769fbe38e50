// Frames per second the viewer control holds, per panel and picture size:
// orvane-host streams a generated desktop at 30 fps; the viewer control (in
// this process, on a private Xvfb) shows it with the 2D or the OpenGL panel.
// Prints frames received and painted per second, this process's CPU use and,
// beside the processor time per frame of the whole process, that of the
// engine's video decoder alone (the floor under the viewer's own work). Each
// size and panel runs `repetitions` times; the OpenGL panel's share of the
// pictures the 2D panel paints at 3840x2160 is printed for each round.
// A last run at 1920x1080 shows the host's video scene, which changes
// everywhere in every frame (the worst case of the frame path).
// Given an earlier build's orvane-viewer, it first compares the two viewer
// programs: each shows 1920x1080 at 30 fps in a 1280x720 window with the 2D
// panel, in turns, several times; it prints the median processor use of each
// and their ratio, for the still desktop and for the video scene.
// Usage: bench_viewer_fps [seconds per run] [earlier orvane-viewer or "" [repetitions]]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/viewer_process.h"

#include "tests/support/host_relay.h"
#include "tests/support/qt_pump.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"
#include "ui/qt_main_thread.h"
#include "viewer/vrtc_win_viewer.h"

using namespace orvane;

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using test::Pump;

// Pictures painted per second (0 when there was no picture).
double Run(std::shared_ptr<TWebRtcClientVcl> client, const char* size, TRenderingMode mode,
           int seconds, const char* scene = "desktop") {
    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    test::ChildProcess host(std::string(ORVANE_BIN_DIR) + "/orvane-host",
                            {"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id",
                             "viewer", "--monitors", size, "--fps", "30", "--scene", scene},
                            {}, out, true);
    auto control = TVRTCDesktopControl::Create();
    control->SetClientWebRTC(client);
    control->Connect();
    auto viewer = std::make_shared<TVRTCWinViewer>();
    viewer->resize(1280, 720);
    viewer->SwitchRenderMode(mode);
    viewer->show();
    test::HostRelay relay(host, out, client, control, "host1");
    relay.OnPeerCreated = [&] {
        viewer->SetPeer(control->GetPeer("host1"));
        viewer->Connect("host1", Connecting);
        control->AddDViewer("host1", viewer);
    };
    if (!Pump([&] { return viewer->Status() == Connected && viewer->FramesShown() > 10; }, 60000)) {
        std::printf("%s %s: no picture\n", size,
                    RenderingModeName(viewer->RenderPanel().RenderingMode()));
        return 0;
    }
    int64_t decodedBefore = 0, decodeNsBefore = 0, decodedAfter = 0, decodeNsAfter = 0;
    const bool decodeKnown = client->DecodeStatistics(decodedBefore, decodeNsBefore);
    const int framesBefore = viewer->FramesShown();
    const int64_t paintedBefore = viewer->RenderPanel().Store().Painted;
    const double cpuBefore = CpuSeconds();
    QElapsedTimer t;
    t.start();
    // The event loop sleeps between events here, so the process's CPU is the
    // viewer's own (Pump polls, which would count a busy loop as well).
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = t.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpuBefore;
    const int frames = viewer->FramesShown() - framesBefore;
    const double painted = (viewer->RenderPanel().Store().Painted - paintedBefore) / elapsed;
    std::printf(
        "%s%s, %s panel: %.1f frames/s received, %.1f painted, viewer process CPU %.0f%% of one "
        "core\n",
        size, std::string(scene) == "video" ? " video scene" : "",
        RenderingModeName(viewer->RenderPanel().RenderingMode()), frames / elapsed, painted,
        100.0 * cpu / elapsed);
    client->DecodeStatistics(decodedAfter, decodeNsAfter);
    if (decodeKnown && decodedAfter > decodedBefore && frames > 0) {
        const double decoderMs =
            (decodeNsAfter - decodeNsBefore) / 1e6 / (decodedAfter - decodedBefore);
        const double wholeMs = cpu * 1000.0 / frames;
        std::printf(
            "  per frame: decoder %.2f ms CPU, whole viewer process %.2f ms CPU, whole/decoder "
            "%.2f\n",
            decoderMs, wholeMs, wholeMs / decoderMs);
    }
    std::fflush(stdout);
    control->CloseViewerCall("host1", true);
    host.Wait(std::chrono::seconds(10));
    viewer->Disconnect();
    return painted;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The engine beside a build's viewer program (bin/../engine), else this build's.
std::string EngineBeside(const std::string& viewer) {
    const auto dir = std::filesystem::path(viewer).parent_path().parent_path() / "engine";
    return std::filesystem::exists(dir / "libOrvaneKEST.so") ? dir.string() : ORVANE_ENGINE_DIR;
}

// The earlier build's viewer against this one, in turns; false when a run failed.
bool CompareViewerPrograms(const std::string& earlier, int seconds, int repetitions,
                           const std::string& scene) {
    const std::string self = std::string(ORVANE_BIN_DIR) + "/orvane-viewer";
    // The window is the screen less 30x20: 1280x720.
    test::Xvfb x("1310x740x24");
    if (!x.Started())
        return false;
    const std::string host =
        std::string(ORVANE_BIN_DIR) + "/orvane-host --engine " + ORVANE_ENGINE_DIR +
        " --id 123456789 --viewer-id viewer --monitors 1920x1080 --fps 30 --scene " + scene;
    const std::vector<std::string> hello = {"Rendering=RenderD2D", "Videoquality=VQ_Ultra"};
    std::vector<double> cpu[2], painted[2], msPerPicture[2];
    const char* names[2] = {"earlier build", "this build"};
    const std::string programs[2] = {earlier, self};
    bool ok = true;
    for (int r = 0; r < repetitions; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int which = (r + k) % 2;  // alternate which goes first
            const bench::TViewerRun run = bench::RunViewerProgram(
                std::string(ORVANE_BIN_DIR) + "/orvane-parent", programs[which],
                EngineBeside(programs[which]), host, x.Display(), hello, 5, seconds);
            if (!run.ok) {
                std::printf("run %d, %s: %s\n", r + 1, names[which], run.error.c_str());
                ok = false;
                continue;
            }
            // On a loaded machine the host does not always keep 30 fps: the processor time
            // per picture painted is printed too, which does not depend on the rate.
            const double perPicture =
                run.paintedPerSecond > 0 ? 10.0 * run.cpuPercent / run.paintedPerSecond : 0;
            std::printf(
                "%s, run %d, %s: viewer CPU %.1f%% of one core, %.1f pictures/s painted, %.2f ms "
                "CPU per picture\n",
                scene.c_str(), r + 1, names[which], run.cpuPercent, run.paintedPerSecond,
                perPicture);
            std::fflush(stdout);
            cpu[which].push_back(run.cpuPercent);
            painted[which].push_back(run.paintedPerSecond);
            if (perPicture > 0)
                msPerPicture[which].push_back(perPicture);
        }
    }
    if (cpu[0].empty() || cpu[1].empty())
        return false;
    std::printf(
        "%s: 1920x1080 at 30 fps in a 1280x720 window, 2D panel, medians of %d runs: "
        "earlier build %.1f%% (%.1f painted/s), this build %.1f%% (%.1f painted/s): "
        "CPU ratio this/earlier %.2f\n",
        scene.c_str(), repetitions, Median(cpu[0]), Median(painted[0]), Median(cpu[1]),
        Median(painted[1]), Median(cpu[1]) / Median(cpu[0]));
    if (!msPerPicture[0].empty() && !msPerPicture[1].empty())
        std::printf(
            "%s: CPU per picture painted, medians: earlier build %.2f ms, this build %.2f "
            "ms: ratio this/earlier %.2f\n",
            scene.c_str(), Median(msPerPicture[0]), Median(msPerPicture[1]),
            Median(msPerPicture[1]) / Median(msPerPicture[0]));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const int repetitions = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 20) : 1;
    if (argc > 2 && argv[2][0]) {
        for (const char* scene : {"desktop", "video"}) {
            if (!CompareViewerPrograms(argv[2], seconds, argc > 3 ? repetitions : 5, scene)) {
                std::printf("the comparison of the viewer programs failed\n");
                std::fflush(stdout);
                std::_Exit(1);
            }
        }
    }
    int code = 1;
    {
        test::Xvfb x("1920x1080x24");  // stopped at the end of this block
        if (x.Started()) {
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
                client->VideoConstraints.Apply(GetVideoParameters(VQ_Ultra));
                client->SetActive(true);
                std::vector<double> shares;
                for (int r = 0; r < repetitions; ++r) {
                    double painted4k[2] = {0, 0};
                    for (const char* size : {"1920x1080", "3840x2160"})
                        for (TRenderingMode mode : {rmDirect2D, rmOpenGL}) {
                            const double painted = Run(client, size, mode, seconds);
                            if (std::string(size) == "3840x2160")
                                painted4k[mode == rmOpenGL] = painted;
                        }
                    const double share = painted4k[0] > 0 ? painted4k[1] / painted4k[0] : 0;
                    shares.push_back(share);
                    std::printf(
                        "round %d: at 3840x2160 the OpenGL panel painted %.0f%% of the pictures "
                        "the 2D panel did\n",
                        r + 1, 100.0 * share);
                    std::fflush(stdout);
                }
                std::printf("OpenGL/2D at 3840x2160: lowest of %d rounds %.0f%%, median %.0f%%\n",
                            repetitions, 100.0 * *std::min_element(shares.begin(), shares.end()),
                            100.0 * Median(shares));
                Run(client, "1920x1080", rmDirect2D, seconds, "video");
                code = 0;
            }
            SetMainThread(nullptr);
        }
    }
    std::fflush(stdout);
    std::_Exit(code);
}
