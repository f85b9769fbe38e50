// A remote offer as this engine can take it: a sound or picture section
// with no codec in common cannot be applied (the whole description would
// fail and with it the data channels). Such a section is marked rejected
// before the offer is applied, so the answer refuses just that section
// ("m=video 0") as the offer/answer rules say and the rest of the call goes on.
#pragma once

#include <string>
#include <vector>

#include "api/jsep.h"

namespace kest {

struct RejectedSection {
    std::string mid;
    std::string kind;                 // "audio" or "video"
    std::vector<std::string> codecs;  // what the offer named, without repair formats
};

// Where the host's candidates for a refused section belong: a section that
// was bundled shares the bundle's one transport, whose candidates a host
// names by the bundle's first section. Refused, that section leaves the
// bundle (a bundle whose first section is refused would refuse them all), and
// its candidates go to the section that leads the bundle now.
struct CandidateRoute {
    std::string fromMid;
    int fromIndex = -1;
    std::string toMid;
    int toIndex = -1;
};

struct OfferScreening {
    std::vector<RejectedSection> rejected;
    std::vector<CandidateRoute> routes;
};

// Marks the sections of `offer` that no decoder of ours takes as rejected,
// takes them out of the offer's bundle and returns them with the routes of
// their candidates; the rest is left as it was.
OfferScreening RejectSectionsWithoutCommonCodec(webrtc::SessionDescriptionInterface& offer);

// The route for a candidate the host named by `mid` (or, without one, by its
// m-line `index`); false when it needs none.
bool RouteCandidate(const std::vector<CandidateRoute>& routes, std::string& mid, int& index);

// "video section (mid 0) refused: no codec in common (offered AV1)".
std::string Describe(const RejectedSection& section);

}  // namespace kest
