#pragma once
// The address-book group dialog: the operator picks the group the host goes
// into (or none: the shared group). The groups come from the parent; the
// window asks for them through `requestGroups` and hands them over with
// SetGroups on the main thread.

#include <functional>
#include <string>
#include <vector>

#include "ui/dialog_frame.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace orvane {

struct TAddressBookGroup {
    std::string Id;
    std::string Name;
};

class TForm_GroupPromptForAddAB : public TStyledDialog {
    Q_OBJECT
  public:
    // `requestGroups` asks the parent for the groups (the window's GetGroupsPopupMenu).
    TForm_GroupPromptForAddAB(QWidget* owner, std::function<void()> requestGroups);

    // Fills the list (at most kMaxGroupsShown groups; the rest are logged and
    // dropped) and sets the title for a list with or without groups.
    void SetGroups(const std::vector<TAddressBookGroup>& groups);
    // The refresh button's work: the waiting title, then ask for the groups.
    void RefreshGroups();

    const std::string& group_id() const { return _groupId; }
    const std::string& group_name() const { return _groupName; }
    bool addToAddBook() const { return _addToAddBook; }

    void Confirm();

    QLabel* scGPLabel_TitleGroupAB;
    QComboBox* scGPComboBox_Groups;
    QPushButton* scGPCharGlyphButton_UpdateAddressBookListInFloatMenu;
    QPushButton* btnOK;
    QPushButton* btnAnnulla;

  private:
    std::function<void()> _requestGroups;
    std::string _groupId;
    std::string _groupName;
    bool _addToAddBook = false;
};

}  // namespace orvane
