// The recorder behind the seven entry points: one encoder and one output file
// per instance, on FFmpeg's libavcodec, libavformat and libswscale.
//
// Pictures are timed by the wall clock from the start of the recording: a picture
// gets the frame slot of the moment it arrives, so a screen that stops changing
// leaves a gap that players fill with the last picture, and the video keeps real
// time. A picture that arrives within the slot of the previous one takes the next
// slot (at most one slot ahead); further ones in the same slot are skipped.

#include "recorder/kest_video_rec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Upper bound for the fps argument; the encoder's time base is 1/fps, so fps also sets the slot
// length.
constexpr int kMaxFps = 120;
// Bitrate range accepted by VideoRecStartRecordingVideo, in bits per second.
constexpr int kMinBitrate = 10'000;
constexpr int kMaxBitrate = 200'000'000;

// Only a dot in the last path component counts, so "/a.b/movie" has no extension, while "Clip.MP4"
// gives ".mp4".
std::string LowerExtension(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// One recording: the output file, the encoder, the scaler from the caller's pictures.
class TRecording {
  public:
    // Running Close again after an explicit Close does nothing harmful: every pointer is null and
    // _headerWritten is false by then.
    ~TRecording() { Close(false); }

    // Any failure returns with the parts made so far still held; the caller frees them with
    // Close(false).
    int32_t Open(const std::string& fileName, int width, int height, int fps, int bitrate) {
        _srcWidth = width;
        _srcHeight = height;
        _fps = fps;
        const std::string ext = LowerExtension(fileName);
        const bool modern = ext == ".mp4" || ext == ".mkv";
        // Any other extension, or none, gets the ASF container with the WMV2 encoder.
        const char* muxer = ext == ".mp4" ? "mp4" : ext == ".mkv" ? "matroska" : "asf";
        if (avformat_alloc_output_context2(&_fmt, nullptr, muxer, fileName.c_str()) < 0 || !_fmt)
            return KVR_OPEN_FAILED;
        const AVCodec* codec = nullptr;
        if (modern) {
            // libx264 is used when FFmpeg was built with it; otherwise the MPEG-4 Part 2 encoder
            // takes its place.
            codec = avcodec_find_encoder_by_name("libx264");
            if (!codec)
                codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        } else {
            codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        }
        if (!codec)
            return KVR_OPEN_FAILED;
        _stream = avformat_new_stream(_fmt, nullptr);
        _enc = avcodec_alloc_context3(codec);
        if (!_stream || !_enc)
            return KVR_OPEN_FAILED;
        // 4:2:0 needs even sides: an odd side is stretched by one pixel.
        _enc->width = (width + 1) & ~1;
        // A 1365x768 source is encoded as 1366x768; the scaler below does the stretching.
        _enc->height = (height + 1) & ~1;
        _enc->pix_fmt = AV_PIX_FMT_YUV420P;
        _enc->time_base = AVRational{1, fps};
        _enc->framerate = AVRational{fps, 1};
        _enc->bit_rate = bitrate;
        _enc->rc_max_rate = bitrate;
        _enc->rc_buffer_size = bitrate;  // one second of video
        // A keyframe at least every four seconds, for example every 120 frames at 30 fps.
        _enc->gop_size = fps * 4;
        // With no B-frames, no picture waits for a later one before it can be encoded.
        _enc->max_b_frames = 0;
        // Containers such as MP4 and Matroska carry the codec setup once in their header rather
        // than in each keyframe.
        if (_fmt->oformat->flags & AVFMT_GLOBALHEADER)
            _enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* opts = nullptr;
        if (std::strcmp(codec->name, "libx264") == 0) {
            av_dict_set(&opts, "preset", "veryfast", 0);
            av_dict_set(&opts, "tune", "zerolatency", 0);
        }
        // avcodec_open2 leaves any options it did not use in opts, so the dictionary is freed on
        // both outcomes.
        const int opened = avcodec_open2(_enc, codec, &opts);
        av_dict_free(&opts);
        if (opened < 0)
            return KVR_OPEN_FAILED;
        // This runs after the encoder is opened, so the codec extradata it produced is copied into
        // the stream parameters.
        if (avcodec_parameters_from_context(_stream->codecpar, _enc) < 0)
            return KVR_OPEN_FAILED;
        // The muxer may change this time base when it writes the header, which is why Encode
        // rescales each packet.
        _stream->time_base = _enc->time_base;
        _stream->avg_frame_rate = _enc->framerate;
        if (!(_fmt->oformat->flags & AVFMT_NOFILE) &&
            avio_open(&_fmt->pb, fileName.c_str(), AVIO_FLAG_WRITE) < 0)
            return KVR_OPEN_FAILED;
        if (avformat_write_header(_fmt, nullptr) < 0) {
            avio_closep(&_fmt->pb);
            return KVR_OPEN_FAILED;
        }
        // Close writes a trailer only when this is set, so a file whose header never got written
        // gets no trailer.
        _headerWritten = true;
        // The caller's pictures are BGR0 (4 bytes per pixel, the fourth ignored) at the source
        // size; they are scaled to the even encoder size in 4:2:0.
        _sws = sws_getContext(width, height, AV_PIX_FMT_BGR0, _enc->width, _enc->height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        _frame = av_frame_alloc();
        _packet = av_packet_alloc();
        if (!_sws || !_frame || !_packet)
            return KVR_OPEN_FAILED;
        _frame->format = _enc->pix_fmt;
        _frame->width = _enc->width;
        _frame->height = _enc->height;
        if (av_frame_get_buffer(_frame, 0) < 0)
            return KVR_OPEN_FAILED;
        // The clock starts only once the file is ready, so the first picture's slot counts from
        // here.
        _start = std::chrono::steady_clock::now();
        return KVR_OK;
    }

    int32_t Append(const uint8_t* picture) {
        const auto elapsed = std::chrono::steady_clock::now() - _start;
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        // Slot is the frame index of this moment: at 25 fps, 130 ms gives 130*25/1000 = 3.
        const int64_t slot = ms * _fps / 1000;
        int64_t pts = slot;
        if (pts <= _lastPts)
            pts = _lastPts + 1;
        // At 30 fps with the last pts at 3: a picture at 110 ms has slot 3 and gets pts 4; one at
        // 120 ms has slot 3 and would get pts 5 > 4, so it is skipped.
        if (pts > slot + 1)
            return KVR_OK;  // a burst: this slot and the next are taken
        // The encoder may still hold a reference to the frame's buffers from the previous send;
        // make_writable gives fresh buffers then, so scaling does not overwrite a picture still in
        // use.
        if (av_frame_make_writable(_frame) < 0)
            return KVR_ENCODE_FAILED;
        const uint8_t* src[1] = {picture};
        // Rows are taken as packed, 4 bytes per pixel with no padding, so `picture` must hold
        // width*height*4 bytes.
        const int srcStride[1] = {_srcWidth * 4};
        sws_scale(_sws, src, srcStride, 0, _srcHeight, _frame->data, _frame->linesize);
        _frame->pts = pts;
        _lastPts = pts;
        return Encode(_frame);
    }

    // Flushes the encoder and writes the end of the file; with `flush` false
    // (a failed start) only frees.
    int32_t Close(bool flush) {
        int32_t result = KVR_OK;
        if (_fmt && _headerWritten) {
            // Encode(nullptr) drains the encoder, writing the packets it still holds before the
            // trailer.
            if (flush && Encode(nullptr) != KVR_OK)
                result = KVR_ENCODE_FAILED;
            if (av_write_trailer(_fmt) < 0)
                result = KVR_ENCODE_FAILED;
            _headerWritten = false;
        }
        if (_fmt && !(_fmt->oformat->flags & AVFMT_NOFILE))
            avio_closep(&_fmt->pb);
        // Each free below accepts null, and the ones taking a pointer's address also reset it.
        avformat_free_context(_fmt);
        _fmt = nullptr;
        avcodec_free_context(&_enc);
        av_frame_free(&_frame);
        av_packet_free(&_packet);
        sws_freeContext(_sws);
        _sws = nullptr;
        return result;
    }

  private:
    // A null frame puts the encoder into draining; the loop then writes every packet it hands out
    // until it answers EAGAIN (needs more input) or EOF (drained).
    int32_t Encode(const AVFrame* frame) {
        if (avcodec_send_frame(_enc, frame) < 0)
            return KVR_ENCODE_FAILED;
        for (;;) {
            const int r = avcodec_receive_packet(_enc, _packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return KVR_OK;
            if (r < 0)
                return KVR_ENCODE_FAILED;
            // Packets come out in the encoder's 1/fps units; the stream may count in other units
            // after the header was written.
            av_packet_rescale_ts(_packet, _enc->time_base, _stream->time_base);
            _packet->stream_index = _stream->index;
            if (av_interleaved_write_frame(_fmt, _packet) < 0)
                return KVR_ENCODE_FAILED;
        }
    }

    AVFormatContext* _fmt = nullptr;
    AVStream* _stream = nullptr;
    AVCodecContext* _enc = nullptr;
    SwsContext* _sws = nullptr;
    AVFrame* _frame = nullptr;
    AVPacket* _packet = nullptr;
    bool _headerWritten = false;
    int _srcWidth = 0, _srcHeight = 0, _fps = 1;
    // It starts at -1 so that a first picture in slot 0 keeps pts 0.
    int64_t _lastPts = -1;
    std::chrono::steady_clock::time_point _start;
};

// One instance: a recording or none. Its own lock, so that instances encode in parallel.
struct TInstance {
    // Held for the whole of an encode or close, so calls on one instance run one at a time.
    std::mutex mutex;
    std::unique_ptr<TRecording> recording;
};

// The instance table. Instances are shared so that one being destroyed
// stays alive until a call that already found it has finished.
std::mutex g_mutex;
bool g_initialized = false;
// The next index to try; indices still in the table are skipped, so a live index is never handed
// out twice.
int32_t g_next = 1;
std::map<int32_t, std::shared_ptr<TInstance>> g_instances;

// Takes only the table lock, which is released on return; callers lock the instance afterwards, so
// a long encode never blocks the table.
std::shared_ptr<TInstance> Find(int32_t index, int32_t& error) {
    std::lock_guard lock(g_mutex);
    if (!g_initialized) {
        error = KVR_NOT_INITIALIZED;
        return nullptr;
    }
    auto it = g_instances.find(index);
    if (it == g_instances.end()) {
        error = KVR_UNKNOWN_INSTANCE;
        return nullptr;
    }
    return it->second;
}

// Keeps any C++ exception, such as a failed allocation, from crossing the C boundary; each one is
// reported as KVR_ENCODE_FAILED.
template <class F>
int32_t Guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return KVR_ENCODE_FAILED;
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Initialize(void) {
    return Guarded([]() -> int32_t {
        std::lock_guard lock(g_mutex);
        // Process-wide setting: FFmpeg prints only its error messages from now on.
        av_log_set_level(AV_LOG_ERROR);
        g_initialized = true;
        return KVR_OK;
    });
}

__attribute__((visibility("default"))) int32_t Finalize(void) {
    return Guarded([]() -> int32_t {
        std::map<int32_t, std::shared_ptr<TInstance>> open;
        {
            std::lock_guard lock(g_mutex);
            // Emptying the table under the lock makes new lookups fail at once, while the
            // recordings are finished outside g_mutex; g_next is kept, so a later Initialize
            // continues numbering.
            open.swap(g_instances);
            g_initialized = false;
        }
        for (auto& [index, instance] : open) {
            std::lock_guard lock(instance->mutex);
            if (instance->recording)
                instance->recording->Close(true);
            instance->recording.reset();
        }
        return KVR_OK;
    });
}

__attribute__((visibility("default"))) int32_t CreateVideoRec(int32_t* index) {
    return Guarded([&]() -> int32_t {
        if (!index)
            return KVR_BAD_ARGUMENT;
        std::lock_guard lock(g_mutex);
        if (!g_initialized)
            return KVR_NOT_INITIALIZED;
        // Zero and negative values are passed over, so every index handed out is positive.
        while (g_next <= 0 || g_instances.count(g_next))
            g_next = g_next <= 0 ? 1 : g_next + 1;
        *index = g_next++;
        g_instances[*index] = std::make_shared<TInstance>();
        return KVR_OK;
    });
}

__attribute__((visibility("default"))) int32_t DestroyVideoRec(int32_t index) {
    return Guarded([&]() -> int32_t {
        std::shared_ptr<TInstance> instance;
        {
            std::lock_guard lock(g_mutex);
            if (!g_initialized)
                return KVR_NOT_INITIALIZED;
            auto it = g_instances.find(index);
            if (it == g_instances.end())
                return KVR_UNKNOWN_INSTANCE;
            // Removing the entry first makes later calls with this index get KVR_UNKNOWN_INSTANCE,
            // while a call that already holds the instance finishes before the lock below is
            // granted.
            instance = std::move(it->second);
            g_instances.erase(it);
        }
        // A recording still open is finished, not lost.
        std::lock_guard lock(instance->mutex);
        if (instance->recording)
            instance->recording->Close(true);
        instance->recording.reset();
        return KVR_OK;
    });
}

__attribute__((visibility("default"))) int32_t VideoRecStartRecordingVideo(
    int32_t index, const char* fileName, int32_t width, int32_t height, int32_t fps,
    int32_t bitrate) {
    return Guarded([&]() -> int32_t {
        int32_t error = KVR_OK;
        auto instance = Find(index, error);
        if (!instance)
            return error;
        // Checked before the instance lock: sides 1..KVR_MAX_SIDE, fps 1..120, bitrate
        // 10,000..200,000,000.
        if (!fileName || !*fileName || width <= 0 || height <= 0 || width > KVR_MAX_SIDE ||
            height > KVR_MAX_SIDE || fps <= 0 || fps > kMaxFps || bitrate < kMinBitrate ||
            bitrate > kMaxBitrate)
            return KVR_BAD_ARGUMENT;
        std::lock_guard lock(instance->mutex);
        if (instance->recording)
            return KVR_WRONG_STATE;
        // Opening into a local object means a failed start leaves the instance without a
        // recording, so a new start can be tried.
        auto recording = std::make_unique<TRecording>();
        const int32_t opened = recording->Open(fileName, width, height, fps, bitrate);
        if (opened != KVR_OK) {
            // Frees what Open made without flushing the encoder.
            recording->Close(false);
            return opened;
        }
        instance->recording = std::move(recording);
        return KVR_OK;
    });
}

__attribute__((visibility("default"))) int32_t VideoRecAppendFrame(int32_t index,
                                                                   const uint8_t* picture) {
    return Guarded([&]() -> int32_t {
        int32_t error = KVR_OK;
        auto instance = Find(index, error);
        if (!instance)
            return error;
        if (!picture)
            return KVR_BAD_ARGUMENT;
        std::lock_guard lock(instance->mutex);
        if (!instance->recording)
            return KVR_WRONG_STATE;
        // Encoding runs under the instance lock, so a Stop or Destroy waits for this picture.
        return instance->recording->Append(picture);
    });
}

__attribute__((visibility("default"))) int32_t VideoRecStopRecordingVideo(int32_t index) {
    return Guarded([&]() -> int32_t {
        int32_t error = KVR_OK;
        auto instance = Find(index, error);
        if (!instance)
            return error;
        std::lock_guard lock(instance->mutex);
        if (!instance->recording)
            return KVR_WRONG_STATE;
        // The recording is dropped even when Close reports a failure, so the instance can start a
        // new one.
        const int32_t result = instance->recording->Close(true);
        instance->recording.reset();
        return result;
    });
}

}  // extern "C"
