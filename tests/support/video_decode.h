#pragma once
// Reads a recorded video back with FFmpeg: its size, its frames, and pictures
// of chosen frames as 8-bit RGB, for tests that check what a recording holds.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

struct TDecodedVideo {
    bool opened = false;
    std::string format, codec;
    int width = 0, height = 0;
    int frames = 0;
    double seconds = 0;  // the last frame's time
    // RGB pictures (3 bytes a pixel) of the frames whose numbers were asked for.
    std::vector<std::vector<uint8_t>> pictures;

    // The colour at (x, y) of picture `i`.
    void Pixel(size_t i, int x, int y, int& r, int& g, int& b) const {
        const uint8_t* p = &pictures[i][(static_cast<size_t>(y) * width + x) * 3];
        r = p[0], g = p[1], b = p[2];
    }
};

// Decodes every frame of `path`; keeps the pictures of frames numbered in `keep`
// (a number past the end keeps the last frame).
inline TDecodedVideo DecodeVideo(const std::string& path, std::vector<int> keep = {0}) {
    TDecodedVideo v;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return v;
    AVCodecContext* dec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> last;
    int stream = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 &&
        (stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) >= 0) {
        const AVCodecParameters* par = fmt->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        dec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (dec && avcodec_parameters_to_context(dec, par) >= 0 &&
            avcodec_open2(dec, codec, nullptr) >= 0) {
            v.opened = true;
            v.format = fmt->iformat->name;
            v.codec = codec->name;
            v.width = par->width;
            v.height = par->height;
            const AVRational tb = fmt->streams[stream]->time_base;
            const auto take = [&] {
                while (avcodec_receive_frame(dec, frame) >= 0) {
                    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                        v.seconds = frame->best_effort_timestamp * av_q2d(tb);
                    const bool wanted = std::find(keep.begin(), keep.end(), v.frames) != keep.end();
                    std::vector<uint8_t> rgb(static_cast<size_t>(v.width) * v.height * 3);
                    sws = sws_getCachedContext(sws, frame->width, frame->height,
                                               static_cast<AVPixelFormat>(frame->format), v.width,
                                               v.height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                               nullptr, nullptr);
                    uint8_t* dst[1] = {rgb.data()};
                    const int stride[1] = {v.width * 3};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                    if (wanted)
                        v.pictures.push_back(rgb);
                    last = std::move(rgb);
                    ++v.frames;
                }
            };
            while (av_read_frame(fmt, packet) >= 0) {
                if (packet->stream_index == stream && avcodec_send_packet(dec, packet) >= 0)
                    take();
                av_packet_unref(packet);
            }
            avcodec_send_packet(dec, nullptr);
            take();
            for (int k : keep)
                if (k >= v.frames && !last.empty())
                    v.pictures.push_back(last);
        }
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return v;
}

}  // namespace orvane::test
