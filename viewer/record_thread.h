#pragma once
// The recording thread: it takes the latest picture the viewer hands it and
// feeds it to one recorder instance, at most one picture per new frame. Qt-free.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/txtlog.h"
#include "viewer/video_rec_client.h"

namespace orvane {

// A picture handed to the recording thread. Holding `pixels` keeps the bytes alive, and
// the viewer never writes into a picture someone else still holds, so the thread reads a
// whole, stable picture however late it gets to it.
struct TRecPicture {
    std::shared_ptr<const uint8_t> pixels;
    int width = 0, height = 0;
    int stride = 0;  // bytes from one row to the next
};

// The recording's folder: root + host id + "/yyyy-mm/" (a "/" is added after the root
// when it has none).
std::string RecordingFolder(const std::string& root, const std::string& hostId, const LocalTime& t);
// The file in that folder: "dd-hh_nn_ss" + extension.
std::string RecordingFileName(const std::string& folder, const LocalTime& t,
                              const std::string& extension);
// The host id becomes a folder name: it must be one plain name, not a path.
bool HostIdFitsAFolderName(const std::string& id);
// ".wmv", or ".mp4" / ".mkv" (H.264) when ORVANE_RECORDING_FORMAT says "mp4" / "mkv".
std::string RecordingExtension();
inline constexpr const char* kRecordingFormatVariable = "ORVANE_RECORDING_FORMAT";

// Puts `src` into `dst` as width x height pixels of 4 bytes without row gaps: scaled to
// fit with its proportions (nearest pixel) and centred on black.
void FitPicture(const TRecPicture& src, int width, int height, std::vector<uint8_t>& dst);

class TTHRecordVideo {
  public:
    using TLog = std::function<void(const std::string& text, bool error)>;
    // `log`: every line of the thread goes there (the viewer's log).
    explicit TTHRecordVideo(TLog log);
    // Ends the loop, waits for the thread and destroys the recorder instance.
    ~TTHRecordVideo();
    TTHRecordVideo(const TTHRecordVideo&) = delete;
    TTHRecordVideo& operator=(const TTHRecordVideo&) = delete;

    void SetIdRemoteHost(const std::string& id) { _idRemoteHost = id; }
    void SetLogPath(const std::string& path) { _LogPath = path; }
    void SetLogActive(bool active) { _logActive = active; }
    void SetRecordingPath(const std::string& path) { _RecordingPath = path; }

    // Opens the recording's file (before Start); false when it cannot record.
    bool StartRecording(int desktopHostWidth, int desktopHostHeight, int fps, int bitrate);
    // Starts the loop that appends pictures.
    void Start();
    // Finishes the file; the recording's folder (empty when nothing was started).
    std::string StopRecording();
    // Any thread: the latest picture; one not yet appended is replaced.
    void AppendFrame(TRecPicture picture);
    // Milliseconds since the start while recording, else 0.
    int64_t RecordingTime() const;

    std::string FileName() const { return _fileName; }
    // Pictures given to the recorder, and of those how many were scaled to the recording's size.
    int Appended() const { return _appended; }
    int Scaled() const { return _scaled; }
    // A picture waits or is being appended.
    bool Busy() const {
        std::lock_guard lock(_mutex);
        return _append || _appending;
    }

  private:
    void Run();

    TLog _log;
    std::unique_ptr<TVideoRecClass> _HVideoRec;
    std::string _LogPath;
    bool _logActive = false;
    std::string _idRemoteHost;
    std::string _RecordingPath;
    std::string _PathlastRecording;
    std::string _fileName;
    int _DesktopHostWidth = 0, _DesktopHostHeight = 0, _Fps = 0, _Bitrate = 0;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    TRecPicture _frame;  // the latest picture handed in
    bool _append = false;
    bool _appending = false;
    bool _stopRecording = false;
    bool _stop = false;
    bool _timerRunning = false;
    std::chrono::steady_clock::time_point _timerStart;
    std::thread _thread;
    std::vector<uint8_t> _fitted;
    std::atomic<int> _appended{0}, _scaled{0};
};

}  // namespace orvane
