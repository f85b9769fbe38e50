// The viewer's dialogs on Qt's offscreen platform: what stays open, what each
// ends with, the note's limit, and texts from the parent shown as plain text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "ui/credential_prompt.h"
#include "ui/dialog_rules.h"
#include "ui/group_prompt.h"
#include "ui/message_form.h"
#include "ui/revert_connections.h"
#include "ui/session_note.h"

namespace orvane {
namespace {

// Runs `act` on the first message box that becomes modal (polled on the event
// loop, so it works while the caller sits in exec()).
void WhenBoxShown(std::function<void(TMessageForm*)> act) {
    // The timer and clock live on the heap and are captured by the lambda, so polling goes on
    // after this function returns; the lambda frees both itself once it finishes.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    // Each 10 ms tick looks for a modal TMessageForm and returns to poll again until one appears
    // or 10 seconds pass. Then the timer stops and is scheduled for deletion, the clock is freed,
    // and act runs only if a box was found, so a box that never shows leaves act unrun instead of
    // calling it with null.
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
        auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (!box && clock->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (box)
            act(box);
    });
    // The first check runs only once the caller enters exec() or processes events, which is why
    // this must be armed before the blocking call that shows the box.
    timer->start(10);
}

// Sends a press and release for each character, with key code 0 and the character as the event
// text, so the widget gets keyboard input rather than a setText; this is the path the note's limit
// must hold on typing.
void Type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

TEST(DialogRules, LimitsSplitsAndLines) {
    // Characters are counted, not bytes: "a", two-byte é, three-byte € and the four-byte emoji are
    // 10 bytes but 4 characters, and each stray byte counts as one.
    EXPECT_EQ(Utf8CharCount("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);  // a é € 😀
    EXPECT_EQ(Utf8CharCount("\xFF\xC3"), 2u);                               // stray bytes
    // Each row gives the characters already in the field, the text being inserted and what is
    // kept. The rows imply a 1000-character limit: 998 plus "abcd" keeps "ab", 1000 or more keeps
    // nothing, and at 999 only one whole multi-byte character fits.
    struct Limit {
        std::size_t existing;
        std::string inserted, kept;
    } limits[] = {
        {0, "abc", "abc"},
        {998, "abcd", "ab"},
        {1000, "a", ""},
        {1200, "a", ""},
        {999, "\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC"},  // whole characters, not bytes
        {999, "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80"},
    };
    for (const auto& l : limits)
        EXPECT_EQ(LimitInsertion(l.existing, l.inserted), l.kept) << l.existing;

    // The split happens at the first backslash: text before it is the domain and the rest is the
    // user, so "a\\b\\c" gives domain "a" and user "b\\c". A name without a backslash, the "@"
    // form included, is all user.
    struct Split {
        std::string name, user, domain;
    } splits[] = {
        {"CORP\\admin", "admin", "CORP"}, {"admin", "admin", ""},
        {"\\admin", "admin", ""},         {"CORP\\", "", "CORP"},
        {"a\\b\\c", "b\\c", "a"},         {"admin@corp.example", "admin@corp.example", ""},
    };
    for (const auto& s : splits) {
        const TDomainUser du = SplitDomainUser(s.name);
        EXPECT_EQ(du.User, s.user) << s.name;
        EXPECT_EQ(du.Domain, s.domain) << s.name;
    }
    // Newline, carriage return, tab and DEL each become one space, so the length stays the same:
    // "a\nb\r\tc\x7f" turns into "a b  c ".
    EXPECT_EQ(OneLine("a\nb\r\tc\x7f"), "a b  c ");
}

TEST(RevertConnections, ConfirmNeedsAMonitorAndAbortCancels) {
    TFRevertConnections d(nullptr);
    EXPECT_EQ(d.Caption()->Title(), "Switch connection");
    d.SetMonitors(3);
    // SetMonitors numbers the monitors from 1 and checks each one; the loop unchecks them all to
    // test Confirm with nothing picked.
    ASSERT_EQ(d.CheckListBox_Monitor->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.CheckListBox_Monitor->item(i)->text(), QString::number(i + 1));
        EXPECT_EQ(d.CheckListBox_Monitor->item(i)->checkState(), Qt::Checked);
        d.CheckListBox_Monitor->item(i)->setCheckState(Qt::Unchecked);
    }
    d.show();
    // With no monitor checked, Confirm leaves the dialog open and MonitorList stays empty.
    d.scGPButton_Confirm->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.MonitorList().empty());

    d.CheckListBox_Monitor->item(1)->setCheckState(Qt::Checked);
    d.scSwitch_Clipboard->setChecked(true);
    // With only the second monitor checked, Confirm closes the dialog as Accepted and MonitorList
    // gives its caption "2"; only the clipboard switch was set, so the other two permissions stay
    // off.
    d.scGPButton_Confirm->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.MonitorList(), std::vector<std::string>{"2"});
    EXPECT_TRUE(d.ShareClipboard());
    EXPECT_FALSE(d.AllowRemoteControl());
    EXPECT_FALSE(d.AllowFileSharing());

