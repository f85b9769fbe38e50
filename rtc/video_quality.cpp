#include "rtc/video_quality.h"

#include <array>

namespace orvane {

namespace {

constexpr std::array<TVRTCVideoQualityParameter, 6> kPresets = {{
    {5, 30, 1000000, 5000000, 300000},    // VQ_NONE
    {1, 5, 300000, 800000, 200000},       // VQ_Poor
    {2, 10, 800000, 1500000, 400000},     // VQ_Lower
    {10, 15, 1500000, 2000000, 1000000},  // VQ_Medium
    {10, 30, 2000000, 3000000, 1000000},  // VQ_Highest
    {15, 30, 5000000, 8000000, 3000000},  // VQ_Ultra
}};

constexpr std::array<const char*, 6> kNames = {"VQ_NONE",   "VQ_Poor",    "VQ_Lower",
                                               "VQ_Medium", "VQ_Highest", "VQ_Ultra"};

}  // namespace

TVRTCVideoQualityParameter GetVideoParameters(int level) {
    // The table is constant: reads need no lock.
    if (level < 0 || level >= static_cast<int>(kPresets.size()))
        return kPresets[VQ_NONE];
    return kPresets[level];
}

std::optional<TVRTCVideoQualty> VideoQualityFromName(const std::string& name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i])
            return static_cast<TVRTCVideoQualty>(i);
    return std::nullopt;
}

std::string VideoQualityName(TVRTCVideoQualty level) {
    const int i = static_cast<int>(level);
    return (i >= 0 && i < static_cast<int>(kNames.size())) ? kNames[i] : kNames[0];
}

std::string MakeIceUrl(const std::string& type, const std::string& host, int port,
                       const std::string& transport) {
    std::string url = type + ":" + host;
    if (port != 0)
        url += ":" + std::to_string(port);
    if (!transport.empty())
        url += "?transport=" + transport;
    return url;
}

}  // namespace orvane
