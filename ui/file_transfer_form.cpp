/*
 * Builds the file transfer window: a local pane over QFileSystemModel, a remote pane around
 * TVRTCFilesExplorer, the transfer queue view and a status bar. Uploads and downloads start from
 * buttons, menus, shortcuts or drag and drop, and each passes the relay size check (SizeAllowed)
 * and an overwrite question before going to _links.download or the engine. The engine callbacks
 * installed in the constructor feed _queue, whose counter changes refresh the status bar and whose
 * rows a 150 ms timer polls; the destructor removes them. Both panes keep a back history, and the
 * folders shown are written to the global last-path variables and stored through the _links
 * callbacks.
 */
#include "ui/file_transfer_form.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>
#include <cstdint>
#include <filesystem>

#include "app/host_profile.h"
#include "app/lang.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "platform/os.h"
#include "transfer/transfer_format.h"
#include "ui/drop_rules.h"
#include "ui/form_language.h"
#include "ui/message_form.h"
#include "ui/remote_files_view.h"
#include "ui/transfer_queue_view.h"

namespace orvane {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
// Texts go through LF_TradStr, so captions appear in the user's language.
QString T(const char* text) {
    return Q(LF_TradStr(text));
}

// ClickFocus keeps the buttons out of the Tab chain, which then moves only between the three
// lists.
QPushButton* Button(const char* name, const char* text, const char* icon, QWidget* parent) {
    auto* b = new QPushButton(QIcon::fromTheme(icon), T(text), parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::ClickFocus);
    return b;
}

// A pane's navigation buttons in a row, named as given (home, parent, previous, refresh).
struct TNavButtons {
    QPushButton *home, *parent, *previous, *refresh;
};
// names[0..3] go to home, parent, previous and refresh in that order. The buttons belong to pane,
// and their row is appended to box.
TNavButtons NavigationBar(QBoxLayout* box, QWidget* pane, const std::array<const char*, 4>& names) {
    TNavButtons b{Button(names[0], "Home", "go-home", pane),
                  Button(names[1], "Parent", "go-up", pane),
                  Button(names[2], "Previous", "go-previous", pane),
                  Button(names[3], "Refresh", "view-refresh", pane)};
    auto* bar = new QHBoxLayout;
    for (QPushButton* w : {b.home, b.parent, b.previous, b.refresh})
        bar->addWidget(w);
    box->addLayout(bar);
    return b;
}

// Files below `folder` (links not followed) and their bytes, for the size check.
void CollectFolderFiles(const std::string& folder, int& count, int64_t& bytes) {
    // The error_code overloads keep the walk free of exceptions. An error while iterating ends the
    // walk, and count and bytes keep what was added so far. Both are added to, never reset, so one
    // total can span several folders.
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator
             it(folder, std::filesystem::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        // is_regular_file follows links, so the separate is_symlink test is what leaves out links
        // to files.
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        ++count;
        // A file whose size cannot be read is still counted, but it adds no bytes.
        const auto size = it->file_size(ec);
        if (!ec)
            bytes += static_cast<int64_t>(size);
    }
}

}  // namespace

