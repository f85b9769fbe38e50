// The host's rules over devices and versions: every threshold just below, at
// and just above, for Windows and for the other device names, since several
// rules hold only for Windows hosts.
#include "app/host_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// Device names as they come off the wire (the exact strings matter: case and
// unknown names included).
struct DeviceRow {
    const char* name;
    // The THostDevice that the name must map to; anything not matched exactly is Other.
    THostDevice kind;
    bool desktop;
    bool mobile;
    // The expected path style; the test also derives the separator and HashJoinedLists from it.
    TPathStyle paths;
    bool buttons;          // Android device buttons
    bool closedOnLost;     // a lost connection ends the session
    bool originalSize;     // may start at original size
    const char* platform;  // named in the "not offered" notice
};

const std::vector<DeviceRow>& Devices() {
    // Matching is exact: "pc" in lower case and "LNX " with a trailing blank fall to Other, as
    // does the empty name. Other and the three mobile names all take Windows path style, and only
    // "IOS" names "iOS" as its platform.
    static const std::vector<DeviceRow> rows = {
        {"PC", THostDevice::Windows, true, false, TPathStyle::Windows, false, false, true,
         "Android"},
        {"MAC", THostDevice::Mac, true, false, TPathStyle::Posix, false, false, false, "Android"},
        {"LNX", THostDevice::Linux, true, false, TPathStyle::Posix, false, false, false, "Android"},
        {"ADR", THostDevice::Android, false, true, TPathStyle::Windows, true, false, true,
         "Android"},
        {"AND", THostDevice::AndroidAnd, false, true, TPathStyle::Windows, false, true, false,
         "Android"},
        {"IOS", THostDevice::IOS, false, true, TPathStyle::Windows, false, true, false, "iOS"},
        {"", THostDevice::Other, false, false, TPathStyle::Windows, false, false, false, "Android"},
        {"pc", THostDevice::Other, false, false, TPathStyle::Windows, false, false, false,
         "Android"},
        {"LNX ", THostDevice::Other, false, false, TPathStyle::Windows, false, false, false,
         "Android"},
    };
    return rows;
}

TEST(HostProfile, DeviceNamesDecideThePlatformRules) {
    for (const auto& d : Devices()) {
        SCOPED_TRACE(std::string("device \"") + d.name + "\"");
        // One fixed version for every device, so only the device name varies here.
        const THostProfile p(d.name, 40704006);
        EXPECT_EQ(p.Device(), d.kind);
        EXPECT_EQ(p.DeviceName(), d.name);  // kept as it arrived
        EXPECT_EQ(p.IsDesktop(), d.desktop);
        EXPECT_EQ(p.IsMobile(), d.mobile);
        EXPECT_EQ(p.PathStyle(), d.paths);
        EXPECT_EQ(PathStyleOf(d.name), d.paths);
        // Backslash for Windows style, slash for Posix, so "MAC" and "LNX" get '/' and every other
        // name gets '\\'.
        EXPECT_EQ(p.PathSeparator(), d.paths == TPathStyle::Windows ? '\\' : '/');
        EXPECT_EQ(p.HashJoinedLists(), d.paths == TPathStyle::Posix);
        EXPECT_EQ(p.HasDeviceButtons(), d.buttons);
        EXPECT_EQ(p.HasIOSMenu(), d.kind == THostDevice::IOS);
        EXPECT_EQ(p.ClosedOnLostConnection(), d.closedOnLost);
        EXPECT_EQ(p.OriginalSizeAllowed(), d.originalSize);
        EXPECT_STREQ(p.MobilePlatformName(), d.platform);
        // These five rules follow the Windows kind alone: true for "PC" only, with
        // TakesQualityOnConnect the reverse.
        const bool windows = d.kind == THostDevice::Windows;
        EXPECT_EQ(p.StillPictureIsFrozen(), windows);
        EXPECT_EQ(p.DrawsCursorInPicture(), windows);
        EXPECT_EQ(p.CanSwitchConnection(), windows);
        EXPECT_EQ(p.HasPrivacyStatus(), windows);
        EXPECT_EQ(p.TakesQualityOnConnect(), !windows);
        // Mac hosts get the longer timings: 15000 ms of grace against 6000, and 30 reconnect
        // seconds against 20.
        const bool mac = d.kind == THostDevice::Mac;
        EXPECT_EQ(p.OnlineGraceMs(), mac ? 15000 : 6000);
        EXPECT_EQ(p.ReconnectAttemptSeconds(), mac ? 30 : 20);
        EXPECT_EQ(p.ReportsScreenSizeInInfo(), mac);
    }
}

