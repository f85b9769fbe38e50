/*
 * Runs the viewer's history bookkeeping on a background thread. The constructor opens a TDBUser
 * when it is given a folder, then starts Run. About once a second, Run flushes the folder paths
 * queued by the UI, advances the statistics step and asks the viewer to refresh its labels. The
 * statistics step stores one thumbnail with the duration once a history row exists and frames
 * flow, and after that rewrites the duration at most every 21 s. When the loop ends, FinalDuration
 * writes the last value. Queued folders and database access use separate mutexes, so queuing a
 * folder never waits on a database call.
 */
#include "store/duration_thread.h"

#include "app/txtlog.h"

namespace orvane {

TTHAggiornaDurConDb::TTHAggiornaDurConDb(const std::string& dbFolder,
                                         std::weak_ptr<IViewerFigures> viewer, std::string hostId,
                                         Clock clock, bool start)
    : _viewer(std::move(viewer)),
      _hostId(std::move(hostId)),
      _clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
    // Seeds the 21 s throttle; later only a successful write moves it. Without an injected clock,
    // steady_clock is used.
    _lastStep = _clock();
    if (!dbFolder.empty()) {
        GF_Log("[TTHAggiornaDurConDb.Create] Open db at " + dbFolder);
        _db = std::make_unique<TDBUser>(dbFolder);
        // ConnectDB reports failure only as non-empty text, which is logged; the thread still
        // starts.
        const std::string error = _db->ConnectDB();
        if (!error.empty())
            GF_Log(error, true);
    } else {
        GF_Log("[TTHAggiornaDurConDb.Create] not open db  ");
    }
    // The lambda captures this, so the destructor must join before any member is destroyed.
    if (start)
        _thread = std::thread([this] { Run(); });
}

TTHAggiornaDurConDb::~TTHAggiornaDurConDb() {
    // Setting _stop first ends Run within one 100 ms slice. Run then calls FinalDuration on its
    // own thread while _db still exists, and only after that does join return.
    KillThread();
    if (_thread.joinable())
        _thread.join();
}

void TTHAggiornaDurConDb::KillThread() {
    _stop = true;
}

void TTHAggiornaDurConDb::InsertHistory(const THistoryRow& row) {
    // Without a database, _historyCreated stays false, so no thumbnail or duration is ever
    // written.
    if (!_db)
        return;
    TDBUser::THistoryValues v;
    v.hostId = row.HostId;
    v.computerName = row.ComputerName;
    v.computerDescr = row.ComputerDescr;
    v.organization = row.Organization;
    v.password = row.Password;
    v.publicIp = row.PublicIp;
    v.lanIp = row.LanIp;
    v.language = row.Language;
    v.country = row.Country;
    v.osVersion = row.OsVersion;
    v.userName = row.UserName;
    v.versionRemote = row.VersionRemote;
    v.screenWidth = row.ScreenWidth;
    v.screenHeight = row.ScreenHeight;
    v.lastConnectionDateTime = row.LastConnectionDateTime;
    v.lastConnectionPid = row.LastConnectionPid;
    v.duration = row.Duration;
    v.macAddress = row.MacAddress;
    // The copy is made outside the lock; only the database call is serialized.
    std::lock_guard lock(_dbMutex);
    // The thumbnail step waits for this flag because UpdateHystory writes into this host's row.
    if (_db->InsertHistoryHostConnection(v))
        _historyCreated = true;
}

void TTHAggiornaDurConDb::UpdateLocalBrowserLastDirectiory(const std::string& folder) {
    std::lock_guard lock(_pendingMutex);
    // Only the latest folder per side is kept: two calls within one 100 ms slice leave just the
    // second for the thread to store.
    _pendingLocal = folder;
}

void TTHAggiornaDurConDb::UpdateRemoteBrowserLastDirectiory(const std::string& folder) {
    std::lock_guard lock(_pendingMutex);
    _pendingRemote = folder;
}

std::string TTHAggiornaDurConDb::GetRemoteBrowserLastDirectiory() {
    if (!_db)
        return {};
    std::lock_guard lock(_dbMutex);
    // Runs on the caller's thread. A folder queued but not yet flushed is not seen here.
    return _db->GetHostConfigValueS(_hostId, "BrowserLastDirectiory");
}

void TTHAggiornaDurConDb::StorePendingFolders() {
    std::optional<std::string> local, remote;
    {
        std::lock_guard lock(_pendingMutex);
        // Swapping empties both slots under the lock, so the database writes below run without
        // holding it. A folder queued meanwhile waits for the next pass.
        local.swap(_pendingLocal);
        remote.swap(_pendingRemote);
    }
    // With no database, the drained values are dropped.
    if (!_db)
        return;
    if (local) {
        GF_Log("[TTHAggiornaDurConDb.Execute] BrowserLastDirectiory " + *local);
        std::lock_guard lock(_dbMutex);
        // The local folder is a global setting; the remote one is kept per host.
        _db->SetConfigValue("BrowserLastDirectiory", *local, 0);
    }
    if (remote) {
        std::lock_guard lock(_dbMutex);
        _db->SetHostConfigValue(_hostId, "BrowserLastDirectiory", *remote);
    }
}

void TTHAggiornaDurConDb::StatisticsStep() {
    try {
        auto viewer = _viewer.lock();
        if (!viewer || !_db)
            return;
        const int64_t seconds = viewer->EffectiveConnectionSeconds();
        bool success = false;
        // Two phases. Until a thumbnail is stored, every pass retries with no throttle; after
        // that, duration writes are throttled.
        if (!_snapshotRegistered) {
            // For example, with seconds at 0 or no frames yet, nothing is written and the next
            // pass, about a second later, tries again.
            if (seconds > 0 && viewer->FramesPerSecond() > 0 && _historyCreated) {
                if (auto thumb = viewer->Thumbnail()) {
                    std::lock_guard lock(_dbMutex);
                    success = _db->UpdateHystory(_hostId, seconds, thumb->bitmap, thumb->hostWidth,
                                                 thumb->hostHeight);
                    if (success)
                        _snapshotRegistered = true;
                }
            }
        } else if (seconds >= 1 && _clock() - _lastStep >= std::chrono::seconds(21)) {
            std::lock_guard lock(_dbMutex);
            success = _db->UpdateConnectionDuration(_hostId, seconds);
        }
        // A failed write leaves _lastStep alone, so the next pass retries at once.
        if (success)
            _lastStep = _clock();
    } catch (const std::exception& e) {
        GF_Log(std::string("[TTHAggiornaDurConDb.UpdateHistoryAndInfos] ex ") + e.what(), true);
    }
}

void TTHAggiornaDurConDb::FinalDuration() {
    // The periodic step stores the duration every 21 s; without this the end of every session
    // (all of a session shorter than that) would be missing from the history.
    try {
        auto viewer = _viewer.lock();
        // A session that never got its thumbnail stored gets no final duration either.
        if (!viewer || !_db || !_snapshotRegistered)
            return;
        const int64_t seconds = viewer->EffectiveConnectionSeconds();
        if (seconds < 1)
            return;
        std::lock_guard lock(_dbMutex);
        _db->UpdateConnectionDuration(_hostId, seconds);
    } catch (const std::exception& e) {
        GF_Log(std::string("[TTHAggiornaDurConDb.UpdateHistoryAndInfos] ex ") + e.what(), true);
    }
}

void TTHAggiornaDurConDb::Run() {
    GF_Log("[TTHAggiornaDurConDb.Execute] START ");
    while (!_stop) {
        try {
            // Ten 100 ms slices make each outer pass about one second. Pending folders are flushed
            // on every slice, and a stop request is seen within one.
            for (int i = 0; i < 10 && !_stop; ++i) {
                StorePendingFolders();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // A stop skips the statistics step and goes straight to FinalDuration.
            if (_stop)
                break;
            StatisticsStep();
            if (auto viewer = _viewer.lock())
                viewer->UpdateConnectionInfos();
        } catch (const std::exception& e) {
            // An exception is logged and the loop carries on with its next pass.
            GF_Log(std::string("[TTHAggiornaDurConDb.Execute] EX ") + e.what(), true);
        }
    }
    FinalDuration();
    GF_Log("[TTHAggiornaDurConDb.Execute] END");
}

}  // namespace orvane
