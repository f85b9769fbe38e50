/*
 * Fills the process-wide settings at start-up and offers small text helpers built on them.
 * GF_SetGlobalvars reads the command-line values first, then the build's version, then the system
 * context. The data folders derive from the data home, the log folder derives from them and the
 * session id, and the program log opens last, so every path it needs is set before it. The
 * preprocessor check stops any build that does not define the version macros.
 */
#include "app/settings.h"

#include <cstdio>

#include "app/app_log_lines.h"
#include "app/cmdline.h"
#include "app/txtlog.h"
#include "platform/os.h"
#include "platform/private_folder.h"

#ifndef ORVANE_VERSION_MAJOR
#error "the build passes the program version"
#endif

namespace orvane {

namespace {

// Only the exact text "1" turns a flag on; "true", "yes" or a missing parameter all give false.
bool Flag(std::string_view name) {
    return GF_GetParamValue(name) == "1";
}

}  // namespace

void GF_SetGlobalvars() {
    GV_IdHost = GF_GetParamValue("idhost");
    GV_VersionRemote = GF_GetParamValue("version");
    GV_Pid = GF_GetParamValueInt("pid", 0);
    GV_Language = GF_GetParamValue("language");
    GV_Id = GF_GetParamValue("id");
    GV_MultiUser = Flag("multiuser");
    GV_Debug = Flag("debug");
    GV_Rebranded = Flag("rebranded");
    GV_CustomIcon = Flag("CustomIcon");
    GV_Service = Flag("service");
    GV_Name = GF_GetParamValue("name");
    GV_ShareClipboard = Flag("shareclipboard");
    GV_Device = GF_GetParamValue("device");
    GV_Customize = Flag("customize");

    // Reset first, so the fields the build does not supply (priority, date, link, beta) keep their
    // defaults.
    GV_ProgramVersion = CT_ProgramVersionInfo{};
    GV_ProgramVersion.Major = ORVANE_VERSION_MAJOR;
    GV_ProgramVersion.Minor = ORVANE_VERSION_MINOR;
    GV_ProgramVersion.Release = ORVANE_VERSION_PATCH;
    GV_ProgramVersion.Build = ORVANE_VERSION_TWEAK;

    GV_DesktopPath = platform::WithTrailingSlash(platform::DesktopDir());
    GV_UserName = platform::UserName();
    GV_UserName2 = GV_UserName;
    GV_ProcessId = platform::ProcessId();
    GV_SessionId = platform::SessionId();

    // Shared and per-user application data are one place on Linux.
    const std::string dataHome = platform::WithTrailingSlash(platform::DataHomeDir());
    GV_ProgramDataPath = dataHome + "OrvaneRemote/";
    GV_LangPath = GV_ProgramDataPath + "Lang/";
    GV_UserDataPath = dataHome + "OrvaneRemote/";
    // Printed documents and fetched clipboard files wait here: a private
    // folder of this account (a fresh one when the usual name is taken).
    GV_TempPath = platform::PrivateFolderIn(platform::TempDir(), "OrvaneRemoteTemp");
    GV_LogPath = GF_LogFolder(GV_ProgramDataPath, GV_MultiUser, GV_SessionId);
    GV_VideoRecDllPath = GV_ProgramDataPath + "libKESTVideoRec.so";

    // Opened last because its path needs GV_LogPath and GV_IdHost; the device line below is the
    // first line it writes.
    GV_Log = std::make_unique<TTxtFileLog>(GV_LogPath + "RAZUvovuv" + GV_IdHost, ".log", true);
    GV_Log->SetPrefix("PROGRAM");
    GF_Log(app_lines::kDevice + GV_Device);
}

std::string GF_LogFolder(const std::string& programDataPath, bool multiUser, uint32_t sessionId) {
    std::string folder = programDataPath + "Logs/";
    if (multiUser) {
        char session[16];
        // %03u pads to at least three digits: session 7 gives "Logs/007/" and session 1234 gives
        // "Logs/1234/". Sixteen bytes hold any 32-bit value (ten digits at most), the slash and
        // the terminator.
        std::snprintf(session, sizeof session, "%03u/", sessionId);
        folder += session;
    }
    return folder;
}

std::string GF_FormatId(const std::string& id) {
    std::string compact;
    compact.reserve(id.size());
    for (char c : id)
        if (c != ' ')
            compact += c;
    std::string out;
    out.reserve(compact.size() + compact.size() / 3);
    // Second pass: a blank goes before every third character counted from the left, so " 12 3456
    // 7" becomes "1234567" and then "123 456 7". An empty id gives an empty result.
    for (std::size_t i = 0; i < compact.size(); ++i) {
        if (i > 0 && i % 3 == 0)
            out += ' ';
        out += compact[i];
    }
    return out;
}

std::string GF_RebrandValue(const std::string&) {
    return {};
}

std::string GF_ProductName() {
    if (GV_Rebranded) {
        std::string name = GF_RebrandValue("an");
        if (!name.empty())
            return name;
    }
    return "Orvane Remote";
}

std::string GF_CaptionIcon() {
    if (GV_Rebranded) {
        std::string icon = GF_RebrandValue("ic");
        if (!icon.empty())
            return icon;
    }
    return "off";
}

std::string GF_VersionText(const CT_ProgramVersionInfo& v) {
    return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." +
           std::to_string(v.Release) + "." + std::to_string(v.Build);
}

}  // namespace orvane
