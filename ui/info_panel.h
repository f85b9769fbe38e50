#pragma once
// The information panel above the picture: who the host is, how long the
// session has run, the host's resolutions and one button per host monitor.

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <string>
#include <vector>

#include "ui/session_rules.h"

namespace orvane {

inline constexpr int kInfoPanelHeight = 36;

class TInfoPanel : public QFrame {
    Q_OBJECT
  public:
    explicit TInfoPanel(QWidget* parent);

    void SetConnectionInfo(const std::string& text);
    void SetSessionText(const std::string& text);
    void SetRecordingText(const std::string& text);

    // Refills the resolution list; the selection is kept when its caption is still there.
    void SetResolutions(const std::vector<TResolutionItem>& items);
    // Selects the item with this caption without reporting a pick; false when there is none.
    bool SelectResolution(const std::string& caption);
    void SetResolutionsEnabled(bool enabled);
    QComboBox* Resolutions() const { return _resolutions; }

    // One button per monitor ("scGPCharGlyphButton_Monitor<n>"), the active one checked.
    void SetMonitors(const TMonitorButtons& buttons);
    QWidget* MonitorPanel() const { return _monitors; }

  signals:
    void monitorClicked(int number);
    // The operator picked the entry with this index of the list last set.
    void resolutionPicked(int index);

  private:
    QLabel* _info = nullptr;
    QLabel* _session = nullptr;
    QLabel* _recording = nullptr;
    QComboBox* _resolutions = nullptr;
    QFrame* _monitors = nullptr;
    std::vector<QToolButton*> _monitorButtons;
    bool _filling = false;
};

}  // namespace orvane
