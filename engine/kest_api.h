/* The engine library's flat interface (libOrvaneKEST.so).
 *
 * Engine objects are opaque 64-bit handles, 0 meaning none. Text is
 * zero-terminated. Callback records carry `arg` first; it comes back as the
 * first argument of each callback. Callbacks run on the engine's own threads,
 * several at once; a callback must not block for long. Handles passed to a
 * callback (SDP, candidate) are valid only until the callback returns.
 * No call throws: failures answer 0 (handles), a negative number or false. */
#ifndef ORVANE_KEST_API_H
#define ORVANE_KEST_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma GCC visibility push(default)

typedef uint64_t rtc_handle;

/* ICE connection states passed to icestate_changed. */
enum {
    RTC_ICE_NEW = 0,
    RTC_ICE_CHECKING = 1,
    RTC_ICE_CONNECTED = 2,
    RTC_ICE_COMPLETED = 3,
    RTC_ICE_FAILED = 4,
    RTC_ICE_DISCONNECTED = 5,
    RTC_ICE_CLOSED = 6,
    RTC_ICE_MAX = 7
};

typedef struct PeerConnectionCallback {
    void* arg;
    void (*add_stream)(void* arg, rtc_handle stream);
    void (*remove_stream)(void* arg, rtc_handle stream);
    void (*open_datachannel)(void* arg, rtc_handle channel);
    void (*icestate_changed)(void* arg, int state);
    void (*generate_icecandidate)(void* arg, rtc_handle candidate);
} PeerConnectionCallback;

typedef struct SDPCallback {
    void* arg;
    /* error != 0: creating or setting the description failed; `sdp` is then
     * a description of type "error" whose text says what failed and why
     * (read it with rtc_get_sdp_var while the callback runs). Not raised
     * once the connection is closed. */
    void (*create_sdp)(void* arg, rtc_handle sdp, int error);
} SDPCallback;

typedef struct DCCallback {
    void* arg;
    /* Text and binary messages alike. */
    void (*receive_message)(void* arg, const uint8_t* data, size_t length);
} DCCallback;

/* Render callbacks run on libwebrtc's thread that hands decoded frames to
 * their sinks (named "IncomingVideoSt"), not on the thread that decodes
 * them, while the engine holds the track's frame lock. A render callback
 * must not call into the engine: releasing a renderer, a track or a
 * connection there would wait on the lock the callback itself runs under,
 * and a call that waits on the engine's other threads can meet a close that
 * waits on this one. Copy the pixels and hand further work to another
 * thread. The engine refuses, from inside a render callback, every call that
 * adds or removes a renderer, closes a connection or channel, or releases a
 * handle (it answers 0 or does nothing, and logs an error once).
 *
 * Frames larger than RTC_MAX_FRAME_SIDE on either side are never handed
 * over, nor are frames the engine cannot convert. */
#define RTC_MAX_FRAME_SIDE 8192

typedef struct VideoRendererCallback {
    void* arg;
    /* 4 bytes per pixel in blue, green, red, alpha order, rows width*4 apart. */
    void (*render_frame)(void* arg, const uint8_t* pixels, int width, int height);
} VideoRendererCallback;

typedef struct VideoRendererCallbackEx {
    void* arg;
    /* As render_frame. The pixels are already turned upright; `rotation`
     * (0, 90, 180 or 270 degrees clockwise) is how far they were turned from
     * the sender's own picture, for mapping positions back onto it. */
    void (*render_frame)(void* arg, const uint8_t* pixels, int width, int height, int rotation);
    /* A frame was not handed over (too large, not convertible): `reason`
     * says what and why. Raised for the first frame of each kind of failure,
     * not for every frame. May be null. */
    void (*frame_dropped)(void* arg, const char* reason);
} VideoRendererCallbackEx;

/* As VideoRendererCallbackEx, telling also what changed. `rects` holds `count`
 * rectangles, 4 integers each (x, y, width, height in pixels of this frame):
 * outside them every pixel is as in the previous frame handed to this
 * callback. `count` is -1 when the whole frame is to be taken as new (the
 * first frame, a new size, or after a frame was not handed over). The
 * rectangles are those of the blocks the engine converted again; they lie
 * within the frame and do not overlap. */
typedef struct VideoRendererCallbackDelta {
    void* arg;
    void (*render_frame)(void* arg, const uint8_t* pixels, int width, int height, int rotation,
                         const int32_t* rects, int count);
    void (*frame_dropped)(void* arg, const char* reason);
} VideoRendererCallbackDelta;

/* complete is raised exactly once for each request rtc_get_stats took, also
 * when the connection closes first (then without values): the caller may
 * free what `arg` points to there. */
typedef struct StatsCallback {
    void* arg;
    uint64_t pc; /* handed back as the second argument of get_stats */
    void (*get_stats)(void* arg, uint64_t pc, const char* id, int64_t timestamp_us,
                      const char* type, const char* key, const char* value);
    void (*complete)(void* arg);
} StatsCallback;

