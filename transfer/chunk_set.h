#pragma once
// The chunks of a file already written, as runs of consecutive numbers. The
// chunk count comes from the other side: a table sized by it would let a peer
// make this side reserve memory for a file it never sends. Runs cost memory
// only for chunks that really arrived (one run for a file sent in order).

#include <cstdint>
#include <iterator>
#include <map>

namespace orvane {

class TChunkSet {
  public:
    bool Contains(int64_t n) const {
        auto it = _runs.upper_bound(n);
        if (it == _runs.begin())
            return false;
        --it;
        return n <= it->second;
    }
    // False when `n` was already in.
    bool Insert(int64_t n) {
        if (Contains(n))
            return false;
        auto next = _runs.upper_bound(n);
        const bool joinsPrevious = next != _runs.begin() && std::prev(next)->second == n - 1;
        const bool joinsNext = next != _runs.end() && next->first == n + 1;
        if (joinsPrevious && joinsNext) {
            std::prev(next)->second = next->second;
            _runs.erase(next);
        } else if (joinsPrevious) {
            std::prev(next)->second = n;
        } else if (joinsNext) {
            const int64_t last = next->second;
            _runs.erase(next);
            _runs.emplace(n, last);
        } else {
            _runs.emplace(n, n);
        }
        return true;
    }
    void Clear() { _runs.clear(); }
    std::size_t Runs() const { return _runs.size(); }

  private:
    std::map<int64_t, int64_t> _runs;  // first -> last
};

}  // namespace orvane
