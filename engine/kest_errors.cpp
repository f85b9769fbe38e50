#include "engine/kest_errors.h"

#include <atomic>

#include "engine/kest_api.h"
#include "engine/kest_internal.h"

namespace kest {

namespace {
std::atomic<EngineErrorCallback> g_callback{nullptr};
}  // namespace

void ReportError(const std::string& text) {
    if (EngineErrorCallback cb = g_callback.load())
        cb(text.c_str());
}

}  // namespace kest

extern "C" void rtc_set_error_callback(EngineErrorCallback callback) {
    kest::g_callback = callback;
}

// How many handles are alive: what the tests read to see that a closed
// session released everything it held.
extern "C" int64_t rtc_debug_live_handles(void) {
    return static_cast<int64_t>(kest::Handles().Count());
}
