// Frames per second the viewer control holds, per panel and picture size:
// orvane-host streams a generated desktop at 30 fps; the viewer control (in
// this process, on a private Xvfb) shows it with the 2D or the OpenGL panel.
// Prints frames received and painted per second, and this process's CPU use.
// Usage: bench_viewer_fps [seconds per run]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "tests/support/qt_pump.h"
#include "tests/support/host_relay.h"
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

void Run(std::shared_ptr<TWebRtcClientVcl> client, const char* size, TRenderingMode mode, int seconds) {
    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    test::ChildProcess host(std::string(ORVANE_BIN_DIR) + "/orvane-host",
                            {"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id", "viewer", "--monitors",
                             size, "--fps", "30"},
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
        std::printf("%s %s: no picture\n", size, RenderingModeName(viewer->RenderPanel().RenderingMode()));
        return;
    }
    const int framesBefore = viewer->FramesShown();
    const int64_t paintedBefore = viewer->RenderPanel().Store().Painted;
    const double cpuBefore = CpuSeconds();
    QElapsedTimer t;
    t.start();
    Pump([] { return false; }, seconds * 1000);
    const double elapsed = t.elapsed() / 1000.0;
    std::printf("%s, %s panel: %.1f frames/s received, %.1f painted, viewer process CPU %.0f%% of one core\n",
                size, RenderingModeName(viewer->RenderPanel().RenderingMode()),
                (viewer->FramesShown() - framesBefore) / elapsed,
                (viewer->RenderPanel().Store().Painted - paintedBefore) / elapsed,
                100.0 * (CpuSeconds() - cpuBefore) / elapsed);
    control->CloseViewerCall("host1", true);
    host.Wait(std::chrono::seconds(10));
    viewer->Disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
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
                for (const char* size : {"1920x1080", "3840x2160"})
                    for (TRenderingMode mode : {rmDirect2D, rmOpenGL}) Run(client, size, mode, seconds);
                code = 0;
            }
            SetMainThread(nullptr);
        }
    }
    std::fflush(stdout);
    std::_Exit(code);
}
