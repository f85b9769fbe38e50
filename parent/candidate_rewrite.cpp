/*
 * Parses the relay faces given on the command line and rewrites ICE candidate lines and session
 * descriptions. Only loopback UDP host candidates survive, each pointed at a relay's address and
 * port, and candidates inside an SDP are removed.
 */
#include "parent/candidate_rewrite.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace orvane {

namespace {

bool ValidFace(const std::string& face) {
    const auto colon = face.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= face.size())
        return false;
    const std::string port = face.substr(colon + 1);
    return port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) &&
           std::stoi(port) > 0 && std::stoi(port) < 65536;
}

}  // namespace

std::optional<TCandidateRewrite> ParseCandidateRewrite(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    TCandidateRewrite r{text.substr(0, comma), text.substr(comma + 1)};
    if (!ValidFace(r.hostFace) || !ValidFace(r.viewerFace))
        return std::nullopt;
    return r;
}

std::string RewriteCandidate(const std::string& candidate, const std::string& face) {
    // "candidate:F COMPONENT PROTOCOL PRIORITY ADDRESS PORT typ TYPE ..."
    std::istringstream in(candidate);
    std::vector<std::string> fields;
    for (std::string f; in >> f;)
        fields.push_back(f);
    // fields[6] must be 'typ' and fields[7] holds the type; fewer than eight fields is not taken
    // as a candidate.
    if (fields.size() < 8 || fields[6] != "typ")
        return {};
    std::string protocol = fields[2];
    std::transform(protocol.begin(), protocol.end(), protocol.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Only udp (in any case), type host and an address starting '127.' pass.
    if (protocol != "udp" || fields[7] != "host" || fields[4].rfind("127.", 0) != 0)
        return {};
    const auto colon = face.rfind(':');
    fields[4] = face.substr(0, colon);
    fields[5] = face.substr(colon + 1);
    std::string out;
    for (const auto& f : fields)
        out += (out.empty() ? "" : " ") + f;
    return out;
}

std::string DropSdpCandidates(const std::string& sdp) {
    std::string out;
    std::size_t start = 0;
    while (start < sdp.size()) {
        auto end = sdp.find('\n', start);
        // Each kept line keeps its newline; a last line without one ends at the end of the text.
        end = end == std::string::npos ? sdp.size() : end + 1;
        // A line shorter than 12 characters simply fails to match.
        if (sdp.compare(start, 12, "a=candidate:") != 0)
            out.append(sdp, start, end - start);
        start = end;
    }
    return out;
}

}  // namespace orvane
