#pragma once
// The viewer side of a session without an engine: a client whose engine is
// not loaded, the real desktop control, a peer as signalling creates it, and
// a viewer control that keeps what it is told. Whatever the peer receives
// runs through the real receive path; what the control sends back fails at
// once (no data channel), as with a peer that went away.

#include <memory>

#include "session/desktop_control.h"

namespace orvane::fuzz {

class TQuietViewer : public IWinViewer {
public:
    std::string GetID() const override { return "h1"; }
    IPeerPtr GetPeer() const override { return _peer; }
    void SetPeer(const IPeerPtr& peer) override { _peer = peer; }
    ViewerStatus Status() const override { return _status; }
    void SetStatus(ViewerStatus status) override { _status = status; }
    bool Active() const override { return true; }
    int DesktopHostWidth() const override { return _w; }
    int DesktopHostHeight() const override { return _h; }
    bool SetDesktop(int width, int height) override {
        if (width < 0 || height < 0) return false;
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
    void CustomCursorImage(const TCursorIcon& icon) override { _png = icon.png; }
    bool SameCustomCursorImage(const std::string& png) const override { return png == _png; }

private:
    IPeerPtr _peer;
    ViewerStatus _status = Connected;
    int _w = 1280, _h = 720;
    bool _monitorChanged = false, _shown = true;
    std::string _png;
};

struct TSessionFixture {
    std::shared_ptr<TWebRtcClientVcl> client = TWebRtcClientVcl::Create("/nonexistent/");
    std::shared_ptr<TVRTCDesktopControl> control = TVRTCDesktopControl::Create();
    std::shared_ptr<TQuietViewer> viewer = std::make_shared<TQuietViewer>();
    IPeerPtr peer;

    TSessionFixture() {
        control->SetClientWebRTC(client);
        control->Connect();
        TPeerValues values;
        values.FullRemoteVersion = 40704006;
        values.JSONVer = 1;
        peer = control->AddPeer("h1", 0, false, 0, values);
        viewer->SetPeer(peer);
        control->AddDViewer("h1", viewer);
    }
};

// One fixture for the whole run: the state a long session builds up is part of what is fuzzed.
inline TSessionFixture& Session() {
    static TSessionFixture* fixture = new TSessionFixture();
    return *fixture;
}

}  // namespace orvane::fuzz
