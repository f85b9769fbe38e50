/*
 * Gives tests an IWinViewer whose getters answer from plain fields that the matching setters fill,
 * so a double can override only the calls it watches and inherit harmless answers for the rest.
 */
#pragma once
#include <string>
#include <utility>

#include "session/win_viewer.h"

namespace orvane::test {

// A viewer control that keeps its size, status and cursor image and ignores the rest; a test
// double derives from it to watch what it needs.
class TQuietViewer : public IWinViewer {
  public:
    // Without an argument the viewer's id is "h1".
    explicit TQuietViewer(std::string id = "h1") : _id(std::move(id)) {}
    std::string GetID() const override { return _id; }
    IPeerPtr GetPeer() const override { return _peer; }
    void SetPeer(const IPeerPtr& peer) override { _peer = peer; }
    ViewerStatus Status() const override { return _status; }
    void SetStatus(ViewerStatus status) override { _status = status; }
    // Always active, whatever the status holds.
    bool Active() const override { return true; }
    int DesktopHostWidth() const override { return _w; }
    int DesktopHostHeight() const override { return _h; }
    // A negative width or height is refused and leaves the stored size as it was; zero is
    // accepted, so 0 by 0 is a size this double keeps.
    bool SetDesktop(int width, int height) override {
        if (width < 0 || height < 0)
            return false;
        _w = width;
        _h = height;
        return true;
    }
    void SetFrame(const IPeerPtr&) override {}
    void ResetFreezeAndReconnect() override {}
    void SetLastContact(std::chrono::system_clock::time_point) override {}
    bool MonitorChanged() const override { return _monitorChanged; }
    void SetMonitorChanged(bool changed) override { _monitorChanged = changed; }
    void DisconnectedByTheHost(TReasonsToDisconnect) override {}
    void ConnectionFailed() override {}
    void RequestInfoMonitor() override {}
    bool DesktopShown() const override { return _shown; }
    void SetDesktopShown(bool shown) override { _shown = shown; }
    void SetRights(bool, bool, std::optional<bool>) override {}
    void SetScreenResolutions(const std::vector<TVRTCScreenResolution>&) override {}
    void HostMonitorSwitched() override {}
    void ScreenInfo(int, int, bool, int, int) override {}
    void MonitorsChanged(int, int) override {}
    void ChangeMonitorResolution(int, int) override {}
    void ChangeVideoQuality(TVRTCVideoQualty) override {}
    void PrivateModeEvent(bool) override {}
    void RemotePointer(const TRemotePointer&) override {}
    // Only the PNG bytes of the icon are kept; SameCustomCursorImage compares a string byte for
    // byte against the last ones stored.
    void CustomCursorImage(const TCursorIcon& icon) override { _png = icon.png; }
    bool SameCustomCursorImage(const std::string& png) const override { return png == _png; }

  private:
    std::string _id;
    IPeerPtr _peer;
    // Starts Connected, so code that reads the status sees a live viewer without any SetStatus
    // call.
    ViewerStatus _status = Connected;
    // Until SetDesktop succeeds, the desktop reports 1280 by 720.
    int _w = 1280, _h = 720;
    bool _monitorChanged = false, _shown = true;
    std::string _png;
};

}  // namespace orvane::test
