#include "rtc/sdp_sections.h"

#include <algorithm>
#include <cctype>

namespace orvane {

namespace {

constexpr std::size_t kMaxCodecName = 32, kMaxCodecs = 8, kMaxMid = 32;

// The host's text reaches the screen and the log: printable and short.
std::string Printable(std::string s, std::size_t max) {
    s.erase(std::remove_if(s.begin(), s.end(),
                           [](char c) { return !std::isgraph(static_cast<unsigned char>(c)); }),
            s.end());
    if (s.size() > max)
        s.resize(max);
    return s;
}

struct Section {
    std::string kind, port, mid;
    std::vector<std::string> codecs;
};

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsCompanion(const std::string& name) {
    const std::string n = Lower(name);
    return n == "rtx" || n == "red" || n == "ulpfec" || n == "flexfec-03" || n == "cn" ||
           n == "telephone-event";
}

std::vector<Section> Sections(const std::string& sdp) {
    std::vector<Section> out;
    std::size_t start = 0;
    while (start < sdp.size()) {
        std::size_t end = sdp.find('\n', start);
        if (end == std::string::npos)
            end = sdp.size();
        std::string line = sdp.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("m=", 0) == 0) {
            Section s;
            const std::size_t sp1 = line.find(' ');
            s.kind = line.substr(2, sp1 == std::string::npos ? std::string::npos : sp1 - 2);
            if (sp1 != std::string::npos) {
                const std::size_t sp2 = line.find(' ', sp1 + 1);
                s.port = line.substr(sp1 + 1,
                                     sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
            }
            out.push_back(std::move(s));
        } else if (!out.empty() && line.rfind("a=mid:", 0) == 0) {
            out.back().mid = Printable(line.substr(6), kMaxMid);
        } else if (!out.empty() && line.rfind("a=rtpmap:", 0) == 0) {
            // "a=rtpmap:<pt> <name>/<rate>[/<channels>]"
            const std::size_t sp = line.find(' ');
            if (sp == std::string::npos)
                continue;
            const std::string name =
                Printable(line.substr(sp + 1, line.find('/', sp) - sp - 1), kMaxCodecName);
            auto& codecs = out.back().codecs;
            if (!name.empty() && !IsCompanion(name) && codecs.size() < kMaxCodecs &&
                std::find(codecs.begin(), codecs.end(), name) == codecs.end())
                codecs.push_back(name);
        }
    }
    return out;
}

}  // namespace

std::vector<TRefusedSection> RefusedSections(const std::string& offer, const std::string& answer) {
    const std::vector<Section> offered = Sections(offer), answered = Sections(answer);
    std::vector<TRefusedSection> refused;
    // The answer's sections follow the offer's, one for one and in order.
    for (std::size_t i = 0; i < offered.size() && i < answered.size(); ++i) {
        if (offered[i].port == "0" || answered[i].port != "0")
            continue;
        refused.push_back({offered[i].kind, offered[i].mid, offered[i].codecs});
    }
    return refused;
}

std::string DescribeRefused(const TRefusedSection& s) {
    std::string codecs;
    for (const auto& c : s.Codecs)
        codecs += (codecs.empty() ? "" : ", ") + c;
    return s.Kind + (s.Mid.empty() ? "" : " (mid " + s.Mid + ")") + ": offered " +
           (codecs.empty() ? std::string("no codec") : codecs);
}

std::string RedactSdpSecrets(const std::string& text) {
    std::string out = text;
    for (const char* key : {"ice-pwd:", "ice-ufrag:"}) {
        const std::string k = key;
        for (std::size_t pos = out.find(k); pos != std::string::npos; pos = out.find(k, pos)) {
            pos += k.size();
            std::size_t end = pos;
            while (end < out.size() && !std::isspace(static_cast<unsigned char>(out[end])))
                ++end;
            out.replace(pos, end - pos, "***");
        }
    }
    return out;
}

}  // namespace orvane
