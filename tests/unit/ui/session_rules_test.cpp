/*
 * Checks the viewer's session rules as plain functions, without any window. Each test feeds a
 * table of cases to one rule, and the failure message names the inputs of the failing row. The
 * rules cover the side menu and rights a device code gets, alone and beside the parent's device,
 * when the quality list shows, how resolutions and monitor buttons are offered, the zoom bar's
 * settings and timing, and the texts and paths the session window builds. TZoomBarClock is the one
 * stateful piece here: its ticks run in time order from one start, and each answer depends on when
 * the bar was last renewed.
 */
#include "ui/session_rules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// PC, MAC and LNX get the desktop menu and count as desktops; an empty code gets the desktop menu
// too but is not a desktop device.
TEST(SessionRules, SideMenuAndDesktopKinds) {
    struct Case {
        const char* device;
        TSideMenuKind menu;
        bool desktop;
    } cases[] = {{"PC", TSideMenuKind::Desktop, true},  {"MAC", TSideMenuKind::Desktop, true},
                 {"LNX", TSideMenuKind::Desktop, true}, {"ADR", TSideMenuKind::Android, false},
                 {"IOS", TSideMenuKind::IOS, false},    {"", TSideMenuKind::Desktop, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(SideMenuFor(c.device), c.menu) << c.device;
        EXPECT_EQ(IsDesktopDevice(c.device), c.desktop) << c.device;
    }
}

// The window's rules that read the parent's device beside the host's.
TEST(SessionRules, ControlRightsAndFileTransferByHostAndParentDevice) {
    // The parent's device can decide: an empty host beside a Linux parent gets both, a Linux host
    // asks for control rights only beside a Linux parent, and "ADR" beside Linux gets both while
    // "AND" beside a Mac gets neither.
    struct Case {
        const char* host;
        const char* parent;
        bool control;
        bool files;
    } cases[] = {
        {"PC", "", true, true},       {"MAC", "", true, true},   {"LNX", "", false, true},
        {"LNX", "LNX", true, true},   {"ADR", "", false, false}, {"IOS", "PC", false, false},
        {"ADR", "LNX", true, true},   {"", "LNX", true, true},   {"", "", false, false},
        {"AND", "MAC", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.parent);
        EXPECT_EQ(AsksControlRightsOnConnect(c.host, c.parent), c.control);
        EXPECT_EQ(FileTransferOffered(c.host, c.parent), c.files);
    }
}

TEST(SessionRules, OriginalSizeAtConnectionOnlyForWindowsAndAndroid) {
    // Only PC and ADR, and for them only when the second argument is false.
    for (const char* device : {"PC", "ADR"}) {
        EXPECT_TRUE(OriginalSizeAtConnection(device, false)) << device;
        EXPECT_FALSE(OriginalSizeAtConnection(device, true)) << device;
    }
    for (const char* device : {"MAC", "LNX", "IOS", ""})
        EXPECT_FALSE(OriginalSizeAtConnection(device, false)) << device;
}

TEST(SessionRules, QualityListVersionRules) {
    struct Case {
        bool peer;
        const char* device;
        int64_t version;
        int quality;
        bool shown, firstDisabled;
        const char* label;
    } cases[] = {
        {true, "MAC", 40704001, 3, true, false, ""},
        {true, "MAC", 40704000, 3, true, true, ""},
        {true, "LNX", 40701002, 1, true, true, ""},
        // Not above 40701001: hidden, the caption of the current quality instead.
        {true, "MAC", 40701001, 2, false, false, "Higher video quality (sharper)"},
        {true, "PC", 40800000, 4, false, false, "Higher frame rate (smoother)"},
        {false, "MAC", 40800000, 1, false, false, "Best responsiveness (slow connections)"},
        // Only 1..4 have a label; a host reporting 9 or 5 leaves it empty.
        {true, "PC", 40800000, 9, false, false, ""},
        {true, "PC", 40800000, 5, false, false, ""},
    };
    for (const auto& c : cases) {
        const auto r = QualityListFor(c.peer, c.device, c.version, c.quality);
        EXPECT_EQ(r.listShown, c.shown) << c.device << " " << c.version;
        EXPECT_EQ(r.firstDisabled, c.firstDisabled) << c.device << " " << c.version;
        EXPECT_FALSE(r.fifthDisabled);
        EXPECT_EQ(r.label, c.label) << c.device << " " << c.version << " " << c.quality;
    }
}

TEST(SessionRules, ResolutionTexts) {
    EXPECT_EQ(FormatResolution(1920, 1080), "1920 x 1080");
    // Three-digit numbers get two spaces on each side of "x", four-digit ones a single space.
    EXPECT_EQ(FormatResolution(800, 600), "800  x  600");
    struct Case {
        const char* text;
        const char* caption;  // nullptr: not offered
    } cases[] = {{"1920x1080", "1920 x 1080"},
                 {"640x480", "640  x  480"},
                 {"1920", nullptr},
                 {"1x2x3", nullptr},
                 {"x1080", nullptr},
                 {"1920x", nullptr},
                 {"", nullptr},
                 {"12345678x1", nullptr}};
    std::vector<TVRTCScreenResolution> modes;
    int offered = 0;
    for (const auto& c : cases) {
        const auto r = FormatResolution(std::string(c.text));
        EXPECT_EQ(r.has_value(), c.caption != nullptr) << c.text;
        if (c.caption && r) {
            EXPECT_EQ(*r, c.caption);
        }
        // Each mode's id is its index, so the second offered one, "640x480", carries id "1".
        modes.push_back({std::to_string(modes.size()), c.text});
        offered += c.caption != nullptr;
    }
    // Modes that are not offered are dropped and the order is kept.
    const auto items = ResolutionItems(modes);
    ASSERT_EQ(static_cast<int>(items.size()), offered);
    EXPECT_EQ(items[1].mode.id, "1");  // the host's own id goes back with the pick
}

TEST(SessionRules, MonitorButtons) {
    // One monitor or fewer gives no buttons, with one a panel width of 10. Three monitors number 1
    // to 3, and the active number is the index plus one, so index 1 gives 2.
    const auto one = MonitorButtonsFor(1, 0);
    EXPECT_TRUE(one.numbers.empty());
    EXPECT_EQ(one.panelWidth, 10);
    EXPECT_TRUE(MonitorButtonsFor(0, 0).numbers.empty());
    EXPECT_TRUE(MonitorButtonsFor(-3, 0).numbers.empty());
    const auto three = MonitorButtonsFor(3, 1);
    EXPECT_EQ(three.numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(three.activeNumber, 2);
    EXPECT_EQ(three.panelWidth, 3 * kMonitorButtonWidth);
    // 1000 monitors are cut to kMaxMonitorButtons with clamped set, and index 999, past the kept
    // buttons, gives active number 0.
    const auto many = MonitorButtonsFor(1000, 999);
    EXPECT_EQ(static_cast<int>(many.numbers.size()), kMaxMonitorButtons);
    EXPECT_TRUE(many.clamped);
    EXPECT_EQ(many.activeNumber, 0);
}

TEST(SessionRules, ZoomBarSettingsFromIni) {
    test::TempDir dir;
    const std::string path = dir.dir() + "sConf.ini";
    EXPECT_EQ(ReadZoomBarSettings(path).autoHideMs, 3000);  // no file: defaults
    // Only the [Zoom] section counts: "Bar = 0" with spaces turns the bar off, and a non-numeric
    // AutoHideSeconds keeps 3000 ms.
    std::ofstream(path) << "[Other]\nBar=0\n[Zoom]\nBar = 0\nAutoHideSeconds=abc\n";
    auto s = ReadZoomBarSettings(path);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.autoHideMs, 3000);
    // CRLF lines are read too; 0 seconds gives 0 ms, and the bar stays on without a Bar key.
    std::ofstream(path) << "[Zoom]\r\nAutoHideSeconds=0\r\n";
    s = ReadZoomBarSettings(path);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.autoHideMs, 0);
}

