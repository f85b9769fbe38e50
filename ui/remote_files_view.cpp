/*
 * A tree view that shows the host's files through TRemoteFilesModel and turns the operator's
 * actions into requests to the host. Each request goes through Request, which queues a closure on
 * _sender holding only a weak pointer to the desktop control, so a request is skipped if the
 * control is gone by the time it runs. Listings and changes made on the host come back through
 * UpdateFileList, RemoveFiles, AddDirToFileBrowser and AddFile, which update the model. The On...
 * callbacks tell the owner about navigation, file opens, delete requests and local files dropped
 * onto the view.
 */
#include "ui/remote_files_view.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "app/txtlog.h"
#include "session/desktop_control.h"
#include "viewer/render_panels.h"

namespace orvane {

TVRTCFilesExplorer::TVRTCFilesExplorer(QWidget* parent)
    : QTreeView(parent), _model(new TRemoteFilesModel(this)) {
    setObjectName("RFileExplorer");
    setModel(_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);  // 10 000 rows lay out at once
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A rename starts only from the platform's edit key or a click on a row that is already
    // selected.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSortingEnabled(true);
    sortByColumn(lcName, Qt::AscendingOrder);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    header()->resizeSection(lcName, 220);
    header()->resizeSection(lcType, 120);
    header()->resizeSection(lcSize, 120);
    header()->resizeSection(lcDate, 170);
    // The attributes column is kept in the model but hidden.
    header()->setSectionHidden(lcAttr, true);
    connect(this, &QAbstractItemView::activated, this, &TVRTCFilesExplorer::Open);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (const TRemoteItem* item = _model->Item(index.row()); item && OnFileSelect)
            OnFileSelect(item->path);
    });
    // Returns true as soon as the request is queued, so the row shows the new name before the host
    // answers; without a control it returns false and the row keeps its old name.
    _model->OnRename = [this](const std::string& oldPath, const std::string& newPath) {
        if (!Control())
            return false;
        Log("[RenameFileOrDir] " + oldPath + " -> " + newPath);
        // The host id and both paths are copied now, so the request carries the values of the
        // moment of the rename.
        Request("RenameFileOrDir", [id = _idHost, oldPath, newPath](TVRTCDesktopControl& c) {
            return c.RenameFileOrDir(id, oldPath, newPath);
        });
        return true;
    };
}

void TVRTCFilesExplorer::SetDevice(const std::string& device) {
    _device = device;
    _kind = KindOfDevice(device);
}

std::shared_ptr<TVRTCDesktopControl> TVRTCFilesExplorer::Control() const {
    return _control.lock();
}

// what is kept as a bare pointer until the closure runs, so callers pass string literals. Push may
// throw; the exception is logged here so it never escapes into Qt's event handling.
void TVRTCFilesExplorer::Request(const char* what, std::function<bool(TVRTCDesktopControl&)> send) {
    std::weak_ptr<TVRTCDesktopControl> weak = _control;
    try {
        _sender.Push([weak, what, send = std::move(send)] {
            auto control = weak.lock();
            // A send that fails is logged as an error; a control already gone is skipped without a
            // log line.
            if (control && !send(*control))
                GF_Log(std::string("[") + what + "] not sent to the host", true);
        });
    } catch (const std::exception& e) {
        GF_Log(std::string("[") + what + "] EX " + e.what(), true);
    }
}

void TVRTCFilesExplorer::Log(const std::string& line, bool error) const {
    // Writes to the explorer's own log when it is open, otherwise to the global log.
    if (_log.IsOpen())
        _log.WriteLog(line, error, true);
    else
        GF_Log(line, error);
}

void TVRTCFilesExplorer::UpdateFileList(const std::string& folder,
                                        const std::vector<std::string>& lines) {
    Log("[UpdateFileList] " + folder + ": elements " + std::to_string(lines.size()));
    setCursor(Qt::WaitCursor);
    TRemoteListing listing = ParseListing(folder, lines, _kind);
    // A parse error is logged, but whatever rows were parsed are still shown.
    if (!listing.error.empty())
        Log("[UpdateFileList] EX " + listing.error, true);
    // The folder the listing reports replaces the one requested in GetDir.
    _directory = listing.folder;
    const int total = static_cast<int>(listing.items.size());
    // The rows go in at once; the loading panel is up while they do.
    if (total > 0 && OnLoadingFolder)
        OnLoadingFolder(1, total);
    _model->SetListing(std::move(listing), _kind);
    unsetCursor();
    // The first row becomes current, so the keyboard works at once.
    if (_model->rowCount() > 0)
        setCurrentIndex(_model->index(0, 0));
    if (OnLoadingFolder)
        OnLoadingFolder(total, total);
}

void TVRTCFilesExplorer::GetDir(const std::string& folder) {
    // Only a PC has a drive list; the top of a Mac or Linux host is "/".
    const std::string dir = folder.empty() && _kind != PC ? "/" : folder;
    // _directory is set before the host answers, and OnDirectoryChange fires even when there is no
    // control to ask.
    _directory = dir;
    if (Control()) {
        Log("[GetFileList] " + _idHost + " Folder " + dir + " " + std::to_string(dir.size()));
        Request("GetFileList",
                [id = _idHost, dir](TVRTCDesktopControl& c) { return c.GetFileList(id, dir); });
    }
    if (OnDirectoryChange)
        OnDirectoryChange(dir);
}

