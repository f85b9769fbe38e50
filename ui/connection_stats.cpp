/*
 * Turns the engine's statistics into connection facts. TStatsReportBuilder gathers members one at
 * a time into a JSON array text. SelectedCandidatePair repairs and parses that text, then follows
 * a transport's selectedCandidatePairId to the candidate-pair, and on to its local and remote
 * candidates for their type, address and protocol. StatsFileText pretty-prints the same report for
 * the log file. Both readers parse through ParseReport, which refuses oversized or too deeply
 * nested text before the parser sees it. Each refusal is noted with kTag when a log vector is
 * given.
 */
#include "ui/connection_stats.h"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

// Prefix of every log line written here.
const std::string kTag = "[TTHCreateAndSendStat.Execute] ";

// A null vector means the caller wants no log.
void Note(std::vector<std::string>* lines, std::string text) {
    if (lines)
        lines->push_back(std::move(text));
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A member as text: strings as they are, numbers and Booleans as JSON writes
// them; nothing for a missing member, null, an array or an object.
std::optional<std::string> Member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    // dump turns 5 into "5" and true into "true", so an id written as a number still matches the
    // same id written as text.
    if (it->is_number() || it->is_boolean())
        return it->dump();
    return std::nullopt;
}

// Compared in place: the report is walked once per object looked for, and a
// copy of every object's type cost more than the walk. A number or a Boolean
// never reads as one of the type names looked for.
bool HasType(const nlohmann::json& object, const char* type) {
    const auto it = object.find("type");
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

// Walks only the top-level elements and returns the first object of that type whose id, read as
// text, equals `id`. The pointer points into `report` and is valid only while `report` lives.
const nlohmann::json* FindById(const nlohmann::json& report, const char* type,
                               const std::string& id) {
    for (const auto& e : report) {
        if (!e.is_object() || !HasType(e, type))
            continue;
        if (const auto eid = Member(e, "id"); eid && *eid == id)
            return &e;
    }
    return nullptr;
}

struct Candidate {
    std::string type, ip, protocol;
    // All three texts must be non-empty for the candidate to be reported.
    bool Complete() const { return !type.empty() && !ip.empty() && !protocol.empty(); }
};

Candidate ReadCandidate(const nlohmann::json* e, const char* side,
                        std::vector<std::string>* lines) {
    Candidate c;
    // A missing object gives an empty candidate, which then fails Complete.
    if (!e)
        return c;
    c.type = Member(*e, "candidateType").value_or("");
    c.protocol = Member(*e, "protocol").value_or("");
    // Newer engines name the address "address" and drop "ip".
    c.ip = Member(*e, "ip").value_or("");
    if (c.ip.empty())
        c.ip = Member(*e, "address").value_or("");
    // The loopback address is used only when type and protocol are present, so that the candidate
    // can still be reported as complete.
    if (c.ip.empty() && !c.type.empty() && !c.protocol.empty()) {
        Note(lines, kTag + side + " candidate senza IP (type=" + c.type +
                        " protocol=" + c.protocol + "): uso 127.0.0.1");
        c.ip = "127.0.0.1";
    }
    return c;
}

std::optional<nlohmann::json> ParseReport(const std::string& text, std::vector<std::string>* lines,
                                          const char* what) {
    // The size check comes first: it is cheap and bounds the depth scan and the parse that follow.
    if (text.size() > kMaxStatsReportBytes) {
        Note(lines, kTag + "EX " + what + " too large: " + std::to_string(text.size()) + " bytes");
        return std::nullopt;
    }
    // NestingDepth stops once it passes the limit, so deep text costs only as far as the first
    // level over it.
    if (NestingDepth(text, kMaxStatsReportDepth) > kMaxStatsReportDepth) {
        Note(lines, kTag + "EX " + what + " nested too deeply");
        return std::nullopt;
    }
    // With exceptions off, a syntax error gives a discarded value instead of throwing.
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        Note(lines, kTag + "EX " + what + " is not JSON");
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

// Counts `{` and `[` outside strings; for example `{"a":[1]}` gives 2. Inside a string a backslash
// skips the next character, so `"\""` does not end the string early. A closer at depth 0 is
// ignored, so depth never goes negative.
int NestingDepth(const std::string& text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > deepest)
                deepest = depth;
            // Returns as soon as the limit is passed, so an over-deep text reports limit + 1.
            if (deepest > limit)
                return deepest;
        } else if (c == ']' || c == '}') {
            if (depth > 0)
                --depth;
        }
    }
    return deepest;
}

// Worked example: `{"a": ,"b":1}` becomes `{"a":"","b":1}`. The quote of "a" starts a name, the
// colon follows it, the blank is skipped and a comma comes next. So `"a":` is copied, `""` is
// added, and copying resumes at the comma.
std::string RepairStatsReport(const std::string& report) {
    std::string out;
    out.reserve(report.size() + 64);
    std::size_t i = 0;
    const std::size_t n = report.size();
    while (i < n) {
        // Text between quotes is copied in bulk; only quote positions are examined one at a time.
        if (report[i] != '"') {
            // Everything up to the next quote goes over as it is, in one piece.
            std::size_t quote = report.find('"', i);
            if (quote == std::string::npos)
                quote = n;
            out.append(report, i, quote - i);
            i = quote;
            continue;
        }
        // A name: a quoted text without backslashes or quotes inside.
        std::size_t j = i + 1;
        while (j < n && report[j] != '"' && report[j] != '\\')
            ++j;
        // Not a plain name (it has a backslash, or no closing quote). Only the opening quote is
        // copied, and scanning resumes right after it.
        if (j >= n || report[j] != '"') {
            out += report[i++];
            continue;
        }
        std::size_t k = j + 1;
        while (k < n && IsBlank(report[k]))
            ++k;
        // A quoted text without a colon after it is a value, not a name. It is passed on the same
        // way, one quote at a time.
        if (k >= n || report[k] != ':') {
            out += report[i++];
            continue;
        }
        std::size_t after = k + 1;
        while (after < n && IsBlank(report[after]))
            ++after;
        // A value counts as missing when, after blanks, the colon is followed by the end of the
        // text, a comma, a closing brace or bracket, or a line end.
        const bool valueMissing = after >= n || report[after] == ',' || report[after] == '}' ||
                                  report[after] == ']' || report[after] == '\r' ||
                                  report[after] == '\n';
        if (!valueMissing) {
            out += report[i++];
            continue;
        }
        // Copies from the opening quote through the colon and adds the empty string. The blanks
        // after the colon are skipped because `i` jumps to `after`.
        out.append(report, i, k + 1 - i);
        out += "\"\"";
        i = after;
    }
    return out;
}

