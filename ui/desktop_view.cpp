/*
 * The session's main window. It puts the viewer picture in a body panel with a status bar below
 * it, and connects TViewerSession's signals to the panels and menus and the operator's actions
 * back to the session. It also serves the session's requests for confirmations, messages, dialogs,
 * a busy cursor and window control. Order matters in construction: viewer, key hook and status bar
 * exist before the session controls are set up, and the session is created last, before
 * ConnectSession wires it. Size and position come from the primary screen's work area, or from the
 * CustomForm file that SaveGeometry writes when customising is on.
 */
#include "ui/desktop_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <fstream>

#include "app/cmdline.h"
#include "app/lang.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "ui/credential_prompt.h"
#include "ui/file_transfer_form.h"
#include "ui/form_language.h"
#include "ui/group_prompt.h"
#include "ui/info_panel.h"
#include "ui/key_hook.h"
#include "ui/message_form.h"
#include "ui/remote_files_view.h"
#include "ui/revert_connections.h"
#include "ui/session_note.h"
#include "ui/side_menu.h"
#include "ui/status_bar.h"
#include "ui/ui_log_lines.h"
#include "ui/zoom_bar.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

namespace {
const std::string kDiagnostics = ui_lines::kDiagnostics;
}  // namespace

TDesktopView::TDesktopView() {
    setObjectName("TDesktopView");
    setWindowTitle(QString::fromStdString(GF_ProductName()));
    resize(1024, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The picture: a child of the window, lent to the session as its viewer control.
    _viewer = new TVRTCWinViewer(this);
    // The body: the information panel over the picture; the side menus,
    // pop-outs and zoom bar float over it.
    _body = new QWidget(this);
    _body->setObjectName("Pan_Body");
    auto* bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // Moved from the window into the body so that it sits in the body layout and takes all of its
    // stretch.
    _viewer->setParent(_body);
    bodyLayout->addWidget(_viewer, 1);
    layout->addWidget(_body, 1);
    // The hook is given the viewer it serves keys for.
    _keyHook = new TSystemKeyHook(this, _viewer);
    _statusBar = new TSessionStatusBar(this);
    SetUpSessionControls(_body);
    layout->addWidget(_statusBar);

    LF_LoadFormLanguage(this);
    LF_ModifyFontsFor(this, "Roboto");
    // Sized once language and fonts are applied.
    CalculateFormDim();

    // Listens on the pipe and starts the wait for HELLO.
    _session = std::make_unique<TViewerSession>(_viewer, this);
    // Needs _session, so it must follow its creation; the commands are set up after the wiring.
    ConnectSession();
    SetUpCommands();
}

TDesktopView::~TDesktopView() = default;

void TDesktopView::ConnectSession() {
    TViewerSession* s = _session.get();
    // The diagnostics overlay: its key combination, or the default one when that is not one.
    const std::string keys =
        ReadOverlayKeys(QCoreApplication::applicationDirPath().toStdString() + "/sConf.ini");
    // A combination that is rejected is logged, cut to 64 characters, and the default is installed
    // instead. The callbacks hold the raw session pointer, which stays valid as long as _session
    // owns the session.
    if (!_keyHook->SetOverlayKeys(keys, [s] { s->ToggleDiagnostics(); })) {
        GF_Log(kDiagnostics + "\"" + keys.substr(0, 64) +
                   "\" is not a key combination: " + kDefaultOverlayKeys + " shows the overlay",
               true);
        _keyHook->SetOverlayKeys(kDefaultOverlayKeys, [s] { s->ToggleDiagnostics(); });
    }
    connect(s, &TViewerSession::statusChanged, _statusBar, &TSessionStatusBar::SetStatus);
    connect(s, &TViewerSession::infosChanged, this, &TDesktopView::ShowInfos);
    connect(s, &TViewerSession::titleChanged, this, &TDesktopView::ShowTitle);
    // The menu button and overlays appear only once the session reports it is ready.
    connect(s, &TViewerSession::sessionReady, this, [this](const QString& title) {
        setWindowTitle(title);
        _menuButton->show();
        ShowZoomState();
        PlaceOverlays();
    });
    connect(s, &TViewerSession::muteButtonShown, this, [this](bool shown) {
        // Only the first menu carries the mute and elevate buttons.
        _menus[0]->SetButtonVisible("scGPCharGlyphButton_mute", shown);
        _menus[0]->SetHint("scGPCharGlyphButton_mute", LF_TradStr("Mute system audio"));
    });
    connect(s, &TViewerSession::elevateButtonShown, this, [this](bool shown) {
        _menus[0]->SetButtonVisible("scGPCharGlyphButton_autoElevate", shown);
    });
    connect(s, &TViewerSession::muteChanged, this, &TDesktopView::ShowMuted);
    connect(s, &TViewerSession::privateModeChanged, this, &TDesktopView::SetPrivateMode);
    connect(s, &TViewerSession::qualityRuleChanged, _statusBar, &TSessionStatusBar::SetQualityRule);
    connect(s, &TViewerSession::qualitySelected, _statusBar, &TSessionStatusBar::SelectQuality);
    connect(s, &TViewerSession::monitorsChanged, _infoPanel, &TInfoPanel::SetMonitors);
    connect(s, &TViewerSession::resolutionsChanged, this,
            [this](const std::vector<TResolutionItem>& items) {
                _infoPanel->SetResolutions(items);
                _infoPanel->SetResolutionsEnabled(!items.empty());
            });
    connect(s, &TViewerSession::resolutionSelected, this,
            [this](const QString& size) { _infoPanel->SelectResolution(size.toStdString()); });
    connect(s, &TViewerSession::recordingChanged, this, [this](bool recording) {
        _statusBar->SetRecording(recording);
        // -1 tells the status bar there is no recording time to show.
        _statusBar->SetRecordingTime(_viewer->IsRecording() ? _viewer->GetRecordingTime() : -1);
    });
    connect(s, &TViewerSession::hostConnected, this,
            [this](const std::string& device, const std::string& version) {
                _keyHook->SetHost(device, version);
            });

    // The operator's intents.
    connect(_infoPanel, &TInfoPanel::monitorClicked, s, &TViewerSession::ChangeMonitor);
    // Focus goes back to the picture so the next keystrokes reach the host.
    connect(_infoPanel, &TInfoPanel::resolutionPicked, this, [this](int i) {
        _session->PickResolution(i);
        _viewer->setFocus();
    });
    connect(_statusBar, &TSessionStatusBar::qualityPicked, this, [this](int i) {
        _session->PickQuality(i);
        _viewer->setFocus();
    });
    connect(_statusBar, &TSessionStatusBar::statisticsAsked, this, [this] {
        GF_Log("[TDesktopView.scGPCharImage_ConnectionStatusDblClick]  GetStats ");
        _session->GetConnectionStats(true);
    });
    connect(_statusBar, &TSessionStatusBar::recordClicked, s, &TViewerSession::ToggleRecording);
    // Polls the recording time every 500 ms. The timer is parented to the window, so it stops with
    // it.
    auto* recordingTimer = new QTimer(this);
    connect(recordingTimer, &QTimer::timeout, this, [this] {
        _statusBar->SetRecordingTime(_viewer->IsRecording() ? _viewer->GetRecordingTime() : -1);
    });
    recordingTimer->start(500);
}

void TDesktopView::ShowTitle(const TSessionTitle& title) {
    setWindowTitle(QString::fromStdString(title.title));
    setWindowIconText(QString::fromStdString(title.title));
    // Each menu gets the address-book hint under all three button names it may use.
    for (auto* menu : _menus)
        for (const char* name :
             {"butFVAddAddressBook", "butFVAddAddressBook_c", "butFVAddAddressBook_iOS"})
            menu->SetHint(name, LF_TradStr("Add") + " " + title.who + " " +
                                    LF_TradStr("to your address book"));
    _menus[0]->SetHint("scGPCharGlyphButton_SNFeature",
                       LF_TradStr("Switch Connection with") + " " + title.who);
    _statusBar->SetHost(title.version, title.advice);
}

void TDesktopView::ShowInfos(const TSessionInfos& infos) {
    _infoPanel->SetConnectionInfo(infos.connectionInfo);
    // When disconnected only the connection line is updated and the figures are cleared; the
    // session and recording texts keep their last values.
    if (!infos.connected) {
        _statusBar->SetFigures({});
        return;
    }
    _infoPanel->SetSessionText(infos.sessionText);
    _infoPanel->SetRecordingText(infos.recordingText);
    _statusBar->SetFigures(QString::fromStdString(infos.sizeText));
}

bool TDesktopView::Confirm(const std::string& title, const std::string& text,
                           const std::vector<std::string>& args) {
    return MessageConfirmation(this, title, text, args) == kMessageResultYes;
}

void TDesktopView::Warn(const std::string& title, const std::string& text,
                        const std::vector<std::string>& args) {
    MessageWarning(this, title, text, args);
}

void TDesktopView::Inform(const std::string& title, const std::string& text,
                          const std::vector<std::string>& args) {
    MessageInformation(this, title, text, args);
}

void TDesktopView::Notify(TNoticeKind kind, const std::string& title, const std::string& text,
                          const std::vector<std::string>& args,
                          std::function<void(bool yes)> answered) {
    // Error, Warning and Confirmation map one to one; any other kind shows as Information.
    const TMessageKind k = kind == TNoticeKind::Error          ? TMessageKind::Error
                           : kind == TNoticeKind::Warning      ? TMessageKind::Warning
                           : kind == TNoticeKind::Confirmation ? TMessageKind::Confirmation
                                                               : TMessageKind::Information;
    std::function<void(int)> done;
    // Without a callback, `done` stays empty. With one, only a Yes result counts as true.
    if (answered)
        done = [answered](int result) { answered(result == kMessageResultYes); };
    ShowMessage(this, k, title, text, args, 0, false, done);
}

TSessionNoteAnswer TDesktopView::AskSessionNote(const std::string& hostText,
                                                const std::string& sessionId, bool withTicket,
                                                std::function<void()> disableNote) {
    TForm_SessionNote dialog(this, hostText, sessionId, std::move(disableNote));
    if (!withTicket)
        dialog.HideTicketFunctions();
    // The operator writes without the busy pointer.
    QApplication::restoreOverrideCursor();
    dialog.exec();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return {dialog.Note(), dialog.Ticket_solved(), dialog.DisbaleNote()};
}

std::optional<TRevertChoice> TDesktopView::AskRevertConnection() {
    TFRevertConnections dialog(this);
    // The choice is read from the dialog's controls however the dialog was closed.
    dialog.SetMonitors(1);
    dialog.exec();
    return TRevertChoice{dialog.AllowRemoteControl(), dialog.AllowFileSharing(),
                         dialog.ShareClipboard(), dialog.MonitorList()};
}

std::optional<TCredentials> TDesktopView::AskAdministratorCredentials() {
    return PromptForAdministratorCredentials(this);
}

std::optional<TGroupChoice> TDesktopView::AskAddressBookGroup(std::function<void()> refresh,
                                                              std::function<void()> opened) {
    try {
        auto* dialog = new TForm_GroupPromptForAddAB(this, std::move(refresh));
        // Kept so that ShowGroups can fill the list while exec() runs. `opened` is called after it
        // is set, so a list arriving from then on has a dialog to go to.
        _groupDialog = dialog;
        opened();
        // Confirmed only when the dialog was accepted and the operator chose to add to the address
        // book.
        const bool confirmed = dialog->exec() == QDialog::Accepted && dialog->addToAddBook();
        // Read before the delete, since group id and name come from the dialog.
        TGroupChoice choice{dialog->group_id(), dialog->group_name()};
        delete dialog;
        if (confirmed)
            return choice;
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.butFVAddAddressBookClick] error ") + e.what(), true);
    }
    return std::nullopt;
}

// False when no group dialog is there to receive the list.
bool TDesktopView::ShowGroups(const std::vector<TGroupChoice>& groups) {
    if (!_groupDialog)
        return false;
    std::vector<TAddressBookGroup> shown;
    for (const auto& g : groups)
        shown.push_back({g.id, g.name});
    _groupDialog->SetGroups(shown);
    return true;
}

void TDesktopView::TellTransferLimit(int64_t limit) {
    TellTransferSizeLimit(this, limit);
}

void TDesktopView::ShowTransferWindow() {
    if (!_fileTransferForm) {
        // Made once; afterwards the window is only hidden and shown again.
        TFileTransferLinks links = _session->TransferLinks();
        // Each entry is joined with a trailing newline, so the list for two entries ends in "\n".
        links.download = [this](const std::vector<std::string>& entries,
                                const std::string& destination) {
            std::string list;
            for (const std::string& e : entries)
                list += e + "\n";
            _session->StartThreadPrepareToRequestRemoteFiles(
                list, GV_IdHost, destination, _fileTransferForm->RemoteList().Device(), true,
                false);
        };
        // Parented to nothing: it is a window of its own; the main window deletes it.
        _fileTransferForm = std::make_unique<TFileTrasferForm>(std::move(links));
        // Points into the form. The callbacks below rely on the form living as long as the viewer
        // can call them.
        TVRTCFilesExplorer* explorer = &_fileTransferForm->RemoteList();
        // The viewer hands the host's listings and notices to the explorer it shows.
        _viewer->OnFileList = [explorer](const std::string& folder,
                                         const std::vector<std::string>& lines) {
            explorer->UpdateFileList(folder, lines);
        };
        _viewer->OnFilesRemoved = [explorer](const std::vector<std::string>& paths) {
            explorer->RemoveFiles(paths);
        };
        _viewer->OnDirectoryCreated = [explorer](const std::string& folder) {
            explorer->AddDirToFileBrowser(folder);
        };
    }
    // Show, raise and activate, so that a hidden or buried transfer window comes to the front.
    _fileTransferForm->show();
    _fileTransferForm->raise();
    _fileTransferForm->activateWindow();
}

void TDesktopView::SetBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TDesktopView::ShowWindow() {
    show();
}

void TDesktopView::HideWindow() {
    hide();
}

void TDesktopView::BringToFront() {
    if (isHidden())
        show();
    // Clears only the minimised bit and adds the active state, keeping maximised or full-screen.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

uint64_t TDesktopView::WindowHandle() {
    // winId() creates the native window if there is none yet, so the handle is always a real one.
    return static_cast<uint64_t>(winId());
}

void TDesktopView::closeEvent(QCloseEvent* event) {
    // The close is refused here; the session decides through CloseRequested whether and when the
    // window goes.
    event->ignore();
    _session->CloseRequested();
}

void TDesktopView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // A minimised window stops rendering; restored, it renders again.
        if (isMinimized()) {
            GF_Log(ui_lines::kWindowMinimized);
            _viewer->SetActive(false);
        } else {
            _viewer->SetActive(true);
        }
    } else if (event->type() == QEvent::ActivationChange) {
        // The session may not exist yet when activation changes during construction, hence the
        // check; the key hook is created earlier.
        _keyHook->Activated(isActiveWindow());
        if (_session)
            _session->ActivationChanged(isActiveWindow());
    }
    QWidget::changeEvent(event);
}

void TDesktopView::CalculateFormDim() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1280x800 area is assumed. For a work area of 0,0 1920x1040 the
    // window becomes 15,10 1890x1020.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    int left = area.left() + 15, top = area.top() + 10, width = area.width() - 30,
        height = area.height() - 20;
    const std::string path = GV_UserDataPath + "CustomForm";
    if (GV_Customize && QFile::exists(QString::fromStdString(path))) {
        try {
            std::ifstream in(path);
            const auto j = nlohmann::ordered_json::parse(in, nullptr, false);
            if (j.is_discarded())
                throw std::runtime_error("not JSON");
            auto read = [&](const char* group, const char* key, int& target) {
                // A missing group or key keeps the computed value. Values are texts read through
                // StrToIntDef with 0 as its default.
                if (JsonHas(j, group) && JsonHas(j[group], key))
                    target = StrToIntDef(JsonText(j[group], key), 0);
            };
            read("Position", "Top", top);
            read("Position", "Left", left);
            read("Size", "Width", width);
            read("Size", "Height", height);
        } catch (const std::exception& e) {
            GF_Log(std::string("[TDesktopView.SendMakeMeForeground] EX ") + e.what(), true);
        }
    }
    GF_Log("[TDesktopView.CalculateFormDim] area di lavoro " + std::to_string(area.left()) + "," +
           std::to_string(area.top()) + " " + std::to_string(area.width()) + "x" +
           std::to_string(area.height()) + " -> finestra " + std::to_string(left) + "," +
           std::to_string(top) + " " + std::to_string(width) + "x" + std::to_string(height));
    // Clamped to at least 320x200, so a saved width of 0 gives 320. The position is not clamped.
    resize(std::max(320, width), std::max(200, height));
    // Only logged: move() is still called, and the compositor decides.
    if (GV_Customize && QGuiApplication::platformName().startsWith("wayland"))
        GF_Log(
            "[TDesktopView.CalculateFormDim] on Wayland the compositor places the window: the "
            "saved "
            "position is not applied",
            true);
    move(left, top);
}

void TDesktopView::SaveGeometry() {
    try {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        // Numbers are stored as text, the form CalculateFormDim reads back through JsonText.
        j["Position"] = {{"Top", std::to_string(y())}, {"Left", std::to_string(x())}};
        j["Size"] = {{"Width", std::to_string(width())}, {"Height", std::to_string(height())}};
        // Truncated so that the old contents are replaced whole.
        std::ofstream out(GV_UserDataPath + "CustomForm", std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + GV_UserDataPath + "CustomForm");
        out << JsonLine(j);
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.SaveFormDim] EX ") + e.what(), true);
    }
}

}  // namespace orvane
