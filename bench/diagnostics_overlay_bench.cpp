// What the diagnostics overlay costs. orvane-host streams a generated 1920x1080
// desktop at 30 fps to the viewer control in this process (a private Xvfb,
// 1280x720 window); the overlay is fed as the window feeds it: a statistics
// report from the engine a second, read, turned into lines, drawn into its
// image, and that image painted over every picture. Prints, per panel:
// - the main thread's processor time for the once-a-second work (report read,
//   lines, image), measured around it, as a share of one core;
// - the time one paint of the overlay image takes, times the pictures painted
//   a second, as a share of one core;
// - the whole process's processor use with the overlay hidden and shown, in
//   turns (medians): this includes the engine's work for the reports, and the
//   noise of a busy machine.
// Usage: bench_diagnostics_overlay [seconds per turn] [turns]

#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "tests/support/host_relay.h"
#include "tests/support/qt_pump.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"
#include "ui/connection_stats.h"
#include "ui/diagnostics.h"
#include "ui/qt_main_thread.h"
#include "viewer/diagnostics_overlay.h"
#include "viewer/vrtc_win_viewer.h"

using namespace orvane;

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The overlay as the window runs it: a report a second while shown.
struct TOverlayFeed : std::enable_shared_from_this<TOverlayFeed> {
    std::shared_ptr<TWebRtcClientVcl> client;
    TVRTCWinViewer* viewer = nullptr;
    std::string peerId;
    std::mutex mutex;
    std::unique_ptr<TStatsReportBuilder> stats;
    TDiagnostics diagnostics;
    double workSeconds = 0;  // main thread, once-a-second work
    int reports = 0;
    std::size_t reportBytes = 0;

    void Ask() {
        {
            std::lock_guard lock(mutex);
            if (stats)
                return;
            stats = std::make_unique<TStatsReportBuilder>();
        }
        client->GetStats(peerId);
    }
    void Value(const std::string& id, int64_t ts, const std::string& type, const std::string& key,
               const std::string& value) {
        std::lock_guard lock(mutex);
        if (stats)
            stats->Add(id, ts, type, key, value);
    }
    void Complete() {
        std::string report;
        {
            std::lock_guard lock(mutex);
            if (!stats)
                return;
            report = stats->Report();
            stats.reset();
        }
        // A report may come after this run ended: the feed must still be there.
        MainThread()->post([self = weak_from_this(), report] {
            if (auto feed = self.lock())
                feed->Show(report);
        });
    }
    void Show(const std::string& report) {
        if (!viewer)
            return;
        const double before = ThreadCpuSeconds();
        auto engine = ReadEngineFigures(report, nullptr);
        TRenderPanelProxy& panels = viewer->RenderPanel();
        TViewerCounters v;
        v.painted = panels.Store().Painted;
        panels.Store().ArrivalToPaint(v.arrivalToPaintUs, v.arrivalToPaintCount);
        diagnostics.Add(engine.value_or(TEngineFigures{}), v,
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
        panels.Store().SetOverlay(RenderDiagnosticsOverlay(diagnostics.Lines(), 1.0));
        panels.RepaintAll();
        workSeconds += ThreadCpuSeconds() - before;
        ++reports;
        reportBytes = report.size();
    }
};

// Microseconds one paint of the overlay image takes over a 1280x720 picture.
double PaintMicroseconds(const TFrameStore& store) {
    QImage target(1280, 720, QImage::Format_RGB32);
    target.fill(Qt::darkBlue);
    const int n = 2000;
    const double before = ThreadCpuSeconds();
    for (int i = 0; i < n; ++i) {
        QPainter p(&target);
        DrawDiagnosticsOverlay(p, store);
    }
    return (ThreadCpuSeconds() - before) * 1e6 / n;
}

void Run(std::shared_ptr<TWebRtcClientVcl> client, TRenderingMode mode, int seconds, int turns) {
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
    viewer->SwitchRenderMode(mode);
    viewer->show();
    test::HostRelay relay(host, out, client, control, "host1");
    relay.OnPeerCreated = [&] {
        viewer->SetPeer(control->GetPeer("host1"));
        viewer->Connect("host1", Connecting);
        control->AddDViewer("host1", viewer);
    };
    const char* panel = RenderingModeName(viewer->RenderPanel().RenderingMode());
    if (!test::Pump([&] { return viewer->Status() == Connected && viewer->FramesShown() > 10; },
                    60000)) {
        std::printf("%s panel: no picture\n", panel);
        return;
    }
    auto shared = std::make_shared<TOverlayFeed>();
    TOverlayFeed& feed = *shared;
    feed.client = client;
    feed.viewer = viewer.get();
    feed.peerId = "host1";
    client->OnGetStats = [shared](uint64_t, const std::string& id, int64_t ts,
                                  const std::string& type, const std::string& key,
                                  const std::string& value) {
        shared->Value(id, ts, type, key, value);
    };
    client->OnGetStatsComplete = [shared](uint64_t) { shared->Complete(); };
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, [&] { feed.Ask(); });

    std::vector<double> cpu[2], painted[2];
    for (int t = 0; t < 2 * turns; ++t) {
        const bool shown = t % 2 == 1;
        if (shown) {
            feed.diagnostics.Reset();
            tick.start();
            feed.Ask();
        } else {
            tick.stop();
            viewer->RenderPanel().Store().SetOverlay(QImage());
        }
        const int64_t paintedBefore = viewer->RenderPanel().Store().Painted;
        const double cpuBefore = CpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double s = elapsed.elapsed() / 1000.0;
        cpu[shown].push_back(100.0 * (CpuSeconds() - cpuBefore) / s);
        painted[shown].push_back((viewer->RenderPanel().Store().Painted - paintedBefore) / s);
    }
    tick.stop();
    const double perSecondWork = feed.reports ? feed.workSeconds / feed.reports : 0;
    const double paintUs = PaintMicroseconds(viewer->RenderPanel().Store());
    const double paintedShown = Median(painted[1]);
    std::printf(
        "%s panel, 1920x1080 at 30 fps in 1280x720: once-a-second work %.2f ms (%d reports of %zu "
        "bytes) = "
        "%.3f%% of a core; overlay paint %.1f us x %.1f pictures/s = %.3f%% of a core; together "
        "%.3f%% of a "
        "core\n",
        panel, perSecondWork * 1000, feed.reports, feed.reportBytes, perSecondWork * 100, paintUs,
        paintedShown, paintUs * paintedShown / 1e4,
        perSecondWork * 100 + paintUs * paintedShown / 1e4);
    std::printf(
        "%s panel, whole process, medians of %d turns of %d s: hidden %.1f%% of a core (%.1f "
        "pictures/s), "
        "shown %.1f%% (%.1f pictures/s), difference %+.1f points\n",
        panel, turns, seconds, Median(cpu[0]), Median(painted[0]), Median(cpu[1]), paintedShown,
        Median(cpu[1]) - Median(cpu[0]));
    std::fflush(stdout);
    client->OnGetStats = nullptr;
    client->OnGetStatsComplete = nullptr;
    feed.viewer = nullptr;  // the viewer goes with this run
    control->CloseViewerCall("host1", true);
    host.Wait(std::chrono::seconds(10));
    viewer->Disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const int turns = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 20) : 3;
    int code = 1;
    {
        test::Xvfb x("1920x1080x24");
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
                for (TRenderingMode mode : {rmDirect2D, rmOpenGL})
                    Run(client, mode, seconds, turns);
                code = 0;
            }
            SetMainThread(nullptr);
        }
    }
    std::fflush(stdout);
    std::_Exit(code);
}
