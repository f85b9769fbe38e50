#pragma once
// What the host on the other side is and which of the protocol's rules it
// follows. A host names its platform with a short device string and its
// release with one decimal number (the full version, e.g. 40704006 for
// 4.7.4.6); every rule that depends on either is a named query here, so the
// rest of the program asks "does this host stream chunks?" and never compares
// device names or version numbers itself.
//
// The device strings stay as they are on the wire, in stored records and in
// the parent's messages; this value only reads them. Qt-free, no state: it is
// built once from the peer's values and copied where it is needed.

#include <cstdint>
#include <string>

namespace orvane {

// The device strings of the wire.
inline constexpr char kDevicePC[] = "PC";        // Windows
inline constexpr char kDeviceMac[] = "MAC";      // macOS
inline constexpr char kDeviceLinux[] = "LNX";    // Linux
inline constexpr char kDeviceAndroid[] = "ADR";  // Android, with the device buttons
inline constexpr char kDeviceAnd[] = "AND";      // Android under its other name
inline constexpr char kDeviceIOS[] = "IOS";      // iOS

// This viewer runs the Windows viewer's protocol: it names itself "PC" where
// the wire carries its own device (the source of an upload, the destination of
// a download), whatever system it runs on.
inline constexpr const char* kViewerDevice = kDevicePC;

enum class THostDevice { Windows, Mac, Linux, Android, AndroidAnd, IOS, Other };

// How the host writes paths: "\" with drive letters, or "/".
enum class TPathStyle { Windows, Posix };

// The version the reference host announces, as a number and dotted: the
// newest rules apply to it.
inline constexpr int kNewestHostVersion = 40704006;
inline constexpr char kNewestHostVersionText[] = "4.7.4.6";

class THostProfile {
  public:
    THostProfile() = default;
    // `device` as the peer sent it; `fullVersion` 0 when unknown; `jsonVersion`
    // the JSON version the peer announced (0: none).
    explicit THostProfile(std::string device, int64_t fullVersion = 0, int jsonVersion = 0);
    // A host known only by its version, for the rules that depend on the
    // version alone (the clipboard's); the device rules see an unknown device.
    static THostProfile WithVersion(int64_t fullVersion) { return THostProfile({}, fullVersion); }

    THostDevice Device() const { return _kind; }
    // The device string as it arrived (kept for the wire and the logs).
    const std::string& DeviceName() const { return _device; }
    int64_t FullVersion() const { return _fullVersion; }

    // ---- platform --------------------------------------------------------------------
    bool IsWindows() const { return _kind == THostDevice::Windows; }
    bool IsMac() const { return _kind == THostDevice::Mac; }
    // Windows, macOS and Linux: the full side menu, the explorer and file transfer.
    bool IsDesktop() const;
    // Android (under either name) and iOS.
    bool IsMobile() const;
    // The Android buttons (home, back, recent applications, ...) and their side menu.
    bool HasDeviceButtons() const { return _kind == THostDevice::Android; }
    // The iOS side menu.
    bool HasIOSMenu() const { return _kind == THostDevice::IOS; }
    // The platform named in the notice that a feature is not offered for this host.
    const char* MobilePlatformName() const;

    // ---- paths and file lists --------------------------------------------------------
    // "/" paths for macOS and Linux; every other host (mobiles and unknown
    // names too) is read as Windows, whose parsing also splits at "/" and so
    // confines at least as much.
    TPathStyle PathStyle() const;
    char PathSeparator() const { return PathStyle() == TPathStyle::Windows ? '\\' : '/'; }
    // Explorer lists and delete requests in the "#"-joined encoding (else CR LF lines).
    bool HashJoinedLists() const { return PathStyle() == TPathStyle::Posix; }

    // ---- protocol versions -----------------------------------------------------------
    // JSON messages: a Windows host above 4.7.4.5, or any host that announced JSON.
    bool AcceptsJson() const;
    // The streaming transfer protocol (chunks on a channel of their own, with
    // compression): a Windows host above 4.3.1.1, or a host that accepts JSON;
    // older hosts answer one chunk request at a time.
    bool StreamsChunks() const;