TEST(HostProfile, PathStylesMapBackToADeviceOfThatStyle) {
    // A round trip: the device picked for a style must map back to that same style.
    for (TPathStyle s : {TPathStyle::Windows, TPathStyle::Posix})
        EXPECT_EQ(PathStyleOf(DeviceForPathStyle(s)), s);
}

// Rules that depend on the version alone: the same for every device name.
struct VersionRow {
    int64_t version;
    bool utf8In;        // the host reads UTF-8 clipboard text
    bool utf16Out;      // the host's clipboard text is UTF-16LE
    bool readSignal;    // takes "|RECBR|"
    bool askOnLeave;    // asked for its clipboard when the viewer is left
    bool sendOnReturn;  // sent the local text when the viewer is activated
    bool pieces;        // clipboard in pieces with a logon text
    bool firstQualityOff;
    bool fifthQualityOff;
};

TEST(HostProfile, VersionRulesSwitchExactlyAtTheirThresholds) {
    // Rows sit just below, at and just above each threshold. For example, TakesUtf8Clipboard is
    // true only at 40301001, SendsUtf16Clipboard starts at 40301002, ClipboardInPieces at
    // 40504005, FifthQualityDisabled ends at 4070600 and FirstQualityDisabled ends after 40704000.
    const std::vector<VersionRow> rows = {
        {0, false, false, false, true, true, false, true, true},
        {4070599, false, false, false, true, true, false, true, true},
        {4070600, false, false, false, true, true, false, true, false},
        {40300999, false, false, false, true, true, false, true, false},
        {40301000, false, false, false, true, true, false, true, false},
        {40301001, true, false, true, true, false, false, true, false},
        {40301002, false, true, true, false, false, false, true, false},
        {40301003, false, true, true, false, false, false, true, false},
        {40504003, false, true, true, false, false, false, true, false},
        {40504004, false, true, true, false, false, false, true, false},
        {40504005, false, true, true, false, false, true, true, false},
        {40704000, false, true, true, false, false, true, true, false},
        {40704001, false, true, true, false, false, true, false, false},
        {40704002, false, true, true, false, false, true, false, false},
    };
    // Every device name is crossed with every row, which shows these rules ignore the device.
    for (const auto& d : Devices()) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(d.name) + " " + std::to_string(r.version));
            const THostProfile p(d.name, r.version);
            EXPECT_EQ(p.TakesUtf8Clipboard(), r.utf8In);
            EXPECT_EQ(p.SendsUtf16Clipboard(), r.utf16Out);
            // The table expects ClipboardThroughParent to equal SendsUtf16Clipboard at every
            // version.
            EXPECT_EQ(p.ClipboardThroughParent(), r.utf16Out);
            EXPECT_EQ(p.TakesClipboardReadSignal(), r.readSignal);
            EXPECT_EQ(p.AskedForClipboardOnLeave(), r.askOnLeave);
            EXPECT_EQ(p.SentLocalTextOnActivate(), r.sendOnReturn);
            EXPECT_EQ(p.ClipboardInPieces(), r.pieces);
            EXPECT_EQ(p.FirstQualityDisabled(), r.firstQualityOff);
            EXPECT_EQ(p.FifthQualityDisabled(), r.fifthQualityOff);
        }
    }
}