    TFRevertConnections aborted(nullptr);
    aborted.SetMonitors(1);
    aborted.show();
    // Abort closes the dialog, and MonitorList is empty even though SetMonitors(1) had checked its
    // monitor.
    aborted.scGPButton_abort->click();
    EXPECT_FALSE(aborted.isVisible());
    EXPECT_TRUE(aborted.MonitorList().empty());

    // A host's monitor count is kept within bounds.
    aborted.SetMonitors(0);
    // A count of 0 is raised to one monitor and 1000 is cut to kMaxMonitors.
    EXPECT_EQ(aborted.CheckListBox_Monitor->count(), 1);
    aborted.SetMonitors(1000);
    EXPECT_EQ(aborted.CheckListBox_Monitor->count(), TFRevertConnections::kMaxMonitors);
}

TEST(MessageForm, AutoCloseEndsAnUnansweredConfirmationWith3) {
    // With a 100 ms auto close and no answer, the result is 3; OK gives 1 even under a 60 s auto
    // close, and the caption's close button also gives 3.
    EXPECT_EQ(MessageConfirmation(nullptr, "Confirm", "Close the remote connection ?", {}, 100), 3);
    // Armed before the call, because MessageConfirmation blocks in its own event loop until the
    // box ends.
    WhenBoxShown([](TMessageForm* box) { box->OkButton->click(); });
    EXPECT_EQ(MessageConfirmation(nullptr, "Confirm", "Sure?", {}, 60000), 1);
    WhenBoxShown([](TMessageForm* box) { box->Caption()->CloseButton()->click(); });
    EXPECT_EQ(MessageConfirmation(nullptr, "Confirm", "Sure?"), 3);
}

