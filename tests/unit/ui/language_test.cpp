// The windows in the operator's language: the standard dialogs' captions and
// buttons (Qt's own included) and every window's captions, menus and hints.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/lang.h"
#include "tests/support/temp_dir.h"
#include "ui/credential_prompt.h"
#include "ui/form_language.h"
#include "ui/message_form.h"
#include "ui/standard_dialogs.h"

namespace orvane {
namespace {

class Language : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(tmp.path() / "LangItaliano",
                        "\xEF\xBB\xBF"
                        "[MESSAGES_STRINGS]\n"
                        "Attenzione=Attenzione\n"
                        "Errore=Errore\n"
                        "Informazione=Informazione\n"
                        "Conferma=Conferma\n"
                        "Si=S\xC3\xAC\n"
                        "No=No\n"
                        "OK=Va bene\n"
                        "Annulla=Annulla\n"
                        "Riprova=Riprova\n"
                        "[TCredentialPrompt]\n"
                        "lbl_Message=Credenziali di un amministratore\n"
                        "btnOK=Accedi\n"
                        "[TCredentialPrompt_HINTS]\n"
                        "edit_User=dominio\\utente\n"
                        "[TMessageForm]\n"
                        "btnAnnulla=Lascia\n"
                        "[TestWindow]\n"
                        "menuFile=File`s\n"
                        "actOpen=Apri\n"
                        "[TestWindow_HINTS]\n"
                        "actOpen=Apre un file\n");
        ASSERT_TRUE(GF_LoadLanguageIniFromFile("Italiano", tmp.dir()));
        LF_TranslateStandardDialogs();
    }
    void TearDown() override {
        LF_UnloadLanguage();
        LF_TranslateStandardDialogs();
    }
    test::TempDir tmp;
};

// The nine keys, in their order, and where they show: a message box without a
// title of its own, and the standard buttons of Qt's dialogs.
TEST_F(Language, StandardCaptionsAndButtons) {
    const TStandardDialogTexts t = StandardDialogTexts();
    EXPECT_EQ(t.warning, "Attenzione");
    EXPECT_EQ(t.error, "Errore");
    EXPECT_EQ(t.information, "Informazione");
    EXPECT_EQ(t.confirmation, "Conferma");
    EXPECT_EQ(t.yes, "S\xC3\xAC");
    EXPECT_EQ(t.ok, "Va bene");
    EXPECT_EQ(t.retry, "Riprova");

    struct {
        TMessageKind kind;
        const char* caption;
    } boxes[] = {{TMessageKind::Warning, "Attenzione"},
                 {TMessageKind::Error, "Errore"},
                 {TMessageKind::Information, "Informazione"},
                 {TMessageKind::Confirmation, "Conferma"}};
    for (const auto& b : boxes) {
        TMessageForm box(nullptr, b.kind, "", "text");
        EXPECT_EQ(box.Caption()->Title(), b.caption);
    }
    TMessageForm titled(nullptr, TMessageKind::Confirmation, "Close the session?", "text");
    EXPECT_EQ(titled.Caption()->Title(), "Close the session?");
    EXPECT_EQ(titled.MessageLabel->text(), "text");
    EXPECT_EQ(titled.btnAnnulla->text(), "Lascia");  // the box's own section

    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok |
                             QDialogButtonBox::Cancel | QDialogButtonBox::Retry);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), "S\xC3\xAC");
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text(), "No");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), "Va bene");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Annulla");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Retry)->text(), "Riprova");
}

// Without a language the Italian source texts never show: Qt's own buttons
// and English captions stay.
TEST_F(Language, WithoutATranslationTheToolkitsOwnTextsStay) {
    LF_UnloadLanguage();
    LF_TranslateStandardDialogs();
    TMessageForm box(nullptr, TMessageKind::Warning, "", "text");
    EXPECT_EQ(box.Caption()->Title(), "Warning");
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), "Cancel");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().remove('&'), "Yes");
}

// Every window translates itself: the credential prompt's texts and hints, and
// the menus and menu items of a window.
TEST_F(Language, WindowsMenusAndHints) {
    TCredentialPrompt prompt(nullptr);
    EXPECT_EQ(prompt.lbl_Message->text(), "Credenziali di un amministratore");
    EXPECT_EQ(prompt.btnOK->text(), "Accedi");
    EXPECT_EQ(prompt.edit_User->toolTip(), "dominio\\utente");

    QWidget window;
    window.setObjectName("TestWindow");
    auto* menu = new QMenu("File", &window);
    menu->setObjectName("menuFile");
    QAction* open = menu->addAction("Open");
    open->setObjectName("actOpen");
    QAction* close = menu->addAction("Close");
    close->setObjectName("actClose");
    LF_LoadFormLanguage(&window);
    EXPECT_EQ(menu->title(), "File's");
    EXPECT_EQ(open->text(), "Apri");
    EXPECT_EQ(open->toolTip(), "Apre un file");
    EXPECT_EQ(close->text(), "Close");  // no key: the text stays
}

}  // namespace
}  // namespace orvane
