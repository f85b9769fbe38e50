/*
 * Builds the end-of-session note dialog and keeps the note within kSessionNoteMaxChars characters,
 * counted on the UTF-8 text with paragraph breaks as "\n". TNoteEdit trims each insertion (a key,
 * an input-method commit, a paste or a drop) through LimitInsertion to what fits beside the text
 * outside the selection. KeepWithinLimit cuts the end of any longer text that still gets in. Add
 * refuses an empty note; otherwise it stores the note and both ticks and accepts. Abort calls the
 * disable-prompt callback when that box is ticked and rejects. The caller reads the getters after
 * the dialog closes.
 */
#include "ui/session_note.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "app/lang.h"
#include "app/txtlog.h"
#include "ui/dialog_rules.h"
#include "ui/form_language.h"
#include "ui/message_form.h"

namespace orvane {

namespace {

// Translates through LF_TradStr and turns the UTF-8 result into a QString.
QString Tr(const std::string& text) {
    return QString::fromStdString(LF_TradStr(text));
}

// The document's text as UTF-8 with "\n" between paragraphs, as the note is kept.
std::string Utf8(QString text) {
    // QTextCursor::selectedText separates paragraphs with U+2029, while toPlainText uses "\n";
    // replacing the separator makes both count alike.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

// Characters the editor would hold besides its selection, which an insertion replaces.
std::size_t CharsOutsideSelection(const QPlainTextEdit* edit) {
    // For example, 10 characters with 3 selected leave 7, because an insertion replaces the
    // selection. The counts are characters, not bytes.
    return Utf8CharCount(Utf8(edit->toPlainText())) -
           Utf8CharCount(Utf8(edit->textCursor().selectedText()));
}

std::string Fitting(const QPlainTextEdit* edit, const QString& inserted) {
    // Returns the part of `inserted` that fits beside those characters; it is empty when there is
    // no room.
    return LimitInsertion(CharsOutsideSelection(edit), Utf8(inserted));
}

// A plain-text editor that takes typed, pasted, dropped and composed text only
// as far as it fits into the note, at the place it goes in.
class TNoteEdit : public QPlainTextEdit {
  public:
    using QPlainTextEdit::QPlainTextEdit;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const QString text = e->text();
        // Only a printable character or Enter inserts text; Backspace, Delete and the arrows carry
        // no printable text and always pass.
        const bool inserts =
            !text.isEmpty() && (text.at(0).isPrint() || text == "\r" || text == "\n");
        // Ctrl or Alt combinations are shortcuts (Ctrl+Enter adds the note), so they pass even
        // when the note is full. A typed key that does not fit is swallowed.
        if (inserts && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            Fitting(this, text).empty()) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        // Only the committed text is trimmed; the replacement range is kept so the commit still
        // lands where the input method placed it.
        if (!e->commitString().isEmpty())
            e->setCommitString(QString::fromStdString(Fitting(this, e->commitString())),
                               e->replacementStart(), e->replacementLength());
        QPlainTextEdit::inputMethodEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        // Data without text, such as a dropped image, is ignored entirely.
        if (!source || !source->hasText())
            return;
        // insertPlainText drops any formatting and replaces the selection with the already trimmed
        // text.
        insertPlainText(QString::fromStdString(Fitting(this, source->text())));
        ensureCursorVisible();
    }
};

}  // namespace

TForm_SessionNote::TForm_SessionNote(QWidget* owner, const std::string& hostText,
                                     const std::string& sessionId,
                                     std::function<void()> disableNotePrompt)
    : TStyledDialog(owner, QStringLiteral("TForm_SessionNote")),
      _disableNotePrompt(std::move(disableNotePrompt)),
      _idsessione(sessionId),
      _HostFmt(hostText) {
    scGPLabel_Title = new QLabel(this);
    scGPLabel_Title->setObjectName("scGPLabel_Title");
    scGPLabel_Title->setTextFormat(Qt::PlainText);
    scGPLabel_Title->setWordWrap(true);
    Body()->addWidget(scGPLabel_Title);

    scRichEdit_SessionNote = new TNoteEdit(this);
    scRichEdit_SessionNote->setObjectName("scRichEdit_SessionNote");
    scRichEdit_SessionNote->setMinimumSize(420, 160);
    // Tab moves the focus to the next control instead of inserting a tab character.
    scRichEdit_SessionNote->setTabChangesFocus(true);
    Body()->addWidget(scRichEdit_SessionNote);
    scLabel_MaxChars = new QLabel("Max 1000 c.", this);
    scLabel_MaxChars->setObjectName("scLabel_MaxChars");
    scLabel_MaxChars->setAlignment(Qt::AlignRight);
    Body()->addWidget(scLabel_MaxChars);

    scCheckBox_DontPrompt = new QCheckBox("Do not prompt again", this);
    scCheckBox_DontPrompt->setObjectName("scCheckBox_DontPrompt");
    scCheckBox_DontPrompt->setToolTip(
        "The note request can be re-enabled in the Session Data Management section of the "
        "General Options.");
    Body()->addWidget(scCheckBox_DontPrompt);
    // The ticket check box has its own panel, so HideTicketFunctions hides it as a whole and Add
    // tests the panel's visibility.
    scGPPanel_ticket = new QWidget(this);
    scGPPanel_ticket->setObjectName("scGPPanel_ticket");
    auto* ticket = new QHBoxLayout(scGPPanel_ticket);
    ticket->setContentsMargins(0, 0, 0, 0);
    scCheckBox_TicketSolved = new QCheckBox("Set ticket as resolved", scGPPanel_ticket);
    scCheckBox_TicketSolved->setObjectName("scCheckBox_TicketSolved");
    ticket->addWidget(scCheckBox_TicketSolved);
    Body()->addWidget(scGPPanel_ticket);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton("Add", this);
    btnOK->setObjectName("btnOK");
    btnAnnulla = new QPushButton("Abort", this);
    btnAnnulla->setObjectName("btnAnnulla");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAnnulla);
    Body()->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TForm_SessionNote::Add);
    connect(btnAnnulla, &QPushButton::clicked, this, &TForm_SessionNote::Abort);
    // Enter starts a new line in the note; Ctrl+Enter adds it, as in most note and chat fields.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(Qt::CTRL | key), this), &QShortcut::activated, this,
                &TForm_SessionNote::Add);
    btnOK->setToolTip(Tr("Ctrl+Enter"));
    // textChanged also fires for the setPlainText inside KeepWithinLimit, which is why that method
    // is guarded by _limiting.
    connect(scRichEdit_SessionNote, &QPlainTextEdit::textChanged, this,
            &TForm_SessionNote::KeepWithinLimit);

    LF_LoadFormLanguage(this);
    const QString caption = Tr("Last session note");
    Caption()->SetTitle(caption);
    setWindowTitle(caption);
    // The title is plain text (set above), so the host text is shown literally and never as
    // markup.
    scGPLabel_Title->setText(Tr("Notes on the work session with") + " " +
                             QString::fromStdString(_HostFmt));
}

