#pragma once
// Which local pointer the picture panel shows: decided from the session's
// status, the host's kind, whether the local mouse is moving, view-only and
// panning. Both panels use it.

#include "session/win_viewer.h"

namespace orvane {

enum class TLocalPointer {
    Blank,      // hidden: the host's cursor is drawn into the picture instead
    Forbidden,  // the "no" shape: a view-only session of a Windows host, mouse at rest
    Host,       // the host cursor's shape (standard shape or its custom picture)
    Arrow,      // the default pointer
    Busy,       // the hourglass
    PanHand,    // the picture is being panned
};

// The status screen's pointer: what the status table asks for, or nothing
// when it leaves the pointer unchanged.
enum class TStatusPointer { Arrow, Busy, Unchanged };
TStatusPointer StatusPointer(ViewerStatus status);

struct TPointerFacts {
    ViewerStatus status = Connecting;
    bool picture = false;      // a picture is shown (Connected with a frame)
    bool pcHost = true;        // the host draws its cursor in the picture (Windows)
    bool mouseMoving = false;  // the local mouse moved within the last moments
    bool onlyViewing = false;
    bool panning = false;
};

// The pointer for `facts`; `current` is the pointer shown now (what an
// "unchanged" status keeps). A pointer that only makes sense over the picture
// (hidden, "no", the host's shape) never outlives the picture: the status
// screen shows the default one in its place.
TLocalPointer LocalPointerFor(const TPointerFacts& facts, TLocalPointer current);

}  // namespace orvane