void TVRTCFilesExplorer::OneLevelUp() {
    Log("[OneLevelUp]");
    GetDir(orvane::OneLevelUp(_directory, _kind));
}

void TVRTCFilesExplorer::Open(const QModelIndex& index) {
    const TRemoteItem* item = _model->Item(index.row());
    if (!item)
        return;
    if (item->IsUp()) {
        OneLevelUp();
        return;
    }
    // Folders and drives open in place; anything else goes to OnFileOpen.
    if (auto folder = OpenedFolder(*item, _directory, _kind)) {
        GetDir(*folder);
        return;
    }
    if (OnFileOpen)
        OnFileOpen(item->path);
}

std::vector<TRemoteItem> TVRTCFilesExplorer::SelectedItems() const {
    std::vector<TRemoteItem> items;
    // The up row is never part of a selection's work.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const TRemoteItem* item = _model->Item(index.row()); item && !item->IsUp())
            items.push_back(*item);
    return items;
}

bool TVRTCFilesExplorer::DeleteSelectedFiles() {
    const std::vector<std::string> entries = DeleteEntries(SelectedItems());
    if (!Control() || entries.empty())
        return false;
    // The view changes when the host's list of deleted entries comes back.
    const bool hashJoined = _kind != PC;
    Log(hashJoined ? "[DeleteFilesOrDirectory] OO " : "[DeleteFilesOrDirectory] PC ");
    Request("DeleteFilesOrDirectory", [id = _idHost, entries, hashJoined](TVRTCDesktopControl& c) {
        return hashJoined ? c.DeleteFilesOrDirectoryOO(id, entries)
                          : c.DeleteFilesOrDirectory(id, entries);
    });
    return true;
}

bool TVRTCFilesExplorer::CreateNewDirectory(const std::string& name) {
    // Refused with no shown folder, since the new folder's path is built from _directory.
    if (!Control() || _directory.empty())
        return false;
    Request("Makedir", [id = _idHost, path = ChildPath(_directory, name, _kind)](
                           TVRTCDesktopControl& c) { return c.Makedir(id, path); });
    return true;
}

void TVRTCFilesExplorer::RemoveFiles(const std::vector<std::string>& entries) {
    // Only entries inside the shown folder are logged; the model decides which rows go.
    for (const std::string& entry : entries)
        if (auto path = EntryInFolder(entry, _directory, _kind))
            Log("[RemoveFiles] file " + *path + " removed ");
    _model->Remove(entries);
}

void TVRTCFilesExplorer::AddDirToFileBrowser(const std::string& path) {
    auto item = AddedFolderItem(path, _directory, _kind, std::chrono::system_clock::now());
    if (!item) {
        Log("[AddDirToFileBrowser] not created " + FolderOfPath(path, _kind) + "<>" + _directory);
        return;
    }
    // A folder already listed under the same caption is not added a second time.
    if (!FileIsInActualFolder(item->caption))
        _model->Add(std::move(*item));
}

void TVRTCFilesExplorer::AddFile(const std::string& folder, const std::string& name, uint64_t size,
                                 const std::string& stamp, uint32_t attributes) {
    // A name already in the list is skipped, so a repeated report adds no duplicate row.
    if (FileIsInActualFolder(name))
        return;
    if (auto item = AddedFileItem(folder, name, size, stamp, attributes, _directory, _kind))
        _model->Add(std::move(*item));
}

bool TVRTCFilesExplorer::FileIsInActualFolder(const std::string& name) const {
    return orvane::FileIsInActualFolder(_model->Items(), name);
}

void TVRTCFilesExplorer::keyPressEvent(QKeyEvent* event) {
    // While a name is being edited, every key goes to the editor.
    if (state() != QAbstractItemView::EditingState) {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                Open(currentIndex());
                return;
            case Qt::Key_Backspace:
                OneLevelUp();
                return;
            case Qt::Key_Delete:
                // Delete only asks the owner; the deletion itself runs through
                // DeleteSelectedFiles.
                if (!SelectedItems().empty() && OnDeleteRequested)
                    OnDeleteRequested();
                return;
            default:
                break;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TVRTCFilesExplorer::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted only when it brings local files and a folder is shown to receive them.
    if (!DroppedLocalFiles(event->mimeData()).empty() && !_directory.empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TVRTCFilesExplorer::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedLocalFiles(event->mimeData()).empty() && !_directory.empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TVRTCFilesExplorer::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = DroppedLocalFiles(event->mimeData());
    // The drop repeats the drag checks, since the data or the folder may have changed while it was
    // hovering.
    if (paths.empty() || _directory.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (OnLocalFilesDropped)
        OnLocalFilesDropped(paths);
}

}  // namespace orvane
