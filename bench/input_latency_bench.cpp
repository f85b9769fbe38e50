// Input latency on loopback: a Qt mouse event delivered to the real viewer control's panel, or a
// Qt key event delivered to its window through the keyboard hook (US layout), until
// orvane-host (a separate process) has the desktop-event frame (its arrival time in its event
// log), next to the round trip of a request the host answers on the same channel, in the same run.
// Prints median and 90th percentile of both.
// Usage: bench_input_latency [events]

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "tests/support/host_relay.h"
#include "tests/support/qt_pump.h"
#include "tests/support/temp_dir.h"
#include "ui/key_hook.h"
#include "ui/qt_main_thread.h"
#include "viewer/vrtc_win_viewer.h"

using namespace orvane;

namespace {

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Report(const char* what, std::vector<double> s) {
    if (s.empty()) {
        std::printf("%s: no samples\n", what);
        return;
    }
    std::sort(s.begin(), s.end());
    std::printf("%s: median %.2f ms, 90th percentile %.2f ms (%zu samples)\n", what,
                s[s.size() / 2] / 1000.0, s[s.size() * 9 / 10] / 1000.0, s.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qargc = 1;
    QApplication app(qargc, argv);
    TQtMainThread mainThread;
    SetMainThread(&mainThread);

    test::TempDir tmp;
    const std::string out = (tmp.path() / "host-out.txt").string();
    const std::string eventsFile = (tmp.path() / "events.jsonl").string();
    test::ChildProcess host(std::string(ORVANE_BIN_DIR) + "/orvane-host",
                            {"--engine", ORVANE_ENGINE_DIR, "--id", "host1", "--viewer-id",
                             "viewer", "--events", eventsFile},
                            {}, out, true);
    auto [client, control, engineError] = test::StartViewerSide(ORVANE_ENGINE_DIR);
    if (!control) {
        std::fprintf(stderr, "engine: %s\n", engineError.c_str());
        return 1;
    }
    auto viewer = std::make_shared<TVRTCWinViewer>();
    viewer->resize(800, 450);
    viewer->show();
    std::atomic<int64_t> answered{0};
    viewer->OnReceiveMonitorResolution = [&](const std::vector<TVRTCScreenResolution>&) {
        answered = NowUs();
    };
    test::HostRelay relay(host, out, client, control, "host1");
    relay.OnPeerCreated = [&] {
        viewer->SetPeer(control->GetPeer("host1"));
        viewer->Connect("host1", Connecting);
        control->AddDViewer("host1", viewer);
    };
    if (!test::Pump([&] { return viewer->Status() == Connected && viewer->FramesShown() >= 3; },
                    60000)) {
        std::fprintf(stderr, "the session did not connect\n");
        return 1;
    }
    QWidget* panel = viewer->findChild<QWidget*>("RenderD2D");
    if (!panel)
        return 1;

    // Mouse moves 20 ms apart (beyond the 8 ms coalescing, so each leaves at once), each to its own
    // remote pixel; the frame it must produce is known from the panel's mapping.
    std::map<std::string, int64_t> sentAt;
    const QImage picture = viewer->Picture();
    for (int i = 0; i < events; ++i) {
        const QPoint pos(20 + (i * 3) % (panel->width() - 40),
                         20 + (i * 7) % (panel->height() - 40));
        int x = 0, y = 0;
        PanelToPicture(pos, picture.size(), panel->size(), x, y);
        const std::string frame = "|Mouse|Move|" + std::to_string(x) + "|" + std::to_string(y) +
                                  "|" + std::to_string(viewer->DesktopHostWidth()) + "|" +
                                  std::to_string(viewer->DesktopHostHeight()) + "|0|0|0";
        if (sentAt.count(frame))
            continue;
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), panel->mapToGlobal(QPointF(pos)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        sentAt[frame] = NowUs();
        QApplication::sendEvent(panel, &move);
        test::Pump([] { return false; }, 20);
    }
    // Key presses through the window's keyboard hook, 20 ms apart: letters a to z by X key code,
    // each pressed and released. The hook runs as when the window becomes active.
    setenv("XKB_DEFAULT_LAYOUT", "us", 1);
    TSystemKeyHook hook(viewer.get(), viewer.get());
    hook.Activated(true);
    const unsigned letters[26] = {38, 56, 54, 40, 26, 41, 42, 43, 31, 44, 45, 46, 58,
                                  57, 32, 33, 24, 27, 39, 28, 30, 55, 25, 53, 29, 52};
    std::vector<std::pair<std::string, int64_t>> keysSent;
    for (int i = 0; i < events; ++i) {
        const int letter = i % 26;
        const std::string frame = "|KeySTD|Down|" + std::to_string('A' + letter) + "|" +
                                  std::string(1, static_cast<char>('a' + letter)) + "|00000409|0";
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A + letter, Qt::NoModifier, letters[letter], 0, 0,
                       QString(QChar('a' + letter)));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A + letter, Qt::NoModifier, letters[letter], 0, 0,
                     QString(QChar('a' + letter)));
        keysSent.emplace_back(frame, NowUs());
        QApplication::sendEvent(viewer->windowHandle(), &down);
        QApplication::sendEvent(viewer->windowHandle(), &up);
        test::Pump([] { return false; }, 20);
    }
    // The channel's round trip: a request the host answers at once.
    std::vector<double> rtt;
    for (int i = 0; i < 30; ++i) {
        answered = 0;
        const int64_t t0 = NowUs();
        viewer->RequestMonitorResolutions();
        if (test::Pump([&] { return answered.load() != 0; }, 5000))
            rtt.push_back(static_cast<double>(answered - t0));
    }
    test::Pump([] { return false; }, 300);

    std::vector<double> latency, keyLatency;
    size_t nextKey = 0;
    std::ifstream in(eventsFile);
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.contains("frame") || !j.contains("us"))
            continue;
        const std::string frame = j["frame"].get<std::string>();
        const int64_t at = j["us"].get<int64_t>();
        const auto it = sentAt.find(frame);
        if (it != sentAt.end())
            latency.push_back(static_cast<double>(at - it->second));
        // Key frames arrive in the order they were pressed.
        if (nextKey < keysSent.size() && frame == keysSent[nextKey].first)
            keyLatency.push_back(static_cast<double>(at - keysSent[nextKey++].second));
    }
    std::printf("%zu mouse moves sent, %zu matched at the host\n", sentAt.size(), latency.size());
    std::printf("%zu key presses sent, %zu matched at the host\n", keysSent.size(),
                keyLatency.size());
    Report("Qt mouse event -> desktop-event frame at the host", latency);
    Report("Qt key event -> desktop-event frame at the host", keyLatency);
    Report("request -> answer round trip on the same channel", rtt);
    control->CloseViewerCall("host1", true);
    host.Wait(std::chrono::seconds(10));
    viewer->Disconnect();
    SetMainThread(nullptr);
    return latency.empty() || keyLatency.empty() ? 1 : 0;
}
