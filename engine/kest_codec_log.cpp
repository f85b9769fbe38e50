// The H.264 encoder inside the WebRTC library writes its warnings straight to
// the terminal. Every encoder the library creates passes through here (the
// link wraps WelsCreateSVCEncoder) and gets a trace callback that sends those
// messages to the engine's log instead, where the library's own messages go.

#include <string>

#include "engine/kest_internal.h"
#include "third_party/openh264/src/codec/api/svc/codec_api.h"

namespace {

void ToEngineLog(void*, int level, const char* text) {
    if (!text)
        return;
    std::string line = std::string("[openh264] ") + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    kest::Log(level <= WELS_LOG_ERROR ? 2 : level <= WELS_LOG_WARNING ? 1 : 0, line);
}

}  // namespace

extern "C" {

int __real_WelsCreateSVCEncoder(ISVCEncoder** encoder);

int __wrap_WelsCreateSVCEncoder(ISVCEncoder** encoder) {
    const int rc = __real_WelsCreateSVCEncoder(encoder);
    if (rc == 0 && encoder && *encoder) {
        WelsTraceCallback callback = &ToEngineLog;
        (*encoder)->SetOption(ENCODER_OPTION_TRACE_CALLBACK, &callback);
    }
    return rc;
}

}  // extern "C"
