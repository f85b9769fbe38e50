/*
 * Declares the loader for the engine shared object and the table of function pointers it fills.
 * Two X-macro lists give each export's return type, name and parameter list. One expansion turns
 * them into TKestApi's fields, and the loader expands the same lists again to look each name up
 * with dlsym. Adding an entry to a list therefore adds both the field and its lookup, and the name
 * must match the exported symbol exactly. Entries in the required list must all resolve for Load
 * to succeed, while entries in the optional list may stay null. TKestLibrary keeps the handle, the
 * table, the error text and the path from the last attempt.
 */
#pragma once
// The engine library, loaded at run time and reached only through its flat
// C interface. Every export is resolved by name right after loading; one
// missing name makes the library unusable.

#include <string>
#include <vector>

#include "engine/kest_api.h"

namespace orvane {

// Every export: return type, name, parameter list.
#define ORVANE_KEST_EXPORTS(X)                                                                    \
    X(int32_t, rtc_version, (void))                                                               \
    X(int, rtc_init, (void))                                                                      \
    X(void, rtc_set_debug_level, (int))                                                           \
    X(void, rtc_set_log_file, (const char*))                                                      \
    X(void, rtc_set_error_callback, (EngineErrorCallback))                                        \
    X(rtc_handle, rtc_create_audio_module, (void))                                                \
    X(rtc_handle, rtc_create_loopback_audio_module, (void))                                       \
    X(int, rtc_audio_module_init, (rtc_handle))                                                   \
    X(int, rtc_audio_module_is_playing, (rtc_handle))                                             \
    X(int, rtc_audio_module_init_playout, (rtc_handle))                                           \
    X(int, rtc_audio_module_start_playout, (rtc_handle))                                          \
    X(int, rtc_audio_module_stop_playout, (rtc_handle))                                           \
    X(int, rtc_audio_module_stop_recording, (rtc_handle))                                         \
    X(int, rtc_audio_module_terminate, (rtc_handle))                                              \
    X(int, rtc_audio_module_playout_devices, (rtc_handle))                                        \
    X(int, rtc_audio_module_playout_device_name, (rtc_handle, int, char*))                        \
    X(void, rtc_destroy_audio_module, (rtc_handle))                                               \
    X(rtc_handle, rtc_create_program_audio_module, (void))                                        \
    X(int, rtc_audio_module_push, (rtc_handle, const int16_t*, int, int))                         \
    X(int, rtc_audio_module_set_playout_device, (rtc_handle, int))                                \
    X(int, rtc_apply_constraints, (rtc_handle, rtc_handle))                                       \
    X(rtc_handle, rtc_create_audio_track, (rtc_handle, const char*))                              \
    X(rtc_handle, rtc_create_factory, (rtc_handle))                                               \
    X(int, rtc_destroy_factory, (rtc_handle))                                                     \
    X(rtc_handle, rtc_create_iceservers, (void))                                                  \
    X(void, rtc_add_iceserver, (rtc_handle, const char*, const char*, const char*))               \
    X(void, rtc_destroy_iceservers, (rtc_handle))                                                 \
    X(rtc_handle, rtc_create_constraints, (void))                                                 \
    X(rtc_handle, rtc_get_options, (rtc_handle, int))                                             \
    X(void, rtc_add_option, (rtc_handle, const char*, const char*))                               \
    X(void, rtc_destroy_constraints, (rtc_handle))                                                \
    X(rtc_handle, rtc_create_peerconnection,                                                      \
      (rtc_handle, rtc_handle, const PeerConnectionCallback*))                                    \
    X(int, rtc_add_stream, (rtc_handle, rtc_handle))                                              \
    X(rtc_handle, rtc_create_datachannel, (rtc_handle, const char*, const DCCallback*, int, int)) \
    X(rtc_handle, rtc_create_sdp, (const char*, const char*))                                     \
    X(void, rtc_destroy_sdp, (rtc_handle))                                                        \
    X(int, rtc_set_sdp, (rtc_handle, rtc_handle, int, const SDPCallback*))                        \
    X(int, rtc_create_answer, (rtc_handle, const SDPCallback*, int, int, int))                    \
    X(int, rtc_create_offer, (rtc_handle, const SDPCallback*, int, int, int))                     \
    X(int, rtc_get_sdpTypeSize, (rtc_handle))                                                     \
    X(int, rtc_get_sdpSize, (rtc_handle))                                                         \
    X(int, rtc_get_sdp_var, (rtc_handle, char*, int, char*, int))                                 \
    X(int, rtc_get_CandidateMidSize, (rtc_handle))                                                \
    X(int, rtc_get_CandidateSize, (rtc_handle))                                                   \
    X(int, rtc_get_candidate_var, (rtc_handle, char*, int, int*, char*, int))                     \
    X(rtc_handle, rtc_create_candidate, (const char*, int, const char*))                          \
    X(void, rtc_destroy_candidate, (rtc_handle))                                                  \
    X(int, rtc_add_candidate, (rtc_handle, rtc_handle))                                           \
    X(void, rtc_destroy_stream, (rtc_handle))                                                     \
    X(rtc_handle, rtc_get_videotrack, (rtc_handle, int))                                          \
    X(rtc_handle, rtc_get_audiotrack, (rtc_handle, int))                                          \
    X(int, rtc_add_renderer, (rtc_handle, const VideoRendererCallback*))                          \
    X(int, rtc_remove_renderer, (rtc_handle, const VideoRendererCallback*))                       \
    X(int, rtc_track_setstate, (rtc_handle, int))                                                 \
    X(int, rtc_datachannel_observe, (rtc_handle, const DCCallback*))                              \
    X(int, rtc_send_data, (rtc_handle, const char*, size_t))                                      \
    X(int, rtc_send_dataByte, (rtc_handle, const uint8_t*, size_t))                               \
    X(int64_t, rtc_get_buffered_amount, (rtc_handle))                                             \
    X(int, rtc_get_dc_statistics, (rtc_handle, int64_t*, int64_t*, int64_t*, int64_t*, int64_t*)) \
    X(int, rtc_datachannel_state, (rtc_handle))                                                   \
    X(int, rtc_datachannel_label, (rtc_handle, char*, int))                                       \
    X(void, rtc_close_datachannel, (rtc_handle))                                                  \
    X(int, rtc_get_stats, (rtc_handle, const StatsCallback*))                                     \
    X(int, rtc_setBitrate, (rtc_handle, int, int, int))                                           \
    X(rtc_handle, rtc_get_sender_for_track, (rtc_handle, rtc_handle))                             \
    X(int, rtc_set_video_bitrate, (rtc_handle, int, int, int))                                    \
    X(int, rtc_close, (rtc_handle, int))                                                          \
    X(rtc_handle, rtc_create_local_stream, (rtc_handle, const char*))                             \
    X(rtc_handle, rtc_create_virtual_video_source, (rtc_handle))                                  \
    X(int, rtc_push_frame, (rtc_handle, const uint8_t*, int, int, int))                           \
    X(rtc_handle, rtc_create_screen_source, (rtc_handle, const char*, int))                       \
    X(int, rtc_set_fps, (rtc_handle, int))                                                        \
    X(void, rtc_destroy_video_source, (rtc_handle))                                               \
    X(rtc_handle, rtc_create_video_track, (rtc_handle, const char*, rtc_handle))                  \
    X(int, rtc_stream_add_track, (rtc_handle, rtc_handle))

// Exports an older engine may lack: resolved when present, null otherwise;
// callers fall back to the plain forms.
#define ORVANE_KEST_OPTIONAL_EXPORTS(X)                                                \
    X(int, rtc_add_renderer_ex, (rtc_handle, const VideoRendererCallbackEx*))          \
    X(int, rtc_remove_renderer_ex, (rtc_handle, const VideoRendererCallbackEx*))       \
    X(int, rtc_push_frame_rotated, (rtc_handle, const uint8_t*, int, int, int, int))   \
    X(int, rtc_add_renderer_delta, (rtc_handle, const VideoRendererCallbackDelta*))    \
    X(int, rtc_remove_renderer_delta, (rtc_handle, const VideoRendererCallbackDelta*)) \
    X(int, rtc_get_decode_statistics, (int64_t*, int64_t*))                            \
    X(int64_t, rtc_debug_live_handles, (void))

// Plain value table, so copying it copies only the pointers. Every field starts null, so the table
// of a library that was never loaded, or failed to load, can be tested field by field before a
// call. Callers must check optional fields, since they may be null even after a successful load.
struct TKestApi {
// Turns each list entry into a null-initialised pointer field named like the export; for example,
// the entry for rtc_init becomes int (*rtc_init)(void) = nullptr.
#define ORVANE_KEST_POINTER(ret, name, params) ret(*name) params = nullptr;
    ORVANE_KEST_EXPORTS(ORVANE_KEST_POINTER)
    ORVANE_KEST_OPTIONAL_EXPORTS(ORVANE_KEST_POINTER)
#undef ORVANE_KEST_POINTER
};

// Load appends this name to its folder argument as is, and DefaultFolder passes it to
// ChooseLibraryFolder when it picks a folder.
inline constexpr const char* kEngineFileName = "libOrvaneKEST.so";
// Where the engine lives when not in the user-data folder (an explicit setting).
inline constexpr const char* kEngineFolderVariable = "ORVANE_ENGINE_DIR";

// Holds at most one loaded engine. After a successful Load, every later Load returns true at once,
// ignores its folder and changes none of the stored state.
class TKestLibrary {
  public:
    // Does not close the handle, so function pointers copied from Api() stay usable for the rest
    // of the process.
    ~TKestLibrary();

