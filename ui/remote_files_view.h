#pragma once
// TVRTCFilesExplorer: the host's file system in a sortable list with the
// keys of a desktop file manager (Enter or a double-click opens, Backspace
// goes up, F2 renames, Delete asks, type-ahead finds). It holds the last
// listing only: every folder change asks the host, and the host's notices
// change the rows.

#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/component_log.h"
#include "app/thread_queue.h"
#include "transfer/remote_listing.h"
#include "ui/remote_files_model.h"

namespace orvane {

class TVRTCDesktopControl;

class TVRTCFilesExplorer : public QTreeView {
    Q_OBJECT
  public:
    explicit TVRTCFilesExplorer(QWidget* parent = nullptr);

    void SetDesktopControl(std::weak_ptr<TVRTCDesktopControl> control) {
        _control = std::move(control);
    }
    void SetIdHost(const std::string& id) { _idHost = id; }
    void SetDevice(const std::string& device);
    // The explorer's own log ("VRTCFEx.txt") under `folder`; while it is off
    // its lines go to the program log.
    void SetLogActive(const std::string& folder, bool active, bool debugOn) {
        _log.SetLogActive(folder, active, debugOn);
    }
    const std::string& Device() const { return _device; }
    TCKindDevice KindDevice() const { return _kind; }

    // The current folder ("" for the drive list).
    const std::string& Directory() const { return _directory; }
    uint64_t DirectorySize() const { return _model->DirectorySize(); }
    TRemoteFilesModel& Model() { return *_model; }

    // A listing arrived: its rows replace the shown ones.
    void UpdateFileList(const std::string& folder, const std::vector<std::string>& lines);
    // Asks the host for `dir` and raises OnDirectoryChange.
    void GetDir(const std::string& dir);
    void OneLevelUp();
    // Sends the selection to the host for deletion; false without a selection.
    bool DeleteSelectedFiles();
    // Asks the host for a new folder in the current one; false when no folder is open.
    bool CreateNewDirectory(const std::string& name);
    // The host's change notices.
    void RemoveFiles(const std::vector<std::string>& entries);
    void AddDirToFileBrowser(const std::string& path);
    // A file that arrived in `folder` on the host (shown when that folder is on screen).
    void AddFile(const std::string& folder, const std::string& name, uint64_t size,
                 const std::string& stamp, uint32_t attributes);
    bool FileIsInActualFolder(const std::string& name) const;

    std::vector<TRemoteItem> SelectedItems() const;
    std::vector<std::string> SelectedFiles() const { return SelectedEntries(SelectedItems()); }
    int SelectedCount() const { return static_cast<int>(SelectedItems().size()); }

    std::function<void(const std::string& folder)> OnDirectoryChange;
    std::function<void(const std::string& path)> OnFileOpen;
    // A single click on an entry: its path.
    std::function<void(const std::string& path)> OnFileSelect;
    // A listing is being shown: (1, entries) before its rows are put in,
    // (entries, entries) once they are (an empty folder raises only the end).
    std::function<void(int progress, int total)> OnLoadingFolder;
    // Delete pressed with a selection: the owner confirms, then DeleteSelectedFiles.
    std::function<void()> OnDeleteRequested;
    // Local files dropped on the list: an upload into the current folder.
    std::function<void(const std::vector<std::string>& paths)> OnLocalFilesDropped;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void Open(const QModelIndex& index);
    std::shared_ptr<TVRTCDesktopControl> Control() const;
    // Requests go out in order on a worker: a send may wait for the channel (seconds),
    // and the window must not.
    void Request(const char* what, std::function<bool(TVRTCDesktopControl&)> send);
    void Log(const std::string& line, bool error = false) const;

    mutable TComponentLog _log{logstem::kFileExplorer};
    TRemoteFilesModel* _model;
    std::weak_ptr<TVRTCDesktopControl> _control;
    std::string _idHost, _device, _directory;
    TCKindDevice _kind = PC;
    TThreadPool<std::function<void()>> _sender{[](std::function<void()>& f) { f(); }};
};

}  // namespace orvane
