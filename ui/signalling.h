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
};

// nullopt (after an error line) when `from` or `type` is missing or empty.
// A payload is an object, or for an "IOS" device a string holding JSON; an
// empty or broken payload is logged and left out.
std::optional<TPeerMessage> ParsePeerMessage(const std::string& text);

// The host's description from a message ("GetIntPeeerMessage").
TPeerValues ReadPeerValues(const nlohmann::ordered_json& message);

}  // namespace orvane
