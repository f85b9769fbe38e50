// The main window's controls over the picture: the side menus and the table
// of their commands, the two pop-outs, the zoom bar, full screen, the privacy
// and mute buttons' looks, the title tag.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/lang.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "ui/desktop_view.h"
#include "ui/info_panel.h"
#include "ui/key_hook.h"
#include "ui/side_menu.h"
#include "ui/status_bar.h"
#include "ui/ui_log_lines.h"
#include "ui/zoom_bar.h"

namespace orvane {

namespace {

// Returns the translation from LF_TradStr as a std::string, so Qt callers wrap it in
// QString::fromStdString.
std::string Tr(const char* text) {
    return LF_TradStr(text);
}

// The side-menu index of a device kind.
int MenuIndex(TSideMenuKind kind) {
    // The enum's value is used directly as the index into _menus, which has three slots, so every
    // kind handed in must have a value from 0 to 2.
    return static_cast<int>(kind);
}

}  // namespace

// Needs _viewer set beforehand, because the zoom bar callbacks and OnZoomChanged call into it.
// Needs body to carry a QVBoxLayout, because the layout is cast without a check.
void TDesktopView::SetUpSessionControls(QWidget* body) {
    // Icons come from the desktop's theme; a bare X server names none.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
        QIcon::setThemeName("Adwaita");

    _infoPanel = new TInfoPanel(body);
    // Index 0 puts the information panel first in the vertical layout, above the picture.
    static_cast<QVBoxLayout*>(body->layout())->insertWidget(0, _infoPanel);
    // The title's menu: a tag before the host's name.
    _infoPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives on the stack and exec blocks until the operator picks an entry or dismisses
    // it. The click point arrives in panel coordinates and is mapped to the screen.
    connect(_infoPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName("PopTitle");
        menu.addAction(QString::fromStdString(Tr("Add a tag")), this, &TDesktopView::AddTag);
        menu.addAction(QString::fromStdString(Tr("Remove tag")), this,
                       [this] { _session->SetApplicationTitle(); });
        menu.exec(_infoPanel->mapToGlobal(at));
    });

    // All three device menus are built and hidden up front, each wired to RunCommand, so one
    // command table serves them all. CollapseMenu later shows only the one for the current host.
    for (auto kind : {TSideMenuKind::Desktop, TSideMenuKind::Android, TSideMenuKind::IOS}) {
        auto* menu = new TSideMenu(body, kind);
        StackAbovePicture(menu);
        menu->hide();
        connect(menu, &TSideMenu::triggered, this, &TDesktopView::RunCommand);
        _menus[MenuIndex(kind)] = menu;
    }
    // Until the session says otherwise.
    _menus[0]->SetButtonVisible("scGPCharGlyphButton_autoElevate", GV_IsNotElevated);
    _menus[0]->SetButtonVisible("scGPCharGlyphButton_mute", GV_SystemAudioEnabled);

    // The button stays hidden until ToggleMenu first shows it. NoFocus means clicking it does not
    // pull keyboard focus away from the picture.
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

    // The names given to these buttons are keys in the command table. A click runs the session's
    // intent there and then hides this pop-out.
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
    // The two buttons are kept so that ShowZoomState can bold whichever zoom mode is in force.
    _fitButton = _monitorAdapt->AddButton("scGPButton_FitToWindow", Tr("Fit to window"),
                                          "zoom-fit-best-symbolic");
    _originalButton = _monitorAdapt->AddButton("scGPButton_OriginalSize", Tr("Original size"),
                                               "zoom-original-symbolic");
    connect(_monitorAdapt, &TPopOut::triggered, this, &TDesktopView::RunCommand);
    StackAbovePicture(_monitorAdapt);