TFileTrasferForm::TFileTrasferForm(TFileTransferLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), _links(std::move(links)) {
    setObjectName("FileTrasferForm");
    setWindowTitle(T("File transfer") + " - " + Q(GF_FormatId(_links.idHost)));
    // Roomy, but never larger than the screen it opens on.
    QSize size(1180, 760);
    // Each side is capped at 95% of the primary screen's free area. On a 1280x720 area the height
    // drops to 684 and the width stays 1180.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 4);

    // Who is who: this computer on the left, the host on the right.
    auto* header = new QHBoxLayout;
    std::string localText = GV_ComputerDescr;
    // The " / " appears only when both parts are present. Description "A" and organization "B"
    // give "A / B (lan/ip)"; with no organization the result is "A (lan/ip)".
    if (!GV_ComputerDescr.empty() && !GV_OrganizationName.empty())
        localText += " / ";
    localText += GV_OrganizationName;
    localText += " (" + GV_IpLan + "/" + GV_Ip + ")";
    auto* localTitle = new QLabel(Q(GV_ComputerName + " (" + GF_FormatId(GV_Id) + ")"), this);
    localTitle->setObjectName("scGPLabel_local");
    auto* localDesc = new QLabel(Q(localText), this);
    localDesc->setObjectName("scGPLabel_TextLocal");
    auto* remoteTitle = new QLabel(Q(GF_FormatId(_links.idHost)), this);
    remoteTitle->setObjectName("scGPPanel_InfoRemotePC");
    auto* remoteDesc = new QLabel(Q(_links.remoteText), this);
    remoteDesc->setObjectName("scGPPanel_InfoRemoteText");
    // PlainText shows names that come from the host or from settings literally, never as rich
    // text.
    for (QLabel* l : {localTitle, localDesc, remoteTitle, remoteDesc})
        l->setTextFormat(Qt::PlainText);
    QFont bold = localTitle->font();
    bold.setBold(true);
    localTitle->setFont(bold);
    remoteTitle->setFont(bold);
    auto* localHead = new QVBoxLayout;
    localHead->addWidget(localTitle);
    localHead->addWidget(localDesc);
    auto* remoteHead = new QVBoxLayout;
    remoteHead->addWidget(remoteTitle);
    remoteHead->addWidget(remoteDesc);
    header->addLayout(localHead, 1);
    header->addSpacing(120);
    header->addLayout(remoteHead, 1);
    root->addLayout(header);

    // The two panes with the direction buttons between them.
    auto* panes = new QHBoxLayout;
    panes->addWidget(BuildLocalPane(), 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    auto* download = Button("scGPCharGlyphButton_ReceiveFiles", "&Download", "go-previous", this);
    auto* upload = Button("scGPCharGlyphButton_SendFiles", "&Upload", "go-next", this);
    // Upload is placed above download, although download is created first.
    middle->addWidget(upload);
    middle->addWidget(download);
    middle->addStretch();
    panes->addLayout(middle);
    panes->addWidget(BuildRemotePane(), 1);

    // The queue with its two buttons.
    _list = new TTransferQueueView(_queue, this);
    auto* queueButtons = new QHBoxLayout;
    auto* stop = Button("scGPCharGlyphButton_Annulla", "&Stop transfer", "process-stop", this);
    auto* clear = Button("scGPCharGlyphButton_ClearFinished", "C&lear list", "edit-clear", this);
    queueButtons->addStretch();
    queueButtons->addWidget(stop);
    queueButtons->addWidget(clear);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(split);
    top->setLayout(panes);
    panes->setContentsMargins(0, 0, 0, 0);
    split->addWidget(top);
    split->addWidget(_list);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);
    root->addLayout(queueButtons);
    root->addWidget(BuildStatusBar());

    // Nothing happens without a remote selection. The target is the local folder on screen.
    connect(download, &QPushButton::clicked, this, [this] {
        if (_remote->SelectedItems().empty())
            return;
        DownloadSelection(_remote->SelectedFiles(), LocalFolder());
    });
    connect(upload, &QPushButton::clicked, this, [this] { UploadSelection(LocalSelection()); });
    connect(stop, &QPushButton::clicked, this, &TFileTrasferForm::StopTransfer);
    connect(clear, &QPushButton::clicked, this, &TFileTrasferForm::ClearList);
    _list->OnCancelRequested = [this] { CancelSelected(); };
    _list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(T("Cancel"), this, &TFileTrasferForm::CancelSelected);
        menu.exec(_list->viewport()->mapToGlobal(at));
    });

    // Tab moves between the three lists, as in a two-pane file manager.
    setTabOrder(_localList, _remote);
    setTabOrder(_remote, _list);

    // Queue log lines and their error flag go straight to GF_Log.
    _queue.Log = [](const std::string& line, bool error) { GF_Log(line, error); };
    _queue.OnCountersChanged = [this] { ShowCounters(); };
    InstallEngineHandlers();
    // The remote last folder from the links callback wins over the global value when that callback
    // is set.
    GV_HostLastPath = _links.remoteLastFolder ? _links.remoteLastFolder() : GV_HostLastPath;
    // The counters start at Wait, so the status bar has texts before any transfer begins.
    _queue.ResetCounters(CT_FileTrasferStatus::Wait);
    ShowCounters();
    // The rows follow the in-progress files at most every 150 ms, never per chunk.
    connect(&_poller, &QTimer::timeout, this, [this] { _queue.PollOnce(); });
    _poller.start(150);
    // The last folder used, else the desktop folder, else home, else the root.
    for (const std::string& folder :
         {GV_LocalLastPath, GV_DesktopPath, platform::HomeDir(), std::string("/")}) {
        // SetLocalFolder ignores paths that are empty or not folders, and LocalFolder stays empty
        // until one is accepted, so the first usable candidate wins. Passing false adds no history
        // entry.
        SetLocalFolder(folder, false);
        if (!LocalFolder().empty())
            break;
    }
    LF_LoadFormLanguage(this);
}

