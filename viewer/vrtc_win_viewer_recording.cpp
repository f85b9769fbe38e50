// The viewer control's recording: start and stop, the automatic start with a
// picture, and the feed of pictures to the recording thread.

#include <filesystem>

#include "app/settings.h"
#include "app/txtlog.h"
#include "rtc/video_quality.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

void TVRTCWinViewer::SetRecordingPath(const std::string& path) {
    std::lock_guard lock(_recMutex);
    _recordingPath = path;
}

std::string TVRTCWinViewer::RecordingPath() const {
    std::lock_guard lock(_recMutex);
    return _recordingPath;
}

std::string TVRTCWinViewer::RecordingFileName() const {
    std::lock_guard lock(_recMutex);
    return _recordingFile;
}

bool TVRTCWinViewer::StartRecording() {
    std::lock_guard control(_recControl);
    if (_isRecording)
        return true;
    const std::string root = RecordingPath();
    if (root.empty()) {
        WriteLog("[StartRecording] :recordin path not setted", true);
        return false;
    }
    if (!TVideoRecClass::Loaded()) {
        WriteLog("[StartRecording] :VideRecorderDLL_Loaded not loaded ", true);
        return false;
    }
    // The id comes from the signalling: it must stay one folder below the root.
    const std::string hostId = GetID();
    if (!HostIdFitsAFolderName(hostId)) {
        WriteLog("[StartRecording] :host id not usable as a folder name", true);
        return false;
    }
    const std::string folder =
        RecordingFolder(root, hostId, ToLocalTime(std::chrono::system_clock::now()));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        WriteLog("[StartRecording] :setted recording path error " + folder, true);
        return false;
    }
    // The frame rate and bit rate of the medium quality, whatever the live quality.
    const TVRTCVideoQualityParameter medium = GetVideoParameters(VQ_Medium);
    auto thread = std::make_unique<TTHRecordVideo>(
        [this](const std::string& text, bool error) { Trace("[TVRTCWinViewer] " + text, error); });
    thread->SetLogPath(GV_LogPath);
    thread->SetLogActive(GV_Debug);
    thread->SetIdRemoteHost(hostId);
    thread->SetRecordingPath(root);
    // Pressed right after the first picture, the control may not have taken
    // its size yet: the picture itself says it.
    int width = DesktopHostWidth(), height = DesktopHostHeight();
    if (width < 1 || height < 1) {
        if (IPeerPtr peer = GetPeer()) {
            width = peer->GetFrameWidth();
            height = peer->GetFrameHeight();
        }
    }
    const bool started =
        thread->StartRecording(width, height, medium.MaxFramerate, medium.MaxBitRate);
    if (started) {
        thread->Start();
        std::lock_guard lock(_recMutex);
        _pathLastRecording = folder;
        _recordingFile = thread->FileName();
        _THRecordVideo = std::move(thread);
    } else {
        thread->StopRecording();
    }
    _isRecording = started;
    return started;
}

std::string TVRTCWinViewer::StopRecording() {
    std::lock_guard control(_recControl);
    if (!_isRecording && !_THRecordVideo) {
        WriteLog("[StopRecording] WinViewer not in recording mode");
        return {};
    }
    std::unique_ptr<TTHRecordVideo> thread;
    {
        std::lock_guard lock(_recMutex);
        WriteLog("[StopRecording] " + _pathLastRecording);
        thread = std::move(_THRecordVideo);
    }
    _autoStartRecording = false;
    _isRecording = false;
    std::string result;
    if (thread) {
        result = thread->StopRecording();
        try {
            thread.reset();
        } catch (...) {
        }
    }
    return result;
}

int TVRTCWinViewer::GetRecordingTime() {
    std::lock_guard lock(_recMutex);
    return _THRecordVideo ? static_cast<int>(_THRecordVideo->RecordingTime() / 1000) : 0;
}

void TVRTCWinViewer::RecordPicture(const QImage& image) {
    if (!_isRecording && _autoStartRecording && DesktopHostWidth() > 0) {
        OnMain([this] {
            if (OnAutoStartRecording)
                OnAutoStartRecording();
        });
        _autoStartRecording = false;
        Trace("[SetFrame] autostart recording ");
        StartRecording();
    }
    if (!_isRecording)
        return;
    // The thread holds its own reference to the picture: the frame path then fills the
    // other buffer (or a new one) and never writes into what is being encoded.
    auto holder = std::make_shared<QImage>(image);
    TRecPicture picture{std::shared_ptr<const uint8_t>(holder, holder->constBits()),
                        holder->width(), holder->height(),
                        static_cast<int>(holder->bytesPerLine())};
    std::lock_guard lock(_recMutex);
    if (_THRecordVideo)
        _THRecordVideo->AppendFrame(std::move(picture));
}

}  // namespace orvane
