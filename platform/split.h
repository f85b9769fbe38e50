#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The pieces of `text` between separators; an empty text is one empty piece.
inline std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

}  // namespace orvane
