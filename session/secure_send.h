#pragma once
// Sending a pack to a peer with retries: every 50 ms until the time-out,
// except for an unknown or closed peer or an unknown pack type, which fail
// at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/shared_types.h"
#include "rtc/peer.h"

namespace orvane {

inline constexpr int kTextCommandTimeoutMs = 3000;
inline constexpr std::size_t kClipboardTextLimit = 63000;
inline constexpr std::chrono::milliseconds kSendRetryPause{50};

struct TSendContext {
    std::function<IPeerPtr(const std::string& id)> findPeer;
    std::function<void(const std::string& line, bool error)> log;
    // Injectable for tests; default to the real clock and sleep.
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> now;
};

// `msgTxt` is used for PkT_TXT, `msgData` for every other type. With
// `createDataChannel` and PkT_FileChunk a new ordered transfer channel is
// opened (once) and its handle returned in `dataChannel`.
bool SecureSendPackToPeer(const TSendContext& ctx, const std::string& idPeer, int sendType,
                          const std::string& msgTxt, uint64_t& dataChannel, bool createDataChannel,
                          const std::string& msgData, int msTimeOut);

}  // namespace orvane
