// Clipboard pieces (tag "4"): the input is cut into pieces at each 0xFF byte,
// fed in order, so that reassembly sees starts, continuations and ends in any
// order and size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/session_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = orvane::fuzz::Session();
    const std::string all(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\xFF', start);
        if (end == std::string::npos) end = all.size();
        s.control->ClientWebRTCReceiveClipboard(s.peer, all.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
