// The session's background work: Caps Lock kept in step with the host, the
// address-book groups, the connection statistics that become CONSTAT, and the
// diagnostics overlay they feed while it is shown.

#include <QPointer>
#include <QTimer>

#include <fstream>
#include <utility>

#include "app/main_thread.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "ui/caps_lock.h"
#include "ui/ui_log_lines.h"
#include "ui/viewer_session.h"
#include "viewer/diagnostics_overlay.h"

namespace orvane {

namespace {

// AddToADDBList stops adding at this count; since the list never grows past it, every entry
// refused after that writes the log line again.
constexpr std::size_t kMaxGroups = 1000;
const std::string kTag = ui_lines::kDiagnostics;
// DiagnosticsTick waits this long for a report that was asked for before it starts a new one over
// it.
constexpr auto kReportGiveUp = std::chrono::seconds(5);  // a report the engine never finished

}  // namespace

// The timer is a child of the session, so it goes with it; once StopThreads has run, its next tick
// stops it.
void TViewerSession::StartCapsLockPoll() {
    // A 50 ms poll on the main thread: the host's key state lives there, and
    // reading or setting the local lock takes microseconds.
    GF_Log("[TTHSendKeyboardCapsState.Execute] Start ");
    auto* timer = new QTimer(this);
    timer->setObjectName("TTHSendKeyboardCapsState");
    connect(timer, &QTimer::timeout, this, [this, timer] {
        try {
            if (_stopThreads) {
                timer->stop();
                GF_Log("[TTHSendKeyboardCapsState] Ended");
                return;
            }
            // Only while this window is in front: another program's Caps Lock is not ours to
            // change.
            if (!_foreground || _viewer->Status() != Connected)
                return;
            // Nothing further runs until the keys report a Caps Lock change from the host.
            if (!_viewer->Keys().TakeCapsLockChanged())
                return;
            GF_Log("[TTHSendKeyboardCapsState.Execute] StatusCapsLockChanged ");
            const bool host = _viewer->Keys().CapsLockActive();
            // Empty when the window system gives no way to read the local lock.
            const auto local = LocalCapsLock();
            // A function-local static is shared by every session in the process, so the warning is
            // written once per process, not once per window.
            static bool unsupportedLogged = false;
            if (!local && !std::exchange(unsupportedLogged, true))
                GF_Log(
                    "[TTHSendKeyboardCapsState.Execute] the window system does not let the viewer "
                    "read or set "
                    "the local Caps Lock: it does not follow the host's",
                    true);
            if (local && *local != host) {
                // CapsLockSyncing is true only for the span of SetLocalCapsLock.
                CapsLockSyncing() = true;
                SetLocalCapsLock(host);
                CapsLockSyncing() = false;
            }
        } catch (const std::exception& e) {
            GF_Log(std::string("[TTHSendKeyboardCapsState.Execute] EX ") + e.what(), true);
        }
    });
    timer->start(50);
}

// The flag is set on every call so that the next tick asks again; the timer itself is made once
// and found by its object name among the direct children.
void TViewerSession::StartPopulateGroupsPopMenu() {
    _canPopulateGroups = true;
    // One poll for the window's life: every CONTOHOST asks for it again.
    if (findChild<QTimer*>("TTHPopulateGroupsPopMenu", Qt::FindDirectChildrenOnly))
        return;
    GF_Log(ui_lines::kGroupsPollStart);
    auto* timer = new QTimer(this);
    timer->setObjectName("TTHPopulateGroupsPopMenu");
    connect(timer, &QTimer::timeout, this, [this, timer] {
        try {
            if (_stopThreads) {
                timer->stop();
                GF_Log("[TTHPopulateGroupsPopMenu.Execute END ");
                return;
            }
            // A request is sent once per raised flag, because GetGroupsPopupMenu lowers it; a
            // filled list is offered to the dialog on each 100 ms tick until one takes it.
            if (_canPopulateGroups)
                GetGroupsPopupMenu();
            if (_adbListPopulated)
                PopulateGroupsPopupMenu();
        } catch (const std::exception& e) {
            GF_Log(std::string("[TTHPopulateGroupsPopMenu.Execute] Exception: ") + e.what(), true);
        }
    });
    timer->start(100);
}

// The flag is lowered first so that later ticks do not send the request again; the list is emptied
// so AddToADDBList refills it from nothing.
void TViewerSession::GetGroupsPopupMenu() {
    _canPopulateGroups = false;
    ResetADDBList();
    _pipe->RequestABGroups();
}

void TViewerSession::ResetADDBList() {
    // Takes the same lock that AddToADDBList and PopulateGroupsPopupMenu use.
    std::lock_guard lock(_groupsMutex);
    _groups.clear();
}

void TViewerSession::AddToADDBList(const std::string& id, const std::string& name) {
    std::lock_guard lock(_groupsMutex);
    if (_groups.size() >= kMaxGroups) {
        if (_groups.size() == kMaxGroups)
            GF_Log("[TDesktopView.AddToADDBList] more than 1000 groups: the rest is left out");
        return;
    }
    _groups.push_back({id, name});
}

void TViewerSession::SetADBListPopulated(bool populated) {
    _adbListPopulated = populated;
}

// The list is copied under the lock and ShowGroups runs on the copy with the lock released; when
// no dialog takes it, _adbListPopulated stays set so the next tick offers it again.
void TViewerSession::PopulateGroupsPopupMenu() {
    std::vector<TGroupChoice> groups;
    {
        std::lock_guard lock(_groupsMutex);
        groups = _groups;
    }
    // Only an open group dialog takes them.
    if (!_window->ShowGroups(groups))
        return;
    if (groups.empty())
        GF_Log("[TDesktopView.PopulateGroupsPopupMenu] _GroupListAddressBook count 0 ");
    _adbListPopulated = false;
}

// Only raises the flag: both polling timers stop on their own next tick.
void TViewerSession::StopThreads() {
    _stopThreads = true;
}

// When the overlay's report is still pending, this request is kept in _statsWaiting, a later call
// overwriting the print flag, and OnStatsComplete replays it. Example: overlay asked 2 s ago, so
// wait; asked 6 s ago, so a new builder replaces the pending one.
void TViewerSession::GetConnectionStats(bool print) {
    IPeerPtr peer = _viewer->GetPeer();
    if (!_client || !peer)
        return;
    {
        std::lock_guard lock(_statsMutex);
        // The values of two reports would mix: the overlay's, asked for a moment
        // ago, is let finish first.
        if (_stats && _statsForOverlay &&
            std::chrono::steady_clock::now() - _statsRequestedAt < std::chrono::seconds(5)) {
            _statsWaiting = print;
            return;
        }
        _printStats = print;
        _statsForOverlay = false;
        _statsRequestedAt = std::chrono::steady_clock::now();
        _stats = std::make_unique<TStatsReportBuilder>();
    }
    _client->GetStats(peer->GetIdPeer());
}

// Values that arrive while no report is being built are dropped.
void TViewerSession::OnStatsValue(uint64_t, const std::string& id, int64_t timestampUs,
                                  const std::string& type, const std::string& key,
                                  const std::string& value) {
    std::lock_guard lock(_statsMutex);
    if (_stats)
        _stats->Add(id, timestampUs, type, key, value);
}

// The report and its flags are taken and cleared under the lock, so a new request can start at
// once; then exactly one path runs, the overlay first, then the file, otherwise the candidate pair
// is sent.
void TViewerSession::OnStatsComplete() {
    std::string report;
    bool print = false, overlay = false;
    std::optional<bool> waiting;
    {
        std::lock_guard lock(_statsMutex);
        if (!_stats)
            return;
        report = _stats->Report();
        print = _printStats;
        overlay = _statsForOverlay;
        _printStats = false;
        _statsForOverlay = false;
        _stats.reset();
        // Moves any waiting request out and leaves _statsWaiting empty.
        std::swap(waiting, _statsWaiting);
    }
    // The posted tasks check the pointer because the session may be gone by the time they run.
    QPointer<TViewerSession> self(this);
    if (overlay) {
        PostToMain([self, report, waiting] {
            if (!self)
                return;
            self->ShowDiagnostics(report);
            // Replayed after the overlay is drawn; _stats is now empty, so this request is no
            // longer held back.
            if (waiting)
                self->GetConnectionStats(*waiting);
        });
        return;
    }
    if (print) {
        // One file per host in the log folder, overwritten on each print; a failed write is only
        // noted in the log line.
        const std::string path = GV_LogPath + SafeFileComponent(GV_IdHost, "host") + "_stats.log";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << StatsFileText(report);
        GF_Log("[TDesktopView.GetConnectionStats] written to " + path + (out ? "" : " (failed)"));
        return;
    }
    // The engine's thread hands over at once; the reading runs on its own.
    RunOffMainThread([self, report] {
        std::vector<std::string> lines;
        const auto stats = SelectedCandidatePair(report, &lines);
        for (const auto& line : lines)
            GF_Log(line);
        if (stats)
            PostToMain([self, s = *stats] {
                if (self)
                    self->SendConnectionStats(s);
            });
    });
}

// The same six candidate values go to the viewer, the log and the pipe; the pipe takes the remote
// ones first and also gets the host's public address.
void TViewerSession::SendConnectionStats(const TConnectionStats& s) {
    _viewer->SetCandidates({s.LocalCandidateType, s.LocalCandidateProtocol, s.LocalCandidateIp,
                            s.RemoteCandidateType, s.RemoteCandidateProtocol, s.RemoteCandidateIp});
    GF_Log(ui_lines::kConnectionStats + GV_GuidHost + " " + s.RemoteCandidateType + " " +
           s.RemoteCandidateIp + " " + s.RemoteCandidateProtocol + " local" + " " +
           s.LocalCandidateType + " " + s.LocalCandidateIp + " " + s.LocalCandidateProtocol);
    _pipe->SendConnectionStats(s.RemoteCandidateType, s.RemoteCandidateIp,
                               s.RemoteCandidateProtocol, s.LocalCandidateType, s.LocalCandidateIp,
                               s.LocalCandidateProtocol, _viewer->HostPC().ipaddress_public);
}

// An active timer means the overlay is shown. Hiding stops it, clears the overlay with a null
// image and repaints; showing clears the gathered figures, starts the timer and ticks once so the
// overlay appears without waiting a period.
void TViewerSession::ToggleDiagnostics() {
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

// Without a client or peer the empty JSON array stands for an empty report, so only the viewer's
// counters are drawn.
void TViewerSession::DiagnosticsTick() {
    IPeerPtr peer = _viewer->GetPeer();
    if (!_client || !peer) {
        ShowDiagnostics("[]");  // no call: only the viewer's own figures
        return;
    }
    {
        std::lock_guard lock(_statsMutex);
        const auto now = std::chrono::steady_clock::now();
        // Any pending report younger than 5 s makes this tick skip, whatever it was asked for.
        if (_stats && now - _statsRequestedAt < kReportGiveUp)
            return;  // the last one is still coming
        // An older pending request, including one asked to be printed, is dropped and replaced by
        // one for the overlay.
        _printStats = false;
        _statsForOverlay = true;
        _statsRequestedAt = now;
        _stats = std::make_unique<TStatsReportBuilder>();
    }
    _client->GetStats(peer->GetIdPeer());
}

// When the report cannot be read, zeroed engine figures are used so the viewer's own counters
// still show.
void TViewerSession::ShowDiagnostics(const std::string& report) {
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
    // A default time point means no contact was recorded; the age is clamped at 0 when the system
    // clock has moved backwards.
    if (contact != std::chrono::system_clock::time_point{})
        viewer.heartbeatAgeMs =
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now() - contact)
                                     .count());
    // Steady-clock milliseconds, so the timestamps given to the figures do not jump when the wall
    // clock is changed.
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    _diagnostics.Add(*engine, viewer, nowMs);
    const std::vector<std::string> lines = _diagnostics.Lines();
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : " | ") + line;
    GF_Log(kTag + text);  // informational: debug mode only
    panels.Store().SetOverlay(RenderDiagnosticsOverlay(lines, _viewer->devicePixelRatioF()));
    panels.RepaintAll();
}

}  // namespace orvane
