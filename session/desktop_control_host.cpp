// The host role of the desktop control: what a viewer asks of this host
// (screen information, display modes, monitors, privacy, quality, rights).

#include "session/desktop_control.h"

namespace orvane {

bool TVRTCDesktopControl::DispatchHostRole(const IPeerPtr& peer, const TTextFrame& f) {
    const std::string id = peer->GetIdPeer();
    const std::string& cmd = f.Command();
    IHostScreen& screen = *_hostScreen;
    const auto screenInfo = [&] {
        const auto monitors = screen.Monitors();
        int active = screen.ActiveMonitor();
        const auto& m =
            monitors.at(active >= 0 && active < static_cast<int>(monitors.size()) ? active : 0);
        return Frame({"Info", "Screen", std::to_string(m.width), std::to_string(m.height),
                      screen.ConsoleSession() ? "1" : "0", std::to_string(active),
                      std::to_string(monitors.size())});
    };
    const auto modes = [&] {
        const auto monitors = screen.Monitors();
        const int active = screen.ActiveMonitor();
        return Frame(
            {"MonRes", ResolutionList(active >= 0 && active < static_cast<int>(monitors.size())
                                          ? monitors[active].modes
                                          : std::vector<TVRTCScreenResolution>{})});
    };
    std::vector<std::string> controls;
    {
        std::lock_guard lock(_controlsMutex);
        for (auto& [cid, connected] : _controls)
            if (connected)
                controls.push_back(cid);
    }

    if (cmd == "Req" && f.Field(2) == "Screen") {
        SendFrame(id, screenInfo());
    } else if (cmd == "RMonRes") {
        if (screen.AllowChangeResolution())
            SendFrame(id, modes());
    } else if (cmd == "ChangeActiveMonitor") {
        const int n = f.IntField(2, -1);
        if (n >= 0 && n != screen.ActiveMonitor()) {
            if (screen.SwitchMonitor(n)) {
                for (const auto& c : controls) {
                    SendFrame(c, Frame({"CHMon"}));
                    if (screen.AllowChangeResolution())
                        SendFrame(c, modes());
                }
            } else {
                WriteLog("[ChangeActiveMonitor] switch to " + std::to_string(n) + " failed", true);
            }
        }
    } else if (cmd == "PowerOFFMon" || cmd == "PowerONMon") {
        screen.MonitorPower(cmd == "PowerONMon");
    } else if (cmd == "RERIGHTS") {
        const auto [viewing, files, priv] = screen.Rights();
        SendRigthsToControl(id, viewing, files, priv);
    } else if (cmd == "CRBlScr") {
        const std::string& what = f.Field(2);
        if (what == "1" && std::get<2>(screen.Rights()))
            screen.PrivacyScreen(true, f.Field(3), f.Field(4));
        if (what == "0")
            screen.PrivacyScreen(false, "", "");
        SendFrame(id, Frame({"PRVMode", screen.PrivacyScreenOn() ? "1" : "0"}));
    } else if (cmd == "CVQuality") {
        if (auto q = VideoQualityFromName(f.Field(2))) {
            // The preset's bit rates for this viewer and its frame rate at the source.
            if (_client && !_client->ChangeVideoQuality(peer, GetVideoParameters(*q)))
                WriteLog("[CVQuality] " + f.Field(2) + " not applied: no video source", true);
            screen.ApplyQuality(*q);
            if (controls.size() >= 2)
                for (const auto& c : controls)
                    if (c != id)
                        SendFrame(c, Frame({"CHQUALITY", f.Field(2)}));
        }
    } else if (cmd == "QGUIS") {
        SendFrameDirect(id, Frame({"GUI", "Exp"}));
    } else if (cmd == "ImAlive") {
        std::lock_guard lock(_controlsMutex);
        if (auto it = _controls.find(id); it != _controls.end())
            it->second = true;
    } else if (cmd == "RHostInfo") {
        SendFrame(id, Frame({"IHostInfo"}));
    } else if (cmd == "CHSRes") {
        if (f.IntField(4, -1) >= 0 &&
            screen.ApplyDisplayMode(f.Field(2), f.Field(3), f.IntField(4, 0))) {
            // The viewer's caption is padded ("1920 x 1080"): the answer carries the bare numbers.
            std::string name = f.Field(3);
            name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
            const auto x = name.find('x');
            if (x != std::string::npos)
                SendFrame(id, "|ICHMonRes|" + name.substr(0, x) + "|" + name.substr(x + 1));
        }
    } else if (cmd == "homedc" || cmd == "backdc" || cmd == "recentsdc" || cmd == "lockdc" ||
               cmd == "powerdc" || cmd == "settingsdc" || cmd == "volumeupdc" ||
               cmd == "volumedowndc" || cmd == "rotate") {
        // Device buttons: the host's application acts on them.
        if (OnReceiveCMDAppMessage)
            OnReceiveCMDAppMessage(id, Frame({cmd}));
    } else if (cmd == "UAreFreezed") {
        WriteLog("[UAreFreezed] " + id + ": restarting the stream");
        screen.SwitchMonitor(screen.ActiveMonitor());
    } else {
        return false;
    }
    return true;
}

}  // namespace orvane
