#pragma once
// The administrator's credentials for elevating the host session: user,
// password and domain ("domain\user" is split at the backslash). The password
// is never logged and is taken out of the dialog's field once read.

#include <optional>
#include <string>

#include "ui/dialog_frame.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

struct TCredentials {
    std::string User;
    std::string Password;
    std::string Domain;
    // Overwrites the password in memory; call once it has been sent.
    void Wipe();
};

class TCredentialPrompt : public TStyledDialog {
    Q_OBJECT
  public:
    explicit TCredentialPrompt(QWidget* owner);
    // The entered credentials; both fields are emptied by reading them.
    TCredentials Take();

    QLabel* lbl_Message;
    QLineEdit* edit_User;
    QLineEdit* edit_Password;
    QPushButton* btnOK;
    QPushButton* btnAnnulla;
};

// Modal: the credentials, or nothing when the operator cancelled.
std::optional<TCredentials> PromptForAdministratorCredentials(QWidget* owner);

}  // namespace orvane
