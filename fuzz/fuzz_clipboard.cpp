// Clipboard messages as the peer receives them: the input is cut into pieces
// at each 0xFF byte and each piece goes through the peer's receive path in
// order. A piece that starts with a clipboard tag ("4" text, "9" file
// description, "C" a piece of a long text) goes as it is, any other as a
// tag-"4" text, so that prefixes, lengths, encodings and orders vary. The
// desktop control hands each text on to the window, which records it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/session_fixture.h"
#include "rtc/peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& s = orvane::fuzz::Session();
    static auto peer = std::dynamic_pointer_cast<orvane::TPeer>(s.peer);
    static std::string last;
    s.control->OnReceiveClipboard = [](const orvane::IPeerPtr&, const std::string& kind,
                                       const std::string& text) { last = kind + text; };
    const std::string all(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\xFF', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string raw = all.substr(start, end - start);
        const bool tagged = !raw.empty() && (raw[0] == '4' || raw[0] == '9' || raw[0] == 'C');
        const std::string piece = tagged ? raw : "4" + raw;
        peer->ReceiveMessage(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        start = end + 1;
    }
    // An empty last piece ends a text in pieces that the input left open.
    // Otherwise its pieces gathered over the whole run (up to the 4 MB the
    // peer keeps), and every later piece decoded all of them again: a run
    // fell from 16 000 to 1 500 inputs a second. The limit itself has its
    // unit test.
    static const std::string close("C\0E\0", 4);
    peer->ReceiveMessage(reinterpret_cast<const uint8_t*>(close.data()), close.size());
    return 0;
}
