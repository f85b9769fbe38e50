/*
 * Turns the operator's clipboard description into normalised absolute local paths. A JSON object
 * is read as numbered file entries, each built as folder, then relative path, then file name. Any
 * other text, including JSON that fails to parse, is read as one path per line.
 */
#include "transfer/clipboard_files.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/cmdline.h"
#include "platform/split.h"
#include "transfer/file_access.h"
#include "transfer/file_naming.h"

namespace orvane {

std::vector<std::string> ClipboardFilePaths(const std::string& values) {
    std::vector<std::string> out;
    auto add = [&](const std::string& path) {
        // NormalLocalPath gives an empty string for relative paths. The bare root is also dropped,
        // so neither is ever returned.
        if (const std::string n = NormalLocalPath(path); !n.empty() && n != "/")
            out.push_back(n);
    };
    // Parsing with exceptions off gives a discarded value on bad input, which is not an object, so
    // such text falls through to the line-by-line branch.
    const auto j = nlohmann::json::parse(values, nullptr, false);
    if (j.is_object()) {
        auto text = [](const nlohmann::json& o, const char* key) {
            auto it = o.find(key);
            if (it == o.end())
                return std::string();
            // Non-string values are taken as their JSON text, so "numfiles": 3 and "numfiles": "3"
            // both give a count of 3.
            return it->is_string() ? it->get<std::string>() : it->dump();
        };
        // The count is the sender's word: never more entries than the object holds.
        const int count =
            std::min<int>(StrToIntDef(text(j, "numfiles"), 0), static_cast<int>(j.size()));
        for (int i = 0; i < count; ++i) {
            auto it = j.find("file" + std::to_string(i));
            // A missing or non-object entry is skipped without ending the loop, so "file0" absent
            // still lets "file1" through.
            if (it == j.end() || !it->is_object())
                continue;
            std::string path = text(*it, "folder");
            for (const char* part : {"relativepath", "filename"}) {
                const std::string p = text(*it, part);
                if (!p.empty())
                    path = JoinPath(path, p);
            }
            add(path);
        }
        return out;
    }
    for (auto& line : SplitAt(values, '\n')) {
        // Strips the carriage return of CRLF line ends, so Windows-style lists give clean paths.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            add(line);
    }
    return out;
}

}  // namespace orvane
