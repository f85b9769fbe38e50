#include "rtc/sdp_reorder.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/cmdline.h"
#include "app/txtlog.h"

namespace orvane {

TCodecOrder CodecOrderFor(TVideoCodec codec) {
    switch (codec) {
        case TVideoCodec::VP9:
            return {"VP9", "H264", "AV1", "VP8"};
        case TVideoCodec::AV1:
            return {"AV1", "H264", "VP9", "VP8"};
        default:
            return {"H264", "VP9", "VP8", "AV1"};
    }
}

namespace {

// The ovector of one match: made once per video section, not per line (an
// SDP section has hundreds of attribute lines).
class MatchData {
  public:
    MatchData() : _md(pcre2_match_data_create(3, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(_md); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* get() const { return _md; }

  private:
    pcre2_match_data* _md;
};

// One compiled pattern, matched against a line; groups come back as text.
class Pattern {
  public:
    explicit Pattern(const char* pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        _code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0,
                              &error, &offset, nullptr);
    }
    ~Pattern() { pcre2_code_free(_code); }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    bool Match(std::string_view subject, const MatchData& md, std::string& g1,
               std::string& g2) const {
        if (!_code || !md.get())
            return false;
        const int rc = pcre2_match(_code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                   subject.size(), 0, 0, md.get(), nullptr);
        if (rc < 3)
            return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        g1.assign(subject.substr(ov[2], ov[3] - ov[2]));
        g2.assign(subject.substr(ov[4], ov[5] - ov[4]));
        return true;
    }

  private:
    pcre2_code* _code = nullptr;
};

const Pattern& RtpmapPattern() {
    static const Pattern p(R"(^a=rtpmap:(\d+)\s+([A-Za-z0-9\-]+)/)");
    return p;
}
const Pattern& FmtpPattern() {
    static const Pattern p(R"(^a=fmtp:(\d+)\s+(.+)$)");
    return p;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}
// prefix in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// Characters with codes up to 32 are blank.
std::string_view TrimView(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// lowerName in lower case.
bool EqualsNoCase(std::string_view text, std::string_view lowerName) {
    if (text.size() != lowerName.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerName[i])
            return false;
    return true;
}

// Views, not copies: the sort reads parameters of every entry, and a fuzzed
// or hostile SDP may list thousands.
std::string FmtpParam(std::string_view fmtp, std::string_view name) {
    std::size_t start = 0;
    while (start <= fmtp.size()) {
        std::size_t end = fmtp.find(';', start);
        if (end == std::string_view::npos)
            end = fmtp.size();
        const std::string_view part = TrimView(fmtp.substr(start, end - start));
        const std::size_t eq = part.find('=');
        if (EqualsNoCase(TrimView(part.substr(0, eq)), name))
            return eq == std::string_view::npos ? std::string()
                                                : std::string(TrimView(part.substr(eq + 1)));
        start = end + 1;
    }
    return {};
}

// The codecs the comparison treats on their own.
enum class TKind { Other, H264, VP9, AV1, RTX };

// Codec and Fmtp point into the section's tables of names and parameters.
struct TPtInfo {
    int Pt = -1;
    std::string_view Codec;
    std::string_view Fmtp;
    TKind Kind = TKind::Other;
    int Pm = -1;
    int H264ProfileRank = 5;
    int H264LevelRank = 255;
    int Vp9ProfileRank = 4;
    int Av1ProfileScore = 0;
    int Av1LevelRank = 0;
    int PrimaryRank = 3;
    int OrigIndex = 0;
    // For an RTX entry, the payload type its "apt" parameter names (-2 when
    // none): read once here, as the sort compares every pair of entries.
    int Apt = -2;
};

int H264ProfileRank(std::string id) {
    id = Lower(id);
    if (id.size() >= 4 && StartsWith(id, "640c"))
        return 0;
    if (id.size() >= 2 && StartsWith(id, "64"))
        return 1;
    if (StartsWith(id, "4d"))
        return 2;
    if (id.size() >= 4 && (StartsWith(id, "42e0") || StartsWith(id, "42c0")))
        return 3;
    if (id.size() >= 2 && StartsWith(id, "42"))
        return 4;
    return 5;
}

int H264LevelRank(const std::string& id) {
    if (id.size() != 6)
        return 255;
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    const int hi = hex(id[4]), lo = hex(id[5]);
    if (hi < 0 || lo < 0)
        return 255;
    return 255 - (hi * 16 + lo);
}

int Vp9ProfileRank(const std::string& profile) {
    const int p = StrToIntDef(profile, -1);
    switch (p) {
        case 2:
            return 0;
        case 0:
            return 1;
        case 1:
            return 2;
        case 3:
            return 3;
        default:
            return 4;
    }
}

int Av1ProfileScore(std::string_view fmtp) {
    const int profile = StrToIntDef(FmtpParam(fmtp, "profile"), -1);
    const int p = profile == 2 ? 0 : profile == 1 ? 1 : profile == 0 ? 2 : 3;
    const int depth = StrToIntDef(FmtpParam(fmtp, "bit-depth"), -1);
    const int d = depth == 12 ? 0 : depth == 10 ? 1 : depth == 8 ? 2 : 3;
    const std::string chroma = Lower(FmtpParam(fmtp, "chroma-subsampling"));
    std::string digits;
    for (char ch : chroma)
        if (ch >= '0' && ch <= '9')
            digits += ch;
    if (digits.empty())
        digits = chroma;
    const int c = digits == "444"                        ? 0
                  : digits == "422"                      ? 1
                  : (digits == "420" || digits == "411") ? 2
                                                         : 3;
    const int t = StrToIntDef(FmtpParam(fmtp, "tier"), -1) == 1 ? 0 : 1;
    return p * 1000 + d * 100 + c * 10 + t;
}

int Av1LevelRank(std::string_view fmtp) {
    const int level = StrToIntDef(FmtpParam(fmtp, "level-idx"), -1);
    return (level >= 0 && level <= 255) ? 255 - level : 255;
}

std::string NormaliseCodec(std::string name) {
    name = Upper(std::move(name));
    if (name == "AV1X")
        return "AV1";
    if (name == "HEVC")
        return "H265";
    return name;
}

// Negative: a first; positive: b first; 0: no preference.
int Compare(const TPtInfo& a, const TPtInfo& b) {
    if (a.PrimaryRank != b.PrimaryRank)
        return a.PrimaryRank - b.PrimaryRank;
    if (a.Kind == TKind::H264 && b.Kind == TKind::H264) {
        if ((a.Pm == 1) != (b.Pm == 1))
            return a.Pm == 1 ? -1 : 1;
        if (a.H264ProfileRank != b.H264ProfileRank)
            return a.H264ProfileRank - b.H264ProfileRank;
        if (a.H264LevelRank != b.H264LevelRank)
            return a.H264LevelRank - b.H264LevelRank;
    }
    if (a.Kind == TKind::VP9 && b.Kind == TKind::VP9 && a.Vp9ProfileRank != b.Vp9ProfileRank)
        return a.Vp9ProfileRank - b.Vp9ProfileRank;
    if (a.Kind == TKind::AV1 && b.Kind == TKind::AV1) {
        if (a.Av1ProfileScore != b.Av1ProfileScore)
            return a.Av1ProfileScore - b.Av1ProfileScore;
        if (a.Av1LevelRank != b.Av1LevelRank)
            return a.Av1LevelRank - b.Av1LevelRank;
    }
    if (a.Kind == TKind::RTX && b.Kind != TKind::RTX && a.Apt == b.Pt)
        return 1;
    if (b.Kind == TKind::RTX && a.Kind != TKind::RTX && b.Apt == a.Pt)
        return -1;
    return a.OrigIndex - b.OrigIndex;
}

// The order the rules give, element by element: each entry moves left past
// those it is preferred to. Stable, and well defined even where the rules are
// not a strict order (an RTX entry is placed against its own codec only), but
// quadratic: used only where SortsInOnePass says the fast way cannot stand in.
void InsertionSort(std::vector<TPtInfo>& entries) {
    for (std::size_t i = 1; i < entries.size(); ++i) {
        TPtInfo item = std::move(entries[i]);
        std::size_t j = i;
        while (j > 0 && Compare(item, entries[j - 1]) < 0) {
            entries[j] = std::move(entries[j - 1]);
            --j;
        }
        entries[j] = std::move(item);
    }
}

// True when every preferred codec's entries are of that codec's own kind and
// no entry of the rest is one of the codecs compared by profile: then the
// preferred entries form a strict order of their own and the rest only holds
// plain codecs and RTX (always so with the four codecs of CodecOrderFor).
bool SortsInOnePass(const std::vector<TPtInfo>& entries) {
    for (const TPtInfo& e : entries) {
        if (e.PrimaryRank < 3 && e.Kind == TKind::RTX)
            return false;
        if (e.PrimaryRank == 3 && e.Kind != TKind::Other && e.Kind != TKind::RTX)
            return false;
    }
    return true;
}

// The same result as InsertionSort in O(n log n), under SortsInOnePass:
// - The preferred entries never trade places with the rest (the rank decides),
//   and among themselves the rules are a strict order: a plain sort.
// - Among the rest, taken in their first order, an entry only ever moves left
//   when it is not RTX and the entry before it is an RTX naming it ("apt"); it
//   then passes the whole run of such RTX entries at the end. So only the last
//   run of RTX entries sharing one "apt" is kept apart (`tail`): an entry named
//   by that run goes before it, any other entry closes it.
void SortInOnePass(std::vector<TPtInfo>& entries) {
    std::vector<TPtInfo> preferred, rest, tail;
    preferred.reserve(entries.size());
    rest.reserve(entries.size());
    for (TPtInfo& e : entries) {
        if (e.PrimaryRank < 3) {
            preferred.push_back(std::move(e));
            continue;
        }
        if (e.Kind == TKind::RTX) {
            if (!tail.empty() && tail.back().Apt != e.Apt) {
                std::move(tail.begin(), tail.end(), std::back_inserter(rest));
                tail.clear();
            }
            tail.push_back(std::move(e));
            continue;
        }
        if (!tail.empty() && tail.back().Apt != e.Pt) {
            std::move(tail.begin(), tail.end(), std::back_inserter(rest));
            tail.clear();
        }
        rest.push_back(std::move(e));
    }
    std::sort(preferred.begin(), preferred.end(),
              [](const TPtInfo& a, const TPtInfo& b) { return Compare(a, b) < 0; });
    entries.clear();
    std::move(preferred.begin(), preferred.end(), std::back_inserter(entries));
    std::move(rest.begin(), rest.end(), std::back_inserter(entries));
    std::move(tail.begin(), tail.end(), std::back_inserter(entries));
}

std::string ReorderOneVideoSection(const std::vector<std::string_view>& lines, std::size_t first,
                                   std::size_t last, const TCodecOrder& order, TSortPath path) {
    std::unordered_map<int, std::string> names, fmtps;
    std::string g1, g2;
    const MatchData md;
    for (std::size_t i = first + 1; i <= last; ++i) {
        // Both patterns are anchored on a fixed prefix: the other lines of the
        // section (most of them) skip the regex engine.
        if (!StartsWith(lines[i], "a="))
            continue;
        if (StartsWith(lines[i], "a=rtpmap:") && RtpmapPattern().Match(lines[i], md, g1, g2)) {
            const int pt = StrToIntDef(g1, -1);
            if (pt >= 0)
                names[pt] = NormaliseCodec(g2);
        } else if (StartsWith(lines[i], "a=fmtp:") && FmtpPattern().Match(lines[i], md, g1, g2)) {
            const int pt = StrToIntDef(g1, -1);
            if (pt >= 0)
                fmtps[pt] = g2;
        }
    }

    std::vector<std::string_view> pieces;
    const std::string_view mline = lines[first];
    for (std::size_t s = 0; s < mline.size();) {
        const std::size_t e = std::min(mline.find(' ', s), mline.size());
        if (e > s)
            pieces.push_back(mline.substr(s, e - s));
        s = e + 1;
    }
    if (pieces.size() <= 3)
        return std::string(mline);
    // RTP has 128 payload types: a line with far more is not an offer to
    // honour, and its order is left as it came.
    if (path != TSortPath::Insertion && pieces.size() - 3 > kMaxVideoPayloadTypes) {
        GF_Log("[ReorderVideoCodecs] m=video line with " + std::to_string(pieces.size() - 3) +
                   " payload types left in its order",
               true);
        return std::string(mline);
    }

    std::vector<TPtInfo> entries;
    entries.reserve(pieces.size() - 3);
    for (std::size_t i = 3; i < pieces.size(); ++i) {
        TPtInfo e;
        e.Pt = StrToIntDef(pieces[i], -1);
        e.OrigIndex = static_cast<int>(i - 3);
        if (auto n = names.find(e.Pt); n != names.end())
            e.Codec = n->second;
        if (auto f = fmtps.find(e.Pt); f != fmtps.end())
            e.Fmtp = f->second;
        const auto pos = std::find(order.begin(), order.end(), e.Codec);
        e.PrimaryRank = pos == order.end() ? 3 : static_cast<int>(pos - order.begin());
        e.Kind = e.Codec == "H264"  ? TKind::H264
                 : e.Codec == "VP9" ? TKind::VP9
                 : e.Codec == "AV1" ? TKind::AV1
                 : e.Codec == "RTX" ? TKind::RTX
                                    : TKind::Other;
        if (e.Kind == TKind::H264) {
            e.Pm = StrToIntDef(FmtpParam(e.Fmtp, "packetization-mode"), -1);
            const std::string id = FmtpParam(e.Fmtp, "profile-level-id");
            e.H264ProfileRank = H264ProfileRank(id);
            e.H264LevelRank = H264LevelRank(id);
        } else if (e.Kind == TKind::VP9) {
            std::string profile = FmtpParam(e.Fmtp, "profile-id");
            if (profile.empty())
                profile = FmtpParam(e.Fmtp, "x-google-profile-id");
            e.Vp9ProfileRank = Vp9ProfileRank(profile);
        } else if (e.Kind == TKind::AV1) {
            e.Av1ProfileScore = Av1ProfileScore(e.Fmtp);
            e.Av1LevelRank = Av1LevelRank(e.Fmtp);
        } else if (e.Kind == TKind::RTX) {
            e.Apt = StrToIntDef(FmtpParam(e.Fmtp, "apt"), -2);
        }
        entries.push_back(std::move(e));
    }

    if (path == TSortPath::Insertion || !SortsInOnePass(entries))
        InsertionSort(entries);
    else
        SortInOnePass(entries);

    std::string out;
    out.reserve(mline.size());
    out.append(pieces[0]).append(" ").append(pieces[1]).append(" ").append(pieces[2]);
    // The payload types go out as they came in (a non-numeric token stays as written).
    for (const TPtInfo& e : entries)
        out.append(" ").append(pieces[3 + e.OrigIndex]);
    return out;
}

}  // namespace

std::string ReorderVideoCodecs(std::string_view sdp, const TCodecOrder& order, TSortPath path) {
    // The lines are views into the text: a line ends at an LF, and the CRs
    // right before that LF are not part of it (all of them, not only the last
    // one: a peer's "\r\r\n" ends a line without a CR left in it, as it always
    // has). The text after the last LF is a line as it stands.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t lf = sdp.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(sdp.substr(start));
            break;
        }
        std::size_t end = lf;
        while (end > start && sdp[end - 1] == '\r')
            --end;
        lines.push_back(sdp.substr(start, end - start));
        start = lf + 1;
    }

    std::string out;
    out.reserve(sdp.size() + lines.size() + 16);
    for (std::size_t i = 0; i < lines.size();) {
        if (i > 0)
            out += "\r\n";
        if (!StartsWithNoCase(lines[i], "m=video")) {
            out += lines[i];
            ++i;
            continue;
        }
        std::size_t last = i;
        while (last + 1 < lines.size() && !StartsWithNoCase(lines[last + 1], "m="))
            ++last;
        out += ReorderOneVideoSection(lines, i, last, order, path);
        for (std::size_t k = i + 1; k <= last; ++k)
            out.append("\r\n").append(lines[k]);
        i = last + 1;
    }
    return out;
}

}  // namespace orvane
