#pragma once
// Cuts a byte stream into lines at CR LF. A line split over several chunks
// comes out once, when its CR LF arrives. Pending text is capped: a line that
// outgrows the cap is dropped and the stream resynchronises at the next CR LF.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class TLineFramer {
  public:
    static constexpr std::size_t kDefaultMaxLine = 4 * 1024 * 1024;

    explicit TLineFramer(std::size_t maxLine = kDefaultMaxLine) : _maxLine(maxLine) {}

    struct Result {
        std::vector<std::string> lines;
        // Lines dropped for being longer than the cap (reported once each).
        std::size_t dropped = 0;
    };

    Result Feed(std::string_view chunk);

    std::size_t PendingSize() const { return _pending.size(); }
    std::size_t MaxLine() const { return _maxLine; }

  private:
    std::string _pending;
    bool _discarding = false;  // inside an over-long line, until its CR LF
    bool _pendingCR = false;   // a CR ended the previous chunk while discarding
    const std::size_t _maxLine;
};

}  // namespace orvane