/* Version of the library: major * 1000000 + minor * 1000 + release. */
int32_t rtc_version(void);
int rtc_init(void);
void rtc_set_debug_level(int level);
/* Log file of the engine (folder + stem); lines go to stem_yyyymmdd.log. */
void rtc_set_log_file(const char* path_stem);
/* Called with each error the engine reports (a description not applied, a
 * candidate refused, a section of an offer refused), whatever the log level;
 * on the engine's threads. 0 stops the calls. */
typedef void (*EngineErrorCallback)(const char* text);
void rtc_set_error_callback(EngineErrorCallback callback);

/* Audio modules on the desktop's sound server (PulseAudio, or PipeWire's
 * PulseAudio service). The normal module plays the remote sound on an output
 * device and records the default input; the loopback module records what the
 * default output plays (the computer's own sound). Without a sound server
 * rtc_audio_module_init fails. The program module needs no server: it records
 * what the program pushes (48 kHz, 16-bit, 1 or 2 interleaved channels; a
 * steady 10 ms a push is what a sound card gives) and plays nothing. */
rtc_handle rtc_create_audio_module(void);
rtc_handle rtc_create_loopback_audio_module(void);
rtc_handle rtc_create_program_audio_module(void);
int rtc_audio_module_push(rtc_handle module, const int16_t* samples, int frames, int channels);
int rtc_audio_module_init(rtc_handle module);
int rtc_audio_module_is_playing(rtc_handle module);
int rtc_audio_module_init_playout(rtc_handle module);
int rtc_audio_module_start_playout(rtc_handle module);
int rtc_audio_module_stop_playout(rtc_handle module);
int rtc_audio_module_stop_recording(rtc_handle module);
int rtc_audio_module_terminate(rtc_handle module);
int rtc_audio_module_playout_devices(rtc_handle module);
/* The output's readable name in UTF-8, cut to fit 256 bytes; 0 on success. */
int rtc_audio_module_playout_device_name(rtc_handle module, int index, char* name256);
/* Output device by index, -1 = the server's default; used from the next playout start. */
int rtc_audio_module_set_playout_device(rtc_handle module, int index);
void rtc_destroy_audio_module(rtc_handle module);

/* An audio module serves one factory at a time: a second factory made on a
 * module that a live factory holds gets a silent module of its own (logged),
 * so that neither can take the other's sound or stop it when destroyed. A
 * module that does not initialise is replaced by a silent one as well. */
rtc_handle rtc_create_factory(rtc_handle audio_module);
int rtc_destroy_factory(rtc_handle factory);

rtc_handle rtc_create_iceservers(void);
void rtc_add_iceserver(rtc_handle list, const char* url, const char* user, const char* password);
void rtc_destroy_iceservers(rtc_handle list);

rtc_handle rtc_create_constraints(void);
/* mandatory = 1 or optional = 0; the same handle each time, released with
 * the constraints. */
rtc_handle rtc_get_options(rtc_handle constraints, int mandatory);
void rtc_add_option(rtc_handle options, const char* key, const char* value);
void rtc_destroy_constraints(rtc_handle constraints);

rtc_handle rtc_create_peerconnection(rtc_handle factory, rtc_handle iceservers,
                                     const PeerConnectionCallback* callback);
/* Takes "OfferToReceiveAudio" from the constraints: "false" refuses the
 * other side's sound in the answers and offers this connection makes. */
int rtc_apply_constraints(rtc_handle pc, rtc_handle constraints);
/* Adds the tracks of a local stream (0 adds nothing). */
int rtc_add_stream(rtc_handle pc, rtc_handle stream);
/* priority 0 very low .. 3 high */
rtc_handle rtc_create_datachannel(rtc_handle pc, const char* label, const DCCallback* callback,
                                  int ordered, int priority);

rtc_handle rtc_create_sdp(const char* type, const char* text);
void rtc_destroy_sdp(rtc_handle sdp);
/* local = 1 sets the local description, 0 the remote one. The callback hears
 * only of a failure (create_sdp with error != 0): on success the caller
 * already holds its description. The handle is not consumed.
 * rtc_set_sdp, rtc_create_answer and rtc_create_offer tell every failure to
 * the callback, also those they answer 0 for (an unknown connection or
 * description, a type or text that does not parse): the caller reports
 * failures from the callback alone. */
int rtc_set_sdp(rtc_handle pc, rtc_handle sdp, int local, const SDPCallback* callback);
int rtc_create_answer(rtc_handle pc, const SDPCallback* callback, int start_bps, int min_bps,
                      int max_bps);
int rtc_create_offer(rtc_handle pc, const SDPCallback* callback, int start_bps, int min_bps,
                     int max_bps);
