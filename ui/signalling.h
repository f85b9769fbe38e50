#pragma once
// Reading the signalling messages the parent relays from the host: who sent
// it, its type, the host's description and the payload.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "rtc/peer.h"

namespace orvane {

struct TPeerMessage {
    std::string from;
    std::string type;
    TPeerValues values;
    std::optional<nlohmann::ordered_json> payload;
    // Whether the message named the host's versions at all ("fullremoteversion", "remoteversion").
    bool hasFullRemoteVersion = false;
    bool hasRemoteVersion = false;
};

// nullopt (after an error line) when `from` or `type` is missing or empty.
// A payload is an object, or (as iOS hosts send it) a string holding JSON; an
// empty or broken payload is logged and left out.
std::optional<TPeerMessage> ParsePeerMessage(const std::string& text);

// The DTLS certificate fingerprint a session description names ("a=fingerprint:" value);
// empty when it names none.
std::string SdpFingerprint(const std::string& sdp);

// True when an offer comes from another connection of the host than the call we hold: its
// certificate differs from the one of the host's last offer. A host that was restarted
// makes such an offer; it cannot be answered on the old connection, whose secure transport
// and data channels belong to the process that is gone.
bool IsOfferOfANewCall(const std::string& lastFingerprint, const std::string& offerSdp);

// A later message from a known host: its versions and addresses update the
// peer's values. A message without a version key keeps the version known: a
// relayed candidate often names none, and reading that as version 0 would
// drop the session to the old-host rules (and ask to update the host).
void UpdateHostValues(TPeerValues& current, const TPeerMessage& msg);

// The host's description from a message ("GetIntPeeerMessage").
TPeerValues ReadPeerValues(const nlohmann::ordered_json& message);

}  // namespace orvane