TEST(MessageForm, KindsTextsAndInput) {
    struct Case {
        TMessageKind kind;
        QString ok, cancel;
    } cases[] = {
        {TMessageKind::Information, "Ok", ""},    {TMessageKind::Warning, "Ok", ""},
        {TMessageKind::Error, "Close", ""},       {TMessageKind::Confirmation, "Yes", "No"},
        {TMessageKind::Input, "Unlock", "Abort"},
    };
    // Each kind sets the OK caption; the cancel button shows only when a cancel text is listed,
    // and the input field only for Input.
    for (const auto& c : cases) {
        // Texts from a host or the parent are never read as markup.
        TMessageForm box(nullptr, c.kind, "Title @1", "<b>@1</b> and @2", {"<i>x</i>", "y"});
        // "@1" and "@2" are replaced by the arguments in order, in both the title and the message,
        // and the label is plain text, so "<b>" and "<i>" show literally.
        EXPECT_EQ(box.Caption()->Title(), "Title <i>x</i>");
        EXPECT_EQ(box.MessageLabel->text(), "<b><i>x</i></b> and y");
        EXPECT_EQ(box.MessageLabel->textFormat(), Qt::PlainText);
        EXPECT_EQ(box.OkButton->text(), c.ok);
        EXPECT_EQ(box.btnAnnulla->isVisibleTo(&box), !c.cancel.isEmpty());
        EXPECT_EQ(box.scEdit_Input->isVisibleTo(&box), c.kind == TMessageKind::Input);
        EXPECT_FALSE(box.MessageImage->pixmap().isNull());
    }

    // The Input box hides its field as a password; OK returns the text exactly as typed, the
    // two-byte é included.
    WhenBoxShown([](TMessageForm* box) {
        EXPECT_EQ(box->scEdit_Input->echoMode(), QLineEdit::Password);
        box->scEdit_Input->setText("s3cret \xC3\xA9");
        box->OkButton->click();
    });
    EXPECT_EQ(MessageInput(nullptr, "Unlock", "Password"), "s3cret \xC3\xA9");
    // Cancel returns an empty string even after text was typed.
    WhenBoxShown([](TMessageForm* box) {
        box->scEdit_Input->setText("typed");
        box->btnAnnulla->click();
    });
    EXPECT_EQ(MessageInput(nullptr, "Unlock", "Password"), "");

    // The notice that does not block: the caller goes on, the result arrives later.
    int result = 0;
    // ShowMessage returns at once with a QPointer to the shown box; once the 50 ms pass with no
    // answer, the callback later receives 3.
    QPointer<TMessageForm> notice =
        ShowMessage(nullptr, TMessageKind::Information, "Notice", "text", {}, 50, true,
                    [&result](int r) { result = r; });
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    QElapsedTimer t;
    t.start();
    // Events must be processed for the auto close and the box's deletion to run; the QPointer
    // turns null when the box is deleted, which ends the loop, with 10 s as the bound.
    while (notice && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(notice);  // freed when it ended
    EXPECT_EQ(result, 3);
}

TEST(SessionNote, LimitHoldsForTypingAndPasting) {
    TForm_SessionNote d(nullptr, "PC-1 (123 456 789)", "42", {});
    EXPECT_EQ(d.scGPLabel_Title->text(), "Notes on the work session with PC-1 (123 456 789)");
    EXPECT_EQ(d.scLabel_MaxChars->text(), "Max 1000 c.");
    QPlainTextEdit* edit = d.scRichEdit_SessionNote;

    // 998 é characters are 1996 bytes but 998 characters, so typing "abcd" keeps "ab": the note's
    // limit counts characters.
    edit->setPlainText(QString(998, QChar(0x00E9)));  // 998 two-byte characters
    edit->moveCursor(QTextCursor::End);
    Type(edit, "abcd");
    EXPECT_EQ(edit->toPlainText(), QString(998, QChar(0x00E9)) + "ab");

    // Pasted in the middle: only what fits goes in, where it was pasted.
    edit->setPlainText(QString(997, 'x'));
    edit->moveCursor(QTextCursor::Start);
    QApplication::clipboard()->setText("PASTED TEXT");
    edit->paste();
    EXPECT_EQ(edit->toPlainText(), "PAS" + QString(997, 'x'));
    edit->selectAll();
    edit->paste();  // replacing a selection frees its room
    // All 1000 selected characters are freed by the paste, so the whole 11-character clipboard
    // fits.
    EXPECT_EQ(edit->toPlainText(), "PASTED TEXT");
}

TEST(SessionNote, EmptyNoteAlertsAndResults) {
    TForm_SessionNote d(nullptr, "PC-1", "42", {});
    d.show();
    QString alert;
    WhenBoxShown([&alert](TMessageForm* box) {
        alert = box->Caption()->Title() + "/" + box->MessageLabel->text();
        box->OkButton->click();
    });
    // OK with an empty note shows an "Alert" box modally inside the click and keeps the dialog
    // open; WhenBoxShown answers that alert.
    d.btnOK->click();
    EXPECT_EQ(alert, "Alert/The notes field cannot be empty");
    EXPECT_TRUE(d.isVisible());

    d.scRichEdit_SessionNote->setPlainText("fixed the printer");
    d.scCheckBox_TicketSolved->setChecked(true);
    // With text and the solved box checked, OK closes and both are returned; DisbaleNote stays
    // false because "Do not prompt again" was left unchecked.
    d.btnOK->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Note(), "fixed the printer");
    EXPECT_TRUE(d.Ticket_solved());
    EXPECT_FALSE(d.DisbaleNote());

    // Without a ticket its choice never counts; abort with "Do not prompt again" tells the window.
    int disabled = 0;
    // The constructor's last argument is called on abort with "Do not prompt again" checked; after
    // HideTicketFunctions a checked solved box is ignored, and abort leaves the note empty.
    TForm_SessionNote aborted(nullptr, "PC-1", "42", [&disabled] { ++disabled; });
    aborted.HideTicketFunctions();
    aborted.scCheckBox_TicketSolved->setChecked(true);
    aborted.scCheckBox_DontPrompt->setChecked(true);
    aborted.show();
    aborted.btnAnnulla->click();
    EXPECT_EQ(disabled, 1);
    EXPECT_TRUE(aborted.Note().empty());
    EXPECT_FALSE(aborted.Ticket_solved());
}

