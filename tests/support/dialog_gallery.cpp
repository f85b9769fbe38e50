// dialog_gallery <folder>: opens each dialog and each kind of message box on
// the current display, saves a picture of each as <folder>/dialog-<name>.png
// and exits (1 when a picture could not be saved).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <cstdio>
#include <functional>

#include "ui/credential_prompt.h"
#include "ui/group_prompt.h"
#include "ui/message_form.h"
#include "ui/revert_connections.h"
#include "ui/session_note.h"

namespace {

using namespace orvane;

// Lets the window map and paint before it is grabbed.
void Settle(QWidget* w) {
    // Runs events for 300 ms in slices of at most 20 ms. The last processEvents call handles the
    // raise and activation requests before the grab.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    w->raise();
    w->activateWindow();
    QApplication::processEvents();
}

// Shows the widget, grabs it into <dir>/dialog-<name>.png, prints "saved" or "FAILED" with the
// path, and hides it again so the next picture shows one window. Returns whether the file was
// written.
bool Save(QWidget* w, const QDir& dir, const QString& name) {
    w->show();
    Settle(w);
    const QString path = dir.filePath("dialog-" + name + ".png");
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", path.toLocal8Bit().constData());
    w->hide();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Exit code 2 is kept for usage and folder problems; 1 means a picture failed.
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialog_gallery <folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") also creates missing parent folders, and it succeeds when the folder already
    // exists.
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 2;
    }
    // ok stays true only if every Save succeeds. Writing Save(...) && ok keeps saving the
    // remaining pictures after a failure.
    bool ok = true;

    struct Box {
        const char* name;
        TMessageKind kind;
        const char* title;
        const char* text;
    } boxes[] = {
        {"message-information", TMessageKind::Information, "Information",
         "The remote computer is already in your address book"},
        {"message-warning", TMessageKind::Warning, "Warning",
         "The remote computer has explicitly disabled file transfer"},
        {"message-error", TMessageKind::Error, "Error", "An error occurred while inserting a note"},
        {"message-confirmation", TMessageKind::Confirmation, "Close connection",
         "Close the remote connection ?"},
        {"message-input", TMessageKind::Input, "Unlock", "Enter the password"},
    };
    for (const auto& b : boxes) {
        TMessageForm box(nullptr, b.kind, b.title, b.text);
        box.setModal(false);
        // Only the input box gets text, so its picture shows a filled field.
        if (b.kind == TMessageKind::Input)
            box.scEdit_Input->setText("password");
        ok = Save(&box, dir, b.name) && ok;
    }

    {
        TFRevertConnections d(nullptr);
        d.setModal(false);
        // SetMonitors(3) must come first, because item(2), the third entry, exists only after it.
        // Unchecking that entry puts checked and unchecked entries in the same picture.
        d.SetMonitors(3);
        d.scSwitch_RemoteControl->setChecked(true);
        d.CheckListBox_Monitor->item(2)->setCheckState(Qt::Unchecked);
        ok = Save(&d, dir, "revert-connections") && ok;
    }
    {
        // The same dialog is saved in three states: as built with no groups, after an empty
        // SetGroups, and with three groups and the second one selected.
        TForm_GroupPromptForAddAB d(nullptr, {});
        d.setModal(false);
        ok = Save(&d, dir, "group-prompt-loading") && ok;
        d.SetGroups({});
        ok = Save(&d, dir, "group-prompt-empty") && ok;
        d.SetGroups({{"1", "Customers"}, {"2", "Office"}, {"3", "Servers"}});
        d.scGPComboBox_Groups->setCurrentIndex(1);
        ok = Save(&d, dir, "group-prompt") && ok;
    }
    {
        TForm_SessionNote d(nullptr, "PC-OFFICE (123 456 789)", "42", {});
        d.setModal(false);
        d.scRichEdit_SessionNote->setPlainText("Printer driver updated, test page printed.");
        ok = Save(&d, dir, "session-note") && ok;
    }
    {
        TCredentialPrompt d(nullptr);
        d.setModal(false);
        d.edit_User->setText("OFFICE\\admin");
        d.edit_Password->setText("password");
        ok = Save(&d, dir, "credential-prompt") && ok;
        // The credentials typed above are taken from the dialog and Wipe is called on them before
        // the dialog is destroyed.
        d.Take().Wipe();
    }
    // Exit code 1 means at least one picture could not be saved.
    return ok ? 0 : 1;
}
