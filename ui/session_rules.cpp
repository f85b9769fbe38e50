/*
 * Pure rules for the session window. Most are decided from a THostProfile built from a device
 * string: the side menu, original size, control rights, file transfer, the quality list and which
 * monitor buttons appear. It also reads the zoom bar's INI settings and times the bar's auto-hide
 * with TZoomBarClock, whose fields carry state from one Tick to the next. The rest format privacy
 * text, snapshot paths, titles, resolutions and durations. No widget is touched; each function
 * returns values for the caller to apply.
 */
#include "ui/session_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "app/host_profile.h"
#include "app/txtlog.h"

namespace orvane {

TSideMenuKind SideMenuFor(const std::string& device) {
    const THostProfile host(device);
    // The Android test comes first, so a profile with device buttons gets the Android menu even if
    // it also has the iOS menu.
    if (host.HasDeviceButtons())
        return TSideMenuKind::Android;
    if (host.HasIOSMenu())
        return TSideMenuKind::IOS;
    return TSideMenuKind::Desktop;
}

bool OriginalSizeAtConnection(const std::string& device, bool fitToWindowAtConnection) {
    return THostProfile(device).OriginalSizeAllowed() && !fitToWindowAtConnection;
}

bool IsDesktopDevice(const std::string& device) {
    return THostProfile(device).IsDesktop();
}

bool AsksControlRightsOnConnect(const std::string& hostDevice, const std::string& parentDevice) {
    const THostProfile host(hostDevice);
    // True for a Windows or Mac host, or whenever parentDevice is Linux, whatever the host is.
    return host.IsWindows() || host.IsMac() ||
           THostProfile(parentDevice).Device() == THostDevice::Linux;
}

bool FileTransferOffered(const std::string& hostDevice, const std::string& parentDevice) {
    // True for a desktop host, or whenever parentDevice is Linux.
    return THostProfile(hostDevice).IsDesktop() ||
           THostProfile(parentDevice).Device() == THostDevice::Linux;
}

const std::vector<std::string>& QualityCaptions() {
    // Indexed by quality minus 1 for qualities 1 to 4; QualityListFor never picks the fifth
    // caption as a label.
    static const std::vector<std::string> captions = {
        "Best responsiveness (slow connections)", "Higher video quality (sharper)",
        "Balanced between frame rate and quality", "Higher frame rate (smoother)", "Ultra (best)"};
    return captions;
}

TQualityListRule QualityListFor(bool hostHasPeer, const std::string& device, int64_t fullVersion,
                                int quality) {
    TQualityListRule r;
    const THostProfile host(device, fullVersion);
    // With no list shown, a quality from 1 to 4 gets a fixed label (3 gives "Balanced between
    // frame rate and quality"), while 0 or 5 leaves the label empty.
    r.listShown = hostHasPeer && host.OffersQualityList();
    if (r.listShown) {
        r.firstDisabled = host.FirstQualityDisabled();
        // Every host that is offered the list is above this, so the item is never disabled.
        r.fifthDisabled = host.FifthQualityDisabled();
    } else if (quality >= 1 && quality <= 4) {
        r.label = QualityCaptions()[static_cast<std::size_t>(quality - 1)];
    }
    return r;
}

std::string FormatResolution(int width, int height) {
    char out[32];
    // The width is left-aligned and the height right-aligned in five places: 1920×1080 gives "1920
    // x 1080" and 800×600 gives "800  x  600".
    std::snprintf(out, sizeof out, "%-5sx%5s", std::to_string(width).c_str(),
                  std::to_string(height).c_str());
    return out;
}

std::optional<std::string> FormatResolution(const std::string& text) {
    const auto x = text.find('x');
    // This refuses text with no 'x', with 'x' first or last, or with two of them: "x600", "800x"
    // and "1x2x3" all fail. The parts are not checked to be digits.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() ||
        text.find('x', x + 1) != std::string::npos)
        return std::nullopt;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    // Captions are short: a host's long text is not a resolution.
    if (w.size() > 6 || h.size() > 6)
        return std::nullopt;
    char out[32];
    std::snprintf(out, sizeof out, "%-5sx%5s", w.c_str(), h.c_str());
    return std::string(out);
}

std::vector<TResolutionItem> ResolutionItems(const std::vector<TVRTCScreenResolution>& modes) {
    std::vector<TResolutionItem> items;
    // Modes whose Name does not parse are dropped; the rest keep their order, each paired with its
    // mode.
    for (const auto& m : modes)
        if (auto caption = FormatResolution(m.Name))
            items.push_back({*caption, m});
    return items;
}

TMonitorButtons MonitorButtonsFor(int count, int activeMonitor) {
    TMonitorButtons b;
    // With one monitor or none, no buttons are shown and the default TMonitorButtons is returned.
    if (count <= 1)
        return b;
    b.clamped = count > kMaxMonitorButtons;
    const int shown = std::min(count, kMaxMonitorButtons);
    for (int n = 1; n <= shown; ++n)
        b.numbers.push_back(n);
    // activeMonitor counts from 0 and the buttons from 1. With 3 monitors and active 1, the
    // numbers are {1, 2, 3}, activeNumber is 2 and the width is 3 × kMonitorButtonWidth.
    if (activeMonitor >= 0 && activeMonitor < shown)
        b.activeNumber = activeMonitor + 1;
    b.panelWidth = shown * kMonitorButtonWidth;
    return b;
}

