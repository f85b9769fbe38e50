/*
 * Builds the modal dialog that asks for an administrator's user name and password. The dialog is
 * read once through Take and returned through PromptForAdministratorCredentials. Take splits the
 * user field into user and domain, copies the password out and clears both fields. A cancelled
 * dialog is read as well, so that its password copy can be overwritten.
 */
#include "ui/credential_prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/lang.h"
#include "app/settings.h"
#include "ui/dialog_rules.h"
#include "ui/form_language.h"

namespace orvane {

namespace {

QString Tr(const std::string& text) {
    return QString::fromStdString(LF_TradStr(text));
}

// Writes through a volatile pointer so the zeroing stores are not dropped as unused before clear()
// runs.
void WipeString(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

}  // namespace

void TCredentials::Wipe() {
    WipeString(Password);
}

TCredentialPrompt::TCredentialPrompt(QWidget* owner)
    : TStyledDialog(owner, QStringLiteral("TCredentialPrompt")) {
    const QString caption = QString::fromStdString(GF_ProductName());
    Caption()->SetTitle(caption);
    setWindowTitle(caption);

    lbl_Message = new QLabel(Tr("Enter the credentials of an administrator user"), this);
    lbl_Message->setObjectName("lbl_Message");
    lbl_Message->setTextFormat(Qt::PlainText);
    lbl_Message->setWordWrap(true);
    Body()->addWidget(lbl_Message);

    edit_User = new QLineEdit(this);
    edit_User->setObjectName("edit_User");
    edit_User->setPlaceholderText(Tr("User name"));
    edit_User->setMinimumWidth(300);
    Body()->addWidget(edit_User);
    edit_Password = new QLineEdit(this);
    edit_Password->setObjectName("edit_Password");
    edit_Password->setPlaceholderText(Tr("Password"));
    edit_Password->setEchoMode(QLineEdit::Password);
    Body()->addWidget(edit_Password);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(Tr("OK"), this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    // OK stays disabled until the user field has non-blank text; see the textChanged handler
    // below.
    btnOK->setEnabled(false);
    btnAnnulla = new QPushButton(Tr("Cancel"), this);
    btnAnnulla->setObjectName("btnAnnulla");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAnnulla);
    Body()->addLayout(buttons);

    // No credentials without a user name.
    connect(edit_User, &QLineEdit::textChanged, this,
            [this](const QString& t) { btnOK->setEnabled(!t.trimmed().isEmpty()); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    LF_LoadFormLanguage(this);
    edit_User->setFocus();
}

TCredentials TCredentialPrompt::Take() {
    // The user name is trimmed before splitting; the password is taken exactly as typed.
    const TDomainUser du = SplitDomainUser(edit_User->text().trimmed().toStdString());
    TCredentials c{du.User, edit_Password->text().toStdString(), du.Domain};
    edit_Password->clear();
    edit_User->clear();
    return c;
}

std::optional<TCredentials> PromptForAdministratorCredentials(QWidget* owner) {
    // A QPointer becomes null if the dialog is destroyed while exec() runs. In that case nothing
    // is read from it.
    QPointer<TCredentialPrompt> prompt = new TCredentialPrompt(owner);
    const int result = prompt->exec();
    if (!prompt)
        return std::nullopt;
    std::optional<TCredentials> out;
    // Only an accepted dialog yields credentials.
    if (result == QDialog::Accepted)
        out = prompt->Take();
    else
        prompt->Take().Wipe();
    // Deleted here, right after reading, rather than left alive until its owner goes.
    delete prompt;
    return out;
}

}  // namespace orvane
