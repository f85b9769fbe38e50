/*
 * Builds the group picker on the styled dialog frame and drives its wait, fill and confirm cycle.
 * The list starts disabled under a waiting title. RefreshGroups, also run by the refresh button,
 * disables that button and calls the parent's request; SetGroups, when the parent answers, refills
 * the list and enables the button again. Each row shows a one-line, elided name, while the group
 * id and full name are kept as item data, which Confirm copies out before accepting. Abort rejects
 * and leaves addToAddBook false.
 */
#include "ui/group_prompt.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/lang.h"
#include "app/txtlog.h"
#include "ui/dialog_rules.h"
#include "ui/form_language.h"

namespace orvane {

namespace {

// The list's fixed width; SetGroups elides row captions to 40 pixels less, that is 300.
constexpr int kListWidth = 340;
// The id and the unshortened name are stored under these roles because the shown text may be
// shortened.
constexpr int kGroupIdRole = Qt::UserRole;
constexpr int kGroupNameRole = Qt::UserRole + 1;

QString Tr(const std::string& text) {
    return QString::fromStdString(LF_TradStr(text));
}

}  // namespace

TForm_GroupPromptForAddAB::TForm_GroupPromptForAddAB(QWidget* owner,
                                                     std::function<void()> requestGroups)
    : TStyledDialog(owner, QStringLiteral("TForm_GroupPromptForAddAB")),
      _requestGroups(std::move(requestGroups)) {
    scGPLabel_TitleGroupAB = new QLabel(this);
    scGPLabel_TitleGroupAB->setObjectName("scGPLabel_TitleGroupAB");
    scGPLabel_TitleGroupAB->setTextFormat(Qt::PlainText);
    scGPLabel_TitleGroupAB->setWordWrap(true);
    Body()->addWidget(scGPLabel_TitleGroupAB);

    auto* row = new QHBoxLayout;
    scGPComboBox_Groups = new QComboBox(this);
    scGPComboBox_Groups->setObjectName("scGPComboBox_Groups");
    scGPComboBox_Groups->setFixedWidth(kListWidth);
    scGPComboBox_Groups->setMaxVisibleItems(15);
    scGPComboBox_Groups->setEnabled(false);
    scGPCharGlyphButton_UpdateAddressBookListInFloatMenu = new QPushButton(this);
    scGPCharGlyphButton_UpdateAddressBookListInFloatMenu->setObjectName(
        "scGPCharGlyphButton_UpdateAddressBookListInFloatMenu");
    EnsureIconTheme();
    // Falls back to the style's reload icon when the icon theme has no view-refresh entry.
    QIcon refresh = QIcon::fromTheme("view-refresh");
    if (refresh.isNull())
        refresh = style()->standardIcon(QStyle::SP_BrowserReload);
    scGPCharGlyphButton_UpdateAddressBookListInFloatMenu->setIcon(refresh);
    scGPCharGlyphButton_UpdateAddressBookListInFloatMenu->setToolTip(Tr("Refresh List"));
    row->addWidget(scGPComboBox_Groups, 1);
    row->addWidget(scGPCharGlyphButton_UpdateAddressBookListInFloatMenu);
    Body()->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnAnnulla = new QPushButton("Abort", this);
    btnAnnulla->setObjectName("btnAnnulla");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAnnulla);
    Body()->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TForm_GroupPromptForAddAB::Confirm);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(scGPCharGlyphButton_UpdateAddressBookListInFloatMenu, &QPushButton::clicked, this,
            &TForm_GroupPromptForAddAB::RefreshGroups);

    // Runs after every named child exists, so each is found by name; the caption and waiting text
    // are set afterwards through LF_TradStr, so they replace any form-section entry.
    LF_LoadFormLanguage(this);
    const QString caption = Tr("Add To AddressBook");
    Caption()->SetTitle(caption);
    setWindowTitle(caption);
    // Until the groups arrive the list stays disabled.
    scGPLabel_TitleGroupAB->setText(Tr("Please wait for groups loading") + "..");
    SetCornerRadius(6);
}

void TForm_GroupPromptForAddAB::RefreshGroups() {
    scGPLabel_TitleGroupAB->setText(Tr("Please wait for groups loading") + "..");
    // Stays disabled until SetGroups answers, so a second request cannot be sent while one is
    // pending; with no request callback it stays disabled.
    scGPCharGlyphButton_UpdateAddressBookListInFloatMenu->setEnabled(false);
    if (_requestGroups)
        _requestGroups();
}

void TForm_GroupPromptForAddAB::SetGroups(const std::vector<TAddressBookGroup>& groups) {
    scGPComboBox_Groups->clear();
    // Groups beyond kMaxGroupsShown are dropped and logged; the received order is kept, so the
    // first ones are the ones shown.
    const std::size_t shown = std::min(groups.size(), kMaxGroupsShown);
    if (shown < groups.size())
        GF_Log("[TForm_GroupPromptForAddAB.SetGroups] " + std::to_string(groups.size()) +
                   " groups, the first " + std::to_string(shown) + " shown, the rest dropped",
               true);
    const QFontMetrics metrics(scGPComboBox_Groups->font());
    for (std::size_t i = 0; i < shown; ++i) {
        const QString name = QString::fromStdString(groups[i].Name);
        const QString line = QString::fromStdString(OneLine(groups[i].Name));
        scGPComboBox_Groups->addItem(metrics.elidedText(line, Qt::ElideRight, kListWidth - 40));
        // addItem appends, so the new row is the last one.
        const int row = scGPComboBox_Groups->count() - 1;
        scGPComboBox_Groups->setItemData(row, QString::fromStdString(groups[i].Id), kGroupIdRole);
        scGPComboBox_Groups->setItemData(row, name, kGroupNameRole);
    }
    // No group picked: the host goes to the shared group unless one is chosen.
    scGPComboBox_Groups->setCurrentIndex(-1);
    // An empty answer leaves the list disabled but the refresh button enabled, so the operator can
    // ask again.
    scGPComboBox_Groups->setEnabled(shown > 0);
    scGPCharGlyphButton_UpdateAddressBookListInFloatMenu->setEnabled(true);
    if (shown > 0) {
        scGPLabel_TitleGroupAB->setText(
            Tr("Select a group or leave blank to assign to shared group"));
    } else {
        scGPLabel_TitleGroupAB->setText(Tr("There are no groups to show"));
    }
}

void TForm_GroupPromptForAddAB::Confirm() {
    const int row = scGPComboBox_Groups->currentIndex();
    // With no row picked, the group id and name keep their earlier values (empty on a fresh
    // dialog), and the dialog still accepts with addToAddBook true.
    if (row >= 0) {
        _groupId = scGPComboBox_Groups->itemData(row, kGroupIdRole).toString().toStdString();
        _groupName = scGPComboBox_Groups->itemData(row, kGroupNameRole).toString().toStdString();
    }
    _addToAddBook = true;
    accept();
}

}  // namespace orvane
