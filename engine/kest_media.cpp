// Streams, tracks, the frame path to the program, and the program-fed video
// source of the sending side.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "engine/frame_delta.h"
#include "engine/kest_internal.h"
#include "media/base/adapted_video_track_source.h"
#include "modules/desktop_capture/desktop_capture_options.h"
#include "modules/desktop_capture/desktop_capturer.h"
#include "modules/desktop_capture/desktop_frame.h"
#include "rtc_base/time_utils.h"
#include "third_party/libyuv/include/libyuv/convert_argb.h"
#include "third_party/libyuv/include/libyuv/convert_from_argb.h"

namespace kest {

// Hands each decoded frame to the program as blue, green, red, alpha bytes,
// turned upright. The previous decoded picture is kept beside its conversion:
// of a picture of the same size only the blocks that differ from it are
// converted again, and a renderer that asks for it is told which blocks those
// were, so that it need not compare the pictures again itself.
//
// The frame comes from the other side and may be hostile: its size is capped
// before anything is allocated for it, and nothing thrown here reaches
// libwebrtc's thread (an exception there ends the process).
class FrameSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
  public:
    explicit FrameSink(const VideoRendererCallback& plain)
        : cb{plain.arg, nullptr, nullptr}, _plain(plain.render_frame) {}
    explicit FrameSink(const VideoRendererCallbackEx& ex) : cb(ex) {}
    explicit FrameSink(const VideoRendererCallbackDelta& delta)
        : cb{delta.arg, nullptr, delta.frame_dropped}, _delta(delta.render_frame) {}

    void OnFrame(const webrtc::VideoFrame& frame) override {
        try {
            Deliver(frame);
        } catch (const std::exception& e) {
            Forget();
            Dropped(std::string("frame not shown: ") + e.what());
        } catch (...) {
            Forget();
            Dropped("frame not shown: unknown failure");
        }
    }

    bool Matches(void* arg, const void* renderFrame) const {
        const void* own = _plain   ? reinterpret_cast<const void*>(_plain)
                          : _delta ? reinterpret_cast<const void*>(_delta)
                                   : reinterpret_cast<const void*>(cb.render_frame);
        return cb.arg == arg && own == renderFrame;
    }

    VideoRendererCallbackEx cb;

  private:
    void Deliver(const webrtc::VideoFrame& frame) {
        if (!_plain && !_delta && !cb.render_frame)
            return;
        const int sentW = frame.width(), sentH = frame.height();
        if (sentW > RTC_MAX_FRAME_SIDE || sentH > RTC_MAX_FRAME_SIDE) {
            Dropped("frame of " + std::to_string(sentW) + "x" + std::to_string(sentH) +
                    " refused: larger than " + std::to_string(RTC_MAX_FRAME_SIDE) + "x" +
                    std::to_string(RTC_MAX_FRAME_SIDE));
            return;
        }
        rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
        if (!i420) {
            Dropped("frame of " + std::to_string(sentW) + "x" + std::to_string(sentH) +
                    " not shown: it could not be converted to I420");
            return;
        }
        const webrtc::VideoRotation rotation = frame.rotation();
        if (rotation != webrtc::kVideoRotation_0)
            i420 = webrtc::I420Buffer::Rotate(*i420, rotation);
        const int w = i420->width(), h = i420->height();
        if (w <= 0 || h <= 0)
            return;
        const I420View after = View(*i420);
        _rects.clear();
        bool whole = true;
        if (_previous && _previous->width() == w && _previous->height() == h) {
            whole = false;
            ForEachChangedRun(View(*_previous), after, [&](const DeltaRect& r) {
                Convert(after, r);
                if (_delta)
                    _rects.insert(_rects.end(), {r.x, r.y, r.width, r.height});
            });
        } else {
            _pixels.resize(static_cast<size_t>(w) * h * 4);
            Convert(after, DeltaRect{0, 0, w, h});
        }
        // Held, not copied: the decoder's pool hands out only buffers nobody holds.
        _previous = i420;
        _lastDrop.clear();  // the next failure is news again
        RenderCallbackScope inCallback;
        if (_plain)
            _plain(cb.arg, _pixels.data(), w, h);
        else if (_delta)
            _delta(cb.arg, _pixels.data(), w, h, static_cast<int>(rotation), _rects.data(),
                   whole ? -1 : static_cast<int>(_rects.size() / 4));
        else
            cb.render_frame(cb.arg, _pixels.data(), w, h, static_cast<int>(rotation));
    }

    // Logged and told once for a run of frames failing the same way.
    void Dropped(const std::string& reason) {
        const std::string kind = reason.substr(0, reason.find(':'));
        if (kind == _lastDrop)
            return;
        _lastDrop = kind;
        Log(2, reason);
        if (cb.frame_dropped) {
            RenderCallbackScope inCallback;
            cb.frame_dropped(cb.arg, reason.c_str());
        }
    }