TFileTrasferForm::~TFileTrasferForm() {
    *_alive = false;
    _poller.stop();
    RemoveEngineHandlers();
}

QWidget* TFileTrasferForm::BuildLocalPane() {
    auto* pane = new QWidget(this);
    auto* box = new QVBoxLayout(pane);
    box->setContentsMargins(0, 0, 0, 0);
    const auto [home, parent, previous, refresh] =
        NavigationBar(box, pane,
                      {"scGPCharGlyphButton_LocalFileBrowser", "scGPCharGlyphButton_ParentFolder",
                       "scGPCharGlyphButton_PreviousFolder", "scGPCharGlyphButton_Refresh"});
    _localPath = new QLineEdit(pane);
    _localPath->setObjectName("nav_localPath");
    box->addWidget(_localPath);

    _localTreeModel = new QFileSystemModel(pane);
    // The tree lists folders only, and its remaining columns are hidden so just the name shows.
    _localTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    _localTreeModel->setRootPath("/");
    _localTree = new QTreeView(pane);
    _localTree->setModel(_localTreeModel);
    for (int c = 1; c < _localTreeModel->columnCount(); ++c)
        _localTree->hideColumn(c);
    _localTree->setHeaderHidden(true);
    _localTree->setFocusPolicy(Qt::ClickFocus);

    _localModel = new QFileSystemModel(pane);
    // NoDot keeps ".." in the list so LocalOpen can go up. Hidden entries are listed too.
    _localModel->setFilter(QDir::AllEntries | QDir::NoDot | QDir::Hidden);
    _localModel->setReadOnly(true);
    _localList = new QTreeView(pane);
    _localList->setObjectName("Browser_Local");
    _localList->setModel(_localModel);
    _localList->setRootIsDecorated(false);
    _localList->setItemsExpandable(false);
    _localList->setUniformRowHeights(true);
    _localList->setSortingEnabled(true);
    _localList->sortByColumn(0, Qt::AscendingOrder);
    _localList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _localList->setSelectionBehavior(QAbstractItemView::SelectRows);
    _localList->setAllColumnsShowFocus(true);
    _localList->setDragEnabled(true);
    _localList->setDragDropMode(QAbstractItemView::DragOnly);
    _localList->header()->resizeSection(0, 240);
    // Remote entries dropped here download into the folder on screen.
    _localList->viewport()->setAcceptDrops(true);
    // Drops on the list are routed through eventFilter, which takes only remote entries.
    _localList->viewport()->installEventFilter(this);

    auto* split = new QSplitter(Qt::Horizontal, pane);
    split->addWidget(_localTree);
    split->addWidget(_localList);
    split->setStretchFactor(1, 3);
    split->setSizes({140, 320});
    box->addWidget(split, 1);

    connect(home, &QPushButton::clicked, this, [this] { SetLocalFolder(GV_DesktopPath); });
    connect(parent, &QPushButton::clicked, this, [this] {
        const std::filesystem::path p(LocalFolder());
        // Stops at the root, whose parent path is the root itself.
        if (p.has_parent_path() && p != p.root_path())
            SetLocalFolder(p.parent_path().string());
    });
    connect(previous, &QPushButton::clicked, this, [this] { LocalPrevious(); });
    connect(refresh, &QPushButton::clicked, this, [this] {
        // The model watches the folder; a refresh reads it again.
        const std::string folder = LocalFolder();
        // Setting an empty root and then the same folder again makes the model read it anew.
        // Passing false means a refresh adds no history entry.
        _localModel->setRootPath("");
        SetLocalFolder(folder, false);
    });
    connect(_localPath, &QLineEdit::returnPressed, this,
            [this] { SetLocalFolder(_localPath->text().toStdString()); });
    connect(_localTree, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        SetLocalFolder(_localTreeModel->filePath(index).toStdString());
    });
    connect(_localList, &QAbstractItemView::activated, this, &TFileTrasferForm::LocalOpen);
    return pane;
}

