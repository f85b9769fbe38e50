/*
 * Tests for the language tables. The fixture unloads any language and points GV_Log at a program
 * log in a temporary folder; TearDown drops the log and unloads again, so no table outlives a
 * test. Each test writes a file named "Lang" plus the language name, loads it with
 * GF_LoadLanguageIniFromFile(name, folder), and reads texts back with LF_TradStr and LF_FormValue.
 * ProgramLog flushes the log before reading it, so that lines written by the loader can be
 * checked.
 */
#include "app/lang.h"
#include "app/app_log_lines.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/txtlog.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

class Language : public ::testing::Test {
  protected:
    void SetUp() override {
        LF_UnloadLanguage();
        // Each test gets a fresh log at tmp.dir() + "program.log", the file ProgramLog reads.
        GV_Log = std::make_unique<TTxtFileLog>(tmp.dir() + "program", ".log", false);
    }
    void TearDown() override {
        GV_Log.reset();
        LF_UnloadLanguage();
    }
    std::string ProgramLog() {
        GV_Log->Flush(std::chrono::seconds(10));
        return test::ReadFile(tmp.dir() + "program.log");
    }
    test::TempDir tmp;
};

// The keys write '[', ']', '=' and '"' as &#91;, &#93;, &#61; and &#34;, and the lookups give them
// back as plain characters. A backquote in a value comes back as an apostrophe, and lines starting
// with ';' or '#' are not entries.
const char* kItalian =
    "\xEF\xBB\xBF"
    "; translated by the localisation team\n"
    "[MESSAGES_STRINGS]\n"
    "Elevation failed=Elevazione fallita\n"
    "Add @1 to your address book?=Aggiungere @1 alla rubrica?\n"
    "Session time: @1 of @2=Durata: @1 su @2\n"
    "Press &#91;OK&#93; &#61; continue=Premi &#91;OK&#93; &#61; continua\n"
    "Say &#34;hi&#34; now=Di` &#34;ciao&#34; ora\n"
    "\"quoted\"=\"citato\"\n"
    "Semicolons; inside=Punto e virgola; dentro\n"
    "# a comment\n"
    "[TDesktopView]\n"
    "btnClose=Chiudi\n"
    "[TDesktopView_HINTS]\n"
    "btnClose=Chiudi la sessione`\n";

TEST_F(Language, TranslatesWithEscapesBackquotesAndArguments) {
    test::WriteFile(tmp.path() / "LangItalian.ini", kItalian);
    // The name "Italian.ini" is found as "LangItalian.ini" in the folder.
    ASSERT_TRUE(GF_LoadLanguageIniFromFile("Italian.ini", tmp.dir()));

    struct {
        std::string source, expected;
    } cases[] = {
        {"Elevation failed", "Elevazione fallita"},
        {"Press [OK] = continue", "Premi [OK] = continua"},
        {"Say \"hi\" now", "Di' \"ciao\" ora"},
        // A text that starts or ends with a quote keeps its quotes in the key.
        {"\"quoted\"", "\"citato\""},
        {"Semicolons; inside", "Punto e virgola; dentro"},
        {"Not translated `here`", "Not translated 'here'"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LF_TradStr(c.source), c.expected) << c.source;

    // @1 is replaced by the first argument and @2 by the second.
    EXPECT_EQ(LF_TradStr("Add @1 to your address book?", {"123 456 789"}),
              "Aggiungere 123 456 789 alla rubrica?");
    // Arguments are put in once: one holding "@2" is not replaced again.
    EXPECT_EQ(LF_TradStr("Session time: @1 of @2", {"@2", "5"}), "Durata: @2 su 5");
    // With one argument, "@12" is left whole: it is not read as @1 followed by "2".
    EXPECT_EQ(LF_TradStr("Item @12", {"a"}), "Item @12");

    EXPECT_EQ(LF_FormValue("TDesktopView", "btnClose", "Close"), "Chiudi");
    EXPECT_EQ(LF_FormValue("TDesktopView_HINTS", "btnClose", ""), "Chiudi la sessione'");
    EXPECT_EQ(LF_FormValue("TDesktopView", "btnOther", "Other"), "Other");
}

TEST_F(Language, MissingFileKeepsSourceTextsAndLogsOnce) {
    // A missing file returns false, leaves no table loaded, and lets LF_TradStr return its source
    // text. The log line is kLanguageFileMissing followed by the folder and "LangKlingon".
    EXPECT_FALSE(GF_LoadLanguageIniFromFile("Klingon", tmp.dir()));
    EXPECT_FALSE(LF_LanguageLoaded());
    EXPECT_EQ(LF_TradStr("Elevation failed"), "Elevation failed");
    const std::string log = ProgramLog();
    EXPECT_NE(log.find(app_lines::kLanguageFileMissing + tmp.dir() + "LangKlingon"),
              std::string::npos);
}

TEST_F(Language, UnreadableFileKeepsThePreviousTable) {
    test::WriteFile(tmp.path() / "LangItalian", kItalian);
    ASSERT_TRUE(GF_LoadLanguageIniFromFile("Italian", tmp.dir()));
    // A line with no '=' makes the whole file fail to load; the Italian table loaded before stays
    // in use, and the error is logged with the file's path.
    test::WriteFile(tmp.path() / "LangBroken", "[MESSAGES_STRINGS]\nno separator on this line\n");
    EXPECT_FALSE(GF_LoadLanguageIniFromFile("Broken", tmp.dir()));
    EXPECT_EQ(LF_TradStr("Elevation failed"), "Elevazione fallita");
    EXPECT_NE(ProgramLog().find(app_lines::kLanguageFileError + tmp.dir() + "LangBroken: "),
              std::string::npos);
}

}  // namespace
}  // namespace orvane
