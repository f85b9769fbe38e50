// The main window's session controls: the side menus and their commands,
// the two pop-outs, full screen, screenshots, privacy mode, the title tag.

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app/lang.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "ui/credential_prompt.h"
#include "ui/desktop_view.h"
#include "ui/group_prompt.h"
#include "ui/info_panel.h"
#include "ui/message_form.h"
#include "ui/revert_connections.h"
#include "ui/side_menu.h"
#include "ui/zoom_bar.h"

namespace orvane {

namespace {

std::string Tr(const char* text) {
    return LF_TradStr(text);
}

std::string FormatDateTime(std::chrono::system_clock::time_point when) {
    const LocalTime t = ToLocalTime(when);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

// The side-menu index of a device kind.
int MenuIndex(TSideMenuKind kind) {
    return static_cast<int>(kind);
}

}  // namespace

void TDesktopView::SetUpSessionControls(QWidget* body) {
    // Icons come from the desktop's theme; a bare X server names none.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
        QIcon::setThemeName("Adwaita");

    _infoPanel = new TInfoPanel(body);
    static_cast<QVBoxLayout*>(body->layout())->insertWidget(0, _infoPanel);
    connect(_infoPanel, &TInfoPanel::monitorClicked, this,
            [this](int n) { ChangeMonitorWithButton(n); });
    connect(_infoPanel, &TInfoPanel::resolutionPicked, this,
            [this](int i) { ResolutionPicked(i); });
    // The title's menu: a tag before the host's name.
    _infoPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_infoPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName("PopTitle");
        menu.addAction(QString::fromStdString(Tr("Add a tag")), this, &TDesktopView::AddTag);
        menu.addAction(QString::fromStdString(Tr("Remove tag")), this, &TDesktopView::RemoveTag);
        menu.exec(_infoPanel->mapToGlobal(at));
    });

    for (auto kind : {TSideMenuKind::Desktop, TSideMenuKind::Android, TSideMenuKind::IOS}) {
        auto* menu = new TSideMenu(body, kind);
        StackAbovePicture(menu);
        menu->hide();
        connect(menu, &TSideMenu::triggered, this, &TDesktopView::RunCommand);
        _menus[MenuIndex(kind)] = menu;
    }
    _menus[0]->SetButtonVisible("scGPCharGlyphButton_autoElevate", GV_IsNotElevated);
    _menus[0]->SetButtonVisible("scGPCharGlyphButton_mute", GV_SystemAudioEnabled);

    _menuButton = new QToolButton(body);
    _menuButton->setObjectName("FullViewMenuButton");
    _menuButton->setIcon(QIcon::fromTheme("open-menu-symbolic"));
    _menuButton->setIconSize(QSize(20, 20));
    _menuButton->setFixedSize(34, 34);
    _menuButton->setToolTip(QString::fromStdString(Tr("Menu")));
    _menuButton->setFocusPolicy(Qt::NoFocus);
    _menuButton->setStyleSheet(
        "QToolButton { background: #f4f5f7; border: 1px solid #c0c4cc; border-radius: 4px; }");
    StackAbovePicture(_menuButton);
    _menuButton->hide();
    connect(_menuButton, &QToolButton::clicked, this, &TDesktopView::ToggleMenu);

    _maintenance = new TPopOut(body, "scGPPanel_MenuMaintenance");
    _maintenance->AddButton("scGPButton_Update", Tr("Update remote client"),
                            "software-update-available-symbolic");
    _maintenance->AddButton("scGPButton_Reboot", Tr("Restart remote program"),
                            "view-refresh-symbolic");
    _maintenance->AddButton("scGPButton_RebootPC", Tr("Restart remote PC"),
                            "system-reboot-symbolic");
    connect(_maintenance, &TPopOut::triggered, this, &TDesktopView::RunCommand);
    StackAbovePicture(_maintenance);
    _monitorAdapt = new TPopOut(body, "scGPPanel_MonitorAdapt");
    _fitButton = _monitorAdapt->AddButton("scGPButton_FitToWindow", Tr("Fit to window"),
                                          "zoom-fit-best-symbolic");
    _originalButton = _monitorAdapt->AddButton("scGPButton_OriginalSize", Tr("Original size"),
                                               "zoom-original-symbolic");
    connect(_monitorAdapt, &TPopOut::triggered, this, &TDesktopView::RunCommand);
    StackAbovePicture(_monitorAdapt);

