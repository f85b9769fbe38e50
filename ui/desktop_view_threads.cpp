// The main window's background work: Caps Lock kept in step with the host,
// the address-book groups, and the connection statistics that become CONSTAT.

#include <QPointer>
#include <QTimer>

#include <fstream>
#include <thread>
#include <utility>

#include "app/main_thread.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "ui/caps_lock.h"
#include "ui/desktop_view.h"
#include "ui/group_prompt.h"

namespace orvane {

namespace {

constexpr std::size_t kMaxGroups = 1000;

}  // namespace

// The timer is a child of the window, so Qt deletes it with the window. Its handler runs on the
// main thread every 50 ms until _stopThreads is set, then stops its own timer.
void TDesktopView::StartCapsLockThread() {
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
            if (!isActiveWindow() || _viewer->Status() != Connected)
                return;
            // Reached only while the window is active and connected, so a change is not checked
            // for while the window is in the background.
            if (!_viewer->Keys().TakeCapsLockChanged())
                return;
            GF_Log("[TTHSendKeyboardCapsState.Execute] StatusCapsLockChanged ");
            const bool host = _viewer->Keys().CapsLockActive();
            const auto local = LocalCapsLock();
            static bool unsupportedLogged = false;
            // std::exchange returns the old false and sets the flag, so the unsupported message is
            // logged once per process, on the first tick that finds no local state.
            if (!local && !std::exchange(unsupportedLogged, true))
                GF_Log(
                    "[TTHSendKeyboardCapsState.Execute] the window system does not let the viewer "
                    "read or set "
                    "the local Caps Lock: it does not follow the host's",
                    true);
            if (local && *local != host) {
                // CapsLockSyncing reads true only while SetLocalCapsLock runs, and only when the
                // local lock differs from the host's.
                CapsLockSyncing() = true;
                SetLocalCapsLock(host);
                CapsLockSyncing() = false;
            }
        } catch (const std::exception& e) {
            // The timer keeps running after an exception, so the next tick tries again.
            GF_Log(std::string("[TTHSendKeyboardCapsState.Execute] EX ") + e.what(), true);
        }
    });
    timer->start(50);
}