namespace {

std::string Trim(const std::string& s) {
    // Also trimming '\r' handles CRLF files, whose lines getline returns with the '\r' still
    // attached.
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::optional<int> ToInt(const std::string& s) {
    // Accepts plain decimal digits only, with no sign. Nine digits at most, at most 999 999 999,
    // cannot overflow std::stoi.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(s);
}

}  // namespace

TZoomBarSettings ReadZoomBarSettings(const std::string& iniPath) {
    TZoomBarSettings settings;
    std::ifstream in(iniPath);
    std::string line, section;
    // A missing file leaves the stream failed, so the loop never runs and the defaults are
    // returned; at most 10 000 lines are read.
    for (int lines = 0; lines < 10000 && std::getline(in, line); ++lines) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        const auto eq = line.find('=');
        // Keys count only under [Zoom] (the section name is case-sensitive); keys before any
        // section are skipped.
        if (eq == std::string::npos || section != "Zoom")
            continue;
        const std::string key = Trim(line.substr(0, eq));
        const auto value = ToInt(Trim(line.substr(eq + 1)));
        if (!value)
            continue;
        if (key == "Bar")
            settings.enabled = *value != 0;
        if (key == "AutoHideSeconds")
            settings.autoHideMs = std::min(*value, 24 * 3600) * 1000;
    }
    return settings;
}

bool TZoomBarClock::Tick(Clock::time_point now, bool zoomInfo, int percent, bool mouseNear) {
    const bool wanted = zoomInfo && _settings.enabled;
    // A change of zoom percent, or the bar becoming wanted again, restarts the hide timer.
    if (wanted && (percent != _lastPct || !_lastWanted))
        _lastActivity = now;
    // These are stored even when the bar is not wanted, so turning it back on counts as activity.
    _lastPct = percent;
    _lastWanted = wanted;
    if (!wanted)
        return false;
    // With autoHideMs 3000 and activity at t0, Tick at t0+2 s shows the bar. At t0+3 s it hides,
    // unless the mouse is near, which restarts the timer.
    if (_settings.autoHideMs == 0 ||
        now - _lastActivity < std::chrono::milliseconds(_settings.autoHideMs))
        return true;
    if (mouseNear) {
        _lastActivity = now;
        return true;
    }
    return false;
}

std::string PrivacyModeText(const TPrivacyTextInput& in) {
    // Lines are separated by "\r". The second block, "name\rcontroller\rcomputer ( organization
    // )", is added only when both names are non-empty.
    const std::string line = in.name + "\r" + in.remotelyControlledBy + "\r";
    std::string text = line + in.id + " ( " + in.ip + " )";
    if (!in.computerName.empty() && !in.organizationName.empty())
        text += "\r" + line + in.computerName + " ( " + in.organizationName + " )";
    return text;
}

std::string SafeFileComponent(const std::string& text, const std::string& fallback) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            out += c;
    return out.empty() ? fallback : out;
}

std::string SnapshotPath(const std::string& root, const std::string& viewerId,
                         std::chrono::system_clock::time_point when) {
    const std::string id = SafeFileComponent(viewerId, "viewer");
    const LocalTime t = ToLocalTime(when);
    char tail[64];
    // The tail is "YYYY-MM/DD-HH_MM_SSmmm.bmp", with the milliseconds written straight after the
    // seconds. root is joined as given, so it must end in a separator.
    std::snprintf(tail, sizeof tail, "%04d-%02d/%02d-%02d_%02d_%02d%03d.bmp", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millisecond);
    return root + id + "/" + tail;
}

std::string TaggedTitle(const std::string& tag, const std::string& title) {
    // An empty tag leaves the title unchanged; otherwise it becomes "<tag> title".
    return tag.empty() ? title : "<" + tag + "> " + title;
}

bool ShouldAskConnectionStats(bool connectionTypeKnown, bool hostGuidKnown,
                              int64_t connectionSeconds, int64_t secondsSinceAsked) {
    // Asks only while the type is unknown, the host GUID is known and the connection is over 5 s
    // old. After that it asks at most every 5 s, and a negative value means it was never asked: 6
    // s connected and never asked gives true, while asked 3 s ago gives false.
    if (connectionTypeKnown || !hostGuidKnown || connectionSeconds <= 5)
        return false;
    return secondsSinceAsked < 0 || secondsSinceAsked >= 5;
}

std::string DurationText(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    char text[48];
    // 3725 s gives "01h 02' 05''" and 125 s gives "02' 05''". Hours do not wrap, so 90 000 s gives
    // "25h 00' 00''".
    if (seconds >= 3600)
        std::snprintf(
            text, sizeof text, "%02lldh %02lld' %02lld''", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%02lld' %02lld''",
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

std::string RecordingLabelText(const std::string& caption, bool recording, int seconds) {
    // When not recording, the label text is empty.
    return recording ? caption + ": " + DurationText(seconds) : std::string();
}

}  // namespace orvane
