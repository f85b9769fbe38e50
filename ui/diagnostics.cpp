/*
 * Turns an engine statistics report, a JSON array of objects, into the overlay's figures and then
 * into its text lines. ReadEngineFigures first bounds, repairs and depth-checks the text, then
 * parses it. It picks the video stream that brought the most bytes, the transport's selected
 * candidate pair with that pair's two candidates, and totals across all data channels.
 * TDiagnostics holds the newest two samples, and Lines turns each running total into a rate: its
 * change divided by the seconds between the samples, with kUnknown printed wherever a figure or
 * its change is not known. ReadOverlayKeys reads the overlay's key combination from an ini-style
 * file.
 */
#include "ui/diagnostics.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ui/connection_stats.h"

namespace orvane {

namespace {

// Printed in place of any figure, rate or name that is not known.
constexpr const char* kUnknown = "\u2013";
// Names and types shown come from the report, partly from the host's own
// description of itself: only a short printable piece of them is shown.
constexpr std::size_t kMaxShownText = 16;

// Keeps only printable ASCII other than space (codes 33 to 126) and stops at 16 kept characters;
// for example "H 264\n" becomes "H264".
std::string Shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= kMaxShownText)
            break;
        if (c > ' ' && c < 0x7F)
            out += c;
    }
    return out;
}

