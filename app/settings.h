#pragma once
// Process-wide settings. Filled from the command line at start-up, then
// completed by the parent's HELLO and CONTOHOST. Flags are on only for "1".
//
// Text settings are written on the main thread during start-up and HELLO,
// before the components that read them from other threads exist. Settings
// that other threads poll while they change are atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/txtlog.h"

namespace orvane {

struct CT_ProgramVersionInfo {
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Release = 0;
    uint32_t Build = 0;
    int Priority = 0;
    double Date = 0;  // a date-time; never filled for the program
    std::string Link;
    bool IsBeta = false;
};

// From the command line.
inline std::string GV_IdHost;
inline std::string GV_VersionRemote;
inline int64_t GV_Pid = 0;
inline std::string GV_Language;
inline std::string GV_Id;
inline bool GV_MultiUser = false;
inline std::atomic<bool> GV_Debug{false};
inline bool GV_Rebranded = false;
inline bool GV_CustomIcon = false;
inline bool GV_Service = false;
inline std::string GV_Name;
inline bool GV_ShareClipboard = false;
inline std::string GV_Device;
inline bool GV_Customize = false;

// Derived at start-up; every folder ends with "/".
inline uint32_t GV_ProcessId = 0;
inline uint32_t GV_SessionId = 0;
inline std::string GV_UserName;
inline std::string GV_UserName2;  // the same value; both appear in each program log line
inline std::string GV_DesktopPath;
inline std::string GV_ProgramDataPath;
inline std::string GV_LangPath;
inline std::string GV_UserDataPath;
inline std::string GV_TempPath;
inline std::string GV_LogPath;
inline std::string GV_VideoRecDllPath;
inline CT_ProgramVersionInfo GV_ProgramVersion;
inline std::unique_ptr<TTxtFileLog> GV_Log;

// From HELLO.
inline int GV_ThumbnailWidth = 0;
inline int GV_ThumbnailHeight = 0;
inline std::string GV_DbUserPath;
inline int64_t GV_MainAppHandle = 0;
inline bool GV_SystemAudioEnabled = false;
inline std::string GV_ComputerName;
inline std::string GV_ComputerDescr;
inline std::string GV_OrganizationName;
inline std::string GV_IpLan;
inline std::string GV_Ip;
inline std::string GV_LocalLastPath;
inline std::string GV_HostLastPath;
inline std::string GV_RecordingPath;
inline std::string GV_LocalSnapshotsPath;
inline std::string GV_OperatorToken;  // a secret: never logged
inline bool GV_PromptForNote = false;
inline bool GV_FitToWindowAtConnection = false;
inline bool GV_AutoRecordingSession = false;
inline std::string GV_HostPassword;  // a secret: never logged
inline bool GV_ConfirmClosing = false;
inline bool GV_IsNotElevated = false;
inline std::string GV_IdTicket;

// From CONTOHOST.
inline std::string GV_GuidHost;

// The parent link.
inline std::atomic<int32_t> GV_FatherPipeID{-1};
inline std::atomic<bool> GV_HelloReceived{false};
inline std::atomic<bool> GV_WindowInitialized{false};
inline std::atomic<bool> GV_ActionDone{false};
inline std::atomic<bool> GV_NoteSuccess{false};

// Reads the command line, asks the system for the process and user context,
// derives the folders, fills the version record and opens the program log.
void GF_SetGlobalvars();

// The log folder under the program data folder: "Logs/", or with multi-user
// on "Logs/" + the session id in at least three digits + "/".
std::string GF_LogFolder(const std::string& programDataPath, bool multiUser, uint32_t sessionId);

// "123456789" -> "123 456 789": blanks removed, groups of three from the left.
std::string GF_FormatId(const std::string& id);

// The product display name ("Orvane Remote"); no rebranding store is ever
// installed, so the rebranded lookup falls back to it as well.
std::string GF_ProductName();

// The rebranding lookup (section "REBR"): always empty here.
std::string GF_RebrandValue(const std::string& key);

// The caption icon setting: "off" unless a rebranding store says otherwise.
std::string GF_CaptionIcon();

// The build's version as "Major.Minor.Release.Build".
std::string GF_VersionText(const CT_ProgramVersionInfo& v);

}  // namespace orvane