TEST(SessionRules, ZoomBarHidesAfterQuietTimeUnlessTheMouseIsNear) {
    using namespace std::chrono_literals;
    const auto t0 = TZoomBarClock::Clock::time_point{} + 100s;
    TZoomBarClock bar({true, 3000});
    // The quiet time runs from the first tick with zoom data, at 200 ms: at 3100 ms only 2900 ms
    // have passed, while at 3300 ms it is 3100, over the 3000 limit.
    EXPECT_FALSE(bar.Tick(t0, false, 100, false));  // no zoom information: hidden
    EXPECT_TRUE(bar.Tick(t0 + 200ms, true, 100, false));
    EXPECT_TRUE(bar.Tick(t0 + 3100ms, true, 100, false));
    EXPECT_FALSE(bar.Tick(t0 + 3300ms, true, 100, false));
    EXPECT_TRUE(bar.Tick(t0 + 3500ms, true, 100, true));  // mouse near renews it
    // Renewed at 3500 ms, the bar is still shown 2500 ms later and hidden at 6600, 3100 ms after.
    EXPECT_TRUE(bar.Tick(t0 + 6000ms, true, 100, false));
    EXPECT_FALSE(bar.Tick(t0 + 6600ms, true, 100, false));
    EXPECT_TRUE(bar.Tick(t0 + 6800ms, true, 125, false));  // a new percentage shows it again
    EXPECT_EQ(bar.Text(), "125%");

    TZoomBarClock never({true, 0});
    // A zero auto-hide never hides, even an hour later; a disabled bar never shows, not even with
    // the mouse near and a new percentage.
    EXPECT_TRUE(never.Tick(t0, true, 100, false));
    EXPECT_TRUE(never.Tick(t0 + 1h, true, 100, false));
    TZoomBarClock off({false, 3000});
    EXPECT_FALSE(off.Tick(t0, true, 150, true));
}

