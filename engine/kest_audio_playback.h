// A playback stream on the sound server for the engine's playout thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

namespace kest {

// One connection to the server and one playback stream on it, driven by a
// main loop of the calling thread. No call waits longer than a poll of 10 ms.
class PulsePlayback {
  public:
    struct Settings {
        pa_sample_spec spec;
        pa_buffer_attr buffer;
        std::chrono::milliseconds openTimeout;
        const char* client;  // the name the server shows
    };
    explicit PulsePlayback(const Settings& settings) : _s(settings) {}
    ~PulsePlayback() { Close(); }

    // Connects and opens the stream on `device` (empty: the default output).
    // False, with `error`, on failure, after the open timeout, or when `stop` is set.
    bool Open(const std::string& device, const std::atomic<bool>& stop, std::string& error) {
        _loop = pa_mainloop_new();
        if (!_loop) {
            error = "no main loop";
            return false;
        }
        _ctx = pa_context_new(pa_mainloop_get_api(_loop), _s.client);
        if (!_ctx || pa_context_connect(_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = _ctx ? pa_strerror(pa_context_errno(_ctx)) : "no context";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + _s.openTimeout;
        auto wait = [&](auto&& done, auto&& bad) {
            while (!done()) {
                if (bad() || stop || std::chrono::steady_clock::now() > deadline)
                    return false;
                if (!Iterate())
                    return false;
            }
            return true;
        };
        if (!wait([&] { return pa_context_get_state(_ctx) == PA_CONTEXT_READY; },
                  [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(_ctx)); })) {
            error = stop ? "stopped" : Error("the server did not answer");
            return false;
        }
        _stream = pa_stream_new(_ctx, "remote computer", &_s.spec, nullptr);
        if (!_stream) {
            error = Error("no stream");
            return false;
        }
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(_stream, device.empty() ? nullptr : device.c_str(),
                                       &_s.buffer, flags, nullptr, nullptr) < 0) {
            error = Error("stream not connected");
            return false;
        }
        if (!wait([&] { return pa_stream_get_state(_stream) == PA_STREAM_READY; },
                  [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(_stream)); })) {
            error = stop ? "stopped" : Error("the stream did not open");
            return false;
        }
        return true;
    }

    // Bytes the server takes now; false once the connection or stream failed.
    bool Writable(size_t& bytes) {
        if (!Good())
            return false;
        const size_t n = pa_stream_writable_size(_stream);
        if (n == static_cast<size_t>(-1))
            return false;
        bytes = n;
        return true;
    }
    bool Write(const void* data, size_t bytes) {
        return pa_stream_write(_stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
    }
    // Waits for the server at most 10 ms and handles what it said.
    bool Iterate() {
        if (pa_mainloop_prepare(_loop, 10000) < 0 || pa_mainloop_poll(_loop) < 0 ||
            pa_mainloop_dispatch(_loop) < 0)
            return false;
        return true;
    }
    bool Good() const {
        return _ctx && _stream && pa_context_get_state(_ctx) == PA_CONTEXT_READY &&
               pa_stream_get_state(_stream) == PA_STREAM_READY;
    }
    // Milliseconds of sound queued before the speaker; -1 when not known.
    int LatencyMs() {
        pa_usec_t usec = 0;
        int negative = 0;
        if (!_stream || pa_stream_get_latency(_stream, &usec, &negative) < 0)
            return -1;
        return negative ? 0 : static_cast<int>(std::min<pa_usec_t>(usec / 1000, 1000));
    }
    std::string Error(const std::string& fallback) const {
        const int code = _ctx ? pa_context_errno(_ctx) : 0;
        return code ? std::string(pa_strerror(code)) : fallback;
    }

    void Close() {
        if (_stream) {
            pa_stream_disconnect(_stream);
            pa_stream_unref(_stream);
            _stream = nullptr;
        }
        if (_ctx) {
            pa_context_disconnect(_ctx);
            pa_context_unref(_ctx);
            _ctx = nullptr;
        }
        if (_loop) {
            pa_mainloop_free(_loop);
            _loop = nullptr;
        }
    }

  private:
    const Settings _s;
    pa_mainloop* _loop = nullptr;
    pa_context* _ctx = nullptr;
    pa_stream* _stream = nullptr;
};

}  // namespace kest
