#pragma once
// Reading the engine's statistics report: which candidate pair carries the
// session, and what each end of it is (type, address, protocol). Qt-free;
// the window runs it on a worker and sends the result to the parent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane {

// The six values the parent is told about, and the pair they came from.
struct TConnectionStats {
    std::string SelectedPairId;
    std::string LocalCandidateType, LocalCandidateIp, LocalCandidateProtocol;
    std::string RemoteCandidateType, RemoteCandidateIp, RemoteCandidateProtocol;
};

// A larger report is refused: a real one is a few tens of kilobytes.
inline constexpr std::size_t kMaxStatsReportBytes = 4u << 20;
// Deeper nesting than a statistics report ever has is refused before parsing.
inline constexpr int kMaxStatsReportDepth = 32;

// The deepest nesting of arrays and objects outside strings; stops counting
// once it passes `limit`.
int NestingDepth(const std::string& text, int limit);

// Gives every member written without a value (`"name":` followed by a comma,
// a closing brace or bracket, or a line end) the empty string as its value;
// blanks after the colon are dropped, everything else is kept.
std::string RepairStatsReport(const std::string& report);

// The selected candidate pair of a report (a JSON array of statistics
// objects), or nothing. Every decision is appended to `logLines` (may be null).
std::optional<TConnectionStats> SelectedCandidatePair(const std::string& report,
                                                      std::vector<std::string>* logLines);

// The text of the "_stats.log" file: the report pretty-printed, or the report
// itself when it is not JSON (or too large or too deep to print).
std::string StatsFileText(const std::string& report);

// The engine hands statistics over one member at a time (object id, time
// stamp, type, member name, value as text). This collects them into the JSON
// array the reader takes: one object per id, in the order the ids came, with
// "id", "timestamp" and "type" first. Not thread-safe: feed it from one thread.
class TStatsReportBuilder {
  public:
    void Add(const std::string& id, int64_t timestampUs, const std::string& type,
             const std::string& key, const std::string& value);
    // The report so far; empty objects are never produced.
    std::string Report() const;
    // Members refused because the report reached kMaxStatsReportBytes.
    std::size_t Dropped() const { return _dropped; }
    bool Empty() const { return _objects.empty(); }

  private:
    struct Object {
        std::string id, type;
        int64_t timestamp = 0;
        std::vector<std::pair<std::string, std::string>> members;
    };
    std::vector<Object> _objects;
    std::unordered_map<std::string, std::size_t> _index;
    std::size_t _bytes = 0;
    std::size_t _dropped = 0;
};

}  // namespace orvane
