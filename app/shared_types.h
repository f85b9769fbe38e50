#pragma once
// Records and enumerations that several modules exchange.

#include <cstdint>
#include <string>

namespace orvane {

// What a caller hands to the desktop control's SecureSendPackToPeer (0 to 9).
enum TPackType : int {
    PkT_TXT = 0,
    PkT_CLipTXT,
    PkT_ClipFile,
    PkT_FileChunk,
    PkT_Icon,
    PkT_DesktopEvent,
    PkT_ChatMSG,
    PkT_FileToPrintChunk,
    PkT_FileList,
    PkT_FileListOO,
};

// The record of the remote computer, filled from the parent's CONTOHOST.
struct THostPC {
    std::string pcname, pcdescription, ipaddress_lan, ipaddress_public, id_remote, guid_remote,
        password_remote, version_remote, country, language, os_version_number, os_version_full,
        organization_name, username, screen_width, screen_height;
    bool service_installed = false;
    bool is_onBook = false;
    std::string Hashed_password, device, pc_cpu;
    int64_t pc_ram = 0;
    bool only_viewing = false;
    bool not_allow_add_addressbook = false;
    int num_monitor = 1;
    bool ShareFiles = false;
};

// One row of the connection history, in the order the history takes it.
struct THistoryRow {
    std::string HostId, ComputerName, ComputerDescr, Organization, Password, LastConnectionPid,
        PublicIp, LanIp, Language, Country, OsVersion, UserName, VersionRemote, ScreenWidth,
        ScreenHeight, LastConnectionDateTime;
    int64_t Duration = 0;
    std::string MacAddress;
};

}  // namespace orvane
