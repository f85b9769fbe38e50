// Codec reordering of an SDP: never crashes, and every m=video line keeps the
// same payload types (only their order may change).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rtc/sdp_reorder.h"
#include "rtc/sdp_sections.h"

namespace {

// The sorted payload types of each m=video line, read as the reordering reads
// them: a line ends at LF (the CRs before it dropped; the text after the last
// LF is a line as it stands), "m=video" in any case starts it, and it is cut
// at spaces into words, of which the first three are kept in place. The CRs
// a word ends with are not counted: a word moved to the end of its line gives
// them to the line's ending. Views, not copies: this runs twice per input.
std::vector<std::vector<std::string_view>> VideoPayloads(std::string_view sdp) {
    const auto isVideoLine = [](std::string_view line) {
        static constexpr std::string_view kVideo = "m=video";
        if (line.size() < kVideo.size())
            return false;
        for (std::size_t i = 0; i < kVideo.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(line[i])) != kVideo[i])
                return false;
        return true;
    };
    std::vector<std::vector<std::string_view>> all;
    for (std::size_t start = 0; start < sdp.size();) {
        std::size_t lf = sdp.find('\n', start);
        const bool ended = lf != std::string_view::npos;
        if (!ended)
            lf = sdp.size();
        std::string_view line = sdp.substr(start, lf - start);
        start = lf + 1;
        while (ended && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!isVideoLine(line))
            continue;
        std::vector<std::string_view> payloads;
        std::size_t word = 0;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            const std::size_t from = i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            if (i == from || word++ < 3)
                continue;
            std::string_view payload = line.substr(from, i - from);
            while (!payload.empty() && payload.back() == '\r')
                payload.remove_suffix(1);
            if (!payload.empty())
                payloads.push_back(payload);
        }
        // Any strict order serves, as both sides are sorted the same way: by
        // length, then a short word as one integer. A memcmp per comparison
        // went through the fuzzer's memcmp hook, which runs even here.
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
    const auto payloads = VideoPayloads(sdp);
    if (VideoPayloads(out) != payloads)
        std::abort();
    // The fast ordering gives what the element-by-element rule gives (that
    // one is quadratic: only on short lines).
    if (std::all_of(payloads.begin(), payloads.end(),
                    [](const auto& line) { return line.size() <= 256; }) &&
        out != orvane::ReorderVideoCodecs(sdp, orvane::CodecOrderFor(codec),
                                          orvane::TSortPath::Insertion))
        std::abort();
    // What an answer refused of the host's offer reaches the screen: bounded whatever the offer.
    for (const auto& refused : orvane::RefusedSections(std::string(sdp), out))
        if (refused.Codecs.size() > 8 || refused.Mid.size() > 32)
            std::abort();
    // No ICE password survives the redaction of an engine error.
    const std::string redacted = orvane::RedactSdpSecrets(std::string(sdp));
    for (std::size_t at = redacted.find("ice-pwd:"); at != std::string::npos;
         at = redacted.find("ice-pwd:", at + 1))
        if (redacted.compare(at + 8, 3, "***") != 0)
            std::abort();
    return 0;
}