    // A failure half-way may have left the conversion partly written: the next
    // frame is converted, and handed over, whole.
    void Forget() { _previous = nullptr; }

    void (*_plain)(void*, const uint8_t*, int, int) = nullptr;
    void (*_delta)(void*, const uint8_t*, int, int, int, const int32_t*, int) = nullptr;
    std::vector<int32_t> _rects;  // x, y, width, height of each run converted again
    std::string _lastDrop;

    static I420View View(const webrtc::I420BufferInterface& b) {
        return I420View{b.DataY(),   b.DataU(),   b.DataV(), b.StrideY(),
                        b.StrideU(), b.StrideV(), b.width(), b.height()};
    }

    // `r` starts on even coordinates: its chroma samples are those of the whole picture's
    // conversion.
    void Convert(const I420View& in, const DeltaRect& r) {
        const int stride = in.width * 4;
        libyuv::I420ToARGB(
            in.y + static_cast<int64_t>(r.y) * in.strideY + r.x, in.strideY,
            in.u + static_cast<int64_t>(r.y / 2) * in.strideU + r.x / 2, in.strideU,
            in.v + static_cast<int64_t>(r.y / 2) * in.strideV + r.x / 2, in.strideV,
            _pixels.data() + static_cast<int64_t>(r.y) * stride + static_cast<int64_t>(r.x) * 4,
            stride, r.width, r.height);
    }

    // One per sink: frames of one track come one at a time.
    std::vector<uint8_t> _pixels;  // the conversion of `_previous`
    rtc::scoped_refptr<webrtc::I420BufferInterface> _previous;
};

// RemoveSink waits for a frame being delivered to finish: never call it
// with sinksMutex held.
VideoTrack::~VideoTrack() {
    std::vector<std::unique_ptr<FrameSink>> doomed;
    {
        std::lock_guard lock(sinksMutex);
        doomed.swap(sinks);
    }
    for (auto& s : doomed)
        if (track)
            track->RemoveSink(s.get());
}

namespace {

// A source the program feeds with pictures of a screen.
class ProgramSource : public rtc::AdaptedVideoTrackSource {
  public:
    ProgramSource() : rtc::AdaptedVideoTrackSource(/*required_alignment=*/2) {}

    void Push(const uint8_t* pixels, int width, int height, int stride,
              webrtc::VideoRotation rotation = webrtc::kVideoRotation_0) {
        const int64_t now = rtc::TimeMicros();
        int adaptedW = width, adaptedH = height, cropW = 0, cropH = 0, cropX = 0, cropY = 0;
        if (!AdaptFrame(width, height, now, &adaptedW, &adaptedH, &cropW, &cropH, &cropX, &cropY))
            return;  // dropped to honour the frame-rate limit
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
        libyuv::ARGBToI420(pixels, stride, buffer->MutableDataY(), buffer->StrideY(),
                           buffer->MutableDataU(), buffer->StrideU(), buffer->MutableDataV(),
                           buffer->StrideV(), width, height);
        rtc::scoped_refptr<webrtc::VideoFrameBuffer> out = buffer;
        if (adaptedW != width || adaptedH != height) {
            auto scaled = webrtc::I420Buffer::Create(adaptedW, adaptedH);
            scaled->CropAndScaleFrom(*buffer, cropX, cropY, cropW, cropH);
            out = scaled;
        }
        OnFrame(webrtc::VideoFrame::Builder()
                    .set_video_frame_buffer(out)
                    .set_timestamp_us(now)
                    .set_rotation(rotation)
                    .build());
    }

    // Frames pushed faster than this are dropped by AdaptFrame.
    void SetMaxFps(int fps) {
        video_adapter()->OnOutputFormatRequest(absl::nullopt, absl::nullopt, fps);
    }

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return true; }
    absl::optional<bool> needs_denoising() const override { return false; }
};

struct VideoSource : Object {
    rtc::scoped_refptr<ProgramSource> source;
    virtual void SetFps(int fps) { source->SetMaxFps(fps); }
};

// An X display's screen, captured on a thread of its own at a steady rate
// and fed into a program source.
struct ScreenSource : VideoSource, webrtc::DesktopCapturer::Callback {
    ScreenSource(std::string display, int fps) : _display(std::move(display)), _fps(fps) {}
    ~ScreenSource() override {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
    }

    bool Start() {
        std::promise<bool> started;
        auto ready = started.get_future();
        _thread = std::thread([this, &started] { Run(started); });
        return ready.get();
    }

    void SetFps(int fps) override {
        _fps = fps;
        VideoSource::SetFps(fps);
    }

