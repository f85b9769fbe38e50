#pragma once
// Lines of the viewer's logs that tests wait for or look up: each is written from
// here, so a reworded line changes both ends at once.

namespace orvane::viewer_lines {

// The viewer control's log ("VRTC_WView").
inline constexpr const char* kFirstFrame = "[SetFrame] : First frame recived ";  // then WxH
inline constexpr const char* kStatusChange = "[SetStatus] : ";  // then the status's name
inline constexpr const char* kFreezedReconnect =
    "[ControlConnectionStatus] Freezed: ResetCalltoReconnect ";
inline constexpr const char* kReconnectedSendingInfo =
    "[SetStatus]: Connected - Reconnectiong sending info";
inline constexpr const char* kCursorRefused =
    "[TVRTCWinViewer.CustomCursorImage] the host's cursor is refused: ";  // then why

// The panels: the program log, and the OpenGL panel's own ("VRTC_OpenGL").
inline constexpr const char* kRenderModeSwitched =
    "[SwitchRenderMode] Switch completed successfully";
inline constexpr const char* kOpenGLReady = "[InitOpenGL] OpenGL initialized successfully";
inline constexpr const char* kOpenGLPanelSize = "[SetDesktop] ";  // then "WxH -> WxH"

// Recording: the recording thread's lines and the library's loading error.
inline constexpr const char* kRecordingStarted = "[TTHRecordVideo.StartRecording] : isRecording ";
inline constexpr const char* kRecorderStopped = "[TTHRecordVideo.StopRecording] StopRecordingVideo";
inline constexpr const char* kRecordingPathSet = "[TTHRecordVideo.StopRecording] set result path";
inline constexpr const char* kRecorderNotLoaded = "Can not load : ";  // then the path

}  // namespace orvane::viewer_lines
