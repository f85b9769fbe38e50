#pragma once
// Lines of the program log written by the session window that tests wait for or
// look up: each is written from here, so a reworded line changes both ends at once.

namespace orvane::ui_lines {

// The session's course.
inline constexpr const char* kShowMainForm = "[TDesktopView.ShowMainForm]";
inline constexpr const char* kAddPeer = "[TDesktopView.DoOnPeerMessage]: AddPeer ";  // id|device
inline constexpr const char* kPeerMessage = "[TDesktopView.DoOnPeerMessage] ";
inline constexpr const char* kInvalidPeerMessage =
    "[TDesktopView.DoOnPeerMessage] Invalid Message (";
inline constexpr const char* kConnected = "[TDesktopView.RTCViewerStatusChanging] Connected";
inline constexpr const char* kTryToReconnect = "[RTCViewerStatusChanging]  TryToReconnect ";
inline constexpr const char* kReconnected = "[TDesktopView.RTCViewerReconnectedToHost] ";
inline constexpr const char* kEngineClientError = "[TDesktopView.KestClientError] : ";
inline constexpr const char* kNotifyDisconnect =
    "[TDesktopView.CloseConnectionAndApp] NotifyControlDisconnectToHost ";  // then the session
inline constexpr const char* kConnectionStats = "[TDesktopView.SendConnectionStats] remote ";
inline constexpr const char* kDiagnostics = "[TDesktopView.Diagnostics] ";
inline constexpr const char* kOverlayShown = "[TDesktopView.Diagnostics] overlay shown";
inline constexpr const char* kOverlayHidden = "[TDesktopView.Diagnostics] overlay hidden";

inline constexpr const char* kInsertHistory = "[TDesktopView] InsertHistory ";  // then the row
inline constexpr const char* kBringAppToFront = "[TDesktopView] BringAppToFront";
inline constexpr const char* kStopReceiveClipboardFiles =
    "[TDesktopView.FTOnStopReceiveClipboardFiles] STOCLIP";
inline constexpr const char* kGroupsPollStart = "[TTHPopulateGroupsPopMenu.Execute] Start ";

// The window and its controls.
inline constexpr const char* kWindowMinimized =
    "[TDesktopView.WMWindowPosChanging] window is minimized ";
inline constexpr const char* kMenu = "[TDesktopView.FullViewMenuButtonClick] ";  // expand|collapse
inline constexpr const char* kMenuExpand = "[TDesktopView.FullViewMenuButtonClick] expand";
inline constexpr const char* kMenuCollapse = "[TDesktopView.FullViewMenuButtonClick] collapse";
inline constexpr const char* kFormResize = "[TDesktopView.FormResize] ";  // then WxH
inline constexpr const char* kResolutions = "[TDesktopView.UpdateResolutions] ";
inline constexpr const char* kSnapshotSaved = "[getDesktopSnapshot] Save to ";  // then the path
inline constexpr const char* kPrivateModeOn = "[RTCViewerPrivateModeEvent] ON";
inline constexpr const char* kPrivateModeOff = "[RTCViewerPrivateModeEvent] OFF ";

// The keyboard.
inline constexpr const char* kKeyboardHook = "[TDesktopView.KeyboardHook] ";
inline constexpr const char* kKeyboardHeld = "[TDesktopView.KeyboardHook] keyboard held";
inline constexpr const char* kKeyboardLayout =
    "[TDesktopView.KeyboardHook] keyboard layout ";  // then "xkb (KLID, DOS)"

// Recording.
inline constexpr const char* kRecorderUnusable =
    "[TVRTCDesktopControl.SetVideoRecorderDLLPath] Error InitializeWrapper in ";  // then why
inline constexpr const char* kRecordingStart = "[StartStopRecording] start recording";
inline constexpr const char* kRecordingStop = "[StartStopRecording] stop recording";
inline constexpr const char* kRecordingPath = "[StartStopRecording] path ";  // then the path
inline constexpr const char* kRecordingOpen = "[StartStopRecording] open ";  // then the path

}  // namespace orvane::ui_lines