    const std::string ini = QCoreApplication::applicationDirPath().toStdString() + "/sConf.ini";
    // The zoom bar gets two callbacks into _viewer instead of values, so it reads the current
    // visibility and percent each time it asks. _viewer must therefore outlive it.
    _zoomBar = new TZoomBar(
        body, ReadZoomBarSettings(ini),
        {[this] { return _viewer->ZoomInfoVisible(); }, [this] { return _viewer->ZoomPercent(); }});
    StackAbovePicture(_zoomBar);
    connect(_zoomBar, &TZoomBar::zoomIn, this, [this] {
        // Focus goes back to the viewer after each step, so keystrokes keep going to the picture
        // and not to the bar.
        _viewer->ZoomIn();
        _viewer->setFocus();
    });
    connect(_zoomBar, &TZoomBar::zoomOut, this, [this] {
        _viewer->ZoomOut();
        _viewer->setFocus();
    });
    // Zoom changes made anywhere in the viewer also update the pop-out's bold mode and the zoom
    // bar.
    _viewer->OnZoomChanged = [this] { ShowZoomState(); };

    // Resizes of the body reach eventFilter, which folds the menu and places the overlays again.
    body->installEventFilter(this);
    // A click on the picture folds the menu away.
    qApp->installEventFilter(this);
    ShowZoomState();
}

TSideMenu* TDesktopView::SideMenu() const {
    // The host's device is read on every call, so the menu returned always matches the current
    // host. The result is one of the three menus built in SetUpSessionControls.
    return _menus[MenuIndex(SideMenuFor(_viewer->HostPC().device))];
}

