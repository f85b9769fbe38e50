#include "engine/kest_errors.h"

#include <atomic>

#include "engine/kest_api.h"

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