// Returns a pointer into `o`, valid only while `o` lives; nullptr when the key is absent or `o` is
// not an object.
const nlohmann::json* Find(const nlohmann::json& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Empty when the key is missing or not a string, so a missing id and an empty one are treated
// alike.
std::string Text(const nlohmann::json& o, const char* key) {
    const auto* v = Find(o, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// A figure as the engine wrote it (as text, or as a number); -1 when missing,
// not a number, negative or not finite.
double Number(const nlohmann::json& o, const char* key) {
    const auto* v = Find(o, key);
    double d = -1;
    if (v && v->is_number()) {
        d = v->get<double>();
    } else if (v && v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        char* end = nullptr;
        d = std::strtod(s.c_str(), &end);
        // The whole string must parse: "" and "12abc" give -1, while "1e3" gives 1000.
        if (s.empty() || end != s.c_str() + s.size())
            return -1;
    }
    // NaN, infinities and negatives all collapse to -1, so callers can treat any negative as
    // unknown.
    return std::isfinite(d) && d >= 0 ? d : -1;
}

bool IsType(const nlohmann::json& o, const char* type) {
    const auto* v = Find(o, "type");
    return v && v->is_string() && v->get_ref<const std::string&>() == type;
}

// Linear search returning the first object of that type with that id; an empty id never matches.
const nlohmann::json* ById(const nlohmann::json& all, const char* type, const std::string& id) {
    if (id.empty())
        return nullptr;
    for (const auto& o : all)
        if (o.is_object() && IsType(o, type) && Text(o, "id") == id)
            return &o;
    return nullptr;
}

// A sum starts at -1 (unknown), takes the first known value, then adds; unknown values leave it
// unchanged. For example -1, then 100, -1 and 50 gives 150.
void AddTo(double& sum, double value) {
    if (value < 0)
        return;
    sum = sum < 0 ? value : sum + value;
}

// snprintf cuts any output past 63 characters; each format here prints one figure.
std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Trims spaces, tabs and carriage returns at both ends; a line that is all blanks gives an empty
// string.
std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    return a == std::string::npos ? std::string()
                                  : s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

// Missing file, missing section or missing key all leave kDefaultOverlayKeys; with several
// OverlayKeys lines in [Diagnostics], the last one wins. Each line is cut to 4096 characters
// before trimming.
std::string ReadOverlayKeys(const std::string& iniPath) {
    std::ifstream in(iniPath);
    std::string line, section, keys = kDefaultOverlayKeys;
    // A settings file is a few lines; anything past these is not read.
    for (int lines = 0; lines < 10000 && std::getline(in, line); ++lines) {
        line = Trim(line.substr(0, 4096));
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A header needs brackets at both ends after trimming; its name applies to every following
        // line until the next header.
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        const auto eq = line.find('=');
        if (eq != std::string::npos && section == "Diagnostics" &&
            Trim(line.substr(0, eq)) == "OverlayKeys")
            keys = Trim(line.substr(eq + 1));
    }
    return keys;
}

std::optional<TEngineFigures> ReadEngineFigures(const std::string& report, std::string* error) {
    // Every refusal goes through here, so `error` is written only on failure and the result is
    // then nullopt.
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The size is checked on the raw text, and the depth on the repaired text before parsing, so
    // the parser never sees nesting beyond the limit.
    if (report.size() > kMaxStatsReportBytes)
        return fail("report too large: " + std::to_string(report.size()) + " bytes");
    const std::string repaired = RepairStatsReport(report);
    // The same refusal as the candidate reader's: nesting no report has.
    if (NestingDepth(repaired, kMaxStatsReportDepth) > kMaxStatsReportDepth)
        return fail("report nested too deeply");
    // With exceptions off, bad JSON yields a discarded value rather than throwing.
    const auto all = nlohmann::json::parse(repaired, nullptr, false);
    if (all.is_discarded() || !all.is_array())
        return fail("report is not a JSON array");

    TEngineFigures f;
    // The video stream: with several, the one that brought the most bytes.
    const nlohmann::json* video = nullptr;
    std::string pairId;
    // One pass over all objects. The first transport with a non-empty selected pair id is kept,
    // data channels are summed, and the first remote-outbound-rtp with a known round trip sets the
    // RTCP figure.
    for (const auto& o : all) {
        if (!o.is_object())
            continue;
        if (IsType(o, "inbound-rtp")) {
            // Falls back to "mediaType" when "kind" is missing or empty.
            const std::string kind =
                Text(o, "kind").empty() ? Text(o, "mediaType") : Text(o, "kind");
            // A later stream replaces the kept one only with strictly more bytes, so ties keep the
            // earlier one; a known byte count beats an unknown (-1) one.
            if (kind == "video" &&
                (!video || Number(o, "bytesReceived") > Number(*video, "bytesReceived")))
                video = &o;
        } else if (IsType(o, "transport") && pairId.empty()) {
            pairId = Text(o, "selectedCandidatePairId");
        } else if (IsType(o, "data-channel")) {
            AddTo(f.channelBytesSent, Number(o, "bytesSent"));
            AddTo(f.channelBytesReceived, Number(o, "bytesReceived"));
        } else if (IsType(o, "remote-outbound-rtp") && f.rttSeconds < 0 &&
                   Number(o, "roundTripTime") >= 0) {
            f.rttSeconds = Number(o, "roundTripTime");
            f.rttSource = "RTCP";
        }
    }
    if (video) {
        const nlohmann::json& v = *video;
        // The codec object is found through codecId; a mimeType of "video/VP8" is shown as "VP8".
        if (const auto* codec = ById(all, "codec", Text(v, "codecId"))) {
            std::string mime = Text(*codec, "mimeType");
            if (const auto slash = mime.find('/'); slash != std::string::npos)
                mime = mime.substr(slash + 1);
            f.codec = Shown(mime);
        }
        const double w = Number(v, "frameWidth"), h = Number(v, "frameHeight");
        // The size is taken only when both sides are positive and under a million; otherwise width
        // stays 0 and Lines prints no size.
        if (w > 0 && h > 0 && w < 1e6 && h < 1e6) {
            f.width = static_cast<int>(w);
            f.height = static_cast<int>(h);
        }
        f.framesReceived = Number(v, "framesReceived");
        f.framesDecoded = Number(v, "framesDecoded");
        f.framesDropped = Number(v, "framesDropped");
        f.bytesReceived = Number(v, "bytesReceived");
        f.packetsReceived = Number(v, "packetsReceived");
        f.packetsLost = Number(v, "packetsLost");
        f.nacks = Number(v, "nackCount");
        f.jitterSeconds = Number(v, "jitter");
        f.totalDecodeSeconds = Number(v, "totalDecodeTime");
    }
    if (const auto* pair = ById(all, "candidate-pair", pairId)) {
        // The connectivity checks' round trip, on the path every channel shares.
        if (Number(*pair, "currentRoundTripTime") >= 0) {
            f.rttSeconds = Number(*pair, "currentRoundTripTime");
            f.rttSource = "ICE";
        }
        // The candidate types come from the candidate objects the pair's ids point to; a missing
        // candidate leaves its type empty.
        if (const auto* local = ById(all, "local-candidate", Text(*pair, "localCandidateId"))) {
            f.localType = Shown(Text(*local, "candidateType"));
            f.localRelayProtocol = Shown(Text(*local, "relayProtocol"));
        }
        if (const auto* remote = ById(all, "remote-candidate", Text(*pair, "remoteCandidateId")))
            f.remoteType = Shown(Text(*remote, "candidateType"));
    }
    return f;
}

// The newest sample becomes the previous one; _samples counts only up to 2, so rates need two Add
// calls after a Reset.
void TDiagnostics::Add(const TEngineFigures& engine, const TViewerCounters& viewer, int64_t nowMs) {
    _previous = _last;
    _last = Sample{engine, viewer, nowMs};
    if (_samples < 2)
        ++_samples;
}

std::vector<std::string> TDiagnostics::Lines() const {
    const TEngineFigures& e = _last.engine;
    const TViewerCounters& v = _last.viewer;
    // Rates need two samples and a later timestamp, so `seconds` is then above 0 and every
    // division by it is defined; samples taken 1000 ms apart give seconds = 1.
    const bool rates = _samples >= 2 && _last.ms > _previous.ms;
    const double seconds = rates ? (_last.ms - _previous.ms) / 1000.0 : 0;
    // The change of a running total since the last sample; -1 when it is not known
    // or went back (a new call starts its totals over).
    const auto change = [&](double now, double before) {
        // For example framesReceived 300 then 330, 1 s apart, gives 30 and prints "30"; a total
        // that fell, such as 330 then 12, gives -1.
        return rates && now >= 0 && before >= 0 && now >= before ? now - before : -1.0;
    };
    const auto perSecond = [&](double now, double before, const char* format) {
        const double d = change(now, before);
        return d < 0 ? std::string(kUnknown) : Format(format, d / seconds);
    };
    const TEngineFigures& p = _previous.engine;
    const TViewerCounters& pv = _previous.viewer;

    std::vector<std::string> lines;
    std::string video = e.codec.empty() ? std::string(kUnknown) : e.codec;
    if (e.width > 0)
        video += " " + std::to_string(e.width) + "x" + std::to_string(e.height);
    lines.push_back("Video       " + video);
    lines.push_back(
        "Frames/s    in " + perSecond(e.framesReceived, p.framesReceived, "%.0f") + "  decoded " +
        perSecond(e.framesDecoded, p.framesDecoded, "%.0f") + "  painted " +
        perSecond(static_cast<double>(v.painted), static_cast<double>(pv.painted), "%.0f") +
        "  dropped " + perSecond(e.framesDropped, p.framesDropped, "%.0f"));
    const double bytes = change(e.bytesReceived, p.bytesReceived);
    // For example 1,250,000 bytes in 1 s gives 1,250,000 × 8 / 1e6, printed as "10.00 Mbit/s".
    lines.push_back("Video rate  " + (bytes < 0
                                          ? std::string(kUnknown)
                                          : Format("%.2f Mbit/s", bytes * 8 / seconds / 1e6)));
    lines.push_back("Round trip  " + (e.rttSeconds < 0 ? std::string(kUnknown)
                                                       : Format("%.0f ms", e.rttSeconds * 1000) +
                                                             " (" + e.rttSource + ")"));
    // The loss share for the interval: 5 lost and 995 received gives 0.5 %, and an interval with
    // neither prints 0.0 %.
    const double lost = change(e.packetsLost, p.packetsLost),
                 got = change(e.packetsReceived, p.packetsReceived);
    lines.push_back(
        "Loss        " +
        (lost < 0 || got < 0 ? std::string(kUnknown)
                             : Format("%.1f %%", lost + got > 0 ? 100 * lost / (lost + got) : 0)) +
        "  jitter " +
        (e.jitterSeconds < 0 ? std::string(kUnknown) : Format("%.0f ms", e.jitterSeconds * 1000)) +
        "  NACK " + perSecond(e.nacks, p.nacks, "%.0f") + "/s");
    // Needs at least one decoded frame in the interval: 0.3 s of decode time over 30 frames gives
    // "10.0 ms a frame".
    const double decodeTime = change(e.totalDecodeSeconds, p.totalDecodeSeconds),
                 decoded = change(e.framesDecoded, p.framesDecoded);
    lines.push_back("Decode      " +
                    (decodeTime < 0 || decoded <= 0
                         ? std::string(kUnknown)
                         : Format("%.1f ms a frame", decodeTime * 1000 / decoded)));
    // The viewer's counters have no unknown value, so these deltas are checked only for being
    // positive and not negative. For example 30 pictures and 450,000 µs gives "15.0 ms after
    // arrival".
    const int64_t paintedFirst = v.arrivalToPaintCount - pv.arrivalToPaintCount;
    const int64_t waited = v.arrivalToPaintUs - pv.arrivalToPaintUs;
    lines.push_back("To paint    " +
                    (!rates || paintedFirst <= 0 || waited < 0
                         ? std::string(kUnknown)
                         : Format("%.1f ms after arrival", waited / 1000.0 / paintedFirst)));
    lines.push_back("Heartbeat   " + (v.heartbeatAgeMs < 0
                                          ? std::string(kUnknown)
                                          : Format("%.1f s ago", v.heartbeatAgeMs / 1000.0)));
    // "relayed" when either end is a relay candidate or the local end has a relay protocol. "via
    // TURN/…" is added only for a local end that is not itself of type relay, for example a prflx
    // candidate with relayProtocol udp.
    std::string link = kUnknown;
    if (!e.localType.empty() || !e.remoteType.empty())
        link = std::string(e.localType == "relay" || e.remoteType == "relay" ||
                                   !e.localRelayProtocol.empty()
                               ? "relayed"
                               : "direct") +
               " (" + (e.localType.empty() ? kUnknown : e.localType) +
               (e.localRelayProtocol.empty() || e.localType == "relay"
                    ? ""
                    : " via TURN/" + e.localRelayProtocol) +
               " \u2192 " + (e.remoteType.empty() ? kUnknown : e.remoteType) + ")";
    lines.push_back("Link        " + link);
    // Data-channel rates in kilobytes per second: 2,500 bytes over 1 s prints "2.5 kB/s".
    const auto kilobytes = [&](double now, double before) {
        const double d = change(now, before);
        return d < 0 ? std::string(kUnknown) : Format("%.1f kB/s", d / seconds / 1000);
    };
    lines.push_back("Channels    in " + kilobytes(e.channelBytesReceived, p.channelBytesReceived) +
                    "  out " + kilobytes(e.channelBytesSent, p.channelBytesSent));
    return lines;
}

}  // namespace orvane
