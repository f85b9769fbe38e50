#pragma once
// The note the operator leaves at the end of a session (at most 1 000
// characters), whether to be asked again, and whether the session's ticket
// is solved.

#include <functional>
#include <string>

#include "ui/dialog_frame.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace orvane {

class TForm_SessionNote : public TStyledDialog {
    Q_OBJECT
  public:
    // `hostText` follows the title; `disableNotePrompt` is called when the
    // operator aborts with "Do not prompt again" ticked (the window sends DISNOTE).
    TForm_SessionNote(QWidget* owner, const std::string& hostText, const std::string& sessionId,
                      std::function<void()> disableNotePrompt);

    // For a session without a ticket.
    void HideTicketFunctions();

    const std::string& Note() const { return _note; }
    bool DisbaleNote() const { return _disbaleNote; }
    bool Ticket_solved() const { return _ticket_solved; }
    const std::string& SessionId() const { return _idsessione; }

    // The two buttons' work, callable without a click.
    void Add();
    void Abort();

    QLabel* scGPLabel_Title;
    QPlainTextEdit* scRichEdit_SessionNote;
    QLabel* scLabel_MaxChars;
    QCheckBox* scCheckBox_DontPrompt;
    QWidget* scGPPanel_ticket;
    QCheckBox* scCheckBox_TicketSolved;
    QPushButton* btnOK;
    QPushButton* btnAnnulla;

  private:
    void KeepWithinLimit();

    std::function<void()> _disableNotePrompt;
    std::string _idsessione;
    std::string _HostFmt;
    std::string _note;
    bool _ticket_solved = false;
    bool _disbaleNote = false;
    bool _limiting = false;
};

}  // namespace orvane