QWidget* TFileTrasferForm::BuildRemotePane() {
    auto* pane = new QWidget(this);
    auto* box = new QVBoxLayout(pane);
    box->setContentsMargins(0, 0, 0, 0);
    const auto [home, parent, previous, refresh] =
        NavigationBar(box, pane,
                      {"scGPCharGlyphButton_HomeFrFileRemote", "scGPCharGlyphButton1",
                       "scGPCharGlyphButton2", "scGPCharGlyphButton3"});
    _edPath = new QLineEdit(pane);
    _edPath->setObjectName("ED_Path");
    _loading = new QLabel(pane);
    _loading->setObjectName("scGPPanel_Loading");
    _loading->setTextFormat(Qt::PlainText);
    _loading->setVisible(false);
    _remote = new TVRTCFilesExplorer(pane);
    _remote->SetIdHost(_links.idHost);
    _remote->SetDevice(_links.device);
    _remote->SetDesktopControl(_links.control);
    _remote->SetLogActive(GV_LogPath, true, GV_Debug);
    _remote->setContextMenuPolicy(Qt::CustomContextMenu);
    box->addWidget(_edPath);
    box->addWidget(_loading);
    box->addWidget(_remote, 1);

    // The flag makes RefreshRemoteDir load again even when the path has not changed.
    auto forced = [this] {
        _forceRefreshDir = true;
        RefreshRemoteDir();
    };
    connect(home, &QPushButton::clicked, this, [this, forced] {
        // Home clears the path and loads again, so GetDir receives the empty path.
        _edPath->clear();
        forced();
    });
    connect(parent, &QPushButton::clicked, this, [this] {
        // Going up is offered only while a path is shown.
        if (!_edPath->text().isEmpty())
            _remote->OneLevelUp();
    });
    connect(previous, &QPushButton::clicked, this, &TFileTrasferForm::RemotePrevious);
    connect(refresh, &QPushButton::clicked, this, forced);
    connect(_edPath, &QLineEdit::returnPressed, this, forced);

    _remote->OnDirectoryChange = [this](const std::string& folder) {
        RemoteDirectoryChanged(folder);
    };
    _remote->OnLoadingFolder = [this](int progress, int total) {
        const TLoadingPanel panel = LoadingPanel(progress, total);
        _loading->setText(Q(panel.text));
        _loading->setFixedHeight(panel.height);
        // A panel height of 0 hides the loading line.
        _loading->setVisible(panel.height > 0);
    };
    _remote->OnDeleteRequested = [this] { DeleteRemoteSelection(); };
    _remote->OnLocalFilesDropped = [this](const std::vector<std::string>& paths) {
        // Local files dropped on the remote list go through the same checks as the Upload button.
        UploadSelection(paths);
    };
    // The keys of a desktop file manager: F5 reads the folder again, Ctrl+Shift+N makes one.
    auto* reload =
        new QShortcut(QKeySequence(Qt::Key_F5), _remote, nullptr, nullptr, Qt::WidgetShortcut);
    connect(reload, &QShortcut::activated, this, forced);
    auto* newFolder =
        new QShortcut(QKeySequence("Ctrl+Shift+N"), _remote, nullptr, nullptr, Qt::WidgetShortcut);
    connect(newFolder, &QShortcut::activated, this, [this] {
        // The log line is written only when the folder was created.
        if (_remote->CreateNewDirectory("New Folder"))
            GF_Log("[TFileTrasferForm.AddFolder1Click]: Created new directory ");
    });
    connect(_remote, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(T("Receive"), this, [this] {
            if (!_remote->SelectedItems().empty())
                DownloadSelection(_remote->SelectedFiles(), LocalFolder());
        });
        menu.addSeparator();
        menu.addAction(T("Add Folder"), this, [this] {
            if (_remote->CreateNewDirectory("New Folder"))
                GF_Log("[TFileTrasferForm.AddFolder1Click]: Created new directory ");
        });
        menu.addAction(T("Delete"), this, &TFileTrasferForm::DeleteRemoteSelection);
        menu.exec(_remote->viewport()->mapToGlobal(at));
    });
    return pane;
}