int rtc_get_sdpTypeSize(rtc_handle sdp);
int rtc_get_sdpSize(rtc_handle sdp);
/* Copies type and text, zero-terminated; true when both fitted. */
int rtc_get_sdp_var(rtc_handle sdp, char* type, int type_size, char* text, int text_size);

int rtc_get_CandidateMidSize(rtc_handle candidate);
int rtc_get_CandidateSize(rtc_handle candidate);
int rtc_get_candidate_var(rtc_handle candidate, char* mid, int mid_size, int* mline_index,
                          char* text, int text_size);
rtc_handle rtc_create_candidate(const char* mid, int mline_index, const char* text);
void rtc_destroy_candidate(rtc_handle candidate);
int rtc_add_candidate(rtc_handle pc, rtc_handle candidate);

/* Also releases the tracks added to the stream with rtc_stream_add_track. */
void rtc_destroy_stream(rtc_handle stream);
rtc_handle rtc_get_videotrack(rtc_handle stream, int index);
rtc_handle rtc_get_audiotrack(rtc_handle stream, int index);
int rtc_add_renderer(rtc_handle track, const VideoRendererCallback* callback);
int rtc_remove_renderer(rtc_handle track, const VideoRendererCallback* callback);
int rtc_add_renderer_ex(rtc_handle track, const VideoRendererCallbackEx* callback);
int rtc_remove_renderer_ex(rtc_handle track, const VideoRendererCallbackEx* callback);
int rtc_add_renderer_delta(rtc_handle track, const VideoRendererCallbackDelta* callback);
int rtc_remove_renderer_delta(rtc_handle track, const VideoRendererCallbackDelta* callback);
/* What the process's video decoders have cost since the engine was loaded:
 * frames decoded and the processor time of the decoding calls themselves
 * (the time the decoded frames spend in renderers not counted). 1 on success. */
int rtc_get_decode_statistics(int64_t* frames, int64_t* cpu_ns);
/* 0 mutes, 1 plays */
int rtc_track_setstate(rtc_handle track, int state);

int rtc_datachannel_observe(rtc_handle channel, const DCCallback* callback);
int rtc_send_data(rtc_handle channel, const char* data, size_t length);
int rtc_send_dataByte(rtc_handle channel, const uint8_t* data, size_t length);
int64_t rtc_get_buffered_amount(rtc_handle channel);
int rtc_get_dc_statistics(rtc_handle channel, int64_t* max_send_queue, int64_t* messages_sent,
                          int64_t* messages_received, int64_t* bytes_sent, int64_t* bytes_received);
/* 0 connecting, 1 open, 2 closing, 3 closed, -1 unknown channel */
int rtc_datachannel_state(rtc_handle channel);
int rtc_datachannel_label(rtc_handle channel, char* label, int size);
void rtc_close_datachannel(rtc_handle channel);

int rtc_get_stats(rtc_handle pc, const StatsCallback* callback);
/* 1 when the rates were taken, 0 when the connection refused them. */
int rtc_setBitrate(rtc_handle pc, int start_bps, int min_bps, int max_bps);
rtc_handle rtc_get_sender_for_track(rtc_handle pc, rtc_handle track);
int rtc_set_video_bitrate(rtc_handle sender, int min_bps, int max_bps, int max_fps);
/* Closes the connection and releases every handle that belongs to it. */
int rtc_close(rtc_handle pc, int last_connection);

/* The sending side (a host): a video source fed by the program. */
rtc_handle rtc_create_local_stream(rtc_handle factory, const char* label);
rtc_handle rtc_create_virtual_video_source(rtc_handle factory);
/* Pixels in the same layout as render_frame hands them out; stride 0 = width*4. */
int rtc_push_frame(rtc_handle source, const uint8_t* pixels, int width, int height, int stride);
/* As rtc_push_frame, for a picture the receiver must turn by `rotation`
 * (0, 90, 180, 270 degrees clockwise) to show it upright, as a phone's camera
 * or screen in portrait sends it. */
int rtc_push_frame_rotated(rtc_handle source, const uint8_t* pixels, int width, int height,
                           int stride, int rotation);
/* The screen of an X display ("" = $DISPLAY), captured `fps` times a second;
 * 0 when the display cannot be opened. */
rtc_handle rtc_create_screen_source(rtc_handle factory, const char* display, int fps);
/* The most frames a second the source hands to the encoder (1..120); 0 on success. */
int rtc_set_fps(rtc_handle source, int fps);
void rtc_destroy_video_source(rtc_handle source);
rtc_handle rtc_create_video_track(rtc_handle factory, const char* label, rtc_handle source);
int rtc_stream_add_track(rtc_handle stream, rtc_handle track);
/* A track sending what the factory's audio module records. */
rtc_handle rtc_create_audio_track(rtc_handle factory, const char* label);

/* Test aid: how many handles are alive in the engine (every kind together).
 * Optional: an engine without it is as good. */
int64_t rtc_debug_live_handles(void);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
