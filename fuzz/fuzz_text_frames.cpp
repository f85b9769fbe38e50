// The host's text frames and JSON messages as the desktop control dispatches
// them to the viewer (tag "0" without the tag).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/session_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = orvane::fuzz::Session();
    s.control->ClientWebRTCReceiveData(s.peer,
                                       std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
