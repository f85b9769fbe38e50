/*
 * Loads the recorder shared library once per process and lets recorder objects make recordings
 * through it. InitializeWrapper opens the library from the configured folder and looks up every
 * entry point into a local table. It copies that table into the shared globals only when all
 * lookups succeeded, then calls the library's Initialize. Each TVideoRecClass gets an instance
 * number from the library when it is constructed and gives it back when destroyed; meanwhile it is
 * counted as live, so FinalizeWrapper keeps the library mapped. The recording calls pass that
 * number and return the library's result, or -1 while the library is not loaded and initialised.
 */
#include "viewer/video_rec_client.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/settings.h"
#include "app/txtlog.h"
#include "platform/library_folder.h"
#include "platform/os.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {

namespace {

// The seven entry points, looked up in this order.
struct TVideoRecApi {
    // Each pointer stays null until it is resolved; FinalizeWrapper resets g_api to this all-null
    // form when it unloads the library.
    int32_t (*Initialize)() = nullptr;
    int32_t (*Finalize)() = nullptr;
    int32_t (*CreateVideoRec)(int32_t*) = nullptr;
    int32_t (*DestroyVideoRec)(int32_t) = nullptr;
    int32_t (*VideoRecStartRecordingVideo)(int32_t, const char*, int32_t, int32_t, int32_t,
                                           int32_t) = nullptr;
    int32_t (*VideoRecAppendFrame)(int32_t, const uint8_t*) = nullptr;
    int32_t (*VideoRecStopRecordingVideo)(int32_t) = nullptr;
};

// The process-wide binding: one library for every recorder object.
std::mutex g_mutex;
void* g_handle = nullptr;
TVideoRecApi g_api;
std::string g_folder;
bool g_usable = false;
int g_liveObjects = 0;

// Chained lookups: once msgErr holds an error, later calls skip dlsym and return false, so msgErr
// names the first entry point that was missing.
template <class F>
bool Resolve(void* handle, const char* name, F& target, std::string& msgErr) {
    if (!msgErr.empty())
        return false;
    target = reinterpret_cast<F>(dlsym(handle, name));
    if (!target)
        msgErr = std::string(name) + " : Load " + name + " failed!";
    return target != nullptr;
}

}  // namespace

std::string TVideoRecClass::DefaultFolder() {
    const char* v = std::getenv(kVideoRecFolderVariable);
    return platform::ChooseLibraryFolder(v ? v : "", GV_ProgramDataPath,
                                         platform::InstalledLibraryFolder(), kVideoRecFileName);
}

bool TVideoRecClass::InitializeWrapper(const std::string& dllPath, std::string& msgErr) {
    msgErr.clear();
    try {
        std::lock_guard lock(g_mutex);
        // An empty dllPath keeps the folder from an earlier call; a new folder only matters while
        // no library is loaded, because an existing handle is reused as it is.
        if (!dllPath.empty())
            g_folder = dllPath;
        if (!g_handle) {
            // Only from the configured folder: a library in the working directory is never
            // picked up (anyone who can write there would run code in the viewer).
            const std::string path = platform::WithTrailingSlash(g_folder) + kVideoRecFileName;
            // errno is cleared before dlopen and read right after it, so the code logged belongs
            // to this attempt; dlerror's text may be null and then adds nothing.
            errno = 0;
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const int code = errno;
                const char* why = dlerror();
                msgErr = viewer_lines::kRecorderNotLoaded + path +
                         " MSG: " + " Codice: " + std::to_string(code) + " " + (why ? why : "");
                return false;
            }
            // The lookups fill a local table, so a partial failure leaves g_api untouched: the
            // handle is closed and nothing is copied into the globals.
            TVideoRecApi api;
            Resolve(handle, "Initialize", api.Initialize, msgErr);
            Resolve(handle, "Finalize", api.Finalize, msgErr);
            Resolve(handle, "CreateVideoRec", api.CreateVideoRec, msgErr);
            Resolve(handle, "DestroyVideoRec", api.DestroyVideoRec, msgErr);
            Resolve(handle, "VideoRecStartRecordingVideo", api.VideoRecStartRecordingVideo, msgErr);
            Resolve(handle, "VideoRecAppendFrame", api.VideoRecAppendFrame, msgErr);
            Resolve(handle, "VideoRecStopRecordingVideo", api.VideoRecStopRecordingVideo, msgErr);
            if (!msgErr.empty()) {
                dlclose(handle);
                return false;
            }
            g_handle = handle;
            g_api = api;
            g_usable = false;
        }
        // Initialize is retried on each call until it returns 0; a failure here leaves msgErr
        // empty, which tells callers it was the initialisation and not the loading that failed.
        if (!g_usable)
            g_usable = g_api.Initialize() == 0;
        return g_usable;
    } catch (const std::exception& e) {
        msgErr = e.what();
        return false;
    }
}

void TVideoRecClass::FinalizeWrapper() {
    try {
        std::lock_guard lock(g_mutex);
        // A recorder object still alive keeps the library: its calls must not land in
        // unmapped code.
        if (!g_handle || g_liveObjects > 0)
            return;
        // When the library refuses to finalise, it stays loaded with its table intact and can
        // still be used.
        if (g_api.Finalize() != 0)
            return;
        dlclose(g_handle);
        g_handle = nullptr;
        // Clearing the table and the flag lets a later InitializeWrapper load the library again
        // from scratch.
        g_api = TVideoRecApi{};
        g_usable = false;
    } catch (...) {
    }
}

bool TVideoRecClass::Loaded() {
    std::lock_guard lock(g_mutex);
    return g_handle && g_usable;
}

TVideoRecClass::TVideoRecClass(const std::string& logPath, bool logActive)
    : _logActive(logActive), _LogPath(logPath) {
    if (_logActive)
        _logControl = std::make_unique<TTxtFileLog>(_LogPath + "VRTC_VideoRec", ".log", true,
                                                    TTxtFileLog::Variant::Component);
    // The live count goes up even when creation fails, and the destructor always lowers it, so the
    // count follows objects rather than library instances.
    std::lock_guard lock(g_mutex);
    ++g_liveObjects;
    // Without a library, or when creation fails, the instance number is -1.
    if (!g_handle || g_api.CreateVideoRec(&_FIndex) != 0) {
        _FIndex = -1;
        Log("[Create] : CreateVideoRec failed");
    }
}

TVideoRecClass::~TVideoRecClass() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_handle || g_api.DestroyVideoRec(_FIndex) != 0)
            Log("[Destroy] : DestroyVideoRec failed");
        --g_liveObjects;
    }
    _logControl.reset();
}

void TVideoRecClass::Log(const std::string& text) {
    if (_logActive && _logControl)
        _logControl->Log(text);
}

// The library serialises calls per instance itself; the binding's lock is not held
// during an append so that other instances and the loader are not held up by encoding.
int32_t TVideoRecClass::StartRecordingVideo(const std::string& nf, int width, int height, int fps,
                                            int bitrate) {
    // The rate is kept even when the library is not loaded, so FPS() reports what was asked for.
    _fps = fps;
    if (!Loaded())
        return -1;
    return g_api.VideoRecStartRecordingVideo(_FIndex, nf.c_str(), width, height, fps, bitrate);
}

// -1 here means the library is not usable; any other value comes from the library itself.
int32_t TVideoRecClass::AppendFrame(const uint8_t* src) {
    if (!Loaded())
        return -1;
    return g_api.VideoRecAppendFrame(_FIndex, src);
}

int32_t TVideoRecClass::StopRecordingVideo() {
    if (!Loaded())
        return -1;
    return g_api.VideoRecStopRecordingVideo(_FIndex);
}

}  // namespace orvane
