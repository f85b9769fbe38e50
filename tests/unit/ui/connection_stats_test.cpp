/*
 * Checks the stats-report helpers. RepairStatsReport fills in member values the engine left out.
 * SelectedCandidatePair follows the transport's selectedCandidatePairId to its candidate-pair,
 * then to that pair's local and remote candidates, logging one line for each outcome.
 * TStatsReportBuilder assembles a report from single members, and its output is fed straight back
 * to the reader. StatsFileText pretty-prints a report or returns it unchanged. The reader and the
 * file text share the limits kMaxStatsReportBytes and kMaxStatsReportDepth, which the later tests
 * probe at and just past their edges.
 */
#include "ui/connection_stats.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

// Matches whole lines only, so a logged line that merely contains the expected text does not
// count.
bool Logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A report as an engine writes it, with a relayed remote candidate.
const char* kReport = R"([
 {"id":"T01","type":"transport","bytesSent":"10","selectedCandidatePairId":"CP1"},
 {"id":"CP0","type":"candidate-pair","localCandidateId":"L9","remoteCandidateId":"R9"},
 {"id":"CP1","type":"candidate-pair","localCandidateId":"L1","remoteCandidateId":"R1","nominated":true},
 {"id":"L9","type":"local-candidate","candidateType":"prflx","ip":"10.9.9.9","protocol":"tcp"},
 {"id":"L1","type":"local-candidate","candidateType":"host","ip":"192.168.1.5","protocol":"udp","port":5000},
 {"id":"R1","type":"remote-candidate","candidateType":"srflx","ip":"203.0.113.7","protocol":"udp"}
])";

// Each case pairs a text with its repaired form. A colon followed only by blanks up to a comma,
// closing brace or bracket, line break or the end of the text gets "" inserted. Blanks before a
// brace are dropped, but a line break is kept. Colons and escaped quotes inside strings must not
// trigger the repair.
TEST(ConnectionStats, RepairGivesMissingValuesTheEmptyString) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {R"({"a":,"b":1})", R"({"a":"","b":1})"},
        {R"({"a" :	 })", R"({"a" :""})"},
        {R"([{"a":}])", R"([{"a":""}])"},
        {"{\"a\":\n}", "{\"a\":\"\"\n}"},
        {"{\"a\":  \r\n}", "{\"a\":\"\"\r\n}"},
        {R"({"a":"x","b":2})", R"({"a":"x","b":2})"},        // complete members untouched
        {R"({"a":"x:","b":"y"})", R"({"a":"x:","b":"y"})"},  // a colon inside a value
        {R"({"a\"b":,})", R"({"a\"b":"",})"},                // an escaped quote inside a name
        {R"({"a":)", R"({"a":"")"},                          // the end of the text ends the line
        {"", ""},
    };
    // Streaming the input names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(RepairStatsReport(c.in), c.out) << c.in;
}

// kReport lists the unselected pair CP0 first, so this passes only if the pair named by the
// transport is taken rather than the first pair found.
TEST(ConnectionStats, TakesTheSelectedPairAndItsCandidates) {
    std::vector<std::string> log;
    const auto s = SelectedCandidatePair(kReport, &log);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->SelectedPairId, "CP1");
    EXPECT_EQ(s->LocalCandidateType, "host");
    EXPECT_EQ(s->LocalCandidateIp, "192.168.1.5");
    EXPECT_EQ(s->LocalCandidateProtocol, "udp");
    EXPECT_EQ(s->RemoteCandidateType, "srflx");
    EXPECT_EQ(s->RemoteCandidateIp, "203.0.113.7");
    EXPECT_EQ(s->RemoteCandidateProtocol, "udp");
    // On success exactly one line is logged, naming the selected pair.
    EXPECT_EQ(log, std::vector<std::string>{
                       "[TTHCreateAndSendStat.Execute] SendConnectionStats sel=CP1"});
}