    void OnCaptureResult(webrtc::DesktopCapturer::Result result,
                         std::unique_ptr<webrtc::DesktopFrame> frame) override {
        if (result != webrtc::DesktopCapturer::Result::SUCCESS || !frame)
            return;
        source->Push(frame->data(), frame->size().width(), frame->size().height(), frame->stride());
    }

  private:
    void Run(std::promise<bool>& started) {
        webrtc::DesktopCaptureOptions options;
        options.set_x_display(webrtc::SharedXDisplay::Create(_display));
        std::unique_ptr<webrtc::DesktopCapturer> capturer =
            options.x_display() ? webrtc::DesktopCapturer::CreateScreenCapturer(options) : nullptr;
        started.set_value(capturer != nullptr);
        if (!capturer)
            return;
        capturer->Start(this);
        auto next = std::chrono::steady_clock::now();
        while (!_stop) {
            capturer->CaptureFrame();
            // Read each turn: the rate may change while the call runs.
            next += std::chrono::microseconds(1000000 / std::max(1, _fps.load()));
            std::this_thread::sleep_until(next);
        }
    }

    std::string _display;
    std::atomic<int> _fps;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// The program has no call that releases a track, so a track of a remote
// stream is released with its connection, as the stream is. Otherwise every
// reconnection would keep the old track, its renderer and the renderer's
// picture buffer until the process ends.
rtc_handle AddTrackOf(const Stream& stream, std::shared_ptr<Object> track) {
    const rtc_handle h = Handles().Add(std::move(track));
    if (auto owner = stream.owner.lock(); owner && !owner->Add(h)) {
        Handles().Remove(h);  // the connection closed meanwhile
        return 0;
    }
    return h;
}

}  // namespace
}  // namespace kest

namespace kest {
namespace {

template <class Callback>
int AddRenderer(rtc_handle track, const Callback* callback) {
    if (RefusedInRenderCallback())  // adding a sink takes the frame lock
        return 0;
    auto t = Handles().Get<VideoTrack>(track);
    if (!t || !t->track || !callback || !callback->render_frame)
        return 0;
    auto sink = std::make_unique<FrameSink>(*callback);
    FrameSink* raw = sink.get();
    {
        std::lock_guard lock(t->sinksMutex);
        t->sinks.push_back(std::move(sink));
    }
    t->track->AddOrUpdateSink(raw, rtc::VideoSinkWants());
    return 1;
}

int RemoveRenderer(rtc_handle track, void* arg, const void* renderFrame) {
    if (RefusedInRenderCallback())
        return 0;
    auto t = Handles().Get<VideoTrack>(track);
    if (!t || !t->track)
        return 0;
    std::unique_ptr<FrameSink> doomed;
    {
        std::lock_guard lock(t->sinksMutex);
        for (auto it = t->sinks.begin(); it != t->sinks.end(); ++it) {
            if ((*it)->Matches(arg, renderFrame)) {
                doomed = std::move(*it);
                t->sinks.erase(it);
                break;
            }
        }
    }
    if (!doomed)
        return 0;
    t->track->RemoveSink(doomed.get());  // waits for a frame in delivery
    return 1;
}

}  // namespace
}  // namespace kest

using namespace kest;