QWidget* TFileTrasferForm::BuildStatusBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 2);
    auto label = [bar](const char* name) {
        auto* l = new QLabel(bar);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    _status = label("LAb_Status");
    _fileToSend = label("Lab_FileToSend");
    _fileToReceive = label("Lab_FileToReceive");
    _sendRate = label("Lab_SendDataRate");
    _recRate = label("Lab_RecDataRate");
    auto titled = [&](const char* name, const char* title, QLabel* value) {
        auto* t = label(name);
        // Each title is translated and followed by a colon, with its value label beside it.
        t->setText(T(title) + ":");
        row->addWidget(t);
        row->addWidget(value);
        row->addSpacing(16);
    };
    row->addWidget(_status);
    row->addSpacing(16);
    titled("LAb_Tit_FileToSend", "File To Send", _fileToSend);
    titled("LAb_Tit_FileToReceive", "File To Receive", _fileToReceive);
    titled("LAb_Tit_SendDataRate", "Sending", _sendRate);
    titled("Lab_tit_RecDataRate", "Receiving", _recRate);
    row->addStretch();
    return bar;
}

void TFileTrasferForm::InstallEngineHandlers() {
    // The engine is dereferenced without a check, so _links.engine must be set before
    // construction.
    auto& e = *_links.engine;
    e.OnAddFileToList = [this](const std::string& id, const std::string& host, int64_t size,
                               const std::string& name, const std::string& dest,
                               TTRansferType type) {
        _queue.FTOnAddFileToList(id, host, size, name, dest, type);
    };
    e.OnSendBytes = [this](const std::string& id, int64_t step, int64_t size, int64_t done) {
        _queue.FTOnSendBytes(id, step, size, done);
    };
    e.OnReceiveBytes = [this](const std::string& id, int64_t step, int64_t size, int64_t done) {
        _queue.FTOnReceiveByes(id, step, size, done);
    };
    e.OnFileComplete = [this](const std::string& id, const std::string& host, int64_t size,
                              const std::string& name, uint32_t attributes,
                              TVRTCFileTrasnferStatus status, int) {
        // The destination is read before FTOnFileComplete updates the queue.
        const int row = _queue.FindRow(id);
        const std::string destination = row >= 0 ? _queue.Row(row).destination : std::string();
        const auto done = _queue.FTOnFileComplete(id, host, size, name, attributes, status);
        // Only a completed upload (TTSend) reaches the remote list; downloads and unknown ids end
        // here.
        if (!done || done->direction != TTSend)
            return;
        // An upload that arrived in the folder on screen shows up there.
        const std::string shown = GF_RemoveLongPathPrefix(done->fileName);
        const std::size_t cut = shown.find_last_of("/\\");
        // The leaf is whatever follows the last slash or backslash: "dir\\b.txt" gives "b.txt".
        const std::string leaf = cut == std::string::npos ? shown : shown.substr(cut + 1);
        GF_Log("[TFileTrasferForm.AddFile] " + leaf + " " + std::to_string(done->size) + " " +
               done->time + " " + std::to_string(done->attributes));
        // A negative size is shown as 0.
        _remote->AddFile(destination, leaf, static_cast<uint64_t>(std::max<int64_t>(done->size, 0)),
                         done->time, done->attributes);
    };
}

void TFileTrasferForm::RemoveEngineHandlers() {
    // Without an engine there are no handlers to remove.
    if (!_links.engine)
        return;
    auto& e = *_links.engine;
    e.OnAddFileToList = nullptr;
    e.OnSendBytes = nullptr;
    e.OnReceiveBytes = nullptr;
    e.OnFileComplete = nullptr;
}

void TFileTrasferForm::ShowCounters() {
    const TQueueStatusTexts t = _queue.StatusTexts();
    _status->setText(Q(t.status));
    _fileToSend->setText(Q(t.fileToSend));
    _fileToReceive->setText(Q(t.fileToReceive));
    _sendRate->setText(Q(t.sendDataRate));
    _recRate->setText(Q(t.recDataRate));
}

std::string TFileTrasferForm::LocalFolder() const {
    // Empty until a folder is shown (the model's own default is ".").
    const std::string root = _localModel->rootPath().toStdString();
    return !root.empty() && root[0] == '/' ? root : std::string();
}

