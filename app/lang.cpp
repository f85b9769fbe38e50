/*
 * Holds the loaded language as an immutable table of sections and keys behind a shared pointer.
 * Loading parses a whole file and swaps the pointer in under the exclusive lock. Lookups copy the
 * pointer under the shared lock and then read without it, so a reload during a lookup leaves that
 * reader on the old table. INI text passes through NormaliseIni and then GLib's key-file parser,
 * with values kept raw. GF_IniValue parses any INI file on its own and never touches the shared
 * table.
 */
#include "app/lang.h"

#include <glib.h>

#include <sys/stat.h>
#include <fstream>
#include <map>
#include <memory>
#include <shared_mutex>
#include <sstream>

#include "app/app_log_lines.h"
#include "app/txtlog.h"

namespace orvane {

namespace {

using Section = std::map<std::string, std::string, std::less<>>;
using Table = std::map<std::string, Section, std::less<>>;

std::shared_mutex g_tableMutex;
// Null means no language is loaded, and lookups then return their text or fallback unchanged.
std::shared_ptr<const Table> g_table;

std::shared_ptr<const Table> CurrentTable() {
    std::shared_lock lock(g_tableMutex);
    return g_table;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    // Searching resumes after the inserted text, so a replacement that contains `from` is not
    // scanned again.
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

void BackquotesToApostrophes(std::string& s) {
    for (char& c : s)
        if (c == '`')
            c = '\'';
}

// GKeyFile takes '#' as its only comment mark, while INI files written on
// Windows use ';'. Lines starting with ';' become '#' comments, and a
// byte-order mark is dropped, before the document is parsed.
std::string NormaliseIni(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    // Every line ends with an LF afterwards, the last one included.
    std::string out = std::move(text);
    bool lineStart = true;
    // Only the first non-blank character of a line is examined: "  ;x" becomes "  #x", while a ';'
    // inside a value stays as it is.
    for (char& c : out) {
        if (c == '\n') {
            lineStart = true;
        } else if (lineStart && c != ' ' && c != '\t') {
            if (c == ';')
                c = '#';
            lineStart = false;
        }
    }
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    return out;
}

std::shared_ptr<Table> ParseIni(const std::string& text, std::string& error) {
    GKeyFile* file = g_key_file_new();
    GError* gerr = nullptr;
    const std::string doc = NormaliseIni(text);
    if (!g_key_file_load_from_data(file, doc.data(), doc.size(), G_KEY_FILE_NONE, &gerr)) {
        error = gerr ? gerr->message : "unknown error";
        if (gerr)
            g_error_free(gerr);
        g_key_file_free(file);
        return nullptr;
    }
    auto table = std::make_shared<Table>();
    gsize groupCount = 0;
    gchar** groups = g_key_file_get_groups(file, &groupCount);
    for (gsize g = 0; g < groupCount; ++g) {
        // operator[] creates the section even when the group has no keys, so an empty header still
        // appears in the table.
        Section& section = (*table)[groups[g]];
        gsize keyCount = 0;
        gchar** keys = g_key_file_get_keys(file, groups[g], &keyCount, nullptr);
        for (gsize k = 0; keys && k < keyCount; ++k) {
            // The raw value: no escape sequences are interpreted.
            gchar* value = g_key_file_get_value(file, groups[g], keys[k], nullptr);
            if (value)
                section.emplace(keys[k], value);
            g_free(value);
        }
        g_strfreev(keys);
    }
    g_strfreev(groups);
    g_key_file_free(file);
    return table;
}

}  // namespace

// Reads and parses the whole file on every call. A missing file, section or key gives nullopt, and
// a parse failure is also logged.
std::optional<std::string> GF_IniValue(const std::string& path, const std::string& section,
                                       const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    std::string error;
    const std::shared_ptr<Table> table = ParseIni(content.str(), error);
    if (!table) {
        GF_Log("[GF_IniValue] " + path + ": " + error, true);
        return std::nullopt;
    }
    const auto s = table->find(section);
    if (s == table->end())
        return std::nullopt;
    const auto v = s->second.find(key);
    if (v == s->second.end())
        return std::nullopt;
    return v->second;
}

bool GF_LoadLanguageIniFromFile(const std::string& language, const std::string& folder) {
    const std::string path = folder + "Lang" + language;
    struct stat st {};
    // A path that names a directory, or that stat cannot reach for any reason, is reported as not
    // found.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        GF_Log(app_lines::kLanguageFileMissing + path, true);
        return false;
    }
    std::string error;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in)
        content << in.rdbuf();
    if (!in || in.bad()) {
        GF_Log(app_lines::kLanguageFileError + path + ": cannot read the file", true);
        return false;
    }
    // The table is built completely before the lock is taken, and a failed parse leaves the
    // previously loaded language in place.
    std::shared_ptr<Table> table = ParseIni(content.str(), error);
    if (!table) {
        GF_Log(app_lines::kLanguageFileError + path + ": " + error, true);
        return false;
    }
    std::unique_lock lock(g_tableMutex);
    g_table = std::move(table);
    return true;
}

