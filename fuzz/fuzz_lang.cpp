// A language file of any content, then translations looked up in it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/lang.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The file is rewritten for every input: on a disk file system each
    // truncation went through the journal (most of a run's time), so it lives
    // in memory (/dev/shm) where there is one.
    static const std::string folder = [] {
        char shm[] = "/dev/shm/orvane-fuzz-lang-XXXXXX";
        char tmp[] = "/tmp/orvane-fuzz-lang-XXXXXX";
        const char* made = mkdtemp(shm);
        if (!made)
            made = mkdtemp(tmp);
        if (!made)
            std::abort();
        return std::string(made) + "/";
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(folder + "LangXX", std::ios::binary | std::ios::trunc) << text;
    if (orvane::GF_LoadLanguageIniFromFile("XX", folder)) {
        // Keys taken from the text itself, and texts with the escapes the lookup knows.
        const std::string firstLine = text.substr(0, text.find('\n'));
        (void)orvane::LF_TradStr(firstLine);
        (void)orvane::LF_TradStr(firstLine, {"a", "b"});
        (void)orvane::LF_TradStr("Connected (secure connection)");
        (void)orvane::LF_FormValue("TDesktopView", firstLine, "x");
    }
    orvane::LF_UnloadLanguage();
    return 0;
}
