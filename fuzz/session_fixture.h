#pragma once
// The viewer side of a session without an engine: a client whose engine is
// not loaded, the real desktop control, a peer as signalling creates it, and
// a viewer control that keeps what it is told. Whatever the peer receives
// runs through the real receive path; what the control sends back fails at
// once (no data channel), as with a peer that went away.

#include <memory>

#include "session/desktop_control.h"
#include "tests/support/quiet_viewer.h"

namespace orvane::fuzz {

using test::TQuietViewer;

struct TSessionFixture {
    std::shared_ptr<TWebRtcClientVcl> client = TWebRtcClientVcl::Create("/nonexistent/");
    std::shared_ptr<TVRTCDesktopControl> control = TVRTCDesktopControl::Create();
    std::shared_ptr<TQuietViewer> viewer = std::make_shared<TQuietViewer>();
    IPeerPtr peer;

    TSessionFixture() {
        control->SetClientWebRTC(client);
        control->Connect();
        TPeerValues values;
        values.FullRemoteVersion = kNewestHostVersion;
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
