/*
 * Collects time-stamped steps per file under one mutex and condenses them into medians: `Mark`
 * appends, `Report` copies the records under the lock and computes outside it, and `Format`
 * renders a report as text.
 */
#include "transfer/transfer_timeline.h"

#include <algorithm>
#include <cstdio>

namespace orvane {

void TTransferTimeline::Mark(const std::string& idFile, const std::string& step,
                             Clock::time_point at) {
    std::lock_guard lock(_mutex);
    auto it = _files.find(idFile);
    if (it == _files.end()) {
        // New files past the cap are dropped; files already kept still take steps up to their own
        // cap.
        if (_files.size() >= _maxFiles)
            return;
        it = _files.emplace(idFile, TFileSteps{}).first;
    }
    if (it->second.steps.size() < _maxSteps)
        it->second.steps.emplace_back(step, at);
}

void TTransferTimeline::Clear() {
    std::lock_guard lock(_mutex);
    _files.clear();
}

namespace {
double Percentile(std::vector<double>& v, double p) {
    if (v.empty())
        return 0;
    // Rounded rank: with 5 values and p = 0.9, k = 0.9 * 4 + 0.5 = 4.1, so 4, the largest;
    // `nth_element` reorders the caller's vector.
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}
}  // namespace

TTransferTimeline::TReport TTransferTimeline::Report(double minShare) const {
    using Us = std::chrono::duration<double, std::micro>;
    // Copies under the lock so sorting and percentiles never hold up `Mark`.
    std::vector<TFileSteps> files;
    {
        std::lock_guard lock(_mutex);
        files.reserve(_files.size());
        for (const auto& [id, f] : _files)
            files.push_back(f);
    }
    struct TPair {
        std::vector<double> us;
        double positions = 0;
    };
    std::map<std::pair<std::string, std::string>, TPair> pairs;
    std::vector<double> totals;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
    for (auto& f : files) {
        if (f.steps.empty())
            continue;
        // Steps marked on different threads may be recorded out of order.
        std::stable_sort(f.steps.begin(), f.steps.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        const std::size_t n = f.steps.size();
        for (std::size_t i = 1; i < n; ++i) {
            auto& p = pairs[{f.steps[i - 1].first, f.steps[i].first}];
            p.us.push_back(Us(f.steps[i].second - f.steps[i - 1].second).count());
            // The pair's place in this file's timeline: with 5 steps, the pair ending at step 2
            // sits at 2 / 4 = 0.5.
            p.positions += n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0;
        }
        // A file with a single step still counts, with a total of 0 and no pairs.
        totals.push_back(Us(f.steps.back().second - f.steps.front().second).count());
        spans.emplace_back(f.steps.front().second, f.steps.back().second);
    }
    TReport r;
    r.files = totals.size();
    r.medianTotalUs = Percentile(totals, 0.5);
    // Spans sorted by start; a gap is taken only when a file starts after the previous span ends,
    // so overlapping files add none.
    std::sort(spans.begin(), spans.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first >= spans[i - 1].second)
            gaps.push_back(Us(spans[i].first - spans[i - 1].second).count());
    r.medianGapUs = Percentile(gaps, 0.5);
    for (auto& [key, p] : pairs) {
        // The share counts occurrences of the pair, not distinct files: with 10 files and 0.5,
        // pairs met fewer than 5 times are left out.
        if (static_cast<double>(p.us.size()) < minShare * static_cast<double>(r.files))
            continue;
        TStepTime s;
        s.from = key.first;
        s.to = key.second;
        s.files = p.us.size();
        s.meanPosition = p.positions / static_cast<double>(p.us.size());
        s.medianUs = Percentile(p.us, 0.5);
        s.p90Us = Percentile(p.us, 0.9);
        r.steps.push_back(std::move(s));
    }
    std::sort(r.steps.begin(), r.steps.end(), [](const TStepTime& a, const TStepTime& b) {
        return a.meanPosition < b.meanPosition;
    });
    return r;
}

std::string TTransferTimeline::Format(const TReport& r) {
    std::string out;
    // `snprintf` cuts any line longer than 255 characters, such as one with very long step names.
    char line[256];
    std::snprintf(line, sizeof line,
                  "  %zu files: median %.0f us from the first step to the last, %.0f us between "
                  "files\n",
                  r.files, r.medianTotalUs, r.medianGapUs);
    out += line;
    for (const auto& s : r.steps) {
        std::snprintf(line, sizeof line,
                      "    %-22s -> %-22s median %7.0f us  p90 %7.0f us  (%zu)\n", s.from.c_str(),
                      s.to.c_str(), s.medianUs, s.p90Us, s.files);
        out += line;
    }
    return out;
}

}  // namespace orvane
