/*
 * Names recording files in a folder per host and month, and feeds remote pictures to a video
 * recorder on a worker thread. StartRecording opens the recorder and starts the timer, and Start
 * launches the thread. AppendFrame hands over the newest picture, and Run writes it outside the
 * lock. StopRecording waits for a frame being written, closes the recorder and ends the thread.
 * One mutex guards the pending frame, the flags and the timer, and the condition variable wakes
 * both the worker and a waiting StopRecording.
 */
#include "viewer/record_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/os.h"
#include "viewer/viewer_log_lines.h"

namespace orvane {

std::string RecordingFolder(const std::string& root, const std::string& hostId,
                            const LocalTime& t) {
    char month[16];
    // The month folder is the year in four digits and the month in two, joined by a dash.
    std::snprintf(month, sizeof month, "%04d-%02d", t.year, t.month);
    return platform::WithTrailingSlash(root) + hostId + "/" + month + "/";
}

std::string RecordingFileName(const std::string& folder, const LocalTime& t,
                              const std::string& extension) {
    char stamp[32];
    // Day 7 at 9:05:00 gives "07-09_05_00" before the extension.
    std::snprintf(stamp, sizeof stamp, "%02d-%02d_%02d_%02d", t.day, t.hour, t.minute, t.second);
    return folder + stamp + extension;
}

// The id must stand as one folder name: not empty, at most 128 bytes, not "." or "..", and with no
// '/', control byte or DEL.
bool HostIdFitsAFolderName(const std::string& id) {
    if (id.empty() || id.size() > 128 || id == "." || id == "..")
        return false;
    for (const unsigned char c : id)
        if (c == '/' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string RecordingExtension() {
    const char* v = std::getenv(kRecordingFormatVariable);
    const std::string format = v ? v : "";
    // Only the exact lowercase values mp4 and mkv are accepted; unset, empty or any other value
    // gives .wmv.
    if (format == "mp4" || format == "mkv")
        return "." + format;
    return ".wmv";
}

void FitPicture(const TRecPicture& src, int width, int height, std::vector<uint8_t>& dst) {
    // The whole destination is zeroed first, so bad input yields an all-zero picture and the
    // border around a fitted picture stays zero.
    dst.assign(static_cast<size_t>(width) * height * 4, 0);
    if (!src.pixels || src.width <= 0 || src.height <= 0 || width <= 0 || height <= 0)
        return;
    // The largest size with the picture's proportions that fits, centred.
    int w = width, h = static_cast<int>(static_cast<int64_t>(src.height) * width / src.width);
    if (h > height) {
        h = height;
        w = static_cast<int>(static_cast<int64_t>(src.width) * height / src.height);
    }
    // Very thin pictures still get at least one row and column.
    w = std::max(1, w), h = std::max(1, h);
    const int left = (width - w) / 2, top = (height - h) / 2;
    std::vector<int> columns(w);
    for (int x = 0; x < w; ++x)
        columns[x] = static_cast<int>(static_cast<int64_t>(x) * src.width / w);
    const uint8_t* base = src.pixels.get();
    for (int y = 0; y < h; ++y) {
        const int sy = static_cast<int>(static_cast<int64_t>(y) * src.height / h);
        const uint32_t* in =
            reinterpret_cast<const uint32_t*>(base + static_cast<size_t>(sy) * src.stride);
        uint32_t* out = reinterpret_cast<uint32_t*>(
            dst.data() + (static_cast<size_t>(top + y) * width + left) * 4);
        for (int x = 0; x < w; ++x)
            out[x] = in[columns[x]];
    }
}

TTHRecordVideo::TTHRecordVideo(TLog log) : _log(std::move(log)) {}

// The thread is stopped and joined before the recorder is freed, so Run never writes to a freed
// recorder.
TTHRecordVideo::~TTHRecordVideo() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
    _HVideoRec.reset();
}

bool TTHRecordVideo::StartRecording(int desktopHostWidth, int desktopHostHeight, int fps,
                                    int bitrate) {
    if (_idRemoteHost.empty())
        return false;
    try {
        if (!HostIdFitsAFolderName(_idRemoteHost)) {
            _log("[TTHRecordVideo.StartRecording] host id not usable as a folder name", true);
            return false;
        }
        // Run compares each picture against these sizes.
        _DesktopHostWidth = desktopHostWidth;
        _DesktopHostHeight = desktopHostHeight;
        _Fps = fps;
        _Bitrate = bitrate;
        const LocalTime now = ToLocalTime(std::chrono::system_clock::now());
        _PathlastRecording = RecordingFolder(_RecordingPath, _idRemoteHost, now);
        _fileName = RecordingFileName(_PathlastRecording, now, RecordingExtension());
        // The viewer made the folder a moment ago; a month may have turned since.
        std::error_code ec;
        std::filesystem::create_directories(_PathlastRecording, ec);
        _HVideoRec = std::make_unique<TVideoRecClass>(_LogPath, _logActive);
        _log("[TTHRecordVideo.StartRecording] :StartRecordingVideo " +
                 std::to_string(desktopHostWidth) + "x" + std::to_string(desktopHostHeight) +
                 "  fps:" + std::to_string(fps) + "  Bitrate:" + std::to_string(bitrate),
             false);
        const int32_t result = _HVideoRec->StartRecordingVideo(_fileName, desktopHostWidth,
                                                               desktopHostHeight, fps, bitrate);
        // A recorder that refused the file records nothing: say so now rather than
        // pretend to record.
        if (result != 0) {
            _log("[TTHRecordVideo.StartRecording] StartRecordingVideo failed " +
                     std::to_string(result) + " " + _fileName,
                 true);
            _HVideoRec.reset();
            return false;
        }
        {
            // The timer is set under the lock because RecordingTime reads it from other threads.
            std::lock_guard lock(_mutex);
            _timerStart = std::chrono::steady_clock::now();
            _timerRunning = true;
        }
        _log(viewer_lines::kRecordingStarted, false);
        return true;
    } catch (const std::exception& e) {
        _log(std::string("[TTHRecordVideo.StartRecording] EX ") + e.what(), true);
        return false;
    }
}

void TTHRecordVideo::Start() {
    // A second call while a thread is joinable starts nothing.
    if (!_thread.joinable())
        _thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "recording");
            Run();
        });
}

