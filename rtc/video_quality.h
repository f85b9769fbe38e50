#pragma once
// How a call is set up: the quality presets, the video and connection
// constraints, and the ICE servers.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

enum TVRTCVideoQualty { VQ_NONE = 0, VQ_Poor, VQ_Lower, VQ_Medium, VQ_Highest, VQ_Ultra };

struct TVRTCVideoQualityParameter {
    int MinFramerate = 0;
    int MaxFramerate = 0;
    int StartBitRate = 0;  // bits per second, as the engine takes them
    int MaxBitRate = 0;
    int MinBitRate = 0;
    bool operator==(const TVRTCVideoQualityParameter&) const = default;
};

// The preset row of a level; a level without a row gives the VQ_NONE row.
TVRTCVideoQualityParameter GetVideoParameters(int level);

// "VQ_Poor" ... "VQ_Ultra" (and "VQ_NONE"); nullopt for any other text.
std::optional<TVRTCVideoQualty> VideoQualityFromName(const std::string& name);
std::string VideoQualityName(TVRTCVideoQualty level);

struct TVideoConstraints {
    int MaxWidth = 0;
    int MaxFramerate = 0;
    int MinFramerate = 0;
    int MaxHeight = 0;
    int MinBitRate = 0;
    int MaxBitRate = 0;
    int StartBitRate = 0;

    void Apply(const TVRTCVideoQualityParameter& p) {
        MinFramerate = p.MinFramerate;
        MaxFramerate = p.MaxFramerate;
        StartBitRate = p.StartBitRate;
        MaxBitRate = p.MaxBitRate;
        MinBitRate = p.MinBitRate;
    }
};

struct TPeerConnectionConstraints {
    bool ReceiveAudio = true;
    bool ReceiveVideo = true;
    bool DtlsSrtpKeyAgreement = true;
};

struct TIceServer {
    std::string Url;
    std::string UserName;
    std::string Password;
};

using TIceServers = std::vector<TIceServer>;

// type ":" host, then ":" port when it is not 0, then "?transport=" transport
// when one is named.
std::string MakeIceUrl(const std::string& type, const std::string& host, int port,
                       const std::string& transport);

}  // namespace orvane
