/*
 * Screens a remote offer before it is applied. Each audio or video section whose offered codecs,
 * repair formats aside, share no name with this engine's decoders is marked rejected and recorded.
 * The rejected sections are then taken out of every BUNDLE group. For each refused section that
 * had the same ICE ufrag as its group's new first section, a candidate route is kept.
 * RouteCandidate later rewrites a candidate's mid or index by those routes, and Describe turns a
 * rejection into a log line.
 */
#include "engine/kest_offer.h"

#include <algorithm>
#include <set>

#include "absl/strings/ascii.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "engine/kest_audio_codecs.h"
#include "pc/session_description.h"

namespace kest {

namespace {

std::string Lower(std::string s) {
    return absl::AsciiStrToLower(s);
}

// Formats that only repair or accompany a real codec: a section offering
// nothing else has nothing to decode.
bool IsCompanion(const std::string& lowerName) {
    static const std::set<std::string> kCompanions{"rtx",        "red", "ulpfec",
                                                   "flexfec-03", "cn",  "telephone-event"};
    return kCompanions.count(lowerName) > 0;
}

const char kBundle[] = "BUNDLE";

// Asks the decoder factory once per process; names are lower-cased so matching ignores case.
const std::set<std::string>& VideoNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> n;
        for (const auto& f : webrtc::CreateBuiltinVideoDecoderFactory()->GetSupportedFormats())
            n.insert(Lower(f.name));
        return n;
    }();
    return names;
}

const std::set<std::string>& AudioNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> n;
        for (const auto& spec : CreateAudioDecoders()->GetSupportedDecoders())
            n.insert(Lower(spec.format.name));
        return n;
    }();
    return names;
}

// Returns true when any non-companion codec is one of ours. Offered names are recorded once each,
// with the offer's own case. Example: "AV1", "rtx" against decoders without av1 records ["AV1"]
// and returns false. A section offering only "rtx" returns false with no names recorded, so
// Describe prints "none".
template <class Codecs>
bool Screen(const Codecs& codecs, const std::set<std::string>& ours, RejectedSection& out) {
    bool common = false;
    for (const auto& c : codecs) {
        const std::string name = Lower(c.name);
        if (IsCompanion(name))
            continue;
        if (std::find(out.codecs.begin(), out.codecs.end(), c.name) == out.codecs.end())
            out.codecs.push_back(c.name);
        if (ours.count(name))
            common = true;
    }
    return common;
}

}  // namespace

OfferScreening RejectSectionsWithoutCommonCodec(webrtc::SessionDescriptionInterface& offer) {
    OfferScreening result;
    std::vector<RejectedSection>& rejected = result.rejected;
    cricket::SessionDescription* desc = offer.description();
    if (!desc)
        return result;
    for (cricket::ContentInfo& content : desc->contents()) {
        if (content.rejected)
            continue;
        const cricket::MediaContentDescription* media = content.media_description();
        if (!media)
            continue;
        RejectedSection section;
        section.mid = content.mid();
        // Sections that are neither audio nor video, such as data, keep true and are never
        // rejected.
        bool common = true;
        if (const auto* audio = media->as_audio()) {
            section.kind = "audio";
            common = Screen(audio->codecs(), AudioNames(), section);
        } else if (const auto* video = media->as_video()) {
            section.kind = "video";
            common = Screen(video->codecs(), VideoNames(), section);
        }
        if (common)
            continue;
        content.rejected = true;
        rejected.push_back(std::move(section));
    }
    // Without a rejection the groups are left untouched.
    if (rejected.empty())
        return result;
    // The position in contents is the m-line index; -1 when no section has the mid.
    const auto indexOf = [&](const std::string& mid) {
        const auto& contents = desc->contents();
        for (size_t i = 0; i < contents.size(); ++i)
            if (contents[i].mid() == mid)
                return static_cast<int>(i);
        return -1;
    };
    // The groups are copied first because every BUNDLE group is removed below and then re-added in
    // edited form.
    cricket::ContentGroups bundles;
    for (const cricket::ContentGroup& g : desc->groups())
        if (g.semantics() == kBundle)
            bundles.push_back(g);
    while (desc->HasGroup(kBundle))
        desc->RemoveGroupByName(kBundle);
    for (cricket::ContentGroup& g : bundles) {
        std::vector<std::string> refused;
        for (const RejectedSection& r : rejected)
            if (g.RemoveContentName(r.mid))
                refused.push_back(r.mid);
        // A group left with no sections is not re-added.
        if (g.content_names().empty())
            continue;
        // The lead is the first name still in the group after the rejected ones were removed.
        const std::string lead = g.content_names().front();
        // Only a section that shared the lead's transport (same ICE credentials) sends it
        // candidates.
        const auto ufrag = [&](const std::string& mid) {
            const cricket::TransportInfo* t = desc->GetTransportInfoByName(mid);
            return t ? t->description.ice_ufrag : std::string();
        };
        // An empty ufrag never matches, so a section without transport info gets no route.
        for (const std::string& mid : refused)
            if (!ufrag(mid).empty() && ufrag(mid) == ufrag(lead))
                result.routes.push_back({mid, indexOf(mid), lead, indexOf(lead)});
        desc->AddGroup(g);
    }
    return result;
}

bool RouteCandidate(const std::vector<CandidateRoute>& routes, std::string& mid, int& index) {
    for (const CandidateRoute& r : routes) {
        // Without a mid, the candidate is matched by index; otherwise by mid. The first matching
        // route wins.
        if (mid.empty() ? index != r.fromIndex : mid != r.fromMid)
            continue;
        mid = r.toMid;
        index = r.toIndex;
        return true;
    }
    return false;
}

std::string Describe(const RejectedSection& section) {
    std::string codecs;
    for (const auto& c : section.codecs)
        codecs += (codecs.empty() ? "" : ", ") + c;
    return section.kind + " section (mid " + section.mid +
           ") refused: no codec in common (offered " +
           (codecs.empty() ? std::string("none") : codecs) + ")";
}

}  // namespace kest
