#pragma once
// "Switch connection": what the operator lets the other side do once the
// direction of the connection is reversed, and which monitors it sees.
// An empty MonitorList after the dialog means the operator cancelled.

#include <string>
#include <vector>

#include "ui/dialog_frame.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace orvane {

class TFRevertConnections : public TStyledDialog {
    Q_OBJECT
  public:
    explicit TFRevertConnections(QWidget* owner);

    // The monitor list "1".."n", all checked (n is kept within 1..kMaxMonitors).
    void SetMonitors(int n);
    static constexpr int kMaxMonitors = 32;

    bool AllowRemoteControl() const { return _allowRemoteControl; }
    bool AllowFileSharing() const { return _allowFileSharing; }
    bool ShareClipboard() const { return _shareClipboard; }
    const std::vector<std::string>& MonitorList() const { return _monitorList; }

    // The two buttons' work, callable without a click.
    void Confirm();
    void Abort();

    QCheckBox* scSwitch_RemoteControl;
    QCheckBox* scSwitch_FileSharing;
    QCheckBox* scSwitch_Clipboard;
    QListWidget* CheckListBox_Monitor;
    QPushButton* scGPButton_Confirm;
    QPushButton* scGPButton_abort;

  private:
    bool _allowRemoteControl = false;
    bool _allowFileSharing = false;
    bool _shareClipboard = false;
    std::vector<std::string> _monitorList;
};

}  // namespace orvane
