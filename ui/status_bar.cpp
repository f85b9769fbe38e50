/*
 * Builds the session window's status row: the connection icon, status and figures labels, host
 * version, speed label, advice, quality list, recording time and record button. The window pushes
 * texts in through the setters. The bar answers only through signals: qualityPicked with the
 * chosen row, recordClicked, and statisticsAsked on a double-click of the icon. The quality list
 * is filled once, the first time a rule shows it, and _selectingQuality mutes qualityPicked while
 * the code itself changes the selection.
 */
#include "ui/status_bar.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>

#include <cstdio>

#include "app/lang.h"

namespace orvane {

TSessionStatusBar::TSessionStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName("Pan_Botom");
    _bar = new QHBoxLayout(this);
    _bar->setContentsMargins(6, 2, 6, 2);
    _connIcon = new QLabel(this);
    _connIcon->setObjectName("scGPCharImage_ConnectionStatus");
    _connIcon->setPixmap(QIcon::fromTheme("network-transmit-receive-symbolic").pixmap(16, 16));
    _connIcon->setToolTip(
        QString::fromStdString(LF_TradStr("Double-click to save the connection statistics")));
    // A label has no click signal, so the double-click is caught in eventFilter.
    _connIcon->installEventFilter(this);
    _bar->addWidget(_connIcon);
    _status = new QLabel(QString::fromStdString(LF_TradStr("Waiting for the remote computer...")));
    _status->setObjectName("LAB_status");
    _infos = new QLabel();
    _infos->setObjectName("scGPLabel_Figures");
    _bar->addWidget(_status, 1);
    _bar->addWidget(_infos);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        _bar->addWidget(l);
        return l;
    };
    _verRemote = label("scGPLabel_VerRemoteHost");
    _speedType = label("scGPLabel_ConnectionSpeedType");
    _advice = label("scGPLabel_Advice");
    _advice->setStyleSheet("color: #b05000;");
    _qualityList = new QComboBox(this);
    _qualityList->setObjectName("scGPComboBox_connectionQuality");
    _qualityList->setFocusPolicy(Qt::NoFocus);
    _qualityList->hide();
    _bar->addWidget(_qualityList);
    // activated fires only on a user's choice; the emitted value is the 0-based row, while each
    // item's data holds 1..5.
    connect(_qualityList, &QComboBox::activated, this, [this](int i) {
        if (!_selectingQuality)
            emit qualityPicked(i);
    });
    _recTime = new QLabel();
    _recTime->setObjectName("scGPLabel_RecordingTime");
    _recTime->setStyleSheet("color: #d32f2f; font-weight: bold;");
    _recTime->hide();
    _bar->addWidget(_recTime);
    // A small fixed button at the right end of the status bar.
    _recButton = new QPushButton(QString::fromUtf8("\u25CF"));
    _recButton->setObjectName("scGPCharGlyphButton_SessionRec");
    _recButton->setFocusPolicy(Qt::NoFocus);
    _recButton->setFlat(true);
    _recButton->setFixedSize(28, 24);
    _bar->addWidget(_recButton);
    connect(_recButton, &QPushButton::clicked, this, &TSessionStatusBar::recordClicked);
    // Starts in the idle grey style with the start tooltip.
    SetRecording(false);
}

void TSessionStatusBar::SetStatus(const QString& text) {
    _status->setText(text);
}

void TSessionStatusBar::SetFigures(const QString& text) {
    _infos->setText(text);
}

void TSessionStatusBar::SetHost(const std::string& version, const std::string& advice) {
    _verRemote->setText(QString::fromStdString(version));
    _advice->setText(QString::fromStdString(advice));
}

void TSessionStatusBar::SetQualityRule(const TQualityListRule& rule, int quality) {
    _qualityList->setVisible(rule.listShown);
    // An empty label clears the speed text; any other is translated first.
    _speedType->setText(QString::fromStdString(rule.label.empty() ? "" : LF_TradStr(rule.label)));
    // Once the list is filled, later rules change only its visibility and the label; their
    // disabled flags are not applied again.
    if (!rule.listShown || _qualityFilled)
        return;
    _qualityFilled = true;
    _selectingQuality = true;
    const auto& captions = QualityCaptions();
    for (std::size_t i = 0; i < captions.size(); ++i)
        _qualityList->addItem(QString::fromStdString(LF_TradStr(captions[i])),
                              static_cast<int>(i + 1));
    // Disabling rows relies on the combo's model being a QStandardItemModel; with any other model
    // no row is disabled.
    auto* model = qobject_cast<QStandardItemModel*>(_qualityList->model());
    if (model && rule.firstDisabled)
        model->item(0)->setEnabled(false);
    if (model && rule.fifthDisabled)
        model->item(4)->setEnabled(false);
    _selectingQuality = false;
    // An out-of-range quality leaves the list on its first row.
    if (quality >= 1 && quality <= 5)
        SelectQuality(quality);
}

void TSessionStatusBar::SelectQuality(int quality) {
    // With the full list, quality 3 selects row 2. Without it, only 1..4 rewrite the speed label
    // with that caption; 5 or an out-of-range value leaves the label unchanged.
    if (_qualityList->count() == 5) {
        _selectingQuality = true;
        _qualityList->setCurrentIndex(quality - 1);
        _selectingQuality = false;
    } else if (quality >= 1 && quality <= 4) {
        _speedType->setText(QString::fromStdString(
            LF_TradStr(QualityCaptions()[static_cast<std::size_t>(quality - 1)])));
    }
}

void TSessionStatusBar::SetRecording(bool recording) {
    // Red while recording; at rest grey, which shows on the light status bar where white
    // would not.
    _recButton->setStyleSheet(recording ? "color: #e53935; font-size: 16px;"
                                        : "color: #757575; font-size: 16px;");
    _recButton->setToolTip(QString::fromStdString(
        LF_TradStr(recording ? "Stop session recording" : "Start session recording")));
}

void TSessionStatusBar::SetRecordingTime(int seconds) {
    if (seconds < 0) {
        _recTime->hide();
        return;
    }
    char text[32];
    // 3725 seconds reads "REC 01:02:05"; hours are not wrapped, so they simply keep growing.
    std::snprintf(text, sizeof text, "REC %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    _recTime->setText(text);
    _recTime->show();
}

bool TSessionStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _connIcon && event->type() == QEvent::MouseButtonDblClick) {
        emit statisticsAsked();
        // Returning true consumes the double-click so the label does not also handle it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvane
