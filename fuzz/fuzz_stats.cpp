// The engine's statistics as the window reads them. The first byte picks the
// way in: members handed over one at a time (fields cut at 0xFF: id, type,
// member name, value, four to a member) and collected into a report, or a
// whole report text. Either way the candidate pair is read from it and the
// "_stats.log" text made. A report the builder wrote is always JSON, and
// repairing a report never makes it larger than one empty string per colon.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/connection_stats.h"

using namespace orvane;

namespace {

void Read(const std::string& report) {
    std::vector<std::string> log;
    const auto pair = SelectedCandidatePair(report, &log);
    if (pair && pair->SelectedPairId.empty())
        std::abort();
    (void)StatsFileText(report);
    const std::string repaired = RepairStatsReport(report);
    std::size_t colons = 0;
    for (char c : report)
        colons += c == ':';
    if (repaired.size() > report.size() + 2 * colons)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!(data[0] & 1)) {
        Read(body);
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
    int64_t timestamp = data[0] >> 1;
    for (std::size_t i = 0; i + 3 < fields.size(); i += 4)
        builder.Add(fields[i], timestamp++, fields[i + 1], fields[i + 2], fields[i + 3]);
    const std::string report = builder.Report();
    // Checked without building the document: Read parses it again anyway.
    if (!nlohmann::json::accept(report))
        std::abort();
    Read(report);
    return 0;
}
