// Codec reordering of an SDP: never crashes, and every m=video line keeps the
// same payload types (only their order may change).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "rtc/sdp_reorder.h"

namespace {

// The sorted payload types of each m=video line.
std::vector<std::vector<std::string>> VideoPayloads(const std::string& sdp) {
    std::vector<std::vector<std::string>> all;
    std::istringstream in(sdp);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("m=video", 0) != 0)
            continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        std::vector<std::string> payloads(w.size() > 3 ? w.begin() + 3 : w.end(), w.end());
        std::sort(payloads.begin(), payloads.end());
        all.push_back(payloads);
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto codec = static_cast<orvane::TVideoCodec>(data[0] % 5);
    const std::string sdp(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string out = orvane::ReorderVideoCodecs(sdp, orvane::CodecOrderFor(codec));
    if (VideoPayloads(out) != VideoPayloads(sdp))
        std::abort();
    return 0;
}
