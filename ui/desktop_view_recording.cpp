// The main window's side of session recording: the record button with its
// glyph and hint, the recording time in the status bar, the recorder library
// loaded at initialisation, and the recording's folder shown at its end.

#include <QDesktopServices>
#include <QUrl>

#include <cstdio>

#include "app/lang.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "ui/desktop_view.h"
#include "viewer/video_rec.h"

namespace orvane {

void TDesktopView::AddRecordingControls(QHBoxLayout* bar) {
    _recTime = new QLabel();
    _recTime->setObjectName("scGPLabel_RecordingTime");
    _recTime->setStyleSheet("color: #d32f2f; font-weight: bold;");
    _recTime->hide();
    bar->addWidget(_recTime);
    // A small fixed button at the right end of the status bar.
    _recButton = new QPushButton(QString::fromUtf8("\u25CF"));
    _recButton->setObjectName("scGPCharGlyphButton_SessionRec");
    _recButton->setFocusPolicy(Qt::NoFocus);
    _recButton->setFlat(true);
    _recButton->setFixedSize(28, 24);
    bar->addWidget(_recButton);
    connect(_recButton, &QPushButton::clicked, this, [this] { StartStopRecording(); });
    ShowRecordingState(false);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { ShowRecordingTime(); });
    timer->start(500);
}

void TDesktopView::InitializeRecording() {
    // The library is looked for once; without it the button only logs that it cannot record.
    const std::string folder = TVideoRecClass::DefaultFolder();
    std::string msgErr;
    if (!TVideoRecClass::InitializeWrapper(folder, msgErr))
        GF_Log("[TVRTCDesktopControl.SetVideoRecorderDLLPath] Error InitializeWrapper in " +
                   folder + " : " + msgErr,
               true);
    _viewer->SetAutoStartRecording(GV_AutoRecordingSession);
    _viewer->SetRecordingPath(GV_RecordingPath);
    _viewer->OnAutoStartRecording = [this] { ShowRecordingState(true); };
}

void TDesktopView::ShowRecordingState(bool recording) {
    // Red while recording; at rest grey, which shows on the light status bar where white
    // would not.
    _recButton->setStyleSheet(recording ? "color: #e53935; font-size: 16px;"
                                        : "color: #757575; font-size: 16px;");
    _recButton->setToolTip(QString::fromStdString(
        LF_TradStr(recording ? "Stop session recording" : "Start session recording")));
    ShowRecordingTime();
}

void TDesktopView::ShowRecordingTime() {
    if (!_viewer->IsRecording()) {
        _recTime->hide();
        return;
    }
    const int seconds = _viewer->GetRecordingTime();
    char text[32];
    std::snprintf(text, sizeof text, "REC %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    _recTime->setText(text);
    _recTime->show();
}

bool TDesktopView::StartStopRecording() {
    try {
        if (_viewer->IsRecording()) {
            GF_Log("[StartStopRecording] stop recording");
            const std::string path = _viewer->StopRecording();
            GF_Log("[StartStopRecording] path " + path);
            ShowRecordingState(false);
            GF_Log("[StartStopRecording] open " + path);
            if (!path.empty())
                QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
        } else {
            GF_Log("[StartStopRecording] start recording");
            if (_viewer->StartRecording())
                ShowRecordingState(true);
            else
                GF_Log("[StartStopRecording] not recording");
        }
        return true;
    } catch (const std::exception& e) {
        GF_Log(std::string("[StartStopRecording] EX: ") + e.what(), true);
        return false;
    }
}

}  // namespace orvane
