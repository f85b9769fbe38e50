#pragma once
// Where the time of a file goes: the steps an engine passes for each file
// (messages out and in, handed to the worker, chunks, placement, removal),
// stamped with the steady clock, and the median time between consecutive
// steps over many files. The benches attach one to an engine to find the
// waiting; an engine without one pays a null test per step.
//
// Thread-safe; bounded: at most `maxFiles` files and `maxStepsPerFile` steps
// a file are kept, the rest is ignored.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {

class TTransferTimeline {
  public:
    using Clock = std::chrono::steady_clock;
    explicit TTransferTimeline(std::size_t maxFiles = 20000, std::size_t maxStepsPerFile = 64)
        : _maxFiles(maxFiles), _maxSteps(maxStepsPerFile) {}

    void Mark(const std::string& idFile, const std::string& step) {
        Mark(idFile, step, Clock::now());
    }
    void Mark(const std::string& idFile, const std::string& step, Clock::time_point at);

    struct TStepTime {
        std::string from, to;   // "from -> to"
        std::size_t files = 0;  // files that passed both steps in this order
        double medianUs = 0, p90Us = 0;
        double meanPosition = 0;  // where the pair sits in a file's timeline (for sorting)
    };
    struct TReport {
        std::size_t files = 0;
        double medianTotalUs = 0;  // first step to last, per file
        // Time from one file's last step to the next file's first (the gap
        // between files), median.
        double medianGapUs = 0;
        std::vector<TStepTime> steps;  // in timeline order
    };
    // Pairs met by fewer than `minShare` of the files are left out.
    TReport Report(double minShare = 0.5) const;
    // The report as lines of text.
    static std::string Format(const TReport& r);
    void Clear();

  private:
    struct TFileSteps {
        std::vector<std::pair<std::string, Clock::time_point>> steps;
    };
    const std::size_t _maxFiles, _maxSteps;
    mutable std::mutex _mutex;
    std::map<std::string, TFileSteps> _files;
};

}  // namespace orvane
