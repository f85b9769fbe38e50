// The viewer role of the desktop control: what a host's text frames do to the
// viewer control. One handler per command; a handler that does not take its
// frame (a "Mouse" frame that is not a position, say) and every command not
// listed here go on to the file-browser notices, and are otherwise ignored.

#include <string_view>
#include <unordered_map>

#include "session/desktop_control.h"

namespace orvane {

namespace {

// Holds only references, so a value of this type must not outlive the DispatchViewerRole call that
// builds it.
struct TViewerCall {
    TVRTCDesktopControl& control;
    const IPeerPtr& peer;
    IWinViewer& viewer;
    const TTextFrame& f;
    const std::string& id;
};

// Adopts the sending peer if the viewer has none yet. It follows field 2 only when that field is
// "GUI" or "NoGUI" and differs from the shown state, and answers every heartbeat with "ImAlive".
void HeartBeat(const TViewerCall& c) {
    IWinViewer& viewer = c.viewer;
    if (!viewer.GetPeer())
        viewer.SetPeer(c.peer);
    const std::string& gui = c.f.Field(2);
    if ((gui == "GUI" || gui == "NoGUI") && viewer.DesktopShown() != (gui == "GUI"))
        viewer.SetDesktopShown(gui == "GUI");
    // While the viewer is frozen, reconnecting, or disconnected for an update, restart or service
    // install, a heartbeat does not refresh the last-contact time.
    switch (viewer.Status()) {
        case Freezed:
        case TryToReconnect:
        case DisconnectedToUpdate:
        case DisconnectedToRestart:
        case DisconnectedToInstallService:
            break;
        default:
            viewer.SetLastContact(std::chrono::system_clock::now());
    }
    // Sent direct: one attempt, without the queued retries.
    c.control.SendFrameDirect(c.id, Frame({"ImAlive"}));
}

// A "MonCHA" list is read whether or not a "|" ends it; without one it only
// tells the monitors' count and the active one.
void Resolutions(const TViewerCall& c) {
    const TTextFrame& f = c.f;
    // "MonRes" carries its list in field 2. "MonCHA" carries the count and the active monitor in
    // fields 2 and 3 and its list in field 4. For example, "MonCHA" with 2 and 1 and no field 4
    // only reports the monitors.
    const bool changed = f.Command() == "MonCHA";
    if (changed)
        c.viewer.MonitorsChanged(f.IntField(2, 0), f.IntField(3, 0));
    if (changed && f.Field(4).empty())
        return;
    // Each value ParseResolutionList puts in `bad` is logged. An empty result leaves the viewer's
    // resolution list as it was.
    std::vector<std::size_t> bad;
    const auto modes = ParseResolutionList(f.Field(changed ? 4 : 2), &bad);
    for (std::size_t parts : bad)
        c.control.WriteLog("[ClientWebRTCReceiveData]: detMonREs l " + std::to_string(parts));
    if (modes.empty())
        c.control.WriteLog("[ClientWebRTCReceiveData]:LSCRSett void ");
    else
        c.viewer.SetScreenResolutions(modes);
}

void Rights(const TViewerCall& c) {
    const TTextFrame& f = c.f;
    c.control.WriteLog("[ClientWebRTCReceiveData]: GC_CORIGHTS RECIVED ");
    const bool onlyViewing = f.FlagField(2), files = f.FlagField(3);
    // A frame with fewer than five fields leaves private mode unset, so neither the viewer nor the
    // peer values change it.
    const std::optional<bool> priv =
        f.Count() >= 5 ? std::optional<bool>(f.FlagField(4)) : std::nullopt;
    c.viewer.SetRights(onlyViewing, files, priv);
    c.peer->UpdateValues([&](TPeerValues& v) {
        v.AllowOnlyWieving = onlyViewing;
        v.ShareFiles = files;
        if (priv)
            v.PrivateMode = *priv;
    });
    // The callback gets the right to control (the inverse of only viewing) and file sharing, but
    // not private mode.
    if (c.control.OnReceiveRigths)
        c.control.OnReceiveRigths(c.peer, !onlyViewing, files);
}

bool Pointer(const TViewerCall& c) {
    const TTextFrame& f = c.f;
    // Only "Position" frames are taken; any other "Mouse" frame returns false and goes on to the
    // file notices.
    if (f.Field(2) != "Position")
        return false;
    TRemotePointer p;
    p.x = f.IntField(3, 0);
    p.y = f.IntField(4, 0);
    p.cursor = f.Field(5);
    // Only an explicit "NoGUI" clears the flag, so a missing or other field 6 counts as shown.
    p.gui = f.Field(6) != "NoGUI";
    // Fields 7 and 8 are read only when present; shorter frames leave those members at their
    // defaults.
    if (f.Count() > 7)
        p.altKeyboard = f.FlagField(7);
    if (f.Count() > 8)
        p.capsLock = f.FlagField(8);
    p.alphaCursor = f.FlagField(10);
    c.viewer.RemotePointer(p);
    return true;
}

// A handler returns false when its frame is not one it takes.
using TViewerHandler = bool (*)(const TViewerCall&);

// Wraps a handler that always takes its frame into the bool-returning handler type.
template <void (*F)(const TViewerCall&)>
bool Always(const TViewerCall& c) {
    F(c);
    return true;
}

// One instance per close reason: the host's close is passed on with the sender's id and the reason
// fixed by the template argument.
template <TReasonsToDisconnect R>
bool Closed(const TViewerCall& c) {
    c.control.HostCloseConnection(c.id, R);
    return true;
}

// The table is built once, on first use; a function-local static is initialised thread-safely. Its
// string_view keys point at string literals, so they stay valid for the program's life.
const std::unordered_map<std::string_view, TViewerHandler>& ViewerHandlers() {
    static const std::unordered_map<std::string_view, TViewerHandler> handlers = {
        {"HeartBeat", Always<HeartBeat>},
        {"GUI",
         [](const TViewerCall& c) {
             c.viewer.SetDesktopShown(true);
             return true;
         }},
        {"NoGUI",
         [](const TViewerCall& c) {
             c.viewer.SetDesktopShown(false);
             return true;
         }},
        {"CClose", Closed<toDisconnect>},
        {"CCloseCI", Closed<toDisconnect>},
        {"CCloseTU", Closed<toUpdate>},
        {"CCloseTR", Closed<toRestart>},
        {"CCloseIS", Closed<toIstallService>},
        {"CCloseDS", Closed<toChangeDisplaySettings>},
        {"CCloseRS", Closed<toRestartSystem>},
        {"CHMon",
         [](const TViewerCall& c) {
             c.viewer.HostMonitorSwitched();
             return true;
         }},
        {"Info",
         [](const TViewerCall& c) {
             const TTextFrame& f = c.f;
             // Only "Screen" info is taken. Field 5 defaults to 1, so a frame without it passes
             // true.
             if (f.Field(2) != "Screen")
                 return false;
             c.viewer.ScreenInfo(f.IntField(3, 0), f.IntField(4, 0), f.IntField(5, 1) != 0,
                                 f.IntField(6, 0), f.IntField(7, 0));
             return true;
         }},
        {"MonRes", Always<Resolutions>},
        {"MonCHA", Always<Resolutions>},
        {"ICHMonRes",
         [](const TViewerCall& c) {
             const int w = c.f.IntField(2, 0), h = c.f.IntField(3, 0);
             // A width or height below 1 is ignored, yet the frame still counts as taken, so it
             // never reaches the file notices.
             if (w >= 1 && h >= 1)
                 c.viewer.ChangeMonitorResolution(w, h);
             return true;
         }},
        {"CORIGHTS", Always<Rights>},
        {"PRVMode",
         [](const TViewerCall& c) {
             c.viewer.PrivateModeEvent(c.f.FlagField(2));
             return true;
         }},
        {"CHQUALITY",
         [](const TViewerCall& c) {
             // An unknown quality name changes nothing.
             if (auto q = VideoQualityFromName(c.f.Field(2)))
                 c.viewer.ChangeVideoQuality(*q);
             return true;
         }},
        {"ARUAL",
         [](const TViewerCall& c) {
             // The "IAMAL" answer goes through SendFrame, so it may be queued and retried.
             c.control.ResponceContactToHost(c.id);
             return true;
         }},
        {"Mouse", Pointer},
    };
    return handlers;
}

}  // namespace

void TVRTCDesktopControl::DispatchViewerRole(const IPeerPtr& peer,
                                             const std::shared_ptr<IWinViewer>& viewer,
                                             const TTextFrame& f, const std::string& text) {
    // The id is copied so that the reference held in the call stays valid for the whole dispatch.
    // The peer and the viewer must both be non-null, since both are dereferenced.
    const std::string id = peer->GetIdPeer();
    const TViewerCall call{*this, peer, *viewer, f, id};
    const auto& handlers = ViewerHandlers();
    if (auto it = handlers.find(f.Command()); it != handlers.end() && it->second(call))
        return;
    // Unknown here, or not for this side: a file-browser notice, or ignored.
    DispatchFileNotice(viewer, f, text);
}

}  // namespace orvane
