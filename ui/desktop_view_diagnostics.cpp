// The diagnostics overlay: its key combination and side-menu entry show it
// over the picture; while it is shown, a statistics report a second and the
// viewer's own counters feed its figures. Hidden, it costs nothing.

#include <QCoreApplication>

#include "app/txtlog.h"
#include "ui/desktop_view.h"
#include "viewer/diagnostics_overlay.h"

namespace orvane {

namespace {
const std::string kTag = "[TDesktopView.Diagnostics] ";
constexpr auto kReportGiveUp = std::chrono::seconds(5);  // a report the engine never finished
}  // namespace

void TDesktopView::SetUpDiagnostics() {
    _diagnosticsTimer = new QTimer(this);
    _diagnosticsTimer->setInterval(1000);
    connect(_diagnosticsTimer, &QTimer::timeout, this, [this] { DiagnosticsTick(); });
    const std::string keys =
        ReadOverlayKeys(QCoreApplication::applicationDirPath().toStdString() + "/sConf.ini");
    if (!_keyHook->SetOverlayKeys(keys, [this] { ToggleDiagnostics(); })) {
        GF_Log(kTag + "\"" + keys.substr(0, 64) +
                   "\" is not a key combination: " + kDefaultOverlayKeys + " shows the overlay",
               true);
        _keyHook->SetOverlayKeys(kDefaultOverlayKeys, [this] { ToggleDiagnostics(); });
    }
}

void TDesktopView::ToggleDiagnostics() {
    TFrameStore& store = _viewer->RenderPanel().Store();
    if (_diagnosticsTimer->isActive()) {
        _diagnosticsTimer->stop();
        store.SetOverlay(QImage());
        _viewer->RenderPanel().RepaintAll();
        GF_Log(kTag + "overlay hidden");
        return;
    }
    GF_Log(kTag + "overlay shown");
    _diagnostics.Reset();
    _diagnosticsTimer->start();
    DiagnosticsTick();
}

void TDesktopView::DiagnosticsTick() {
    IPeerPtr peer = _viewer->GetPeer();
    if (!_client || !peer) {
        ShowDiagnostics("[]");  // no call: only the viewer's own figures
        return;
    }
    {
        std::lock_guard lock(_statsMutex);
        const auto now = std::chrono::steady_clock::now();
        if (_stats && now - _statsRequestedAt < kReportGiveUp)
            return;  // the last one is still coming
        _printStats = false;
        _statsForOverlay = true;
        _statsRequestedAt = now;
        _stats = std::make_unique<TStatsReportBuilder>();
    }
    _client->GetStats(peer->GetIdPeer());
}

void TDesktopView::ShowDiagnostics(const std::string& report) {
    if (!_diagnosticsTimer->isActive())
        return;  // hidden while the report was on its way
    std::string error;
    std::optional<TEngineFigures> engine = ReadEngineFigures(report, &error);
    if (!engine) {
        GF_Log(kTag + "statistics report not read: " + error, true);
        engine = TEngineFigures{};
    }
    TRenderPanelProxy& panels = _viewer->RenderPanel();
    TViewerCounters viewer;
    viewer.painted = panels.Store().Painted;
    panels.Store().ArrivalToPaint(viewer.arrivalToPaintUs, viewer.arrivalToPaintCount);
    const auto contact = _viewer->State().LastContact();
    if (contact != std::chrono::system_clock::time_point{})
        viewer.heartbeatAgeMs =
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now() - contact)
                                     .count());
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    _diagnostics.Add(*engine, viewer, nowMs);
    const std::vector<std::string> lines = _diagnostics.Lines();
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : " | ") + line;
    GF_Log(kTag + text);  // informational: debug mode only
    panels.Store().SetOverlay(RenderDiagnosticsOverlay(lines, devicePixelRatioF()));
    panels.RepaintAll();
}

}  // namespace orvane
