#pragma once
// The rules behind the main window's session controls: which side menu and
// buttons a host gets, the connection-quality list's version rules, the
// resolution and monitor lists, the zoom bar's timing, the privacy-mode text,
// the screenshot path and the title tag. Qt-free so that tests call them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/protocol.h"

namespace orvane {

// Desktop hosts get the full menu; Android hosts the device buttons, iOS hosts
// their own menu (see THostProfile).
enum class TSideMenuKind { Desktop, Android, IOS };
TSideMenuKind SideMenuFor(const std::string& device);
// Original size at connection: Windows and Android hosts unless the parent asks
// to fit; every other host is fitted into the window.
bool OriginalSizeAtConnection(const std::string& device, bool fitToWindowAtConnection);
// File transfer and the remote explorer exist only for desktop hosts.
bool IsDesktopDevice(const std::string& device);
// The two rules of the window that read the parent's device (`GV_Device`)
// beside the host's: a Linux host named so by the parent counts as a desktop.
// Whether the window asks for the control rights once connected (Windows and
// macOS hosts, or that Linux host).
bool AsksControlRightsOnConnect(const std::string& hostDevice, const std::string& parentDevice);
// Whether file transfer and the explorer are offered (desktop hosts, or that Linux host).
bool FileTransferOffered(const std::string& hostDevice, const std::string& parentDevice);

// The connection-quality list of the status bar.
struct TQualityListRule {
    bool listShown = false;      // the list with its five items
    bool firstDisabled = false;  // "Best responsiveness" needs a newer host
    bool fifthDisabled = false;
    std::string label;  // shown instead of the list (older hosts), may be empty
};
TQualityListRule QualityListFor(bool hostHasPeer, const std::string& device, int64_t fullVersion,
                                int quality);
// The five captions, data 1..5 (untranslated).
const std::vector<std::string>& QualityCaptions();

// "1920x1080" -> "1920 x 1080" in "%-5sx%5s"; nullopt when the text does not
// split at "x" into exactly two non-empty parts.
std::optional<std::string> FormatResolution(const std::string& text);
std::string FormatResolution(int width, int height);
// The entries of a host's list that can be offered, formatted, with their
// index in the host's list (the id the host gets back).
struct TResolutionItem {
    std::string caption;
    TVRTCScreenResolution mode;
};
std::vector<TResolutionItem> ResolutionItems(const std::vector<TVRTCScreenResolution>& modes);

// Monitor buttons: one per host monitor when there are two or more.
inline constexpr int kMaxMonitorButtons = 16;
inline constexpr int kMonitorButtonWidth = 31;
struct TMonitorButtons {
    std::vector<int> numbers;  // 1-based
    int activeNumber = 0;      // 0: none marked
    int panelWidth = 10;
    bool clamped = false;  // the host claimed more monitors than are shown
};
TMonitorButtons MonitorButtonsFor(int count, int activeMonitor);

// The zoom bar's visibility, driven every 200 ms by the window's timer.
struct TZoomBarSettings {
    bool enabled = true;
    int autoHideMs = 3000;  // 0 = never hide
};
// sConf.ini, section "Zoom": "Bar" (1) and "AutoHideSeconds" (3); bad values keep the defaults.
TZoomBarSettings ReadZoomBarSettings(const std::string& iniPath);

class TZoomBarClock {
  public:
    using Clock = std::chrono::steady_clock;
    explicit TZoomBarClock(TZoomBarSettings settings) : _settings(settings) {}
    // One tick: whether the viewer shows zoom information, the current
    // percentage and whether the mouse is within 40 pixels of the bar.
    // Returns whether the bar is to be visible.
    bool Tick(Clock::time_point now, bool zoomInfo, int percent, bool mouseNear);
    std::string Text() const { return std::to_string(_lastPct) + "%"; }

  private:
    TZoomBarSettings _settings;
    Clock::time_point _lastActivity{};
    int _lastPct = 100;
    bool _lastWanted = false;
};

// Privacy mode's text on the host's screen.
struct TPrivacyTextInput {
    std::string name, id, ip, computerName, organizationName;
    std::string remotelyControlledBy;  // translated "This computer is being remotely controlled by"
};
std::string PrivacyModeText(const TPrivacyTextInput& in);

// `text` reduced to letters, digits, "-" and "_" (one safe file-name part);
// `fallback` when nothing is left.
std::string SafeFileComponent(const std::string& text, const std::string& fallback);

// "<root><viewer id>/<yyyy-mm>/<dd-hh_nn_sszzz>.bmp"; the viewer id is reduced
// to one safe path component.
std::string SnapshotPath(const std::string& root, const std::string& viewerId,
                         std::chrono::system_clock::time_point when);

// Whether to ask the engine for the connection statistics that become CONSTAT: once the
// picture has shown for more than 5 s, with the host's guid known, and again every 5 s
// until the connection type is known. `secondsSinceAsked` is negative before the first ask.
bool ShouldAskConnectionStats(bool connectionTypeKnown, bool hostGuidKnown,
                              int64_t connectionSeconds, int64_t secondsSinceAsked);

// The recording label: "Recording in progress: 00' 07''" (translated caption given), empty
// while not recording.
std::string RecordingLabelText(const std::string& caption, bool recording, int seconds);
// "00h 01' 02''" (hours only when there are any) as the information panel shows durations.
std::string DurationText(int64_t seconds);

// The title label with a tag: "<tag> title"; an empty tag leaves the title.
std::string TaggedTitle(const std::string& tag, const std::string& title);

}  // namespace orvane