extern "C" {

void rtc_destroy_stream(rtc_handle stream) {
    if (Handles().Get<Stream>(stream))
        Handles().Remove(stream);
}

rtc_handle rtc_get_videotrack(rtc_handle stream, int index) {
    auto s = Handles().Get<Stream>(stream);
    if (!s || !s->stream || index < 0)
        return 0;
    auto tracks = s->stream->GetVideoTracks();
    if (static_cast<size_t>(index) >= tracks.size())
        return 0;
    auto t = std::make_shared<VideoTrack>();
    t->track = tracks[index];
    return AddTrackOf(*s, t);
}

rtc_handle rtc_get_audiotrack(rtc_handle stream, int index) {
    auto s = Handles().Get<Stream>(stream);
    if (!s || !s->stream)
        return 0;
    auto tracks = s->stream->GetAudioTracks();
    // Audio tracks are counted after the video track: index 1 is the first.
    const int i = index > 0 ? index - 1 : 0;
    if (static_cast<size_t>(i) >= tracks.size())
        return 0;
    auto t = std::make_shared<AudioTrack>();
    t->track = tracks[i];
    return AddTrackOf(*s, t);
}

int rtc_add_renderer(rtc_handle track, const VideoRendererCallback* callback) {
    return AddRenderer(track, callback);
}

int rtc_add_renderer_ex(rtc_handle track, const VideoRendererCallbackEx* callback) {
    return AddRenderer(track, callback);
}

int rtc_add_renderer_delta(rtc_handle track, const VideoRendererCallbackDelta* callback) {
    return AddRenderer(track, callback);
}

int rtc_remove_renderer_delta(rtc_handle track, const VideoRendererCallbackDelta* callback) {
    if (!callback)
        return 0;
    return RemoveRenderer(track, callback->arg,
                          reinterpret_cast<const void*>(callback->render_frame));
}

int rtc_remove_renderer(rtc_handle track, const VideoRendererCallback* callback) {
    if (!callback)
        return 0;
    return RemoveRenderer(track, callback->arg,
                          reinterpret_cast<const void*>(callback->render_frame));
}

int rtc_remove_renderer_ex(rtc_handle track, const VideoRendererCallbackEx* callback) {
    if (!callback)
        return 0;
    return RemoveRenderer(track, callback->arg,
                          reinterpret_cast<const void*>(callback->render_frame));
}

int rtc_track_setstate(rtc_handle track, int state) {
    if (auto a = Handles().Get<AudioTrack>(track))
        return a->track->set_enabled(state != 0) ? 1 : 0;
    if (auto v = Handles().Get<VideoTrack>(track))
        return v->track->set_enabled(state != 0) ? 1 : 0;
    return 0;
}

rtc_handle rtc_create_local_stream(rtc_handle factory, const char* label) {
    auto f = Handles().Get<Factory>(factory);
    if (!f || !label)
        return 0;
    auto s = std::make_shared<Stream>();
    s->stream = f->factory->CreateLocalMediaStream(label);
    return s->stream ? Handles().Add(s) : 0;
}

rtc_handle rtc_create_virtual_video_source(rtc_handle factory) {
    if (!Handles().Get<Factory>(factory))
        return 0;
    auto s = std::make_shared<VideoSource>();
    s->source = rtc::make_ref_counted<ProgramSource>();
    return Handles().Add(s);
}

int rtc_push_frame(rtc_handle source, const uint8_t* pixels, int width, int height, int stride) {
    auto s = Handles().Get<VideoSource>(source);
    if (!s || !pixels || width <= 0 || height <= 0)
        return 0;
    if (stride == 0)
        stride = width * 4;
    if (stride < width * 4)
        return 0;
    s->source->Push(pixels, width, height, stride);
    return 1;
}

int rtc_push_frame_rotated(rtc_handle source, const uint8_t* pixels, int width, int height,
                           int stride, int rotation) {
    auto s = Handles().Get<VideoSource>(source);
    if (!s || !pixels || width <= 0 || height <= 0)
        return 0;
    if (stride == 0)
        stride = width * 4;
    if (stride < width * 4)
        return 0;
    webrtc::VideoRotation r;
    switch (rotation) {
        case 0:
            r = webrtc::kVideoRotation_0;
            break;
        case 90:
            r = webrtc::kVideoRotation_90;
            break;
        case 180:
            r = webrtc::kVideoRotation_180;
            break;
        case 270:
            r = webrtc::kVideoRotation_270;
            break;
        default:
            return 0;
    }
    s->source->Push(pixels, width, height, stride, r);
    return 1;
}

rtc_handle rtc_create_screen_source(rtc_handle factory, const char* display, int fps) {
    if (!Handles().Get<Factory>(factory))
        return 0;
    auto s = std::make_shared<ScreenSource>(display ? display : "", fps);
    s->source = rtc::make_ref_counted<ProgramSource>();
    if (!s->Start())
        return 0;
    return Handles().Add(s);
}

int rtc_set_fps(rtc_handle source, int fps) {
    auto s = Handles().Get<VideoSource>(source);
    if (!s || fps < 1 || fps > 120)
        return -1;
    s->SetFps(fps);
    return 0;
}

void rtc_destroy_video_source(rtc_handle source) {
    if (Handles().Get<VideoSource>(source))
        Handles().Remove(source);
}

rtc_handle rtc_create_video_track(rtc_handle factory, const char* label, rtc_handle source) {
    auto f = Handles().Get<Factory>(factory);
    auto s = Handles().Get<VideoSource>(source);
    if (!f || !s || !label)
        return 0;
    auto t = std::make_shared<VideoTrack>();
    t->track = f->factory->CreateVideoTrack(label, s->source.get());
    if (!t->track)
        return 0;
    // Screen content: the encoder keeps text sharp rather than motion smooth.
    t->track->set_content_hint(webrtc::VideoTrackInterface::ContentHint::kText);
    return Handles().Add(t);
}

int rtc_stream_add_track(rtc_handle stream, rtc_handle track) {
    auto s = Handles().Get<Stream>(stream);
    if (!s)
        return 0;
    bool added = false;
    if (auto a = Handles().Get<AudioTrack>(track))
        added = s->stream->AddTrack(a->track);
    else if (auto t = Handles().Get<VideoTrack>(track))
        added = s->stream->AddTrack(t->track);
    if (!added)
        return 0;
    std::lock_guard lock(s->tracksMutex);
    s->localTracks.push_back(track);
    return 1;
}

}  // extern "C"
