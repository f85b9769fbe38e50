#pragma once
// The recorder library (libKESTVideoRec.so), loaded at run time from the
// program-data folder, and one recording instance of it. Qt-free.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

class TTxtFileLog;

inline constexpr const char* kVideoRecFileName = "libKESTVideoRec.so";
// Where the recorder lives when not in the program-data folder (an explicit setting).
inline constexpr const char* kVideoRecFolderVariable = "ORVANE_RECORDER_DIR";

class TVideoRecClass {
  public:
    // Loads the library from `dllPath` (a folder; empty keeps the folder set before), resolves
    // its seven entry points and initialises it. True when it is usable; otherwise `msgErr`
    // says why (empty when only its initialisation failed). Loads once per process.
    static bool InitializeWrapper(const std::string& dllPath, std::string& msgErr);
    // Finalises the library and unloads it when it agrees and no recorder object is alive.
    static void FinalizeWrapper();
    // Loaded and initialised: recordings may start.
    static bool Loaded();
    // The recorder folder: ORVANE_RECORDER_DIR when set; else GV_ProgramDataPath when
    // the recorder is there; else the installed package's private folder when it is
    // there; else GV_ProgramDataPath.
    static std::string DefaultFolder();

    // One library instance; with `logActive`, its own log "VRTC_VideoRec" in `logPath`.
    TVideoRecClass(const std::string& logPath, bool logActive);
    ~TVideoRecClass();
    TVideoRecClass(const TVideoRecClass&) = delete;
    TVideoRecClass& operator=(const TVideoRecClass&) = delete;

    // Each calls its entry point with this instance's number; the library's result is returned.
    int32_t StartRecordingVideo(const std::string& nf, int width, int height, int fps, int bitrate);
    int32_t AppendFrame(const uint8_t* src);
    int32_t StopRecordingVideo();
    int FPS() const { return _fps; }
    int32_t Index() const { return _FIndex; }

  private:
    void Log(const std::string& text);

    int32_t _FIndex = -1;
    bool _logActive = false;
    std::string _LogPath;
    std::unique_ptr<TTxtFileLog> _logControl;
    int _fps = 0;
};

}  // namespace orvane
