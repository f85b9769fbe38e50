/*
 * Turns viewer statuses into the text of the status screen and into log lines, and keeps the
 * viewer's shared state (status, picture size, host, last contact, first-render flag) behind one
 * mutex. SetStatus is where the status changes. It refuses a repeat of the current status and a
 * move from a final status to a non-final one, and it lets OnStatusChanging veto the change before
 * the new status is stored. Every other getter and setter takes the lock for a single read or
 * write.
 */
#include "viewer/viewer_state.h"

#include "viewer/viewer_log_lines.h"

#include <iterator>

namespace orvane {

// DisconnectedToRestart and DisconnectedToChangeDisplaySettings both return this text, so they
// show the same words.
std::string StatusText(ViewerStatus s) {
    const char* restart =
        "Disconnected by the remote client because the program is restarting. Waiting for "
        "reconnection...";
    switch (s) {
        case Disconnected:
            return "Remote client disconnected. Trying to reconnect...";
        case Connecting:
            return "Connection in progress...";
        case Disconnecting:
            return "Disconnection in progress...";
        case Freezed:
            return "Screencast problem. Trying to reconnect...";
        case Unknow:
            return "Waiting...";
        case DisconnectedByHost:
            return "Disconnected by the remote client";
        case WinLocked:
            return "Windows is locked";
        case RDPMinimized:
            return "Remote screen cannot be shown because a contemporary Remote Desktop session "
                   "has been "
                   "minimized or closed";
        case DisconnectedToUpdate:
            return "Disconnected by the remote client because the program is updating. Waiting for "
                   "reconnection...";
        case TryToReconnect:
            return "Reconnection in progress...";
        case DisconnectedToRestart:
            return restart;
        case AutoConnectionFailed:
            return "Unable to reconnect. Please try again manually";
        case DisconnectedToInstallService:
            return "Disconnected by the remote client because the program is installing as "
                   "service. Waiting for "
                   "reconnection...";
        case ChangingScreen:
            return "Monitor change in progress...";
        case DisconnectedToChangeDisplaySettings:
            return restart;
        case DisconnectedToChangeIDUser:
            return "Disconnected by the remote client due to user change.  You will be reconnected "
                   "in another tab.. ";
        case ConnectionFailed:
            return "An error occurred during connection. Try again later.";
        default:
            return "";  // Connected and DisconnectedToRestartSystem show no text
    }
}

// True for exactly the four statuses whose text ends in waiting for reconnection; false for every
// other status.
bool StatusShowsCounter(ViewerStatus s) {
    return s == DisconnectedToUpdate || s == DisconnectedToRestart ||
           s == DisconnectedToInstallService || s == DisconnectedToChangeDisplaySettings;
}

ViewerStatus TViewerState::Status() const {
    std::lock_guard lock(_mutex);
    return _status;
}

// SetStatus never leaves these for a non-final status. For example, DisconnectedByHost to
// Connecting is refused, but DisconnectedByHost to AutoConnectionFailed is allowed.
bool IsFinalStatus(ViewerStatus status) {
    return status == Disconnecting || status == DisconnectedByHost ||
           status == AutoConnectionFailed;
}

std::string StatusChangeLogLine(ViewerStatus status) {
    // The names are looked up by the status's numeric value, so their order must match the enum's.
    static const char* const kNames[] = {"Disconnected",
                                         "Connecting",
                                         "Connected",
                                         "Disconnecting",
                                         "Freezed",
                                         "Unknow",
                                         "DisconnectedByHost",
                                         "WinLocked",
                                         "RDPMinimized",
                                         "DisconnectedToUpdate",
                                         "TryToReconnect",
                                         "DisconnectedToRestart",
                                         "AutoConnectionFailed",
                                         "DisconnectedToInstallService",
                                         "ChangingScreen",
                                         "DisconnectedToChangeDisplaySettings",
                                         "DisconnectedToChangeIDUser",
                                         "DisconnectedToRestartSystem",
                                         "ConnectionFailed"};
    // Four statuses skip the table and have their own wording; two of them are both logged as "not
    // setted".
    switch (status) {
        case ChangingScreen:
            return "[SetStatus] :ChangingScreen ";
        case DisconnectedToChangeDisplaySettings:
            return "[SetStatus] :ChangeDisplaySettings ";
        case DisconnectedToChangeIDUser:
        case ConnectionFailed:
            return "[SetStatus] : not setted ";
        default:
            break;
    }
    const auto index = static_cast<size_t>(status);
    // A value past the table is logged as its number. For example, a status of 25 gives
    // "[SetStatus] : 25"; a negative value turns into a huge index here and is printed as the
    // negative number.
    return index < std::size(kNames)
               ? std::string(viewer_lines::kStatusChange) + kNames[index]
               : viewer_lines::kStatusChange + std::to_string(static_cast<int>(status));
}

bool TViewerState::SetStatus(ViewerStatus status) {
    ViewerStatus previous;
    {
        std::lock_guard lock(_mutex);
        previous = _status;
    }
    if (previous == status)
        return false;
    if (IsFinalStatus(previous) && !IsFinalStatus(status))
        return false;
    // OnStatusChanging can veto the change by clearing canChange; without a handler, every change
    // allowed by the checks above goes through.
    bool canChange = true;
    if (OnStatusChanging)
        OnStatusChanging(previous, status, canChange);
    if (!canChange)
        return false;
    // The lock is taken again to store the status; true is returned only when the new status was
    // stored.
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
// Returns a copy of the host record, made while the lock is held.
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
