#pragma once
// Lines of the transfer engine's logs that tests wait for or look up: each is
// written from here, so a reworded line changes both ends at once.

namespace orvane::transfer_lines {

// The engine's log ("VRTC_FileTr"): refusals and failures.
inline constexpr const char* kFileError = "[FileError] ";  // then the file's id and the peer
inline constexpr const char* kNoChunkReceived = ": no chunk received for ";  // then seconds
inline constexpr const char* kClipboardFileRequest = "[RCPFILE] ";           // then the path
inline constexpr const char* kNotInClipboard = " refused: not a file of the operator's clipboard";
inline constexpr const char* kSymlinkNotFollowed = " is a symbolic link: not followed";
inline constexpr const char* kFolderListRefused = "[ReceiveFolderList] ";  // then why
// A host's listing line for a folder download: refused outright, or for want of room.
inline constexpr const char* kNoFolderAskedFor = " refused: no folder was asked for that holds it";
inline constexpr const char* kBytesFreeIn = " bytes free in ";
// A source file that shrank under the sender.
inline constexpr const char* kFileShrank =
    "the file changed during the transfer: it is shorter than announced";

// The records' log ("TControlPC") and the waiting files' ("TFileInfo").
inline constexpr const char* kRecordCreated = "[TFileControl.Create] ";  // then the id
inline constexpr const char* kRecordDestroyed = "[Destroy] START - Destroying TFileControl ID: ";
inline constexpr const char* kWaitingFileCreated = "[TFileInfo.Create] ";  // then the id

}  // namespace orvane::transfer_lines