void TFileTrasferForm::SetLocalFolder(const std::string& folder, bool remember) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return;
    const std::string previous = LocalFolder();
    // The previous folder is pushed only when remember is set, something was shown, and the folder
    // really changes.
    if (remember && !previous.empty() && previous != folder)
        _localHistory.push_back(previous);
    const QModelIndex root = _localModel->setRootPath(Q(folder));
    _localList->setRootIndex(root);
    _localPath->setText(Q(folder));
    _localTree->setCurrentIndex(_localTreeModel->index(Q(folder)));
    GV_LocalLastPath = folder;
    // While _FirstRun is set (inside showEvent), the folder is logged with "FR" and not stored
    // through the links.
    const bool store = !_FirstRun;
    GF_Log("[TFileTrasferForm.Browser_LocalPathChanged] " + folder + (store ? " RECORDED" : " FR"));
    if (store && _links.storeLocalFolder)
        _links.storeLocalFolder(folder);
}

void TFileTrasferForm::LocalPrevious() {
    if (_localHistory.empty())
        return;
    // The folder is taken from the back of the history; passing false keeps it from being pushed
    // again.
    const std::string folder = _localHistory.back();
    _localHistory.pop_back();
    SetLocalFolder(folder, false);
}

void TFileTrasferForm::LocalOpen(const QModelIndex& index) {
    // Activating a file does nothing here. ".." goes up unless the root is already shown.
    if (!_localModel->isDir(index))
        return;
    const QString name = _localModel->fileName(index);
    if (name == "..") {
        const std::filesystem::path p(LocalFolder());
        if (p != p.root_path())
            SetLocalFolder(p.parent_path().string());
        return;
    }
    SetLocalFolder(_localModel->filePath(index).toStdString());
}

std::vector<std::string> TFileTrasferForm::LocalSelection() const {
    std::vector<std::string> paths;
    for (const QModelIndex& index : _localList->selectionModel()->selectedRows()) {
        // ".." is never part of a selection.
        if (_localModel->fileName(index) == "..")
            continue;
        paths.push_back(_localModel->filePath(index).toStdString());
    }
    return paths;
}

void TFileTrasferForm::DownloadSelection(const std::vector<std::string>& entries,
                                         const std::string& localFolder) {
    if (entries.empty())
        return;
    if (localFolder.empty()) {
        MessageWarning(this, "Warning", "Please select target path");
        return;
    }
    // Sizes come from "path|size" entries, read after the last '|'. Entries without '|' add
    // nothing, and unparsable or negative sizes are skipped: "a|100", "b|250" and ".dir" give 350.
    int64_t total = 0;
    for (const std::string& entry : entries) {
        const std::size_t bar = entry.rfind('|');
        if (bar == std::string::npos)
            continue;  // a folder: its size is the host's to find
        try {
            const int64_t size = std::stoll(entry.substr(bar + 1));
            // The sizes are the host's: a sum that would overflow counts as the largest size.
            if (size >= 0)
                total = size > INT64_MAX - total ? INT64_MAX : total + size;
        } catch (const std::exception&) {
        }
    }
    if (!SizeAllowed(total))
        return;
    // FilesExistsInLocalFolder
    bool exists = false;
    for (const std::string& entry : entries) {
        // "path|size" (the size after the last "|": a name may hold one) or "." + a folder.
        std::string path =
            !entry.empty() && entry[0] == '.' ? entry : entry.substr(0, entry.rfind('|'));
        if (!path.empty() && path[0] == '.')
            path.erase(0, 1);
        while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
            path.pop_back();
        // PC hosts use backslashes and others forward slashes.
        const std::size_t cut = path.find_last_of(_remote->KindDevice() == PC ? "\\" : "/");
        const std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
        std::error_code ec;
        if (!leaf.empty() && std::filesystem::exists(std::filesystem::path(localFolder) / leaf, ec))
            exists = true;
    }
    // One question covers all the clashes. Declining cancels the whole download.
    if (exists &&
        !Confirm("User action required",
                 "Some files already exist in the destination directory. Are you sure you want to "
                 "overwrite them?"))
        return;
    if (_links.download)
        _links.download(entries, localFolder);
}