    // Loads `folder` + "libOrvaneKEST.so" and resolves every export. On failure
    // the reasons are in Errors() (and in the program log) and Loaded() is false.
    bool Load(const std::string& folder);
    // True only after a Load in which dlopen succeeded and every required export resolved.
    bool Loaded() const { return _handle != nullptr; }
    // All fields are null until a successful Load; afterwards required fields are set and optional
    // ones may still be null.
    const TKestApi& Api() const { return _api; }
    // Empty after a successful Load, since each attempt clears it first. After a failure it holds
    // the dlerror text with the missing dependencies, or the missing export names after a
    // MissingModules: prefix.
    const std::string& Errors() const { return _errors; }
    // Returned by value. Every Load that gets past the already-loaded check sets it, failed ones
    // included, so after a failure it names the file that was tried; it is empty before any
    // attempt.
    std::string Path() const { return _path; }

    // The engine folder: ORVANE_ENGINE_DIR when set; else GV_UserDataPath when the
    // engine is there; else the installed package's private folder when it is there;
    // else GV_UserDataPath.
    static std::string DefaultFolder();

    // The libraries `path` needs (its DT_NEEDED entries) that the loader cannot find.
    static std::vector<std::string> MissingDependencies(const std::string& path);

  private:
    // Non-null exactly when Loaded() is true; once set it is never reset.
    void* _handle = nullptr;
    // Assigned in one step together with _handle, never field by field.
    TKestApi _api;
    // Cleared at the start of each loading attempt and overwritten by the reason of the latest
    // failure.
    std::string _errors;
    // The folder given to Load followed directly by kEngineFileName.
    std::string _path;
};

}  // namespace orvane
