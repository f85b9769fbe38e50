// Clipboard-file descriptions: the operator's (SECLFIL, read into local paths)
// and the host's (turned into the parent's PREPARECLIPFILE list). Local paths
// come out absolute and normal whatever the description says, never more of
// them than it holds, and the list for the parent is always one JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "pipe/pipe_messages.h"
#include "transfer/clipboard_files.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string values(reinterpret_cast<const char*>(data), size);
    const auto paths = ClipboardFilePaths(values);
    if (paths.size() > size)
        std::abort();
    for (const auto& p : paths) {
        if (p.size() < 2 || p[0] != '/')
            std::abort();
        // Every component between the slashes is a real name.
        for (std::size_t at = 1; at <= p.size();) {
            std::size_t next = p.find('/', at);
            if (next == std::string::npos)
                next = p.size();
            const std::string part = p.substr(at, next - at);
            if (part.empty() || part == "." || part == "..")
                std::abort();
            at = next + 1;
        }
    }
    if (const auto line = pipemsg::ClipboardFiles("h1", "PC", values)) {
        const auto j = nlohmann::json::parse(*line, nullptr, false);
        // A message is only made for a list with something in it.
        if (!j.is_object() || !j.contains("files") || !j["files"].is_array() ||
            j["files"].empty() || j["files"].size() > size)
            std::abort();
    }
    return 0;
}
