#pragma once
// The window's status bar: the connection state, the host's desktop size, its
// version, the quality list or label, an update advice, the recording time and
// the record button. It raises the operator's clicks as signals and shows what
// it is given; it decides nothing about the session.

#include <QWidget>

#include <string>

#include "ui/session_rules.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace orvane {

class TSessionStatusBar : public QWidget {
    Q_OBJECT
  public:
    explicit TSessionStatusBar(QWidget* parent);

    void SetStatus(const QString& text);
    // The host's desktop size while connected, empty otherwise.
    void SetFigures(const QString& text);
    void SetHost(const std::string& version, const std::string& advice);
    // The quality list's rule; the list is filled once, with `quality` selected.
    void SetQualityRule(const TQualityListRule& rule, int quality);
    void SelectQuality(int quality);
    void SetRecording(bool recording);
    // "REC hh:mm:ss", hidden when `seconds` is negative (not recording).
    void SetRecordingTime(int seconds);

  signals:
    // The connection icon was double-clicked: the statistics are saved.
    void statisticsAsked();
    void qualityPicked(int index);
    void recordClicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QHBoxLayout* _bar;
    QLabel* _connIcon;
    QLabel* _status;
    QLabel* _infos;
    QLabel* _verRemote;
    QLabel* _speedType;
    QLabel* _advice;
    QComboBox* _qualityList;
    QLabel* _recTime;
    QPushButton* _recButton;
    bool _qualityFilled = false;
    bool _selectingQuality = false;
};

}  // namespace orvane
