#pragma once
// The main window's duration thread: it opens the history database, writes
// the history row, stores one thumbnail once frames flow, then the session's
// duration every 21 s or more, and the last folders of the transfer window.
// Without a database folder it runs without a database.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/shared_types.h"
#include "store/db_user.h"

namespace orvane {

// What the thread reads of the viewer (the main window provides it).
class IViewerFigures {
  public:
    virtual ~IViewerFigures() = default;
    virtual int64_t EffectiveConnectionSeconds() = 0;
    virtual double FramesPerSecond() = 0;
    struct TThumbnail {
        std::string bitmap;  // a bitmap file image
        int hostWidth = 0, hostHeight = 0;
    };
    // The current picture as a thumbnail; nullopt while there is none.
    virtual std::optional<TThumbnail> Thumbnail() = 0;
    // Refreshes the window's information labels (on the main thread).
    virtual void UpdateConnectionInfos() = 0;
};

class TTHAggiornaDurConDb {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Starts the thread unless `start` is false (tests drive Step themselves).
    TTHAggiornaDurConDb(const std::string& dbFolder, std::weak_ptr<IViewerFigures> viewer,
                        std::string hostId, Clock clock = {}, bool start = true);
    ~TTHAggiornaDurConDb();

    void InsertHistory(const THistoryRow& row);
    void UpdateLocalBrowserLastDirectiory(const std::string& folder);
    void UpdateRemoteBrowserLastDirectiory(const std::string& folder);
    std::string GetRemoteBrowserLastDirectiory();
    // Ends the thread within about 100 ms.
    void KillThread();

    // One pass of the pending folders and one statistics step (the thread's body).
    void StorePendingFolders();
    void StatisticsStep();
    // When stopped: the session's duration as it ends (once a history row and screenshot exist).
    void FinalDuration();
    bool ScreenshotStored() const { return _snapshotRegistered; }
    bool HasDatabase() const { return _db && _db->Opened(); }

  private:
    void Run();

    std::unique_ptr<TDBUser> _db;
    std::mutex _dbMutex;
    std::weak_ptr<IViewerFigures> _viewer;
    std::string _hostId;
    Clock _clock;
    std::atomic<bool> _historyCreated{false}, _snapshotRegistered{false}, _stop{false};
    std::mutex _pendingMutex;
    std::optional<std::string> _pendingLocal, _pendingRemote;
    std::chrono::steady_clock::time_point _lastStep;
    std::thread _thread;
};

}  // namespace orvane