    // ---- clipboard -------------------------------------------------------------------
    // The host reads the operator's clipboard text as UTF-8 (exactly 4.3.1.1);
    // every other version reads UTF-16LE.
    bool TakesUtf8Clipboard() const;
    // The host's clipboard text arrives as UTF-16LE (above 4.3.1.1); else UTF-8.
    bool SendsUtf16Clipboard() const;
    // Text and files go through the parent application (above 4.3.1.1) rather
    // than through this viewer's own clipboard.
    bool ClipboardThroughParent() const;
    // The host takes the read signal "|RECBR|" after a text (above 4.3.1.0).
    bool TakesClipboardReadSignal() const;
    // When the operator leaves the viewer, it asks the host for its clipboard
    // (below 4.3.1.2).
    bool AskedForClipboardOnLeave() const;
    // When the operator comes back, the viewer sends its clipboard text (below 4.3.1.1).
    bool SentLocalTextOnActivate() const;
    // Clipboard messages carry a logon text and come in pieces (above 4.5.4.4).
    bool ClipboardInPieces() const;

    // ---- connection ------------------------------------------------------------------
    // A lost connection ends the session at once (mobiles), rather than
    // being left to the viewer's reconnection.
    bool ClosedOnLostConnection() const;
    // A still picture is a frozen session: the viewer asks for the host's
    // screen state and reconnects after a while (Windows hosts).
    bool StillPictureIsFrozen() const { return IsWindows(); }
    // How long "the host is online" keeps the viewer from giving it up, and
    // the pause between reconnection attempts: macOS hosts take longer.
    int OnlineGraceMs() const { return IsMac() ? 15000 : 6000; }
    int ReconnectAttemptSeconds() const { return IsMac() ? 30 : 20; }
    // The host reports the size of the captured monitor with its screen info
    // (macOS); other hosts report it through the picture.
    bool ReportsScreenSizeInInfo() const { return IsMac(); }
    // The host's cursor is drawn into the picture (Windows).
    bool DrawsCursorInPicture() const { return IsWindows(); }
    // The host can turn the connection around (Windows).
    bool CanSwitchConnection() const { return IsWindows(); }
    // The window asks a Windows host for its privacy-mode status on connection.
    bool HasPrivacyStatus() const { return IsWindows(); }

    // ---- window ----------------------------------------------------------------------
    // The picture starts at original size (Windows and Android hosts) unless
    // the parent asks to fit; every other host is fitted into the window.
    bool OriginalSizeAllowed() const { return IsWindows() || HasDeviceButtons(); }
    // The picked video quality is sent to the host on connection (all but Windows).
    bool TakesQualityOnConnect() const { return !IsWindows(); }
    // The connection-quality list (not for Windows hosts, and only above 4.7.0.1).
    bool OffersQualityList() const;
    // Its first item needs 4.7.0.4.
    bool FirstQualityDisabled() const;
    // Its fifth item's threshold, which every host offered the list exceeds.
    bool FifthQualityDisabled() const;
    // The viewer suggests updating the host (a Windows host of an unknown
    // version or exactly 4.3.1.1).
    bool AdviseUpdate() const;
    // System key routing (Ctrl, Alt, Windows keys and the logon text) for
    // Windows hosts whose dotted version `remoteVersion` has four parts and is
    // not n.0.x with x below 8; every other host gets the classic routing.
    bool SystemKeyRouting(const std::string& remoteVersion) const;

  private:
    std::string _device;
    THostDevice _kind = THostDevice::Other;
    int64_t _fullVersion = 0;
    int _jsonVersion = 0;
};

// The path style of a device string (see THostProfile::PathStyle).
TPathStyle PathStyleOf(const std::string& device);
// The device string that stands for a path style where only the style is
// known: "PC" for Windows paths, "LNX" for "/" paths.
const char* DeviceForPathStyle(TPathStyle style);

}  // namespace orvane
