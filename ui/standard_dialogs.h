#pragma once
// The standard dialogs' captions and buttons in the operator's language: the
// captions of the four kinds of message box and the Yes, No, OK, Cancel and
// Retry buttons of every standard dialog (Qt's own included), translated from
// the language table once it is loaded.

#include <string>

namespace orvane {

// The translations of the language table's keys, in the table's order; empty
// where the table has none, and then the toolkit's own (English) text stays:
// the keys' source texts are Italian and are never shown as they are.
struct TStandardDialogTexts {
    std::string warning;       // "Attenzione"
    std::string error;         // "Errore"
    std::string information;   // "Informazione"
    std::string confirmation;  // "Conferma"
    std::string yes;           // "Si"
    std::string no;            // "No"
    std::string ok;            // "OK"
    std::string cancel;        // "Annulla"
    std::string retry;         // "Riprova"
};

// Reads the translations from the loaded language table and installs them:
// Qt's standard buttons take them from then on. Main thread, after the
// language is loaded; again after another language is loaded.
void LF_TranslateStandardDialogs();

// The texts as last read (all empty before the first call).
TStandardDialogTexts StandardDialogTexts();

// A message box's caption when its caller gives none: the kind's translated
// caption, or "Warning", "Error", "Information", "Confirm".
enum class TStandardCaption { Warning, Error, Information, Confirmation };
std::string StandardCaption(TStandardCaption kind);

// The translation of one of Qt's own standard button texts ("&Yes", "Cancel",
// ...), without its accelerator; empty for any other text.
std::string StandardButtonText(const std::string& qtText);

}  // namespace orvane
