/*
 * Builds the "Switch connection" dialog, which has three permission check boxes that start
 * unticked, a wrapping list of checkable monitor numbers, and Confirm and Abort buttons wired to
 * the methods of the same names. SetMonitors fills the list; without it the list stays empty and
 * Confirm never closes the dialog. Confirm copies the ticked monitors and the three boxes into the
 * fields the getters read, then accepts. Abort empties the monitor list and rejects.
 */
#include "ui/revert_connections.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/lang.h"
#include "app/txtlog.h"
#include "ui/form_language.h"

namespace orvane {

TFRevertConnections::TFRevertConnections(QWidget* owner)
    : TStyledDialog(owner, QStringLiteral("TFRevertConnections")) {
    // An exception while building is written to the program log instead of leaving the
    // constructor, so the dialog object is still created.
    try {
        scSwitch_RemoteControl = new QCheckBox("Allow remote control (mouse, keyboard)", this);
        scSwitch_RemoteControl->setObjectName("scSwitch_RemoteControl");
        scSwitch_FileSharing = new QCheckBox("Allow file sharing", this);
        scSwitch_FileSharing->setObjectName("scSwitch_FileSharing");
        scSwitch_Clipboard = new QCheckBox("Share the clipboard", this);
        scSwitch_Clipboard->setObjectName("scSwitch_Clipboard");
        // Every permission starts off, so nothing is granted unless the operator ticks it.
        for (QCheckBox* s : {scSwitch_RemoteControl, scSwitch_FileSharing, scSwitch_Clipboard}) {
            s->setChecked(false);
            Body()->addWidget(s);
        }

        auto* monitors = new QLabel("Monitors", this);
        monitors->setObjectName("scLabel_Monitors");
        Body()->addWidget(monitors);
        CheckListBox_Monitor = new QListWidget(this);
        CheckListBox_Monitor->setObjectName("CheckListBox_Monitor");
        // Four columns: items flow left to right and wrap.
        CheckListBox_Monitor->setFlow(QListView::LeftToRight);
        CheckListBox_Monitor->setWrapping(true);
        CheckListBox_Monitor->setResizeMode(QListView::Adjust);
        CheckListBox_Monitor->setGridSize(QSize(80, 26));
        // Grid cells are 80×26, so the box is 328×60: four monitors per row and two rows in view,
        // plus 8 px for the frame.
        CheckListBox_Monitor->setFixedSize(4 * 80 + 8, 2 * 26 + 8);
        Body()->addWidget(CheckListBox_Monitor);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        scGPButton_Confirm = new QPushButton("Confirm", this);
        scGPButton_Confirm->setObjectName("scGPButton_Confirm");
        // As the default button, Confirm is triggered by Enter anywhere in the dialog.
        scGPButton_Confirm->setDefault(true);
        scGPButton_abort = new QPushButton("Abort", this);
        scGPButton_abort->setObjectName("scGPButton_abort");
        buttons->addWidget(scGPButton_Confirm);
        buttons->addWidget(scGPButton_abort);
        Body()->addLayout(buttons);

        connect(scGPButton_Confirm, &QPushButton::clicked, this, &TFRevertConnections::Confirm);
        connect(scGPButton_abort, &QPushButton::clicked, this, &TFRevertConnections::Abort);

        LF_LoadFormLanguage(this);
        const QString caption = QString::fromStdString(LF_TradStr("Switch connection"));
        Caption()->SetTitle(caption);
        setWindowTitle(caption);
    } catch (const std::exception& e) {
        GF_Log(std::string("[TFRevertConnections.create] error ") + e.what(), true);
    }
}

void TFRevertConnections::SetMonitors(int n) {
    // For example, n = 0 becomes 1 and n = 40 becomes 32, and the clamp is logged as an error.
    if (n < 1 || n > kMaxMonitors) {
        GF_Log("[TFRevertConnections.SetMonitors] monitor count " + std::to_string(n) +
                   " out of range, kept within 1.." + std::to_string(kMaxMonitors),
               true);
        n = n < 1 ? 1 : kMaxMonitors;
    }
    // Clearing first means a second call replaces the list instead of adding to it.
    CheckListBox_Monitor->clear();
    for (int i = 1; i <= n; ++i) {
        auto* item = new QListWidgetItem(QString::number(i), CheckListBox_Monitor);
        // Without ItemIsSelectable the numbers can be ticked but never selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void TFRevertConnections::Confirm() {
    std::vector<std::string> checked;
    // Texts are collected in list order, so ticking 1 and 3 gives {"1", "3"}.
    for (int i = 0; i < CheckListBox_Monitor->count(); ++i) {
        const QListWidgetItem* item = CheckListBox_Monitor->item(i);
        if (item->checkState() == Qt::Checked)
            checked.push_back(item->text().toStdString());
    }
    // Switching with no monitor to show makes no sense: the dialog stays.
    if (checked.empty())
        return;
    // The fields change only past the emptiness check, so a refused confirm keeps the earlier
    // values.
    _monitorList = std::move(checked);
    _allowRemoteControl = scSwitch_RemoteControl->isChecked();
    _allowFileSharing = scSwitch_FileSharing->isChecked();
    _shareClipboard = scSwitch_Clipboard->isChecked();
    accept();
}

void TFRevertConnections::Abort() {
    // Only the list is cleared; the three flags keep their last values (false unless an earlier
    // Confirm set them).
    _monitorList.clear();
    reject();
}

}  // namespace orvane
