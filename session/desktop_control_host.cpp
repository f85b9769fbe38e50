// The host role of the desktop control: what a viewer asks of this host
// (screen information, display modes, monitors, privacy, quality, rights).
// One handler per command; a command not listed is not the host role's.

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "session/desktop_control.h"

namespace orvane {

namespace {

// Only references, valid for the one dispatch that builds it. controls refers to the vector local
// to DispatchHostRole.
struct THostCall {
    const IPeerPtr& peer;
    const TTextFrame& f;
    const std::string& id;
    IHostScreen& screen;
    // The controllers connected now.
    const std::vector<std::string>& controls;
};

// The size comes from the active monitor, or from monitor 0 when the active index is out of range.
// The frame still carries the active index as reported: with active 3 and two monitors, it sends
// monitor 0's size, "3" and "2".
std::string ScreenInfo(IHostScreen& screen) {
    const auto monitors = screen.Monitors();
    int active = screen.ActiveMonitor();
    const auto& m =
        monitors.at(active >= 0 && active < static_cast<int>(monitors.size()) ? active : 0);
    return Frame({"Info", "Screen", std::to_string(m.width), std::to_string(m.height),
                  screen.ConsoleSession() ? "1" : "0", std::to_string(active),
                  std::to_string(monitors.size())});
}

// An out-of-range active index gives an empty mode list.
std::string Modes(IHostScreen& screen) {
    const auto monitors = screen.Monitors();
    const int active = screen.ActiveMonitor();
    return Frame({"MonRes", ResolutionList(active >= 0 && active < static_cast<int>(monitors.size())
                                               ? monitors[active].modes
                                               : std::vector<TVRTCScreenResolution>{})});
}

}  // namespace

// Returns false for a command with no handler. Otherwise it returns the handler's result, which is
// false only for a "Req" whose subject is not "Screen".
bool TVRTCDesktopControl::DispatchHostRole(const IPeerPtr& peer, const TTextFrame& f) {
    // A handler returns false when its frame is not one it takes.
    using THandler = bool (*)(TVRTCDesktopControl&, const THostCall&);
    // Device buttons: the host's application acts on them.
    constexpr THandler deviceButton = [](TVRTCDesktopControl& self, const THostCall& c) {
        if (self.OnReceiveCMDAppMessage)
            self.OnReceiveCMDAppMessage(c.id, Frame({c.f.Command()}));
        return true;
    };
    // Static, so the table is built once on the first call and shared by every control. Handlers
    // reach state only through self and c.
    static const std::unordered_map<std::string_view, THandler> handlers = {
        {"Req",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             if (c.f.Field(2) != "Screen")
                 return false;
             self.SendFrame(c.id, ScreenInfo(c.screen));
             return true;
         }},
        {"RMonRes",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             // When resolution changes are not allowed, the request is still taken but gets no
             // answer.
             if (c.screen.AllowChangeResolution())
                 self.SendFrame(c.id, Modes(c.screen));
             return true;
         }},
        {"ChangeActiveMonitor",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             const int n = c.f.IntField(2, -1);
             // A missing or negative index, or the monitor already active, is taken without any
             // action.
             if (n < 0 || n == c.screen.ActiveMonitor())
                 return true;
             if (!c.screen.SwitchMonitor(n)) {
                 self.WriteLog("[ChangeActiveMonitor] switch to " + std::to_string(n) + " failed",
                               true);
                 return true;
             }
             // After a switch, every connected controller gets CHMon and, where allowed, the new
             // modes, not only the one that asked.
             for (const auto& control : c.controls) {
                 self.SendFrame(control, Frame({"CHMon"}));
                 if (c.screen.AllowChangeResolution())
                     self.SendFrame(control, Modes(c.screen));
             }
             return true;
         }},
        {"PowerOFFMon",
         [](TVRTCDesktopControl&, const THostCall& c) {
             c.screen.MonitorPower(false);
             return true;
         }},
        {"PowerONMon",
         [](TVRTCDesktopControl&, const THostCall& c) {
             c.screen.MonitorPower(true);
             return true;
         }},
        {"RERIGHTS",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             const auto [viewing, files, priv] = c.screen.Rights();
             self.SendRigthsToControl(c.id, viewing, files, priv);
             return true;
         }},
        {"CRBlScr",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             const std::string& what = c.f.Field(2);
             // Turning the privacy screen on needs the third right from Rights(); turning it off
             // needs none. The answer reports the state that resulted, so a refused request still
             // learns the current mode.
             if (what == "1" && std::get<2>(c.screen.Rights()))
                 c.screen.PrivacyScreen(true, c.f.Field(3), c.f.Field(4));
             if (what == "0")
                 c.screen.PrivacyScreen(false, "", "");
             self.SendFrame(c.id, Frame({"PRVMode", c.screen.PrivacyScreenOn() ? "1" : "0"}));
             return true;
         }},
        {"CVQuality",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             // An unknown quality name is taken and ignored.
             auto q = VideoQualityFromName(c.f.Field(2));
             if (!q)
                 return true;
             // The preset's bit rates for this viewer and its frame rate at the source.
             if (self._client && !self._client->ChangeVideoQuality(c.peer, GetVideoParameters(*q)))
                 self.WriteLog("[CVQuality] " + c.f.Field(2) + " not applied: no video source",
                               true);
             c.screen.ApplyQuality(*q);
             // The other connected controllers hear of the change, never the one that asked, and
             // only when at least two are connected.
             if (c.controls.size() >= 2)
                 for (const auto& control : c.controls)
                     if (control != c.id)
                         self.SendFrame(control, Frame({"CHQUALITY", c.f.Field(2)}));
             return true;
         }},
        {"QGUIS",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             self.SendFrameDirect(c.id, Frame({"GUI", "Exp"}));
             return true;
         }},
        {"ImAlive",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             // Marks an already listed controller as connected. An id not in _controls is not
             // added.
             std::lock_guard lock(self._controlsMutex);
             if (auto it = self._controls.find(c.id); it != self._controls.end())
                 it->second = true;
             return true;
         }},
        {"RHostInfo",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             self.SendFrame(c.id, Frame({"IHostInfo"}));
             return true;
         }},
        {"CHSRes",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             // Field 4 must parse to a non-negative number, and the screen must accept the mode,
             // before any answer is sent.
             if (c.f.IntField(4, -1) < 0 ||
                 !c.screen.ApplyDisplayMode(c.f.Field(2), c.f.Field(3), c.f.IntField(4, 0)))
                 return true;
             // The viewer's caption is padded ("1920 x 1080"): the answer carries the bare numbers.
             std::string name = c.f.Field(3);
             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
             // Example: "1920 x 1080" becomes "1920x1080", and the answer is
             // "|ICHMonRes|1920|1080". A name without an "x" gets no answer.
             const auto x = name.find('x');
             if (x != std::string::npos)
                 self.SendFrame(c.id, "|ICHMonRes|" + name.substr(0, x) + "|" + name.substr(x + 1));
             return true;
         }},
        {"homedc", deviceButton},
        {"backdc", deviceButton},
        {"recentsdc", deviceButton},
        {"lockdc", deviceButton},
        {"powerdc", deviceButton},
        {"settingsdc", deviceButton},
        {"volumeupdc", deviceButton},
        {"volumedowndc", deviceButton},
        {"rotate", deviceButton},
        {"UAreFreezed",
         [](TVRTCDesktopControl& self, const THostCall& c) {
             self.WriteLog("[UAreFreezed] " + c.id + ": restarting the stream");
             // Switching to the monitor that is already active is what restarts the stream.
             c.screen.SwitchMonitor(c.screen.ActiveMonitor());
             return true;
         }},
    };
    const auto it = handlers.find(f.Command());
    if (it == handlers.end())
        return false;
    // The connected controllers are copied under the lock, so handlers send frames without holding
    // _controlsMutex.
    std::vector<std::string> controls;
    {
        std::lock_guard lock(_controlsMutex);
        for (auto& [cid, connected] : _controls)
            if (connected)
                controls.push_back(cid);
    }
    const std::string id = peer->GetIdPeer();
    // *_hostScreen is dereferenced unchecked; DispatchText calls this only when _hostScreen is
    // set.
    return it->second(*this, THostCall{peer, f, id, *_hostScreen, controls});
}

}  // namespace orvane