std::optional<TConnectionStats> SelectedCandidatePair(const std::string& report,
                                                      std::vector<std::string>* logLines) {
    try {
        // Checked before the repair so that an oversized report is never copied. ParseReport
        // checks the repaired text again, since each repair adds two bytes.
        if (report.size() > kMaxStatsReportBytes) {
            Note(logLines,
                 kTag + "EX report too large: " + std::to_string(report.size()) + " bytes");
            return std::nullopt;
        }
        const auto parsed = ParseReport(RepairStatsReport(report), logLines, "report");
        if (!parsed)
            return std::nullopt;
        if (!parsed->is_array()) {
            Note(logLines, kTag + "EX report is not an array");
            return std::nullopt;
        }
        const nlohmann::json& all = *parsed;

        std::optional<std::string> sel;
        // The first transport object that has a selectedCandidatePairId wins; transports without
        // one are passed over.
        for (const auto& e : all) {
            if (!e.is_object() || !HasType(e, "transport"))
                continue;
            if ((sel = Member(e, "selectedCandidatePairId")))
                break;
        }
        if (!sel) {
            Note(logLines, kTag + "selectedCandidatePairId NOT FOUND");
            return std::nullopt;
        }

        const nlohmann::json* pair = FindById(all, "candidate-pair", *sel);
        const auto localId = pair ? Member(*pair, "localCandidateId") : std::nullopt;
        const auto remoteId = pair ? Member(*pair, "remoteCandidateId") : std::nullopt;
        // Fails when the pair is not found or either id is missing, and logs the selected id for
        // the trail.
        if (!localId || !remoteId) {
            Note(logLines,
                 kTag + "candidate-pair NOT FOUND or missing local/remote ids. sel=" + *sel);
            return std::nullopt;
        }

        const Candidate local =
            ReadCandidate(FindById(all, "local-candidate", *localId), "local", logLines);
        const Candidate remote =
            ReadCandidate(FindById(all, "remote-candidate", *remoteId), "remote", logLines);
        // Both ends must be complete; the log shows whatever was found for each.
        if (!local.Complete() || !remote.Complete()) {
            Note(logLines, kTag + "Missing candidate details. sel=" + *sel + " local=" + *localId +
                               " (" + local.type + " " + local.ip + " " + local.protocol +
                               ") remote=" + *remoteId + " (" + remote.type + " " + remote.ip +
                               " " + remote.protocol + ")");
            return std::nullopt;
        }

        Note(logLines, kTag + "SendConnectionStats sel=" + *sel);
        return TConnectionStats{*sel,        local.type, local.ip,       local.protocol,
                                remote.type, remote.ip,  remote.protocol};
    } catch (const std::exception& e) {
        Note(logLines, kTag + "EX " + e.what());
        return std::nullopt;
    }
}

// No repair is applied here. Text that fails the checks or the parse goes into the file unchanged.
std::string StatsFileText(const std::string& report) {
    try {
        const auto parsed = ParseReport(report, nullptr, "report");
        if (!parsed)
            return report;
        // Indented by two spaces. Invalid UTF-8 is replaced rather than thrown on.
        return parsed->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return report;
    }
}

// The cost approximates the member's share of the output: its four texts plus 16 for quotes,
// colons and the timestamp. For id "T1", type "transport", key "bytesSent" and value "100" that is
// 2+9+9+3+16 = 39. A member that would pass the cap is dropped and counted, but a smaller later
// one may still fit.
void TStatsReportBuilder::Add(const std::string& id, int64_t timestampUs, const std::string& type,
                              const std::string& key, const std::string& value) {
    const std::size_t cost = id.size() + type.size() + key.size() + value.size() + 16;
    if (_bytes + cost > kMaxStatsReportBytes) {
        ++_dropped;
        return;
    }
    _bytes += cost;
    // The index given is the position the new object would take. The Object, with its type and
    // timestamp, is created only when the id is first seen; later type and timestamp values for
    // that id are ignored.
    auto [it, added] = _index.try_emplace(id, _objects.size());
    if (added)
        _objects.push_back(Object{id, type, timestampUs, {}});
    _objects[it->second].members.emplace_back(key, value);
}

std::string TStatsReportBuilder::Report() const {
    // ordered_json keeps insertion order, which puts "id", "timestamp" and "type" first and the
    // rest in arrival order.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& o : _objects) {
        nlohmann::ordered_json object;
        object["id"] = o.id;
        object["timestamp"] = o.timestamp;
        object["type"] = o.type;
        // Members named like the three fixed fields are skipped so they cannot overwrite them. A
        // repeated key overwrites its earlier value in place.
        for (const auto& [key, value] : o.members)
            if (key != "id" && key != "timestamp" && key != "type")
                object[key] = value;
        array.push_back(std::move(object));
    }
    // Compact output. All values stay strings except the numeric timestamp.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvane
