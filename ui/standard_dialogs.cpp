/*
 * Keeps the translated dialog captions and button texts in one mutex-guarded global that
 * LF_TranslateStandardDialogs fills. It also installs a translator once, so Qt's own standard
 * buttons get their texts from StandardButtonText. Every reader goes through StandardDialogTexts,
 * which returns a copy taken under the lock.
 */
#include "ui/standard_dialogs.h"

#include <QCoreApplication>
#include <QTranslator>

#include <mutex>

#include "app/lang.h"

namespace orvane {

namespace {

std::mutex g_mutex;
TStandardDialogTexts g_texts;

// Qt asks its translators for the standard buttons' texts (context
// "QPlatformTheme"); this one answers from the language table.
class TStandardButtonTranslator : public QTranslator {
  public:
    // The translator holds no loaded catalogue, so it reports itself non-empty and answers lookups
    // in translate instead.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*,
                      int) const override {
        if (!context || !sourceText || std::string_view(context) != "QPlatformTheme")
            return {};
        // A null text (not an empty one) lets Qt keep its own.
        const std::string text = StandardButtonText(sourceText);
        return text.empty() ? QString() : QString::fromStdString(text);
    }
};

}  // namespace

std::string StandardButtonText(const std::string& qtText) {
    // Every '&' is dropped, so "&Yes" matches "Yes"; the comparison is case-sensitive and exact.
    std::string plain;
    for (char c : qtText)
        if (c != '&')
            plain += c;
    const TStandardDialogTexts t = StandardDialogTexts();
    if (plain == "Yes")
        return t.yes;
    if (plain == "No")
        return t.no;
    if (plain == "OK")
        return t.ok;
    if (plain == "Cancel")
        return t.cancel;
    if (plain == "Retry")
        return t.retry;
    return {};
}

void LF_TranslateStandardDialogs() {
    TStandardDialogTexts t;
    const std::pair<std::string*, const char*> keys[] = {
        {&t.warning, "Attenzione"},
        {&t.error, "Errore"},
        {&t.information, "Informazione"},
        {&t.confirmation, "Conferma"},
        {&t.yes, "Si"},
        {&t.no, "No"},
        {&t.ok, "OK"},
        {&t.cancel, "Annulla"},
        {&t.retry, "Riprova"},
    };
    for (const auto& [text, key] : keys)
        *text = LF_FormValue("MESSAGES_STRINGS", key, "");
    {
        std::lock_guard lock(g_mutex);
        g_texts = t;
    }
    // Static, so the translator is installed once per process; a later language load only
    // refreshes g_texts, which each lookup reads afresh. Without an application object nothing is
    // installed, and a later call installs it.
    static TStandardButtonTranslator* translator = nullptr;
    if (!translator && QCoreApplication::instance()) {
        translator = new TStandardButtonTranslator;
        QCoreApplication::installTranslator(translator);
    }
}

std::string StandardCaption(TStandardCaption kind) {
    const TStandardDialogTexts t = StandardDialogTexts();
    const auto either = [](const std::string& translated, const char* own) {
        // An empty translation falls back to the English caption.
        return translated.empty() ? std::string(own) : translated;
    };
    switch (kind) {
        case TStandardCaption::Warning:
            return either(t.warning, "Warning");
        case TStandardCaption::Error:
            return either(t.error, "Error");
        case TStandardCaption::Information:
            return either(t.information, "Information");
        case TStandardCaption::Confirmation:
            return either(t.confirmation, "Confirm");
    }
    return {};
}

TStandardDialogTexts StandardDialogTexts() {
    std::lock_guard lock(g_mutex);
    return g_texts;
}

}  // namespace orvane