TEST(SessionRules, PrivacyTextSnapshotPathAndTag) {
    TPrivacyTextInput in{"Alice",    "123 456 789",
                         "10.0.0.1", "",
                         "",         "This computer is being remotely controlled by"};
    // With no computer or organization name, the text is the user, the message, then id and
    // address, joined by carriage returns.
    EXPECT_EQ(PrivacyModeText(in),
              "Alice\rThis computer is being remotely controlled by\r123 456 789 ( 10.0.0.1 )");
    in.computerName = "DESK";
    in.organizationName = "ACME";
    // With both names set, some text comes before the user's name and the text ends with the
    // computer name and the organization in parentheses.
    EXPECT_NE(PrivacyModeText(in).find(
                  "\rAlice\rThis computer is being remotely controlled by\rDESK ( ACME )"),
              std::string::npos);

    const auto when = std::chrono::system_clock::now();
    // The dots, slash and space are dropped from the id, so "../12 3" gives folder "123"; an empty
    // id uses "viewer", and the file ends in ".bmp".
    const std::string p = SnapshotPath("/snaps/", "../12 3", when);
    EXPECT_EQ(p.rfind("/snaps/123/", 0), 0u) << p;
    EXPECT_EQ(p.substr(p.size() - 4), ".bmp");
    EXPECT_EQ(p.find(".."), std::string::npos);
    EXPECT_EQ(SnapshotPath("/s/", "", when).rfind("/s/viewer/", 0), 0u);

    // The tag goes in angle brackets before the title; an empty tag leaves the title as it is.
    EXPECT_EQ(TaggedTitle("urgent", "PC-1 (123 456)"), "<urgent> PC-1 (123 456)");
    EXPECT_EQ(TaggedTitle("", "PC-1"), "PC-1");
}

TEST(SessionRules, ConnectionStatisticsAreAskedUntilTheTypeIsKnown) {
    struct {
        bool typeKnown, guidKnown;
        int64_t seconds, sinceAsked;
        bool ask;
    } cases[] = {
        {false, true, 5, -1, false},    // the picture has not shown for more than 5 s
        {false, true, 6, -1, true},     // the first time
        {false, false, 60, -1, false},  // never before the host's guid is known
        {false, true, 60, 4, false},    // asked a moment ago
        {false, true, 60, 5, true},     // and again, until the answer names the type
        {true, true, 60, 30, false},
    };
    // Ask only when the type is unknown, the guid is known and the picture has shown for more than
    // 5 s, and either never asked (-1) or at least 5 s since the last ask.
    for (const auto& c : cases)
        EXPECT_EQ(ShouldAskConnectionStats(c.typeKnown, c.guidKnown, c.seconds, c.sinceAsked),
                  c.ask)
            << c.typeKnown << c.guidKnown << " " << c.seconds << " " << c.sinceAsked;
}

TEST(SessionRules, DurationAndRecordingLabels) {
    // Under an hour, minutes and seconds only; 3725 s are 1 h 2 min 5 s.
    EXPECT_EQ(DurationText(7), "00' 07''");
    EXPECT_EQ(DurationText(3725), "01h 02' 05''");
    // The duration follows ": " only while recording; otherwise the label is empty.
    EXPECT_EQ(RecordingLabelText("Recording in progress", true, 61),
              "Recording in progress: 01' 01''");
    EXPECT_EQ(RecordingLabelText("Recording in progress", false, 61), "");
}

}  // namespace
}  // namespace orvane