TEST(ConnectionStats, EmptyMemberValuesAndAddresslessRelayCandidates) {
    const std::string report = R"([
 {"id":"T","type":"transport","dtlsRole": ,"selectedCandidatePairId":"P"},
 {"id":"P","type":"candidate-pair","localCandidateId":"L","remoteCandidateId":"R","state":},
 {"id":"L","type":"local-candidate","candidateType":"relay","protocol":"udp","url":
 },
 {"id":"R","type":"remote-candidate","candidateType":"relay","ip":"","protocol":"tcp"}
])";
    std::vector<std::string> log;
    const auto s = SelectedCandidatePair(report, &log);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->LocalCandidateIp, "127.0.0.1");
    EXPECT_EQ(s->RemoteCandidateIp, "127.0.0.1");
    // Logged is used rather than comparing the whole log, because other lines are written here as
    // well.
    EXPECT_TRUE(Logged(log,
                       "[TTHCreateAndSendStat.Execute] local candidate senza IP (type=relay "
                       "protocol=udp): uso 127.0.0.1"));
    EXPECT_TRUE(Logged(log,
                       "[TTHCreateAndSendStat.Execute] remote candidate senza IP (type=relay "
                       "protocol=tcp): uso 127.0.0.1"));
}

TEST(ConnectionStats, BadReportsGiveNothingAndSayWhy) {
    struct Case {
        std::string report, line;
    } cases[] = {
        {"not json", "[TTHCreateAndSendStat.Execute] EX report is not JSON"},
        {R"({"type":"transport"})", "[TTHCreateAndSendStat.Execute] EX report is not an array"},
        {"[1, \"x\", null]", "[TTHCreateAndSendStat.Execute] selectedCandidatePairId NOT FOUND"},
        {R"([{"type":"transport","selectedCandidatePairId":{}}])",
         "[TTHCreateAndSendStat.Execute] selectedCandidatePairId NOT FOUND"},
        {R"([{"type":"transport","selectedCandidatePairId":"P"}])",
         "[TTHCreateAndSendStat.Execute] candidate-pair NOT FOUND or missing local/remote ids. "
         "sel=P"},
        {R"([{"type":"transport","selectedCandidatePairId":"P"},
             {"id":"P","type":"candidate-pair","localCandidateId":"L"}])",
         "[TTHCreateAndSendStat.Execute] candidate-pair NOT FOUND or missing local/remote ids. "
         "sel=P"},
        {R"([{"type":"transport","selectedCandidatePairId":"P"},
             {"id":"P","type":"candidate-pair","localCandidateId":"L","remoteCandidateId":"R"},
             {"id":"L","type":"local-candidate","candidateType":"host","ip":"1.2.3.4","protocol":"udp"},
             {"id":"R","type":"remote-candidate","ip":"5.6.7.8"}])",
         "[TTHCreateAndSendStat.Execute] Missing candidate details. sel=P local=L (host 1.2.3.4 "
         "udp) "
         "remote=R ( 5.6.7.8 )"},
        {std::string(100000, '[') + std::string(100000, ']'),
         "[TTHCreateAndSendStat.Execute] EX report nested too deeply"},
        {"[" + std::string(kMaxStatsReportBytes, ' ') + "]",
         "[TTHCreateAndSendStat.Execute] EX report too large: " +
             std::to_string(kMaxStatsReportBytes + 2) + " bytes"},
    };
    // Each case gets a fresh log. On failure the message shows the last line that was logged.
    for (const auto& c : cases) {
        std::vector<std::string> log;
        EXPECT_FALSE(SelectedCandidatePair(c.report, &log)) << c.line;
        EXPECT_TRUE(Logged(log, c.line)) << c.line << " not in " << (log.empty() ? "" : log.back());
    }
    // A null log is accepted, and an empty report yields nothing.
    EXPECT_FALSE(SelectedCandidatePair("", nullptr));
}

