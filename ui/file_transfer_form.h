#pragma once
// TFileTrasferForm: the two-pane window in which the operator moves files
// between this computer and the host. The local pane browses the local
// disks, the remote pane is the host's explorer, the queue list below shows
// every file the window handed to the transfer engine, and the status bar the
// counters, rates and remaining time. The window holds no transfer rules: the
// engine moves the files, the queue model keeps the rows and counters, the
// listing rules live with the explorer. It is created once and only hidden and
// shown again, so the queue survives.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transfer/file_transfer.h"
#include "transfer/transfer_queue.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace orvane {

class TVRTCDesktopControl;
class TVRTCFilesExplorer;
class TTransferQueueView;

// What the window needs of the main window.
struct TFileTransferLinks {
    std::shared_ptr<TVRTCFileTransfer> engine;
    std::weak_ptr<TVRTCDesktopControl> control;
    std::string idHost, device;
    // Host description for the title panel.
    std::string remoteText;
    // The remote candidate's protocol ("" while unknown, "relay", "udp", ...).
    std::function<std::string()> remoteProtocol;
    // Queues a download (grants the destination folder to the host's writes).
    std::function<void(const std::vector<std::string>& entries, const std::string& destination)>
        download;
    // The last folders, stored per host by the main window.
    std::function<void(const std::string&)> storeLocalFolder, storeRemoteFolder;
    std::function<std::string()> remoteLastFolder;
};

// The notice for a selection over the relayed connection's limit.
void TellTransferSizeLimit(QWidget* owner, int64_t limit);

class TFileTrasferForm : public QWidget {
    Q_OBJECT
  public:
    explicit TFileTrasferForm(TFileTransferLinks links, QWidget* parent = nullptr);
    ~TFileTrasferForm() override;

    TVRTCFilesExplorer& RemoteList() { return *_remote; }
    TTransferQueue& Queue() { return _queue; }
    // The local folder on screen.
    std::string LocalFolder() const;
    void SetLocalFolder(const std::string& folder, bool remember = true);
    // Asks the host for the folder in the path field when it changed (or always when forced).
    void RefreshRemoteDir();

    // The buttons' actions (also what the keys and menus call).
    void DownloadSelection(const std::vector<std::string>& entries, const std::string& localFolder);
    void UploadSelection(const std::vector<std::string>& localPaths);
    void StopTransfer();
    void ClearList();
    void CancelSelected();
    void DeleteRemoteSelection();
    void RemotePrevious();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildLocalPane();
    QWidget* BuildRemotePane();
    QWidget* BuildStatusBar();
    void InstallEngineHandlers();
    void RemoveEngineHandlers();
    void ShowCounters();
    void LocalOpen(const QModelIndex& index);
    std::vector<std::string> LocalSelection() const;
    void LocalPrevious();
    void RemoteDirectoryChanged(const std::string& folder);
    bool Confirm(const std::string& title, const std::string& text, int autoCloseMs = 0);
    // The size check of a selection; false (after the notice) when over the limit.
    bool SizeAllowed(int64_t total);

    TFileTransferLinks _links;
    TTransferQueue _queue;
    QTimer _poller;
    bool _FirstRun = true;
    bool _forceRefreshDir = true;
    std::string _LastLoadedDir;
    std::vector<std::string> _historyPath;
    std::vector<std::string> _localHistory;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    QFileSystemModel* _localTreeModel = nullptr;
    QFileSystemModel* _localModel = nullptr;
    QTreeView* _localTree = nullptr;
    QTreeView* _localList = nullptr;
    QLineEdit* _localPath = nullptr;
    QLineEdit* _edPath = nullptr;
    QLabel* _loading = nullptr;
    TVRTCFilesExplorer* _remote = nullptr;
    TTransferQueueView* _list = nullptr;
    QLabel* _status = nullptr;
    QLabel* _fileToSend = nullptr;
    QLabel* _fileToReceive = nullptr;
    QLabel* _sendRate = nullptr;
    QLabel* _recRate = nullptr;
};

}  // namespace orvane
