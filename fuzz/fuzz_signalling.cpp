// Signalling messages relayed from the host: peer values, invitations, a
// payload as an object or as a string.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/signalling.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)orvane::ParsePeerMessage(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