void TFileTrasferForm::UploadSelection(const std::vector<std::string>& localPaths) {
    GF_Log("[rdFileTrasferForm.scGPCharGlyphButton_SendFilesClick] Start " +
           (_links.remoteProtocol ? _links.remoteProtocol() : std::string()));
    // The upload target is the remote path shown in the edit field; an empty field stops here.
    const std::string target = _edPath->text().toStdString();
    if (target.empty()) {
        MessageWarning(this, "Warning", "Please select target path");
        return;
    }
    if (localPaths.empty()) {
        MessageWarning(this, "Warning", "Please select at least one item to transfer");
        return;
    }
    int count = 0;
    int64_t bytes = 0;
    for (const std::string& path : localPaths) {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            // A folder contributes every regular file below it. A single file whose size cannot be
            // read lowers the byte total by one.
            CollectFolderFiles(path, count, bytes);
        } else {
            ++count;
            const auto size = std::filesystem::file_size(path, ec);
            bytes += ec ? -1 : static_cast<int64_t>(size);
        }
    }
    GF_Log("[rdFileTrasferForm.scGPCharGlyphButton_SendFilesClick] Count File " +
           std::to_string(count) + " FileSize total : " + std::to_string(bytes));
    // The check uses the recursive byte total, so a folder's contents count toward the relay
    // limit.
    if (!SizeAllowed(bytes))
        return;
    // FilesExistsInHostFolder: only the folder on screen can be checked.
    bool exists = false;
    for (const std::string& path : localPaths)
        if (_remote->FileIsInActualFolder(std::filesystem::path(path).filename().string()))
            exists = true;
    if (exists &&
        !Confirm("Warning",
                 "Some files already exist in the target directory. Are you sure you want to "
                 "overwrite them?"))
        return;
    GF_Log("[rdFileTrasferForm.scGPCharGlyphButton_SendFilesClick] Send file to queue " +
           std::to_string(localPaths.size()));
    // The engine is dereferenced here too, so it must exist when uploading.
    _links.engine->StartThreadPrepareToTransferLocalFiles(
        localPaths, _links.idHost, target, kViewerDevice, _remote->Device(), true, false);
}

void TellTransferSizeLimit(QWidget* owner, int64_t limit) {
    // The limit is shown in whole megabytes by integer division: 2000000000 shows "2000 MB".
    MessageInformation(
        owner, "Notice",
        "The total size of the files you selected exceed the maximum allowed @1 for non p2p "
        "connections.",
        {std::to_string(limit / 1000000) + " MB"});
}

bool TFileTrasferForm::SizeAllowed(int64_t total) {
    int64_t limit = 0;
    // A missing protocol callback gives "", which counts as relayed, so the limit applies.
    if (GF_CheckTransferSize(
            total, IsDirectConnection(_links.remoteProtocol ? _links.remoteProtocol() : ""), limit))
        return true;
    TellTransferSizeLimit(this, limit);
    return false;
}

void TFileTrasferForm::StopTransfer() {
    // An empty queue needs no stop.
    if (_queue.RowCount() == 0)
        return;
    if (_queue.NeedsStopQuestion() &&
        !Confirm("Transferring file", "Do you want stop the transfer of all files?"))
        return;
    // Each id that StopAll returns is stopped in the engine's queue list as the controlling side.
    for (const std::string& id : _queue.StopAll())
        _links.engine->StopTransferFile(id, TListCode::Queue, TCallerRole::Control);
    // Only the window's files: clipboard and drop files waiting to start stay queued.
    _links.engine->ResetNumFileInQueue();
}

void TFileTrasferForm::ClearList() {
    _queue.ClearList();
}

void TFileTrasferForm::CancelSelected() {
    // The queue picks the ids first; the engine is told to stop them only after the user confirms.
    const std::vector<std::string> ids = _queue.CancelSelected(_list->SelectedRows());
    if (ids.empty() || !Confirm("User action required", "Are you sure stop transfer files ?"))
        return;
    for (const std::string& id : ids)
        _links.engine->StopTransferFile(id, TListCode::Queue, TCallerRole::Control);
}

void TFileTrasferForm::DeleteRemoteSelection() {
    if (_remote->SelectedItems().empty())
        return;
    // The question closes by itself after 10000 ms, and the delete runs only on a confirmed
    // answer.
    if (!Confirm("User action required", "Are you sure you want to delete selected files?", 10000))
        return;
    _remote->DeleteSelectedFiles();
}

