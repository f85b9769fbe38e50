/*
 * Builds the side menu's column of icon buttons for one kind of host, the floating pop-out panels
 * of text buttons, and the mapping from a button's object name back to its command. Every button,
 * in the menu or in a pop-out, reports a click only by emitting its owner's triggered signal with
 * the button's own object name. The Android and iOS twins carry suffixes that CommandOf strips, so
 * they map to the desktop command name. TSideMenu keeps its buttons in a hash keyed by object
 * name, and SetHint and SetButtonVisible reach buttons only through that hash.
 */
#include "ui/side_menu.h"

#include <QIcon>
#include <QVBoxLayout>

#include <cstring>

#include "app/lang.h"

namespace orvane {

namespace {

// Shared look of menu and pop-out buttons: a themed icon at 22x22, a tooltip, flat until hovered
// (auto-raise), and NoFocus so that a click never takes keyboard focus.
QToolButton* MakeButton(QWidget* parent, const char* objectName, const char* icon,
                        const std::string& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(QIcon::fromTheme(icon));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(QString::fromStdString(hint));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

QString CommandOf(const QString& objectName) {
    // Suffixes are tried in this order and only the first match is cut, once:
    // "butFVFullScreen_AND" gives "butFVFullScreen", and "scGPCharGlyphButton_FitScreen_C" gives
    // "scGPCharGlyphButton_FitScreen". Both "_c" and "_C" are listed because endsWith compares
    // case-sensitively and "butFVAddAddressBook_c" uses the lower-case form.
    for (const char* suffix : {"_c", "_C", "_iOS", "_IOS", "_AND"})
        if (objectName.endsWith(suffix))
            return objectName.left(objectName.size() - static_cast<int>(strlen(suffix)));
    // A name without any of the suffixes is already the command name.
    return objectName;
}

TPopOut::TPopOut(QWidget* parent, const char* objectName) : QFrame(parent) {
    setObjectName(objectName);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The frame rule is keyed to this frame's object name, so the white background and border stay
    // on the panel itself, while the QToolButton rule reaches every button inside it.
    setStyleSheet(
        QString("QFrame#%1 { background: #ffffff; border: 1px solid #c0c4cc; border-radius: 4px; }"
                "QToolButton { padding: 6px 10px; text-align: left; }")
            .arg(objectName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    // A pop-out starts hidden; only Toggle shows it.
    hide();
}

QToolButton* TPopOut::AddButton(const char* objectName, const std::string& text, const char* icon) {
    auto* b = MakeButton(this, objectName, icon, "");
    b->setText(QString::fromStdString(text));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFixedHeight(kPopOutButtonHeight);
    layout()->addWidget(b);
    // The lambda reads the object name at click time, so the emitted name is whatever the button
    // is called then.
    connect(b, &QToolButton::clicked, this, [this, b] { emit triggered(b->objectName()); });
    // Keeps the panel fitted to its buttons after each one is added.
    adjustSize();
    return b;
}

void TPopOut::Toggle(QPoint topRight) {
    if (isVisible()) {
        hide();
        return;
    }
    // The size must be settled before placing, because the left edge comes from the width: with
    // topRight at (500, 80) and a width of 180, the panel moves to (320, 80), its right edge on
    // the given point.
    adjustSize();
    move(topRight.x() - width(), topRight.y());
    show();
    // Lifts the panel above its siblings, so it is not covered by widgets stacked after it.
    raise();
}

TSideMenu::TSideMenu(QWidget* parent, TSideMenuKind kind) : QFrame(parent), _kind(kind) {
    // Each kind gets its own object name, which the stylesheet below targets through objectName().
    setObjectName(kind == TSideMenuKind::Desktop   ? "scGPPanel_RightMenu"
                  : kind == TSideMenuKind::Android ? "scGPPanel_RightMenu_C"
                                                   : "scGPPanel_RightMenu_iOS");
    setAutoFillBackground(true);
    setStyleSheet(QString("QFrame#%1 { background: #f4f5f7; border-left: 1px solid #c0c4cc; }"
                          "QToolButton:checked { background: #d6e4ff; }")
                      .arg(objectName()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 6, 3, 6);
    layout->setSpacing(2);
    // Hints are translated through the language table once, while the buttons are built; SetHint
    // replaces one afterwards.
    const auto tr = [](const char* text) { return LF_TradStr(text); };
    switch (kind) {
        case TSideMenuKind::Desktop:
            Add("butFVMenuSendCTRL", "input-keyboard-symbolic", tr("Send CTR+ALT+CANC"));
            Add("butFVFileTrasfer", "folder-remote-symbolic", tr("Transfer Files"));
            Add("butFVAddAddressBook", "contact-new-symbolic", tr("Add To AddressBook"));
            Add("scGPCharGlyphButton_Maintenance", "emblem-system-symbolic",
                tr("Remote device maintenance"));
            Add("scGPCharGlyphButton_SNFeature", "network-transmit-receive-symbolic",
                tr("Switch connection"));
            Add("scGPCharGlyphButton_FitScreen", "zoom-fit-best-symbolic",
                tr("Screen view adjustment"));
            Add("scGPCharGlyphButton_Chat", "chat-message-new-symbolic", tr("Open chat"));
            Add("scGPCharGlyphButton_ScrennShot", "camera-photo-symbolic", tr("Take screenshot"));
            Add("scGPCharGlyphButton_BlackScreen", "security-high-symbolic",
                tr("Turn On Privacy Mode"));
            Add("butFVFullScreen", "view-fullscreen-symbolic", tr("Full screen"));
            Add("scGPCharGlyphButton_Diagnostics", "utilities-system-monitor-symbolic",
                tr("Connection diagnostics"));
            Add("scGPCharGlyphButton_autoElevate", "dialog-password-symbolic",
                tr("Elevate to administrative user"));
            Add("scGPCharGlyphButton_mute", "audio-volume-high-symbolic", tr("Mute system audio"));
            break;
        case TSideMenuKind::Android:
            Add("butFHome_C", "go-home-symbolic", tr("Home"));
            Add("butFBack_C", "go-previous-symbolic", tr("Back"));
            Add("butFRecents_C", "view-app-grid-symbolic", tr("Recent applications"));
            Add("butFLockUnLock_C", "system-lock-screen-symbolic", tr("Lock"));
            Add("butFQuickSettings_C", "emblem-system-symbolic", tr("Quick settings"));
            Add("butFPowerOFF_C", "system-shutdown-symbolic", tr("Power"));
            Add("butFVAddAddressBook_c", "contact-new-symbolic", tr("Add To AddressBook"));
            Add("scGPCharGlyphButton_FitScreen_C", "zoom-fit-best-symbolic",
                tr("Screen view adjustment"));
            Add("scGPCharGlyphButton_ScrennShot_C", "camera-photo-symbolic", tr("Take screenshot"));
            Add("butFVFullScreen_AND", "view-fullscreen-symbolic", tr("Full screen"));
            Add("scGPCharGlyphButton_Diagnostics_C", "utilities-system-monitor-symbolic",
                tr("Connection diagnostics"));
            break;
        case TSideMenuKind::IOS:
            Add("butFVAddAddressBook_iOS", "contact-new-symbolic", tr("Add To AddressBook"));
            Add("scGPCharGlyphButton_FitScreen_iOS", "zoom-fit-best-symbolic",
                tr("Screen view adjustment"));
            Add("scGPCharGlyphButton_ScrennShot_iOS", "camera-photo-symbolic",
                tr("Take screenshot"));
            Add("butFVFullScreen_IOS", "view-fullscreen-symbolic", tr("Full screen"));
            Add("scGPCharGlyphButton_Diagnostics_iOS", "utilities-system-monitor-symbolic",
                tr("Connection diagnostics"));
            break;
    }
    // The stretch keeps the buttons packed at the top of the column.
    layout->addStretch(1);
    // 40 + 8 = 48 pixels: the layout's 3-pixel side margins take 6, leaving 2 pixels of slack
    // around the fixed-size buttons.
    setFixedWidth(kButtonSize + 8);
}

QToolButton* TSideMenu::Add(const char* objectName, const char* icon, const std::string& hint) {
    auto* b = MakeButton(this, objectName, icon, hint);
    b->setFixedSize(kButtonSize, kButtonSize);
    layout()->addWidget(b);
    // QHash::insert replaces an earlier entry with the same name, so only the last button added
    // under a name is reachable through Button.
    _buttons.insert(objectName, b);
    connect(b, &QToolButton::clicked, this, [this, b] { emit triggered(b->objectName()); });
    return b;
}

void TSideMenu::SetHint(const QString& objectName, const std::string& hint) {
    // Button returns null for a name this kind of menu never added, so the call then does nothing.
    if (auto* b = Button(objectName))
        b->setToolTip(QString::fromStdString(hint));
}

void TSideMenu::SetButtonVisible(const QString& objectName, bool visible) {
    if (auto* b = Button(objectName))
        b->setVisible(visible);
}

}  // namespace orvane