// Rules that depend on both: several hold for Windows hosts only, and an
// announced JSON version stands in for the version on every device.
struct DeviceVersionRow {
    const char* device;
    int64_t version;
    // The announced JSON version; in these rows a positive value turns on AcceptsJson and
    // StreamsChunks on any device, while 0 and -1 leave them to the version.
    int json;
    bool acceptsJson;
    bool streams;
    // OfferQualityList follows device and version only: "MAC" from 40701002, the other non-Windows
    // names at 40704006, "PC" never, and a JSON value does not turn it on for "LNX" at version 0.
    bool qualityList;
    // Only "PC" is advised to update; in these rows that happens at 0 and at 40301001, but not at
    // 40301000 or 40301002.
    bool adviseUpdate;
};

TEST(HostProfile, RulesOfDeviceAndVersionTogether) {
    // Without a JSON value, "PC" streams from 40301002 and accepts JSON from 40704006, while "MAC"
    // at 40704006 does neither; -1 gives the same results as 0.
    const std::vector<DeviceVersionRow> rows = {
        {"PC", 0, 0, false, false, false, true},
        {"PC", 40301000, 0, false, false, false, false},
        {"PC", 40301001, 0, false, false, false, true},
        {"PC", 40301002, 0, false, true, false, false},
        {"PC", 40701002, 0, false, true, false, false},
        {"PC", 40704005, 0, false, true, false, false},
        {"PC", 40704006, 0, true, true, false, false},
        {"PC", 40301001, 1, true, true, false, true},
        {"MAC", 0, 0, false, false, false, false},
        {"MAC", 40301001, 0, false, false, false, false},
        {"MAC", 40301002, 0, false, false, false, false},
        {"MAC", 40701001, 0, false, false, false, false},
        {"MAC", 40701002, 0, false, false, true, false},
        {"MAC", 40704006, 0, false, false, true, false},
        {"MAC", 40704006, 2, true, true, true, false},
        {"LNX", 40704006, 0, false, false, true, false},
        {"LNX", 0, 1, true, true, false, false},
        {"ADR", 40704006, 0, false, false, true, false},
        {"IOS", 40301002, 1, true, true, false, false},
        {"", 40704006, 0, false, false, true, false},
        {"PC", 40704006, -1, true, true, false, false},
        {"MAC", 40704006, -1, false, false, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.device) + " " + std::to_string(r.version) + " json " +
                     std::to_string(r.json));
        const THostProfile p(r.device, r.version, r.json);
        EXPECT_EQ(p.AcceptsJson(), r.acceptsJson);
        EXPECT_EQ(p.StreamsChunks(), r.streams);
        EXPECT_EQ(p.OffersQualityList(), r.qualityList);
        EXPECT_EQ(p.AdviseUpdate(), r.adviseUpdate);
    }
}

TEST(HostProfile, SystemKeyRoutingNeedsAWindowsHostOfAFourPartVersion) {
    struct Row {
        const char* device;
        const char* version;
        bool system;
    };
    const Row rows[] = {
        {"PC", "4.7.4.6", true},   {"PC", "4.0.8.0", true},   {"PC", "4.0.7.9", false},
        {"PC", "4.1.0.0", true},   {"PC", "4.7.4", false},    {"PC", "4.7.4.6.1", false},
        {"PC", "", false},         {"PC", "4.0.x.1", false},  {"PC", "4.x.1.1", true},
        {"MAC", "4.7.4.6", false}, {"LNX", "4.7.4.6", false}, {"", "4.7.4.6", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.device) + " " + r.version);
        // The one-argument constructor is used here; the version is given to SystemKeyRouting as a
        // string.
        EXPECT_EQ(THostProfile(r.device).SystemKeyRouting(r.version), r.system);
    }
}

}  // namespace
}  // namespace orvane