bool TFileTrasferForm::Confirm(const std::string& title, const std::string& text, int autoCloseMs) {
    // Only a result of 1 counts as yes.
    return MessageConfirmation(this, title, text, {}, autoCloseMs) == 1;
}

void TFileTrasferForm::RefreshRemoteDir() {
    const std::string path = _edPath->text().toStdString();
    // The same path is not requested twice in a row unless forced; the flag is cleared after each
    // load.
    if (path == _LastLoadedDir && !_forceRefreshDir)
        return;
    _LastLoadedDir = path;
    // The loaded path also becomes the global last host folder.
    GV_HostLastPath = path;
    _remote->GetDir(path);
    _forceRefreshDir = false;
}

void TFileTrasferForm::RemoteDirectoryChanged(const std::string& folder) {
    _edPath->setText(Q(folder));
    // Going back reloads the folder it returns to: it is the last entry already.
    if (_historyPath.empty() || _historyPath.back() != folder)
        _historyPath.push_back(folder);
    if (_links.storeRemoteFolder)
        _links.storeRemoteFolder(folder);
    GF_Log("[TFileTrasferForm.RFileExplorerDirectoryChange]: refresh " + folder);
}

void TFileTrasferForm::RemotePrevious() {
    if (_historyPath.size() <= 1)
        return;
    // A history of [A, B, C] shows B and keeps [A, B], so RemoteDirectoryChanged finds B last and
    // does not push it again.
    _edPath->setText(Q(_historyPath[_historyPath.size() - 2]));
    _historyPath.pop_back();
    _forceRefreshDir = true;
    RefreshRemoteDir();
}

bool TFileTrasferForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only drag events on the local list's viewport are handled here; everything else goes to
    // QWidget.
    if (watched != _localList->viewport() ||
        (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QWidget::eventFilter(watched, event);
    // Only the host's entries are taken here (a download); local files are not moved around.
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData()->hasFormat(kRemoteEntriesMime)) {
        drop->ignore();
        // Returning true for every drag event keeps the list's own drop handling from running.
        // Foreign data is refused by ignore.
        return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
        std::vector<std::string> entries;
        // Entries arrive one per line, and empty lines are skipped.
        for (const QByteArray& line : drop->mimeData()->data(kRemoteEntriesMime).split('\n'))
            if (!line.isEmpty())
                entries.push_back(line.toStdString());
        DownloadSelection(entries, LocalFolder());
    }
    return true;
}

void TFileTrasferForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // _FirstRun is set for the duration of the show, so folder changes here are not stored through
    // the links.
    _FirstRun = true;
    GF_Log("[TFileTrasferForm.FormShow] GV_LocalLastPath: " + GV_LocalLastPath);
    GF_Log("[TFileTrasferForm.FormShow] GV_HostLastPath: " + GV_HostLastPath);
    if (!GV_LocalLastPath.empty() && GV_LocalLastPath != LocalFolder())
        SetLocalFolder(GV_LocalLastPath, false);
    // The host is asked again when no path is known, the field differs from the last host path, or
    // no folder has been shown yet.
    if (GV_HostLastPath.empty() || Q(GV_HostLastPath) != _edPath->text() || _historyPath.empty()) {
        _LastLoadedDir.clear();
        _edPath->setText(Q(GV_HostLastPath));
        // The host is asked a moment after the window shows, and never by a window that is gone.
        std::weak_ptr<bool> alive = _alive;
        QPointer<TFileTrasferForm> self(this);
        // The weak _alive flag and the QPointer both must still hold when the 500 ms timer fires.
        QTimer::singleShot(500, this, [self, alive] {
            if (auto a = alive.lock(); a && *a && self)
                self->RefreshRemoteDir();
        });
    }
    _FirstRun = false;
    _remote->setFocus();
}

void TFileTrasferForm::closeEvent(QCloseEvent* event) {
    // Closing only hides: the queue and the counters live on.
    GV_LocalLastPath = LocalFolder();
    GV_HostLastPath = _edPath->text().toStdString();
    if (_links.storeLocalFolder)
        _links.storeLocalFolder(GV_LocalLastPath);
    if (_links.storeRemoteFolder)
        _links.storeRemoteFolder(GV_HostLastPath);
    // Ignoring the event keeps the window object alive; hide only takes it off screen.
    event->ignore();
    hide();
}

}  // namespace orvane