void TDesktopView::StartPopulateGroupsPopMenu() {
    // Re-arming this flag makes the existing timer send a new request on its next tick; only one
    // such timer exists per window, found by its object name among direct children.
    _canPopulateGroups = true;
    // One poll for the window's life: every CONTOHOST asks for it again.
    if (findChild<QTimer*>("TTHPopulateGroupsPopMenu", Qt::FindDirectChildrenOnly))
        return;
    GF_Log("[TTHPopulateGroupsPopMenu.Execute] Start ");
    auto* timer = new QTimer(this);
    timer->setObjectName("TTHPopulateGroupsPopMenu");
    connect(timer, &QTimer::timeout, this, [this, timer] {
        try {
            if (_stopThreads) {
                timer->stop();
                GF_Log("[TTHPopulateGroupsPopMenu.Execute END ");
                return;
            }
            // Both steps can run on the same tick. The request side runs once per
            // StartPopulateGroupsPopMenu call, and the fill side runs whenever
            // SetADBListPopulated(true) has been called.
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

void TDesktopView::GetGroupsPopupMenu() {
    // The flag is cleared first so the request goes out once, and the list is emptied before the
    // request so the answer's AddToADDBList calls rebuild it from scratch.
    _canPopulateGroups = false;
    ResetADDBList();
    _pipe->RequestABGroups();
}

void TDesktopView::ResetADDBList() {
    std::lock_guard lock(_groupsMutex);
    _groups.clear();
}

void TDesktopView::AddToADDBList(const std::string& id, const std::string& name) {
    std::lock_guard lock(_groupsMutex);
    // Once the list holds kMaxGroups entries, each further add is refused and logs the message.
    if (_groups.size() >= kMaxGroups) {
        if (_groups.size() == kMaxGroups)
            GF_Log("[TDesktopView.AddToADDBList] more than 1000 groups: the rest is left out");
        return;
    }
    _groups.emplace_back(id, name);
}

void TDesktopView::SetADBListPopulated(bool populated) {
    _adbListPopulated = populated;
}

void TDesktopView::PopulateGroupsPopupMenu() {
    // Without a dialog, _adbListPopulated stays set, so the timer retries on every tick until a
    // dialog exists.
    if (!_groupDialog)
        return;
    std::vector<TAddressBookGroup> groups;
    {
        // The list is copied under the lock so SetGroups runs without holding _groupsMutex; an
        // empty list is still passed on.
        std::lock_guard lock(_groupsMutex);
        for (const auto& [id, name] : _groups)
            groups.push_back({id, name});
    }
    if (groups.empty())
        GF_Log("[TDesktopView.PopulateGroupsPopupMenu] _GroupListAddressBook count 0 ");
    _groupDialog->SetGroups(groups);
    // Cleared after handing over, so each answer fills the dialog once.
    _adbListPopulated = false;
}

void TDesktopView::StopThreads() {
    // Only sets the flag; each timer sees it on its next tick and stops itself.
    _stopThreads = true;
}

void TDesktopView::GetConnectionStats(bool print) {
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
    // Sent outside the lock; the values arrive through OnStatsValue, and OnStatsComplete ends the
    // report.
    _client->GetStats(peer->GetIdPeer());
}

void TDesktopView::OnStatsValue(uint64_t, const std::string& id, int64_t timestampUs,
                                const std::string& type, const std::string& key,
                                const std::string& value) {
    std::lock_guard lock(_statsMutex);
    // Values that arrive while no request is open (_stats empty) are dropped.
    if (_stats)
        _stats->Add(id, timestampUs, type, key, value);
}

void TDesktopView::OnStatsComplete() {
    std::string report;
    bool print = false, overlay = false;
    std::optional<bool> waiting;
    {
        std::lock_guard lock(_statsMutex);
        // A completion with no open builder is ignored. Otherwise the report and flags are taken
        // and reset under the lock, and any parked request is moved out with it.
        if (!_stats)
            return;
        report = _stats->Report();
        print = _printStats;
        overlay = _statsForOverlay;
        _printStats = false;
        _statsForOverlay = false;
        _stats.reset();
        std::swap(waiting, _statsWaiting);
    }
    // The QPointer lets the posted and threaded work check that the window still exists before
    // using it.
    QPointer<TDesktopView> self(this);
    if (overlay) {
        // The report is shown on the main thread first; then a parked request is sent with the
        // print flag it was parked with.
        PostToMain([self, report, waiting] {
            if (!self)
                return;
            self->ShowDiagnostics(report);
            if (waiting)
                self->GetConnectionStats(*waiting);
        });
        return;
    }
    if (print) {
        // The file in the log folder is named from the host id and truncated on each write;
        // "(failed)" is logged when the stream is in a failed state after writing.
        const std::string path = GV_LogPath + SafeFileComponent(GV_IdHost, "host") + "_stats.log";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << StatsFileText(report);
        GF_Log("[TDesktopView.GetConnectionStats] written to " + path + (out ? "" : " (failed)"));
        return;
    }
    // The engine's thread hands over at once; the reading runs on its own.
    std::thread([self, report] {
        std::vector<std::string> lines;
        const auto stats = SelectedCandidatePair(report, &lines);
        for (const auto& line : lines)
            GF_Log(line);
        if (stats)
            PostToMain([self, s = *stats] {
                if (self)
                    self->SendConnectionStats(s);
            });
    }).detach();
}

void TDesktopView::SendConnectionStats(const TConnectionStats& s) {
    // The remote candidate type is kept on the window; both ends, plus the host's public address,
    // go to the pipe.
    _remoteCandidateType = s.RemoteCandidateType;
    GF_Log("[TDesktopView.SendConnectionStats] remote " + GV_GuidHost + " " +
           s.RemoteCandidateType + " " + s.RemoteCandidateIp + " " + s.RemoteCandidateProtocol +
           " local" + " " + s.LocalCandidateType + " " + s.LocalCandidateIp + " " +
           s.LocalCandidateProtocol);
    _pipe->SendConnectionStats(s.RemoteCandidateType, s.RemoteCandidateIp,
                               s.RemoteCandidateProtocol, s.LocalCandidateType, s.LocalCandidateIp,
                               s.LocalCandidateProtocol, _viewer->HostPC().ipaddress_public);
}

}  // namespace orvane