    const std::string ini = QCoreApplication::applicationDirPath().toStdString() + "/sConf.ini";
    _zoomBar = new TZoomBar(
        body, ReadZoomBarSettings(ini),
        {[this] { return _viewer->ZoomInfoVisible(); }, [this] { return _viewer->ZoomPercent(); }});
    StackAbovePicture(_zoomBar);
    connect(_zoomBar, &TZoomBar::zoomIn, this, [this] {
        _viewer->ZoomIn();
        _viewer->setFocus();
    });
    connect(_zoomBar, &TZoomBar::zoomOut, this, [this] {
        _viewer->ZoomOut();
        _viewer->setFocus();
    });
    _viewer->OnZoomChanged = [this] { ShowZoomState(); };

    body->installEventFilter(this);
    // A click on the picture folds the menu away.
    qApp->installEventFilter(this);
    ShowZoomState();
}

void TDesktopView::AddStatusControls(QHBoxLayout* bar) {
    _connIcon = new QLabel(_statusBar);
    _connIcon->setObjectName("scGPCharImage_ConnectionStatus");
    _connIcon->setPixmap(QIcon::fromTheme("network-transmit-receive-symbolic").pixmap(16, 16));
    _connIcon->setToolTip(
        QString::fromStdString(Tr("Double-click to save the connection statistics")));
    _connIcon->installEventFilter(this);
    bar->insertWidget(0, _connIcon);
    const auto label = [this, bar](const char* name) {
        auto* l = new QLabel(_statusBar);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        bar->addWidget(l);
        return l;
    };
    _verRemote = label("scGPLabel_VerRemoteHost");
    _speedType = label("scGPLabel_ConnectionSpeedType");
    _advice = label("scGPLabel_Advice");
    _advice->setStyleSheet("color: #b05000;");
    _qualityList = new QComboBox(_statusBar);
    _qualityList->setObjectName("scGPComboBox_connectionQuality");
    _qualityList->setFocusPolicy(Qt::NoFocus);
    _qualityList->hide();
    bar->addWidget(_qualityList);
    connect(_qualityList, &QComboBox::activated, this, [this](int i) { QualityPicked(i); });
}

TSideMenu* TDesktopView::SideMenu() const {
    return _menus[MenuIndex(SideMenuFor(_viewer->HostPC().device))];
}

