/*
 * Maps the session status to the status screen's pointer, then picks the panel's pointer in a
 * fixed order: panning first, then a connected picture, then the status table.
 */
#include "viewer/local_pointer.h"

namespace orvane {

TStatusPointer StatusPointer(ViewerStatus status) {
    switch (status) {
        case Connecting:
        case Freezed:
        case Unknow:
        case DisconnectedToUpdate:
        case TryToReconnect:
        case DisconnectedToRestart:
        case DisconnectedToInstallService:
        case ChangingScreen:
        case DisconnectedToChangeDisplaySettings:
            return TStatusPointer::Busy;
        case Disconnected:
        case DisconnectedByHost:
        case RDPMinimized:
        case AutoConnectionFailed:
        case DisconnectedToChangeIDUser:
        case ConnectionFailed:
            return TStatusPointer::Arrow;
        default:
            return TStatusPointer::Unchanged;  // Disconnecting, WinLocked, and beyond the table
    }
}

TLocalPointer LocalPointerFor(const TPointerFacts& f, TLocalPointer current) {
    if (f.panning)
        return TLocalPointer::PanHand;
    // Over a connected picture of a PC host with the mouse at rest, the pointer is hidden, or "no"
    // when only viewing. A moving mouse or another kind of host shows the host's shape.
    if (f.status == Connected && f.picture) {
        if (f.pcHost && !f.mouseMoving)
            return f.onlyViewing ? TLocalPointer::Forbidden : TLocalPointer::Blank;
        return TLocalPointer::Host;
    }
    switch (StatusPointer(f.status)) {
        case TStatusPointer::Arrow:
            return TLocalPointer::Arrow;
        case TStatusPointer::Busy:
            return TLocalPointer::Busy;
        case TStatusPointer::Unchanged:
            break;
    }
    // An unchanged status keeps only Busy. Any other current pointer, such as Blank after
    // Disconnecting, becomes Arrow.
    return current == TLocalPointer::Busy ? TLocalPointer::Busy : TLocalPointer::Arrow;
}

}  // namespace orvane
