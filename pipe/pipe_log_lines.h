#pragma once
// Lines of the program log about the parent's pipe that tests wait for or look up:
// each is written from here, so a reworded line changes both ends at once.

namespace orvane::pipe_lines {

inline constexpr const char* kParentConnected = "[TPipeServer] parent connected";  // then "(id)"
inline constexpr const char* kParentDisconnected = "[TPipeServer] parent disconnected";
inline constexpr const char* kPipeNotOpened = ": the pipe is not opened there";
inline constexpr const char* kSendNotConnected = " [TPipeServer.DoSend] not connected";
// After the dispatcher's "[TPipeServer.CPipeToServiceDataIn] ".
inline constexpr const char* kSecureTextIn = "GC_SECLTXT ";  // then "N bytes for the host"
inline constexpr const char* kGroupsVoid = "groups void ";
inline constexpr const char* kGroupsNone = "groups 0 ";
inline constexpr const char* kNoClipboardFile =
    "[GF_SendPrepareClipboardToFileViewer] GC_CLIPFILE 0 file to set ";

}  // namespace orvane::pipe_lines
