/*
 * Feed works through a chunk in one of three states: skipping the rest of an over-long line,
 * finishing a line whose CR LF is split across chunks, or appending text to the pending line until
 * a CR LF ends it. These states carry over between calls.
 */
#include "pipe/line_framer.h"

namespace orvane {

TLineFramer::Result TLineFramer::Feed(std::string_view chunk) {
    Result r;
    std::size_t pos = 0;
    while (pos < chunk.size()) {
        if (_discarding) {
            // Skip up to and including the next CR LF, which may straddle chunks.
            if (_pendingCR && chunk[pos] == '\n') {
                _discarding = _pendingCR = false;
                ++pos;
                continue;
            }
            _pendingCR = false;
            const std::size_t lf = chunk.find("\r\n", pos);
            if (lf == std::string_view::npos) {
                // A trailing CR is remembered, so an LF at the start of the next chunk ends the
                // skip.
                _pendingCR = chunk.back() == '\r';
                return r;
            }
            _discarding = false;
            pos = lf + 2;
            continue;
        }

        // A CR LF may straddle the previous chunk and this one.
        if (!_pending.empty() && _pending.back() == '\r' && chunk[pos] == '\n') {
            _pending.pop_back();
            r.lines.push_back(std::move(_pending));
            _pending.clear();
            ++pos;
            continue;
        }
        const std::size_t end = chunk.find("\r\n", pos);
        const std::size_t take = (end == std::string_view::npos ? chunk.size() : end) - pos;
        // The check comes before appending, so pending text never grows past the cap: with a cap
        // of 10, 6 pending bytes plus 5 more drop the line.
        if (_pending.size() + take > _maxLine) {
            _pending.clear();
            _pending.shrink_to_fit();
            ++r.dropped;
            if (end == std::string_view::npos) {
                _discarding = true;
                _pendingCR = chunk.back() == '\r';
                return r;
            }
            pos = end + 2;
            continue;
        }
        _pending.append(chunk.substr(pos, take));
        if (end == std::string_view::npos)
            return r;
        r.lines.push_back(std::move(_pending));
        _pending.clear();
        pos = end + 2;
    }
    return r;
}

}  // namespace orvane