void LF_UnloadLanguage() {
    std::unique_lock lock(g_tableMutex);
    g_table.reset();
}

bool LF_LanguageLoaded() {
    return CurrentTable() != nullptr;
}

std::string LF_TradStr(const std::string& text) {
    // This early return also protects key.front() and key.back() below, which need a non-empty
    // string.
    if (text.empty())
        return text;
    const auto table = CurrentTable();
    if (!table)
        return text;
    try {
        std::string key = text;
        ReplaceAll(key, "[", "&#91;");
        ReplaceAll(key, "]", "&#93;");
        ReplaceAll(key, "=", "&#61;");
        // Quotes are escaped only when neither end of the text is a quote: `a "b" c` becomes `a
        // &#34;b&#34; c`, but `Say "hi"` keeps its quotes.
        if (key.front() != '"' && key.back() != '"')
            ReplaceAll(key, "\"", "&#34;");

        // Without a match the original text still goes through the unescaping and backquote steps,
        // so a literal "&#91;" comes back as "[" and backquotes come back as apostrophes.
        std::string result = text;
        auto section = table->find("MESSAGES_STRINGS");
        if (section != table->end()) {
            auto it = section->second.find(key);
            if (it != section->second.end())
                result = it->second;
        }
        ReplaceAll(result, "&#91;", "[");
        ReplaceAll(result, "&#93;", "]");
        ReplaceAll(result, "&#61;", "=");
        ReplaceAll(result, "&#34;", "\"");
        BackquotesToApostrophes(result);
        return result;
    } catch (const std::exception& e) {
        GF_Log(std::string("[UN_LanguageFunction.LF_TradStr] - Error: ") + e.what(), true);
        return text;
    }
}

std::string LF_TradStr(const std::string& text, const std::vector<std::string>& args) {
    const std::string translated = LF_TradStr(text);
    // One pass, so that an argument holding "@2" is not replaced again, and
    // "@12" is argument twelve, not argument one followed by "2".
    std::string result;
    result.reserve(translated.size());
    for (std::size_t i = 0; i < translated.size();) {
        if (translated[i] == '@') {
            std::size_t j = i + 1;
            std::size_t n = 0;
            // At most six digits are read, which keeps n from overflowing. With three arguments,
            // "@12" is not taken as "@1" followed by "2": it stays literal.
            while (j < translated.size() && j - i <= 6 && translated[j] >= '0' &&
                   translated[j] <= '9')
                n = n * 10 + static_cast<std::size_t>(translated[j++] - '0');
            // A bare "@", "@0" or a number beyond the argument count is copied as written.
            if (j > i + 1 && n >= 1 && n <= args.size()) {
                result += args[n - 1];
                i = j;
                continue;
            }
        }
        result += translated[i++];
    }
    return result;
}

std::string LF_FormValue(const std::string& section, const std::string& key,
                         const std::string& fallback) {
    // Unlike LF_TradStr, the key is used raw, with no entity escaping. Only a found value has its
    // backquotes changed; the fallback is returned untouched.
    if (const auto table = CurrentTable()) {
        auto s = table->find(section);
        if (s != table->end()) {
            auto it = s->second.find(key);
            if (it != s->second.end()) {
                std::string result = it->second;
                BackquotesToApostrophes(result);
                return result;
            }
        }
    }
    return fallback;
}

}  // namespace orvane