// Mouse presses are only looked at while the menu is open. The base class result is returned, so
// no event is consumed and the click still reaches the picture.
bool TDesktopView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _body && event->type() == QEvent::Resize) {
        GF_Log(ui_lines::kFormResize + std::to_string(_body->width()) + "x" +
               std::to_string(_body->height()));
        CollapseMenu(true);
        PlaceOverlays();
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
    // In full view the right margin is 6 px and the top is 0, because the information panel is
    // hidden. Example: a body 1280x720 with a 40 px panel, windowed, gives menus 680 px high at y
    // 40. An open 200 px menu sits at x 1080. A folded one goes to x 1290, just off the right
    // edge.
    const int edge = _body->width() - (_fullView ? 6 : 0);
    const int top = _fullView ? 0 : _infoPanel->height();
    for (auto* menu : _menus) {
        if (!menu)
            continue;
        menu->setFixedHeight(std::max(0, _body->height() - top));
        menu->move(_collapsedMenu ? _body->width() + 10 : edge - menu->width(), top);
    }
    QWidget* menu = SideMenu();
    // Continuing the example with the 34 px button: folded, it sits at 1280-34-4 = 1242. Open, it
    // sits at 1080-34-2 = 1044, left of the menu. The expanded case reads the current menu's x, so
    // SideMenu must return a built menu.
    const int buttonX =
        _collapsedMenu ? edge - _menuButton->width() - 4 : menu->x() - _menuButton->width() - 2;
    _menuButton->move(buttonX, top + 4);
    _menuButton->raise();
    // Only visible scroll bars are counted, so the zoom bar keeps clear of them. If several share
    // an orientation, the last one found sets the size.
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

// A change is logged only when the state actually flips. The pop-outs are anchored beside the
// menu, so they are hidden on folding. Menus for the other device kinds are always hidden.
void TDesktopView::CollapseMenu(bool collapse) {
    if (collapse != _collapsedMenu)
        GF_Log(std::string(ui_lines::kMenu) + (collapse ? "collapse" : "expand"));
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

// Both pop-outs close first, and the menu button is shown because it starts hidden.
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
    // Returns early when called before SetUpSessionControls has built the pop-out buttons.
    if (!_fitButton)
        return;
    // Original is bold only when locked to 1:1 and at exactly 100%. Fit is bold whenever the lock
    // is off. Locked at 150%, neither is bold.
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

// The raw session pointer s is captured by many handlers, so the session must exist before this
// runs and outlive the table.
void TDesktopView::SetUpCommands() {
    // What each command does: the window's own widgets first (the pop-outs, the menu), then
    // the session's intent. The mobile menus' names carry suffixes that CommandOf strips.
    TViewerSession* s = _session.get();
    const auto session = [this](void (TViewerSession::*intent)()) {
        return [this, intent](const QString&) {
            HidePopOuts();
            (_session.get()->*intent)();
        };
    };
    // Unlike the session helper, this one runs the intent first and hides the maintenance pop-out
    // afterwards. The other pop-out is left as it is.
    const auto maintenance = [this](void (TViewerSession::*intent)()) {
        return [this, intent](const QString&) {
            (_session.get()->*intent)();
            _maintenance->hide();
        };
    };
    // The assignment replaces the whole table, which is why the mobile key entries are added after
    // it.
    _commands = {
        {"butFVMenuSendCTRL", session(&TViewerSession::SendCtrlAltDel)},
        {"butFVFileTrasfer",
         [this, s](const QString&) {
             HidePopOuts();
             // If the session declines, the menu stays open and no window opens. Otherwise
             // ToggleMenu flips the menu, which folds it when opened from the menu.
             if (!s->FileTransferCommand())
                 return;
             ToggleMenu();
             ShowTransferWindow();
         }},
        {"butFVAddAddressBook", session(&TViewerSession::AddToAddressBookCommand)},
        {"scGPCharGlyphButton_Maintenance",
         [this](const QString& name) { PopOutNextTo(name, _maintenance, _monitorAdapt); }},
        {"scGPButton_Update", maintenance(&TViewerSession::UpdateRemoteClient)},
        {"scGPButton_Reboot", maintenance(&TViewerSession::RestartRemoteProgram)},
        {"scGPButton_RebootPC", maintenance(&TViewerSession::RestartRemotePC)},
        {"scGPCharGlyphButton_SNFeature", session(&TViewerSession::SwitchConnection)},
        {"scGPCharGlyphButton_FitScreen",
         [this](const QString& name) { PopOutNextTo(name, _monitorAdapt, _maintenance); }},
        {"scGPButton_FitToWindow", [this](const QString&) { FitOrOriginal(false); }},
        {"scGPButton_OriginalSize", [this](const QString&) { FitOrOriginal(true); }},
        {"scGPCharGlyphButton_Chat",
         [this, s](const QString&) {
             HidePopOuts();
             s->OpenChat();
             // ToggleMenu flips the menu state, so opening chat or taking a screenshot from the
             // open menu folds it afterwards.
             ToggleMenu();
         }},
        {"scGPCharGlyphButton_ScrennShot",
         [this, s](const QString&) {
             HidePopOuts();
             s->TakeScreenshot();
             ToggleMenu();
         }},
        {"scGPCharGlyphButton_SessionRec", [s](const QString&) { s->ToggleRecording(); }},
        {"scGPCharGlyphButton_BlackScreen", session(&TViewerSession::TogglePrivacyMode)},
        {"butFVFullScreen", [this](const QString&) { ToggleFullScreen(); }},
        {"scGPCharGlyphButton_autoElevate", session(&TViewerSession::Elevate)},
        {"scGPCharGlyphButton_mute", [s](const QString&) { s->ToggleMute(); }},
        {"scGPCharGlyphButton_Diagnostics", session(&TViewerSession::ToggleDiagnostics)},
    };
    // The mobile hosts' own keys.
    for (const auto& [name, key] :
         std::map<QString, std::string>{{"butFHome", "homedc"},
                                        {"butFRecents", "recentsdc"},
                                        {"butFBack", "backdc"},
                                        {"butFLockUnLock", "lockdc"},
                                        {"butFQuickSettings", "settingsdc"},
                                        {"butFPowerOFF", "powerdc"}})
        _commands[name] = [s, key = key](const QString&) { s->SendDeviceKey(key); };
}

void TDesktopView::RunCommand(const QString& objectName) {
    GF_Log("[TDesktopView.RunCommand] " + objectName.toStdString());
    // The lookup uses the name from CommandOf, but the handler receives the full control name, so
    // PopOutNextTo can find the exact button in the menu. Unknown names are logged and ignored.
    const auto command = _commands.find(CommandOf(objectName));
    if (command == _commands.end())
        return;
    try {
        command->second(objectName);
    } catch (const std::exception& e) {
        GF_Log("[TDesktopView.RunCommand] " + objectName.toStdString() + " EX " + e.what(), true);
    }
}

bool TDesktopView::HandlesCommand(const QString& objectName) const {
    // Uses the same CommandOf lookup as RunCommand, so the two always agree on which names are
    // handled.
    return _commands.count(CommandOf(objectName)) > 0;
}

void TDesktopView::PopOutNextTo(const QString& objectName, TPopOut* pop, QWidget* other) {
    TSideMenu* menu = SideMenu();
    // Hiding the other pop-out keeps at most one of the two open.
    other->hide();
    // The anchor is 5 px left of the menu. It lines up with the button's row when the button is
    // found, otherwise with the menu's top. Example: a menu at (1080, 40) and a button at y 120
    // give (1075, 160).
    QPoint at(menu->x() - 5, menu->y());
    if (auto* b = menu->Button(objectName))
        at.setY(menu->y() + b->y());
    pop->Toggle(at);
}

void TDesktopView::FitOrOriginal(bool original) {
    _viewer->SetLock1To1MAX(original);
    // Pending events run between changing the lock and recalculating the panel.
    QCoreApplication::processEvents();
    _viewer->CalculateAndRepaintPanel();
    ShowZoomState();
}

void TDesktopView::SetPrivateMode(bool on) {
    // Only the desktop menu carries this button, and the pointer is used without a null check.
    auto* b = _menus[0]->Button("scGPCharGlyphButton_BlackScreen");
    b->setToolTip(
        QString::fromStdString(Tr(on ? "Turn Off Privacy Mode" : "Turn On Privacy Mode")));
    // The tag property records the current privacy state on the button itself: 1 means on.
    b->setProperty("tag", on ? 1 : 0);
    b->setStyleSheet(on ? "QToolButton { background: #785f05; }" : "");
    b->setIcon(QIcon::fromTheme(on ? "security-low-symbolic" : "security-high-symbolic"));
}

void TDesktopView::ShowMuted(bool muted) {
    _menus[0]->SetHint("scGPCharGlyphButton_mute",
                       Tr(muted ? "Unmute system audio" : "Mute system audio"));
    // Unlike SetPrivateMode, this checks for a missing button.
    if (auto* b = _menus[0]->Button("scGPCharGlyphButton_mute"))
        b->setIcon(
            QIcon::fromTheme(muted ? "audio-volume-muted-symbolic" : "audio-volume-high-symbolic"));
}

void TDesktopView::ToggleFullScreen() {
    // Guards against re-entry, because the processEvents call below can deliver another
    // full-screen click while a switch is still in progress.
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
        // The windowed geometry is saved before going full screen. It is restored only if valid,
        // so leaving full view without a saved geometry keeps whatever showNormal gives.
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
    // Each menu's full-screen button is named with its own suffix, so all three spellings are
    // tried on every menu.
    for (auto* menu : _menus)
        for (const char* name : {"butFVFullScreen", "butFVFullScreen_AND", "butFVFullScreen_IOS"})
            if (auto* b = menu->Button(name)) {
                b->setToolTip(hint);
                b->setIcon(QIcon::fromTheme(_fullView ? "view-restore-symbolic"
                                                      : "view-fullscreen-symbolic"));
            }
    _keyHook->SetFullView(_fullView);
    // Lets the new window size take effect before CollapseMenu places the overlays against it.
    QCoreApplication::processEvents();
    CollapseMenu(true);
    _switchingFullView = false;
}

void TDesktopView::AddTag() {
    bool ok = false;
    const QString tag =
        QInputDialog::getText(this, QString::fromStdString(Tr("Notice")),
                              QString::fromStdString(Tr("Insert TAG")), QLineEdit::Normal, {}, &ok);
    // A tag accepted empty leaves the window title unchanged.
    if (ok && !tag.isEmpty())
        setWindowTitle(
            QString::fromStdString(TaggedTitle(tag.toStdString(), _session->TitleText())));
    // The name the desktop's task list shows follows the tag, empty when it was cancelled.
    setWindowIconText(ok ? tag : QString());
}

}  // namespace orvane
