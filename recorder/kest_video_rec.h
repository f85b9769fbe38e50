#pragma once
// libKESTVideoRec.so: the session recorder. Seven flat entry points with C
// linkage, each returning 0 on success and a negative KVR_* code otherwise.
// Several instances may record at once, each into its own file. No entry point
// throws or crashes its caller on a bad argument.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KVR_OK = 0,
    KVR_NOT_INITIALIZED = -1,   // Initialize was not called (or Finalize was)
    KVR_BAD_ARGUMENT = -2,      // null pointer, empty name, size or rate out of range
    KVR_UNKNOWN_INSTANCE = -3,  // no instance with that number
    KVR_WRONG_STATE = -4,       // already recording, or not recording
    KVR_OPEN_FAILED = -5,       // the file or the encoder could not be opened
    KVR_ENCODE_FAILED = -6      // the encoder or the muxer refused a picture or the end
};

// The largest picture side the recorder takes; larger sizes are refused.
#define KVR_MAX_SIDE 8192

int32_t Initialize(void);
// Stops and closes every instance still open (their files are finalised).
int32_t Finalize(void);
int32_t CreateVideoRec(int32_t* index);
int32_t DestroyVideoRec(int32_t index);
// `fileName`: 8-bit text, the folder exists. The name's extension picks the format:
// ".wmv" (and anything unknown) is ASF with Windows Media Video 8, ".mp4" is H.264 in MP4,
// ".mkv" is H.264 in Matroska.
int32_t VideoRecStartRecordingVideo(int32_t index, const char* fileName, int32_t width,
                                    int32_t height, int32_t fps, int32_t bitrate);
// `picture`: width x height pixels of 4 bytes (blue, green, red, ignored), rows top to
// bottom without gaps, in the size given at the start. Read only during the call.
int32_t VideoRecAppendFrame(int32_t index, const uint8_t* picture);
// Flushes the encoder and finalises the file.
int32_t VideoRecStopRecordingVideo(int32_t index);

#ifdef __cplusplus
}
#endif
