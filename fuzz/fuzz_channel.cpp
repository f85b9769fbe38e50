// Everything a host can put on a data channel: the first byte picks the
// handler (every tag), the rest goes through the real receive path.
#include <cstddef>
#include <cstdint>

#include "fuzz/session_fixture.h"
#include "rtc/peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = orvane::fuzz::Session();
    static auto peer = std::dynamic_pointer_cast<orvane::TPeer>(s.peer);
    peer->ReceiveMessage(data, size);
    return 0;
}
