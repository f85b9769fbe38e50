#pragma once
// What an answer refused of an offer, read from the two texts alone: a
// section the offer carried with a port and the answer with port 0 (the
// engine refuses a section with no codec in common). The operator is told
// why there is no picture or sound instead of waiting on a connection that
// cannot show one.

#include <string>
#include <vector>

namespace orvane {

struct TRefusedSection {
    std::string Kind;                 // "video", "audio", ...
    std::string Mid;                  // empty when the offer named none
    std::vector<std::string> Codecs;  // the offer's codecs, repair formats left out
};

std::vector<TRefusedSection> RefusedSections(const std::string& offer, const std::string& answer);

// One line for the log, e.g. "video (mid 0): offered AV1".
std::string DescribeRefused(const TRefusedSection& section);

// The text an engine error may carry with a session description line in it,
// with the ICE password and user fragment values replaced by "***".
std::string RedactSdpSecrets(const std::string& text);

}  // namespace orvane
