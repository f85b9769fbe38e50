// What a host sends the print relay: announcements, chunks and aborts. The
// input is cut into messages at each 0xFF byte; a message that starts with
// "|" is a text frame ("|CRMFTP|id|size|chunks|", "|AFTP|"), any other is a
// print chunk as the peer cuts it from a tag-"8" message. The relay's
// requests and answers fail at once, as toward a host that went away, so a
// document ends as soon as it is requested.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/print_relay.h"
#include "session/protocol.h"

namespace {

orvane::TPrintRelay& Relay() {
    static orvane::TPrintRelay* relay = [] {
        orvane::TPrintRelay::Hooks hooks;
        hooks.sendFrame = [](const std::string&, const std::string&) { return false; };
        hooks.peerKnown = [](const std::string& peer) { return peer == "h1"; };
        return new orvane::TPrintRelay(hooks);
    }();
    return *relay;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& relay = Relay();
    // Views into the input: a chunk message is up to 100 KB, and copies of
    // it (freshly allocated, then held in the sanitizer's quarantine) cost
    // more than the relay itself.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\xFF', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view message = all.substr(start, end - start);
        if (!message.empty() && message[0] == '|') {
            const orvane::TTextFrame f(message);
            if (f.Command() == "CRMFTP")
                relay.ReceiveAnnouncement("h1", f.Field(2), f.Field(3), f.Field(4));
            else if (f.Command() == "AFTP")
                relay.AbortFromPeer("h1");
        } else if (const auto c = orvane::ParsePrintChunk(message)) {
            relay.ReceiveChunk("h1", c->idFile, c->chunk, c->numChunks,
                               static_cast<int64_t>(c->data.size()), c->checksum, c->data);
        }
        start = end + 1;
    }
    return 0;
}
