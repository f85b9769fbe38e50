// The fixed layouts of print chunks and cursor icons; what parses must build
// back to the same bytes' meaning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)orvane::ParsePrintChunk(in);
    if (const auto icon = orvane::ParseCursorIcon(in)) {
        const auto again = orvane::ParseCursorIcon(orvane::BuildCursorIcon(*icon));
        if (!again || again->name != icon->name || again->png != icon->png ||
            again->hotspotX != icon->hotspotX || again->hotspotY != icon->hotspotY)
            std::abort();
    }
    return 0;
}