TEST(GroupPrompt, TitlesListAndHostileNames) {
    int asked = 0;
    TForm_GroupPromptForAddAB d(nullptr, [&asked] { ++asked; });
    // Before any SetGroups the combo is disabled and the title asks to wait.
    EXPECT_FALSE(d.scGPComboBox_Groups->isEnabled());
    EXPECT_EQ(d.scGPLabel_TitleGroupAB->text(), "Please wait for groups loading..");

    // An empty list shows the no-groups title and keeps the combo disabled.
    d.SetGroups({});
    EXPECT_EQ(d.scGPLabel_TitleGroupAB->text(), "There are no groups to show");
    EXPECT_FALSE(d.scGPComboBox_Groups->isEnabled());

    // The refresh button calls the constructor's callback, shows the waiting title again and
    // disables itself until the next SetGroups.
    d.scGPCharGlyphButton_UpdateAddressBookListInFloatMenu->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d.scGPLabel_TitleGroupAB->text(), "Please wait for groups loading..");
    EXPECT_FALSE(d.scGPCharGlyphButton_UpdateAddressBookListInFloatMenu->isEnabled());

    const std::string hostile = "<img src=\"http://x/y\"><b>Ops</b>\nline2";
    const std::string longName(20000, 'W');
    // A name with markup and a newline, one of 20000 characters, then 1500 more: 1502 groups in
    // all.
    std::vector<TAddressBookGroup> groups{{"7", hostile}, {"8", longName}};
    for (int i = 0; i < 1500; ++i)
        groups.push_back({std::to_string(100 + i), "g" + std::to_string(i)});
    d.SetGroups(groups);
    EXPECT_EQ(d.scGPLabel_TitleGroupAB->text(),
              "Select a group or leave blank to assign to shared group");
    EXPECT_TRUE(d.scGPComboBox_Groups->isEnabled());
    EXPECT_TRUE(d.scGPCharGlyphButton_UpdateAddressBookListInFloatMenu->isEnabled());
    // Only kMaxGroupsShown entries reach the combo. Names become one line, with the newline turned
    // into a space, and are shown as text; long ones are elided below 200 characters, and no group
    // is preselected.
    EXPECT_EQ(d.scGPComboBox_Groups->count(), static_cast<int>(kMaxGroupsShown));
    EXPECT_EQ(d.scGPComboBox_Groups->itemText(0), "<img src=\"http://x/y\"><b>Ops</b> line2");
    EXPECT_LT(d.scGPComboBox_Groups->itemText(1).size(), 200);  // elided
    EXPECT_EQ(d.scGPComboBox_Groups->currentIndex(), -1);

    d.show();
    d.scGPComboBox_Groups->setCurrentIndex(1);
    d.btnOK->click();
    EXPECT_TRUE(d.addToAddBook());
    // The pick returns the group's id and its full name, not the elided text shown.
    EXPECT_EQ(d.group_id(), "8");
    EXPECT_EQ(d.group_name(), longName);

    TForm_GroupPromptForAddAB none(nullptr, {});
    none.SetGroups({{"1", "a"}});
    none.show();
    none.btnOK->click();  // nothing picked: the shared group
    EXPECT_TRUE(none.addToAddBook());
    EXPECT_TRUE(none.group_id().empty());
    // Cancel makes addToAddBook false, here without SetGroups ever having been called.
    TForm_GroupPromptForAddAB aborted(nullptr, {});
    aborted.show();
    aborted.btnAnnulla->click();
    EXPECT_FALSE(aborted.addToAddBook());
}

TEST(CredentialPrompt, SplitsTheDomainAndEmptiesTheFields) {
    TCredentialPrompt p(nullptr);
    EXPECT_EQ(p.lbl_Message->text(), "Enter the credentials of an administrator user");
    EXPECT_EQ(p.edit_Password->echoMode(), QLineEdit::Password);
    // OK is disabled while both fields are empty and enabled once both are filled.
    EXPECT_FALSE(p.btnOK->isEnabled());
    p.edit_User->setText("CORP\\admin");
    p.edit_Password->setText("pw");
    EXPECT_TRUE(p.btnOK->isEnabled());
    // Take splits "CORP\\admin" into user and domain as SplitDomainUser does, returns the password
    // and clears the password field.
    TCredentials c = p.Take();
    EXPECT_EQ(c.User, "admin");
    EXPECT_EQ(c.Domain, "CORP");
    EXPECT_EQ(c.Password, "pw");
    EXPECT_TRUE(p.edit_Password->text().isEmpty());
    // Wipe empties the password held in the returned credentials.
    c.Wipe();
    EXPECT_TRUE(c.Password.empty());
}

}  // namespace
}  // namespace orvane