// Members arrive interleaved by id and must be regrouped into one object per id. The object begins
// with id, timestamp and type in that order. The "note" member's quote and 0xff byte must not stop
// the report from being read.
TEST(ConnectionStats, EngineMembersBecomeAReportTheReaderTakes) {
    TStatsReportBuilder b;
    // The engine's order: member by member, objects interleaved by id.
    b.Add("T01", 7, "transport", "selectedCandidatePairId", "CP1");
    b.Add("CP1", 7, "candidate-pair", "localCandidateId", "L1");
    b.Add("L1", 7, "local-candidate", "candidateType", "host");
    b.Add("CP1", 7, "candidate-pair", "remoteCandidateId", "R1");
    b.Add("L1", 7, "local-candidate", "ip", "127.0.0.1");
    b.Add("L1", 7, "local-candidate", "protocol", "udp");
    b.Add("R1", 7, "remote-candidate", "candidateType", "prflx");
    b.Add("R1", 7, "remote-candidate", "address", "198.51.100.2");  // only the newer name
    b.Add("R1", 7, "remote-candidate", "protocol", "udp");
    b.Add("R1", 7, "remote-candidate", "note", "quote \" and \xff byte");
    const std::string report = b.Report();
    // rfind at position 0 returning 0 means the report starts with this text.
    EXPECT_EQ(report.rfind(R"([{"id":"T01","timestamp":7,"type":"transport",)", 0), 0u) << report;
    const auto s = SelectedCandidatePair(report, nullptr);
    ASSERT_TRUE(s) << report;
    EXPECT_EQ(s->LocalCandidateIp, "127.0.0.1");
    EXPECT_EQ(s->RemoteCandidateIp, "198.51.100.2");
    EXPECT_EQ(s->RemoteCandidateType, "prflx");
}

// Eight 1 MiB members cannot all fit. Those that would pass the limit are counted as dropped
// instead of added.
TEST(ConnectionStats, BuilderStopsAtTheSizeLimit) {
    TStatsReportBuilder b;
    const std::string big(1 << 20, 'x');
    for (int i = 0; i < 8; ++i)
        b.Add("id" + std::to_string(i), 0, "t", "k", big);
    EXPECT_GT(b.Dropped(), 0u);
    EXPECT_LE(b.Report().size(), kMaxStatsReportBytes);
}

// A report that parses is indented by two spaces per level. Text that fails to parse, or that
// nests too deeply, is written out as it came.
TEST(ConnectionStats, StatsFileIsPrettyJsonOrTheRawText) {
    EXPECT_EQ(StatsFileText(R"([{"id":"a"}])"), "[\n  {\n    \"id\": \"a\"\n  }\n]");
    EXPECT_EQ(StatsFileText("not json {"), "not json {");
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_EQ(StatsFileText(deep), deep);
}

// Brackets inside strings do not count towards the nesting limit; an escaped
// quote does not end a string, an escaped backslash before a quote does.
TEST(ConnectionStats, NestingIsCountedOutsideStringsOnly) {
    // Builds an array nested depth levels deep.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Forty opening brackets, placed inside strings below, where they must not count.
    const std::string brackets(40, '[');
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {nested(kMaxStatsReportDepth), true},
        {nested(kMaxStatsReportDepth + 1), false},
        {"[\"" + brackets + "\"]", true},
        {"[\"\\\"" + brackets + "\"]", true},
        {"[\"\\\\\", " + nested(kMaxStatsReportDepth) + "]", false},
        {"[{\"a\":\"}\"}, " + nested(kMaxStatsReportDepth - 1) + "]", true},
    };
    // A text counts as accepted when StatsFileText changed it, that is, pretty-printed it. With
    // "\\\\" the backslash is escaped, so the string closes and the nested arrays inside the outer
    // one reach the limit plus one. The "}" inside a string does not close its object, so the
    // outer array plus nested(limit - 1) sits exactly at the limit.
    for (const auto& c : cases)
        EXPECT_EQ(StatsFileText(c.text) != c.text, c.accepted) << c.text;
}

}  // namespace
}  // namespace orvane