void TForm_SessionNote::KeepWithinLimit() {
    // Typing and pasting are trimmed where they happen; this catches the rest
    // (a text set by the program) by cutting the end.
    if (_limiting)
        return;
    // A note of the limit plus 5 characters is cut back to its first kSessionNoteMaxChars
    // characters by LimitInsertion(0, text).
    const std::string text = Utf8(scRichEdit_SessionNote->toPlainText());
    if (Utf8CharCount(text) <= kSessionNoteMaxChars)
        return;
    // The flag stops the textChanged raised by setPlainText from running this method again.
    _limiting = true;
    scRichEdit_SessionNote->setPlainText(QString::fromStdString(LimitInsertion(0, text)));
    // setPlainText leaves the cursor at the start, so it is moved back to the end of the text.
    scRichEdit_SessionNote->moveCursor(QTextCursor::End);
    _limiting = false;
}

void TForm_SessionNote::HideTicketFunctions() {
    scGPPanel_ticket->setVisible(false);
}

void TForm_SessionNote::Add() {
    const std::string note = Utf8(scRichEdit_SessionNote->toPlainText());
    // Only a truly empty note is refused; a note of spaces alone passes.
    if (note.empty()) {
        MessageWarning(this, "Alert", "The notes field cannot be empty");
        return;
    }
    // The wait cursor is restored on both paths, before accept closes the dialog.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        _note = note;
        _disbaleNote = scCheckBox_DontPrompt->isChecked();
        _ticket_solved =
            scGPPanel_ticket->isVisibleTo(this) && scCheckBox_TicketSolved->isChecked();
        QApplication::restoreOverrideCursor();
        accept();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        GF_Log(std::string("[TForm_SessionNote.btnOKClick] EX: ") + e.what(), true);
    }
}

void TForm_SessionNote::Abort() {
    // Told here, once: DisbaleNote stays false, so the caller does not send it again.
    if (scCheckBox_DontPrompt->isChecked() && _disableNotePrompt)
        _disableNotePrompt();
    reject();
}

}  // namespace orvane