bool TDesktopView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _body && event->type() == QEvent::Resize) {
        GF_Log("[TDesktopView.FormResize] " + std::to_string(_body->width()) + "x" +
               std::to_string(_body->height()));
        CollapseMenu(true);
        PlaceOverlays();
    } else if (watched == _connIcon && event->type() == QEvent::MouseButtonDblClick) {
        GF_Log("[TDesktopView.scGPCharImage_ConnectionStatusDblClick]  GetStats ");
        GetConnectionStats(true);
        return true;
    } else if (event->type() == QEvent::MouseButtonPress && !_collapsedMenu) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == _viewer || _viewer->isAncestorOf(w))) {
            GF_Log("[TDesktopView.RTCViewerClick] ");
            CollapseMenu(true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TDesktopView::PlaceOverlays() {
    if (!_body)
        return;
    const int edge = _body->width() - (_fullView ? 6 : 0);
    const int top = _fullView ? 0 : _infoPanel->height();
    for (auto* menu : _menus) {
        if (!menu)
            continue;
        menu->setFixedHeight(std::max(0, _body->height() - top));
        menu->move(_collapsedMenu ? _body->width() + 10 : edge - menu->width(), top);
    }
    QWidget* menu = SideMenu();
    const int buttonX =
        _collapsedMenu ? edge - _menuButton->width() - 4 : menu->x() - _menuButton->width() - 2;
    _menuButton->move(buttonX, top + 4);
    _menuButton->raise();
    int vBar = 0, hBar = 0;
    for (auto* bar : _viewer->findChildren<QScrollBar*>()) {
        if (!bar->isVisible())
            continue;
        if (bar->orientation() == Qt::Vertical)
            vBar = bar->width();
        else
            hBar = bar->height();
    }
    _zoomBar->Place(_viewer->geometry(), vBar, hBar);
}

void TDesktopView::CollapseMenu(bool collapse) {
    if (collapse != _collapsedMenu)
        GF_Log(std::string("[TDesktopView.FullViewMenuButtonClick] ") +
               (collapse ? "collapse" : "expand"));
    _collapsedMenu = collapse;
    QWidget* menu = SideMenu();
    for (auto* m : _menus)
        if (m)
            m->setVisible(m == menu && !collapse);
    if (collapse)
        HidePopOuts();
    if (menu && !collapse)
        menu->raise();
    PlaceOverlays();
}

void TDesktopView::ToggleMenu() {
    _monitorAdapt->hide();
    _maintenance->hide();
    _menuButton->show();
    CollapseMenu(!_collapsedMenu);
}

void TDesktopView::HidePopOuts() {
    if (_maintenance)
        _maintenance->hide();
    if (_monitorAdapt)
        _monitorAdapt->hide();
}

void TDesktopView::ShowZoomState() {
    if (!_fitButton)
        return;
    const bool original = _viewer->Lock1To1MAX() && _viewer->ZoomPercent() == 100;
    const bool fitting = !_viewer->Lock1To1MAX();
    const auto bold = [](QToolButton* b, bool on) {
        QFont f = b->font();
        f.setBold(on);
        b->setFont(f);
    };
    bold(_originalButton, original);
    bold(_fitButton, fitting);
    if (_zoomBar)
        _zoomBar->Refresh();
}

void TDesktopView::RunCommand(const QString& objectName) {
    const QString cmd = CommandOf(objectName);
    GF_Log("[TDesktopView.RunCommand] " + objectName.toStdString());
    try {
        TSideMenu* menu = SideMenu();
        const auto popOutNextTo = [&](TPopOut* pop, QWidget* other) {
            other->hide();
            QPoint at(menu->x() - 5, menu->y());
            if (auto* b = menu->Button(objectName))
                at.setY(menu->y() + b->y());
            pop->Toggle(at);
        };
        if (cmd == "butFVMenuSendCTRL") {
            HidePopOuts();
            _viewer->SendCtrlAltCanc();
        } else if (cmd == "butFVFileTrasfer") {
            HidePopOuts();
            FileTransferCommand();
        } else if (cmd == "butFVAddAddressBook") {
            HidePopOuts();
            AddressBookCommand();
        } else if (cmd == "scGPCharGlyphButton_Maintenance") {
            popOutNextTo(_maintenance, _monitorAdapt);
        } else if (cmd == "scGPButton_Update") {
            AskQuestionThen("Remote client update",
                            "Do you want to update @1 on the remote client @2 ? (the connection "
                            "will be closed and "
                            "will be start again in a few seconds)",
                            {GF_ProductName(), GF_FormatId(GV_IdHost)}, [this] {
                                const auto now = std::chrono::system_clock::now();
                                _viewer->SetLastContact(now);
                                GF_Log("[AutoUpdate] Send Auto Update " + FormatDateTime(now));
                                _viewer->SendAutoUpdate();
                            });
            _maintenance->hide();
        } else if (cmd == "scGPButton_Reboot") {
            AskQuestionThen("Confirm",
                            "Do you want to restart @1 on the remote client @2 ? (the connection "
                            "will be closed and "
                            "will be start again in a few seconds)",
                            {GF_ProductName(), GF_FormatId(GV_IdHost)}, [this] {
                                const auto when = std::chrono::system_clock::now() +
                                                  std::chrono::milliseconds(1000);
                                _viewer->SetLastContact(when);
                                GF_Log("[TDesktopView.scGPButton_RebootClick] Send restart " +
                                       FormatDateTime(when));
                                _viewer->SendRebootRemote();
                            });
            _maintenance->hide();
        } else if (cmd == "scGPButton_RebootPC") {
            AskQuestionThen("Confirm", "Are you sure you want to restart the remote PC?", {},
                            [this] {
                                _viewer->SetLastContact(std::chrono::system_clock::now());
                                GF_Log("[AutoUpdate] Send SendRebootPC ");
                                _viewer->SendRebootPC();
                            });
            _maintenance->hide();
        } else if (cmd == "scGPCharGlyphButton_SNFeature") {
            HidePopOuts();
            SwitchConnectionCommand();
        } else if (cmd == "scGPCharGlyphButton_FitScreen") {
            popOutNextTo(_monitorAdapt, _maintenance);
        } else if (cmd == "scGPButton_FitToWindow" || cmd == "scGPButton_OriginalSize") {
            _viewer->SetLock1To1MAX(cmd == "scGPButton_OriginalSize");
            QCoreApplication::processEvents();
            _viewer->CalculateAndRepaintPanel();
            ShowZoomState();
        } else if (cmd == "scGPCharGlyphButton_Chat") {
            HidePopOuts();
            _pipe->TryToSendToClient(pipemsg::OpenChat(GV_IdHost));
            ToggleMenu();
        } else if (cmd == "scGPCharGlyphButton_ScrennShot") {
            HidePopOuts();
            TakeScreenshot();
            ToggleMenu();
        } else if (cmd == "scGPCharGlyphButton_SessionRec") {
            StartStopRecording();
        } else if (cmd == "scGPCharGlyphButton_BlackScreen") {
            HidePopOuts();
            PrivacyModeCommand();
        } else if (cmd == "butFVFullScreen") {
            ToggleFullScreen();
        } else if (cmd == "scGPCharGlyphButton_autoElevate") {
            HidePopOuts();
            ElevateCommand();
        } else if (cmd == "scGPCharGlyphButton_mute") {
            MuteCommand();
        } else if (cmd == "scGPCharGlyphButton_Diagnostics") {
            HidePopOuts();
            ToggleDiagnostics();
        } else if (cmd == "butFHome" || cmd == "butFRecents" || cmd == "butFBack" ||
                   cmd == "butFLockUnLock" || cmd == "butFQuickSettings" || cmd == "butFPowerOFF") {
            static const std::map<QString, std::string> kDevice = {
                {"butFHome", "homedc"},
                {"butFRecents", "recentsdc"},
                {"butFBack", "backdc"},
                {"butFLockUnLock", "lockdc"},
                {"butFQuickSettings", "settingsdc"},
                {"butFPowerOFF", "powerdc"}};
            _viewer->SetLastContact(std::chrono::system_clock::now() +
                                    std::chrono::milliseconds(1000));
            _viewer->SendToDevice(kDevice.at(cmd));
        }
    } catch (const std::exception& e) {
        GF_Log("[TDesktopView.RunCommand] " + objectName.toStdString() + " EX " + e.what(), true);
    }
}

void TDesktopView::AskQuestionThen(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& args,
                                   const std::function<void()>& onYes) {
    if (MessageConfirmation(this, title, text, args) == kMessageResultYes)
        onYes();
}

void TDesktopView::FileTransferCommand() {
    const std::string device = _viewer->HostPC().device;
    if (_viewer->OnlyViewing()) {
        MessageWarning(this, "Warning",
                       "The remote computer has explicitly disabled the mouse and keyboard "
                       "control, therefore file "
                       "transfer is disabled too");
        return;
    }
    if (!_viewer->FileSharing()) {
        MessageWarning(this, "Warning",
                       "The remote computer has explicitly disabled file transfer");
        return;
    }
    if (!IsDesktopDevice(device) && GV_Device != "LNX") {
        GF_Log("[TDesktopView.butFVFileTrasferClick] Device not allowed to open browser for" +
               device);
        MessageInformation(
            this, "Notice",
            "File transfer between Linux and @1 will be available in a later version of @2.",
            {device == "IOS" ? "iOS" : "Android", GF_ProductName()});
        return;
    }
    ToggleMenu();
    ShowFileTransferWindow();
}

void TDesktopView::AddressBookCommand() {
    const THostPC& host = _viewer->HostPC();
    if (host.is_onBook) {
        MessageInformation(this, "Notice", "The remote computer is already in your address book");
        return;
    }
    if (host.not_allow_add_addressbook) {
        MessageWarning(this, "Warning",
                       "The remote computer has explicitly disabled the permission to be added to "
                       "an address book");
        return;
    }
    try {
        _adbListPopulated = true;
        auto* dialog = new TForm_GroupPromptForAddAB(this, [this] { GetGroupsPopupMenu(); });
        _groupDialog = dialog;
        PopulateGroupsPopupMenu();
        const bool confirmed = dialog->exec() == QDialog::Accepted && dialog->addToAddBook();
        const std::string id = dialog->group_id(), name = dialog->group_name();
        delete dialog;
        if (confirmed)
            AddToAddressBook(id, name);
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.butFVAddAddressBookClick] error ") + e.what(), true);
    }
}

void TDesktopView::AddToAddressBook(const std::string& groupId, const std::string& groupName) {
    if (!_connected)
        return;
    const THostPC& host = _viewer->HostPC();
    const std::string id = GF_FormatId(GV_IdHost);
    int answer;
    if (!host.pcname.empty())
        answer = groupName.empty()
                     ? MessageConfirmation(this, "Confirm", "Add @1 (@2) to your address book?",
                                           {host.pcname, id})
                     : MessageConfirmation(this, "Confirm",
                                           "Add @1 (@2) to group @3 of your address book?",
                                           {host.pcname, id, groupName});
    else
        answer =
            groupName.empty()
                ? MessageConfirmation(this, "Confirm", "Add @1 to your address book?", {id})
                : MessageConfirmation(this, "Confirm", "Add @1 to group @2 of your address book?",
                                      {id, groupName});
    if (answer != kMessageResultYes)
        return;
    _pipe->SendAddHostToAddressBook(host.password_remote, groupId);
}

void TDesktopView::SwitchConnectionCommand() {
    if (!_connected)
        return;
    if (_viewer->HostPC().device != "PC") {
        MessageInformation(
            this, "Notice",
            "Switching the connection direction with this kind of computer will be available in a "
            "later version of @1.",
            {GF_ProductName()});
        return;
    }
    TFRevertConnections dialog(this);
    dialog.SetMonitors(1);
    dialog.exec();
    if (dialog.MonitorList().empty())
        return;
    CloseConnectionAndApp(false, true, true, dialog.AllowRemoteControl(), dialog.AllowFileSharing(),
                          dialog.ShareClipboard(), dialog.MonitorList());
}

void TDesktopView::PrivacyModeCommand() {
    if (!_viewer->PrivateModeAvailable()) {
        MessageWarning(this, "Warning", "Privacy Mode is not enabled on the remote computer");
        return;
    }
    if (_viewer->PrivateModeOn()) {
        _viewer->SetPrivacyMode(false, "", "");
        return;
    }
    TPrivacyTextInput in;
    in.name = GV_Name;
    in.id = GF_FormatId(GV_Id);
    in.ip = GV_Ip;
    in.computerName = GV_ComputerName;
    in.organizationName = GV_OrganizationName;
    in.remotelyControlledBy = Tr("This computer is being remotely controlled by");
    _viewer->SetPrivacyMode(true, PrivacyModeText(in), GV_Name);
}

void TDesktopView::SetPrivateMode(bool on) {
    auto* b = _menus[0]->Button("scGPCharGlyphButton_BlackScreen");
    b->setToolTip(
        QString::fromStdString(Tr(on ? "Turn Off Privacy Mode" : "Turn On Privacy Mode")));
    b->setProperty("tag", on ? 1 : 0);
    b->setStyleSheet(on ? "QToolButton { background: #785f05; }" : "");
    b->setIcon(QIcon::fromTheme(on ? "security-low-symbolic" : "security-high-symbolic"));
}

void TDesktopView::ElevateCommand() {
    if (!_connected)
        return;
    GF_Log("[TDesktopView.scGPCharGlyphButton_autoElevateClick] WF_LogonUser ");
    auto credentials = PromptForAdministratorCredentials(this);
    if (!credentials)
        return;
    _pipe->TryToSendToClient(
        pipemsg::AutoElevate(credentials->User, credentials->Password, credentials->Domain));
    credentials->Wipe();
}

void TDesktopView::MuteCommand() {
    _muted = !_muted;
    _menus[0]->SetHint("scGPCharGlyphButton_mute",
                       Tr(_muted ? "Unmute system audio" : "Mute system audio"));
    if (auto* b = _menus[0]->Button("scGPCharGlyphButton_mute"))
        b->setIcon(QIcon::fromTheme(_muted ? "audio-volume-muted-symbolic"
                                           : "audio-volume-high-symbolic"));
    GF_Log(std::string("[TDesktopView.scGPCharGlyphButton_muteClick] ") +
           (_muted ? "mute" : "unmute"));
    if (_client && !_client->MuteRemoteSystemAudio(_muted))
        GF_Log("[TDesktopView.scGPCharGlyphButton_muteClick] no system audio from the host yet");
}

void TDesktopView::EnableMuteButton() {
    _menus[0]->SetButtonVisible("scGPCharGlyphButton_mute", GV_SystemAudioEnabled);
    _menus[0]->SetHint("scGPCharGlyphButton_mute", Tr("Mute system audio"));
}

void TDesktopView::EnableElevateButton() {
    _menus[0]->SetButtonVisible("scGPCharGlyphButton_autoElevate", GV_IsNotElevated);
}

void TDesktopView::ToggleFullScreen() {
    if (_switchingFullView)
        return;
    _switchingFullView = true;
    HidePopOuts();
    _fullView = !_fullView;
    GF_Log(std::string("[TDesktopView.butFVFullScreenClick] ") +
           (_fullView ? "full view" : "window"));
    _statusBar->setVisible(!_fullView);
    _infoPanel->setVisible(!_fullView);
    // The geometry is set as well: without a window manager the full-screen
    // state alone changes nothing on X.
    if (_fullView) {
        _normalGeometry = geometry();
        showFullScreen();
        if (QScreen* s = screen())
            setGeometry(s->geometry());
    } else {
        showNormal();
        if (_normalGeometry.isValid())
            setGeometry(_normalGeometry);
    }
    const QString hint =
        QString::fromStdString(Tr(_fullView ? "Exit full screen mode" : "Full Screen"));
    for (auto* menu : _menus)
        for (const char* name : {"butFVFullScreen", "butFVFullScreen_AND", "butFVFullScreen_IOS"})
            if (auto* b = menu->Button(name)) {
                b->setToolTip(hint);
                b->setIcon(QIcon::fromTheme(_fullView ? "view-restore-symbolic"
                                                      : "view-fullscreen-symbolic"));
            }
    _keyHook->SetFullView(_fullView);
    QCoreApplication::processEvents();
    CollapseMenu(true);
    _switchingFullView = false;
}

void TDesktopView::TakeScreenshot() {
    const std::string path = GetDesktopSnapshot();
    if (path.empty())
        return;
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath()));
}

void TDesktopView::AddTag() {
    bool ok = false;
    const QString tag =
        QInputDialog::getText(this, QString::fromStdString(Tr("Notice")),
                              QString::fromStdString(Tr("Insert TAG")), QLineEdit::Normal, {}, &ok);
    if (ok && !tag.isEmpty())
        setWindowTitle(QString::fromStdString(TaggedTitle(tag.toStdString(), _titleText)));
    // The name the desktop's task list shows follows the tag, empty when it was cancelled.
    setWindowIconText(ok ? tag : QString());
}

void TDesktopView::RemoveTag() {
    SetApplicationTitle();
}

}  // namespace orvane
