#pragma once
// Localisation: one language table per process, loaded from
// GV_LangPath + "Lang" + language, an INI document in UTF-8. Every text shown
// to the user goes through LF_TradStr. Lookups are safe from any thread.

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Loads the table; on a missing or unreadable file logs an error and keeps
// the previous table (none at start). Returns whether a table was loaded.
// One value of an INI file (';' comments, a BOM allowed); nullopt when the
// file, the section or the key is missing or the file cannot be read.
std::optional<std::string> GF_IniValue(const std::string& path, const std::string& section,
                                       const std::string& key);

bool GF_LoadLanguageIniFromFile(const std::string& language, const std::string& folder);

// Drops the table: every text stays in its source language.
void LF_UnloadLanguage();
bool LF_LanguageLoaded();

// The translation of `text` (section "MESSAGES_STRINGS"), or `text` itself.
std::string LF_TradStr(const std::string& text);
// The same, with "@1", "@2", ... replaced by `args` in order.
std::string LF_TradStr(const std::string& text, const std::vector<std::string>& args);

// The value of `key` in `section`, or `fallback`; a backquote becomes an
// apostrophe. Window translation reads its captions and hints through it.
std::string LF_FormValue(const std::string& section, const std::string& key,
                         const std::string& fallback);

}  // namespace orvane
