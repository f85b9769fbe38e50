#pragma once
// What the desktop control needs of a viewer control (one per remote host)
// and of the host side of a session. The viewer control implements
// IWinViewer; the host program implements IHostScreen.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rtc/peer.h"
#include "rtc/video_quality.h"
#include "session/protocol.h"

namespace orvane {

enum ViewerStatus {
    Disconnected,
    Connecting,
    Connected,
    Disconnecting,
    Freezed,
    Unknow,
    DisconnectedByHost,
    WinLocked,
    RDPMinimized,
    DisconnectedToUpdate,
    TryToReconnect,
    DisconnectedToRestart,
    AutoConnectionFailed,
    DisconnectedToInstallService,
    ChangingScreen,
    DisconnectedToChangeDisplaySettings,
    DisconnectedToChangeIDUser,
    DisconnectedToRestartSystem,
    ConnectionFailed
};

enum TReasonsToDisconnect {
    toUpdate,
    toRestart,
    toDisconnect,
    toIstallService,
    toChangeDisplaySettings,
    toRestartSystem
};

enum TPerrEvent { TPE_Msg, TPE_Frame, TPE_DropPath, TPE_DeskEvent };

// The host's pointer as a "Mouse"/"Position" frame carries it.
struct TRemotePointer {
    int x = 0, y = 0;
    std::string cursor;
    bool gui = true;
    std::optional<bool> altKeyboard, capsLock;
    bool alphaCursor = false;
};

class IDesktopControl;

class IWinViewer {
  public:
    virtual ~IWinViewer() = default;
    // The desktop control the viewer sends through (held weakly).
    virtual void SetDesktopControl(std::weak_ptr<IDesktopControl> control) { (void)control; }
    virtual std::string GetID() const = 0;
    virtual IPeerPtr GetPeer() const = 0;
    virtual void SetPeer(const IPeerPtr& peer) = 0;
    virtual ViewerStatus Status() const = 0;
    virtual void SetStatus(ViewerStatus status) = 0;
    virtual bool Active() const = 0;
    virtual int DesktopHostWidth() const = 0;
    virtual int DesktopHostHeight() const = 0;
    virtual bool SetDesktop(int width, int height) = 0;
    // Takes the peer's current picture (any thread).
    virtual void SetFrame(const IPeerPtr& peer) = 0;
    // Frames flow: the freeze check and the reconnection attempts start again.
    virtual void ResetFreezeAndReconnect() = 0;
    virtual void SetLastContact(std::chrono::system_clock::time_point when) = 0;
    virtual bool MonitorChanged() const = 0;
    virtual void SetMonitorChanged(bool changed) = 0;
    virtual void DisconnectedByTheHost(TReasonsToDisconnect reason) = 0;
    virtual void ConnectionFailed() = 0;
    virtual void RequestInfoMonitor() = 0;
    virtual bool DesktopShown() const = 0;
    virtual void SetDesktopShown(bool shown) = 0;
    virtual void SetRights(bool onlyViewing, bool fileSharing, std::optional<bool> privateMode) = 0;
    virtual void SetScreenResolutions(const std::vector<TVRTCScreenResolution>& modes) = 0;
    // "|CHMon|": the host switched monitor.
    virtual void HostMonitorSwitched() = 0;
    // "|Info|Screen|": size of the captured monitor, console session, active monitor, count.
    virtual void ScreenInfo(int width, int height, bool console, int activeMonitor, int count) = 0;
    // "|MonCHA|": the monitor set changed.
    virtual void MonitorsChanged(int count, int activeMonitor) = 0;
    virtual void ChangeMonitorResolution(int width, int height) = 0;
    virtual void ChangeVideoQuality(TVRTCVideoQualty quality) = 0;
    virtual void PrivateModeEvent(bool active) = 0;
    virtual void RemotePointer(const TRemotePointer& pointer) = 0;
    // A custom cursor image that differs from the one the viewer holds.
    virtual void CustomCursorImage(const TCursorIcon& icon) = 0;
    virtual bool SameCustomCursorImage(const std::string& png) const = 0;
    // The host's file browser, called from the desktop control's workers:
    // an "L" listing (folder split off, lines decoded for the peer's encoding),
    // entries the host deleted ("D" list, "FDeleted", "FsDeleted"), a folder it
    // created ("DCreated"), and the folder under its pointer ("DropPath").
    virtual void SetFileList(const std::string& folder, const std::vector<std::string>& lines) {
        (void)folder;
        (void)lines;
    }
    virtual void RemoveFiles(const std::vector<std::string>& paths) { (void)paths; }
    virtual void AddDirectoryToFileBrowser(const std::string& folder) { (void)folder; }
    virtual void SendPathToForm(const std::string& path) { (void)path; }
};

// The host side's screen and policy, as the host role of the desktop control uses them.
class IHostScreen {
  public:
    virtual ~IHostScreen() = default;
    struct Monitor {
        int width = 0, height = 0;
        std::vector<TVRTCScreenResolution> modes;
    };
    virtual std::vector<Monitor> Monitors() const = 0;
    virtual int ActiveMonitor() const = 0;
    // Captures monitor `index`; false when it cannot.
    virtual bool SwitchMonitor(int index) = 0;
    virtual bool ApplyDisplayMode(const std::string& id, const std::string& name, int monitor) = 0;
    virtual bool AllowChangeResolution() const = 0;
    virtual bool ConsoleSession() const { return true; }
    virtual void PrivacyScreen(bool on, const std::string& message, const std::string& title) = 0;
    virtual bool PrivacyScreenOn() const = 0;
    virtual void ApplyQuality(TVRTCVideoQualty quality) = 0;
    // The viewer switched the host's monitor off ("PowerOFFMon") or on ("PowerONMon").
    virtual void MonitorPower(bool on) { (void)on; }
    // Rights this host grants: only viewing, file sharing, private mode.
    virtual std::tuple<bool, bool, bool> Rights() const = 0;
};

}  // namespace orvane
