#include "viewer/viewer_state.h"

namespace orvane {

std::string StatusText(ViewerStatus s) {
    switch (s) {
        case Connected: return "";
        case Disconnected: return "Disconnected";
        case Connecting: return "Connecting...";
        case Disconnecting: return "Disconnecting...";
        case Freezed: return "The remote screen does not change: trying to restore it...";
        case DisconnectedByHost: return "Disconnected by the remote computer";
        case WinLocked: return "The remote session is locked";
        case RDPMinimized: return "The remote desktop session is minimized";
        case DisconnectedToUpdate: return "The remote computer is updating: reconnecting...";
        case TryToReconnect: return "Connection lost: reconnecting...";
        case DisconnectedToRestart: return "The remote program is restarting: reconnecting...";
        case AutoConnectionFailed: return "Reconnection failed";
        case DisconnectedToInstallService: return "The remote computer is installing its service: reconnecting...";
        case ChangingScreen: return "Changing screen...";
        case DisconnectedToChangeDisplaySettings: return "The remote display settings are changing...";
        case DisconnectedToChangeIDUser: return "The remote user changed";
        case DisconnectedToRestartSystem: return "The remote computer is restarting...";
        case ConnectionFailed: return "Connection failed";
        default: return "";
    }
}

ViewerStatus TViewerState::Status() const {
    std::lock_guard lock(_mutex);
    return _status;
}

bool TViewerState::SetStatus(ViewerStatus status) {
    ViewerStatus previous;
    {
        std::lock_guard lock(_mutex);
        previous = _status;
    }
    if (previous == status) return false;
    bool canChange = true;
    if (OnStatusChanging) OnStatusChanging(previous, status, canChange);
    if (!canChange) return false;
    std::lock_guard lock(_mutex);
    _status = status;
    return true;
}

int TViewerState::Width() const {
    std::lock_guard lock(_mutex);
    return _width;
}
int TViewerState::Height() const {
    std::lock_guard lock(_mutex);
    return _height;
}
void TViewerState::SetSize(int width, int height) {
    std::lock_guard lock(_mutex);
    _width = width;
    _height = height;
}
THostPC TViewerState::HostPC() const {
    std::lock_guard lock(_mutex);
    return _host;
}
void TViewerState::SetHostPC(const THostPC& host) {
    std::lock_guard lock(_mutex);
    _host = host;
}
std::chrono::system_clock::time_point TViewerState::LastContact() const {
    std::lock_guard lock(_mutex);
    return _lastContact;
}
void TViewerState::SetLastContact(std::chrono::system_clock::time_point when) {
    std::lock_guard lock(_mutex);
    _lastContact = when;
}
bool TViewerState::FirstRender() const {
    std::lock_guard lock(_mutex);
    return _firstRender;
}
void TViewerState::SetFirstRender(bool first) {
    std::lock_guard lock(_mutex);
    _firstRender = first;
}

}  // namespace orvane
