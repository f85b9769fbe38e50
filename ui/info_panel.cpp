/*
 * Builds the fixed-height strip above the picture: three plain-text labels, the resolution list,
 * and a frame holding the monitor buttons, all kept filled by the main window's setters. The
 * _filling flag is raised while the list is changed from code, so resolutionPicked carries only
 * the operator's picks. The value it sends is the index into the items given to the last
 * SetResolutions call.
 */
#include "ui/info_panel.h"

#include <QHBoxLayout>

#include "app/lang.h"

namespace orvane {

TInfoPanel::TInfoPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("scGPPanel_Info");
    setAutoFillBackground(true);
    setFixedHeight(kInfoPanelHeight);
    setStyleSheet(QStringLiteral(
        "QFrame#scGPPanel_Info { background: #eef1f6; border-bottom: 1px solid #c0c4cc; }"
        "QToolButton:checked { background: #0c43f4; color: white; border-radius: 3px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(10);
    // Makes a plain-text label and adds it to the row; only the connection text gets stretch 1, so
    // it takes the spare width.
    const auto label = [this, row](const char* name, int stretch) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);  // host-supplied texts are never markup
        row->addWidget(l, stretch);
        return l;
    };
    _info = label("scGPLabel_InfoConnection", 1);
    _session = label("scGPLabel_SessionCount", 0);
    _recording = label("scGPLabel_regInfo", 0);
    _resolutions = new QComboBox(this);
    _resolutions->setObjectName("scGPComboBox_ChangeResolutions");
    _resolutions->setToolTip(
        QString::fromStdString(LF_TradStr("Screen resolution of the remote computer")));
    _resolutions->setFocusPolicy(Qt::NoFocus);
    _resolutions->setEnabled(false);
    _resolutions->setMinimumContentsLength(11);
    QFont mono = _resolutions->font();
    mono.setFamily("DejaVu Sans Mono");  // the captions are aligned in fixed columns
    _resolutions->setFont(mono);
    row->addWidget(_resolutions);
    _monitors = new QFrame(this);
    _monitors->setObjectName("TPanel_ChangeMonitor");
    auto* monitorRow = new QHBoxLayout(_monitors);
    monitorRow->setContentsMargins(0, 0, 0, 0);
    monitorRow->setSpacing(0);
    // Ten pixels until SetMonitors sets the width it is given.
    _monitors->setFixedWidth(10);
    row->addWidget(_monitors);
    // The item data is the position in the items vector, so picking the third caption emits 2.
    connect(_resolutions, &QComboBox::activated, this, [this](int index) {
        if (!_filling)
            emit resolutionPicked(_resolutions->itemData(index).toInt());
    });
}

void TInfoPanel::SetConnectionInfo(const std::string& text) {
    _info->setText(QString::fromStdString(text));
}
void TInfoPanel::SetSessionText(const std::string& text) {
    _session->setText(QString::fromStdString(text));
}
void TInfoPanel::SetRecordingText(const std::string& text) {
    _recording->setText(QString::fromStdString(text));
    // An empty text hides the recording label; any other text shows it again.
    _recording->setVisible(!text.empty());
}

void TInfoPanel::SetResolutions(const std::vector<TResolutionItem>& items) {
    _filling = true;
    const QString selected = _resolutions->currentText();
    _resolutions->clear();
    for (std::size_t i = 0; i < items.size(); ++i)
        _resolutions->addItem(QString::fromStdString(items[i].caption), static_cast<int>(i));
    // The old selection is matched by caption text, not by position: a caption still in the new
    // list is reselected at its new row, otherwise nothing is selected.
    const int keep = _resolutions->findText(selected);
    _resolutions->setCurrentIndex(keep >= 0 ? keep : -1);
    _filling = false;
}

bool TInfoPanel::SelectResolution(const std::string& caption) {
    const int i = _resolutions->findText(QString::fromStdString(caption));
    if (i < 0)
        return false;
    _filling = true;
    _resolutions->setCurrentIndex(i);
    _filling = false;
    return true;
}

void TInfoPanel::SetResolutionsEnabled(bool enabled) {
    _resolutions->setEnabled(enabled);
}

void TInfoPanel::SetMonitors(const TMonitorButtons& buttons) {
    auto* row = static_cast<QHBoxLayout*>(_monitors->layout());
    // Buttons above the count go; the others are reused.
    while (_monitorButtons.size() > buttons.numbers.size()) {
        delete _monitorButtons.back();
        _monitorButtons.pop_back();
    }
    for (std::size_t i = 0; i < buttons.numbers.size(); ++i) {
        const int n = buttons.numbers[i];
        // A button is made only for a position past the existing ones; with 2 buttons and numbers
        // {1, 2, 3}, one button for 3 is appended.
        if (i == _monitorButtons.size()) {
            auto* b = new QToolButton(_monitors);
            b->setObjectName(QString("scGPCharGlyphButton_Monitor%1").arg(n));
            b->setText(QString::number(n));
            b->setIcon(QIcon::fromTheme("video-display-symbolic"));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setIconSize(QSize(16, 16));
            b->setFixedSize(kMonitorButtonWidth, 32);
            b->setCheckable(true);
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setToolTip(QString::fromStdString(LF_TradStr("Monitor")) + " " + QString::number(n));
            connect(b, &QToolButton::clicked, this, [this, n] { emit monitorClicked(n); });
            row->addWidget(b);
            _monitorButtons.push_back(b);
        }
        // Position i is checked when the new number at i equals activeNumber, and the others are
        // cleared.
        _monitorButtons[i]->setChecked(n == buttons.activeNumber);
    }
    _monitors->setFixedWidth(buttons.panelWidth);
}

}  // namespace orvane
