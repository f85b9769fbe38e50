// Codec reordering of an SDP: never crashes, and every m=video line keeps the
// same payload types (only their order may change).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rtc/sdp_reorder.h"

namespace {

// The sorted payload types of each m=video line: a line ends at LF (one CR
// before it dropped), its words are cut at white space. Views, not streams:
// a string stream copies the whole text and every line again.
std::vector<std::vector<std::string_view>> VideoPayloads(std::string_view sdp) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::vector<std::vector<std::string_view>> all;
    for (std::size_t start = 0; start < sdp.size();) {
        std::size_t lf = sdp.find('\n', start);
        if (lf == std::string_view::npos)
            lf = sdp.size();
        std::string_view line = sdp.substr(start, lf - start);
        start = lf + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, 7) != "m=video")
            continue;
        std::vector<std::string_view> payloads;
        std::size_t word = 0;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && space(line[i]))
                ++i;
            const std::size_t from = i;
            while (i < line.size() && !space(line[i]))
                ++i;
            if (i > from && word++ >= 3)
                payloads.push_back(line.substr(from, i - from));
        }
        // Any strict order serves, as both sides are sorted the same way: by
        // length, then a short token as one integer (a memcmp per comparison
        // went through the fuzzer's comparison hooks and cost as much as the
        // reordering itself).
        const auto key = [](std::string_view t) {
            std::uint64_t k = 0;
            for (std::size_t i = 0; i < t.size() && i < 8; ++i)
                k = (k << 8) | static_cast<unsigned char>(t[i]);
            return k;
        };
        std::sort(payloads.begin(), payloads.end(), [&](std::string_view a, std::string_view b) {
            if (a.size() != b.size())
                return a.size() < b.size();
            if (a.size() <= 8)
                return key(a) < key(b);
            return a < b;
        });
        all.push_back(std::move(payloads));
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto codec = static_cast<orvane::TVideoCodec>(data[0] % 5);
    const std::string_view sdp(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string out = orvane::ReorderVideoCodecs(sdp, orvane::CodecOrderFor(codec));
    if (VideoPayloads(out) != VideoPayloads(sdp))
        std::abort();
    return 0;
}
