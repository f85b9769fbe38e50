#include "viewer/local_pointer.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using P = TLocalPointer;

// The pointer over the picture: hidden for a PC host at rest (its cursor is
// drawn), "no" when only viewing, the host's shape while the mouse moves or
// for hosts whose cursor is not drawn; the pan hand over everything.
TEST(LocalPointer, OverThePicture) {
    struct Case {
        bool pc, moving, onlyViewing, panning;
        P expected;
    } cases[] = {
        {true, false, false, false, P::Blank},  {true, false, true, false, P::Forbidden},
        {true, true, false, false, P::Host},    {true, true, true, false, P::Host},
        {false, false, false, false, P::Host},  {false, false, true, false, P::Host},
        {true, false, false, true, P::PanHand}, {true, false, true, true, P::PanHand},
    };
    for (const Case& c : cases) {
        TPointerFacts f;
        f.status = Connected;
        f.picture = true;
        f.pcHost = c.pc;
        f.mouseMoving = c.moving;
        f.onlyViewing = c.onlyViewing;
        f.panning = c.panning;
        EXPECT_EQ(LocalPointerFor(f, P::Arrow), c.expected)
            << c.pc << c.moving << c.onlyViewing << c.panning;
    }
}

// Without a picture the status table decides; the shapes that belong over the
// picture (hidden, "no", the host's) never stay on the status screen, also
// where the table leaves the pointer unchanged.
TEST(LocalPointer, OnTheStatusScreen) {
    struct Case {
        ViewerStatus status;
        P current, expected;
    } cases[] = {
        {Disconnected, P::Blank, P::Arrow},
        {Connecting, P::Blank, P::Busy},
        {Freezed, P::Forbidden, P::Busy},
        {Unknow, P::Arrow, P::Busy},
        {DisconnectedByHost, P::Blank, P::Arrow},
        {RDPMinimized, P::Blank, P::Arrow},
        {DisconnectedToUpdate, P::Blank, P::Busy},
        {TryToReconnect, P::Blank, P::Busy},
        {DisconnectedToRestart, P::Host, P::Busy},
        {AutoConnectionFailed, P::Busy, P::Arrow},
        {DisconnectedToInstallService, P::Blank, P::Busy},
        {ChangingScreen, P::Blank, P::Busy},
        {DisconnectedToChangeDisplaySettings, P::Blank, P::Busy},
        {DisconnectedToChangeIDUser, P::Blank, P::Arrow},
        {ConnectionFailed, P::Blank, P::Arrow},
        // Unchanged by the table: a status-screen pointer stays, a picture's does not.
        {Disconnecting, P::Busy, P::Busy},
        {Disconnecting, P::Arrow, P::Arrow},
        {Disconnecting, P::Blank, P::Arrow},
        {WinLocked, P::Forbidden, P::Arrow},
        {DisconnectedToRestartSystem, P::Host, P::Arrow},
        {Connected, P::Blank, P::Arrow},  // connected without a picture (it was refused)
    };
    for (const Case& c : cases) {
        TPointerFacts f;
        f.status = c.status;
        f.picture = c.status == Connected ? false : true;  // a stale picture does not count
        f.pcHost = true;
        EXPECT_EQ(LocalPointerFor(f, c.current), c.expected) << c.status;
    }
}

}  // namespace
}  // namespace orvane
