#pragma once
// Test aid of orvane-parent (--relay-candidates): the candidates it relays
// are rewritten so that each side reaches the other only through a relay,
// such as the fault relay of the network-fault tests.

#include <optional>
#include <string>

namespace orvane {

struct TCandidateRewrite {
    std::string hostFace;    // "address:port" the viewer is given for the host
    std::string viewerFace;  // "address:port" the host is given for the viewer
};

// Parses "HOSTFACE,VIEWERFACE" ("127.0.0.1:4000,127.0.0.1:4001"); empty when malformed.
std::optional<TCandidateRewrite> ParseCandidateRewrite(const std::string& text);

// The candidate line with its address and port replaced by `face` when it is
// a UDP host candidate on a loopback address; empty for every other
// candidate (TCP, other addresses, reflexive or relayed), which is not relayed.
std::string RewriteCandidate(const std::string& candidate, const std::string& face);

// The session description without its candidate lines, so that candidates
// only travel one by one through RewriteCandidate.
std::string DropSdpCandidates(const std::string& sdp);

}  // namespace orvane
