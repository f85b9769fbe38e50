// The engine's statistics as the window reads them. The first byte's lowest
// bit picks the way in: members handed over one at a time (fields cut at 0xFF:
// id, type, member name, value, four to a member) and collected into a report,
// or a whole report text. Its second bit picks the reading: the candidate pair
// or the "_stats.log" text. A report the builder wrote is always JSON, and
// repairing a report never makes it larger than one empty string per colon.
// The candidate-pair reading also reads the diagnostics overlay's figures: its
// texts stay short and printable, and it always gives its ten lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/connection_stats.h"
#include "ui/diagnostics.h"

using namespace orvane;

namespace {

// One of the two readings of a report, as the input's second bit says: the
// candidate pair (from the repaired report) or the "_stats.log" text. Each
// parses the whole report, and a second parse of the same text found nothing
// the first had not while doubling the time per input. A report the builder
// wrote must be JSON: its file text is then the indented form, which differs
// from the compact one except for an empty list (and a report over the size
// limit, which is written as it is).
void Read(const std::string& report, bool fileText, bool mustBeJson) {
    if (fileText) {
        const std::string file = StatsFileText(report);
        if (mustBeJson && file == report && report != "[]" && report.size() <= kMaxStatsReportBytes)
            std::abort();
        return;
    }
    std::vector<std::string> log;
    const auto pair = SelectedCandidatePair(report, &log);
    if (pair && pair->SelectedPairId.empty())
        std::abort();
    const std::string repaired = RepairStatsReport(report);
    // Counted with memchr: a loop over every character went through the
    // fuzzer's comparison hooks.
    std::size_t colons = 0;
    for (const char* p = report.data();
         (p = static_cast<const char*>(std::memchr(p, ':', report.data() + report.size() - p)));
         ++p)
        ++colons;
    if (repaired.size() > report.size() + 2 * colons)
        std::abort();
    if (const auto figures = ReadEngineFigures(report, nullptr)) {
        for (const std::string* text : {&figures->codec, &figures->localType, &figures->remoteType,
                                        &figures->localRelayProtocol})
            for (char c : *text)
                if (text->size() > 16 || c <= ' ' || c >= 0x7F)
                    std::abort();
        TDiagnostics diagnostics;
        diagnostics.Add(*figures, {}, 0);
        diagnostics.Add(*figures, {}, 1000);
        if (diagnostics.Lines().size() != 10)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!(data[0] & 1)) {
        Read(body, data[0] & 2, false);
        return 0;
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('\xFF', start);
        if (end == std::string::npos)
            end = body.size();
        fields.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    TStatsReportBuilder builder;
    int64_t timestamp = data[0] >> 2;
    for (std::size_t i = 0; i + 3 < fields.size(); i += 4)
        builder.Add(fields[i], timestamp++, fields[i + 1], fields[i + 2], fields[i + 3]);
    Read(builder.Report(), data[0] & 2, true);
    return 0;
}