void TTHRecordVideo::AppendFrame(TRecPicture picture) {
    {
        std::lock_guard lock(_mutex);
        // Pictures are ignored once StopRecording or the destructor has begun.
        if (_stopRecording || _stop)
            return;
        // Only the newest picture is kept: one Run has not yet taken is replaced, and so dropped.
        _frame = std::move(picture);
        _append = true;
    }
    _wake.notify_all();
}

void TTHRecordVideo::Run() {
    for (;;) {
        TRecPicture picture;
        {
            std::unique_lock lock(_mutex);
            // Wakes for a new picture, or every 5 ms to look at the flags.
            _wake.wait_for(lock, std::chrono::milliseconds(5), [&] { return _stop || _append; });
            if (_stop)
                break;
            // A wake with nothing to write (a timeout, no recorder, stopping, or an empty picture)
            // loops back.
            if (!_append || _stopRecording || !_HVideoRec || !_frame.pixels)
                continue;
            picture = std::move(_frame);
            _frame = {};
            _append = false;
            // _appending lets StopRecording wait until this frame is written before closing the
            // recorder.
            _appending = true;
        }
        const uint8_t* data = picture.pixels.get();
        if (picture.width != _DesktopHostWidth || picture.height != _DesktopHostHeight ||
            picture.stride != _DesktopHostWidth * 4) {
            // The remote screen changed size mid-recording: the picture is scaled into the
            // recording's size, so one recording stays one file.
            FitPicture(picture, _DesktopHostWidth, _DesktopHostHeight, _fitted);
            data = _fitted.data();
            ++_scaled;
        }
        _HVideoRec->AppendFrame(data);
        ++_appended;
        picture = {};  // the viewer may reuse its buffer
        {
            std::lock_guard lock(_mutex);
            _appending = false;
        }
        // Wakes a StopRecording that is waiting for this frame to finish.
        _wake.notify_all();
    }
}

// Returns the last recording's folder, or an empty string when no recorder is open. In both cases
// the worker thread is told to end.
std::string TTHRecordVideo::StopRecording() {
    std::string result;
    {
        std::lock_guard lock(_mutex);
        _timerRunning = false;
    }
    if (_HVideoRec) {
        try {
            {
                std::unique_lock lock(_mutex);
                // Setting the flag and dropping the pending frame under the lock keeps Run from
                // taking another picture. The wait then lets a frame already being written finish.
                _stopRecording = true;
                _frame = {};
                _wake.wait(lock, [&] { return !_appending; });
            }
            _log(viewer_lines::kRecorderStopped, false);
            _HVideoRec->StopRecordingVideo();
            _log(viewer_lines::kRecordingPathSet, false);
        } catch (const std::exception& e) {
            _log(std::string("[TTHRecordVideo.StopRecording] EX: ") + e.what(), true);
        }
        // The folder is returned even when stopping threw.
        result = _PathlastRecording;
    }
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    return result;
}

int64_t TTHRecordVideo::RecordingTime() const {
    std::lock_guard lock(_mutex);
    // Gives 0 before StartRecording succeeds and after StopRecording; otherwise the milliseconds
    // since the start.
    if (!_timerRunning)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 _timerStart)
        .count();
}

}  // namespace orvane
