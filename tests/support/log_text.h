#pragma once

// Reading the programs' logs in end-to-end tests: how often a line occurs, and the lines a failing
// test prints for its reader.

#include <cstddef>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>

namespace orvane::test {

// How many times `what` occurs in `text`.
inline std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Prints the lines of `log` that contain any of `words`, each cut at `width` characters.
inline void PrintLinesWith(const std::string& log, std::initializer_list<const char*> words,
                           std::size_t width = std::string::npos) {
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* word : words)
            if (line.find(word) != std::string::npos) {
                std::cout << line.substr(0, width) << "\n";
                break;
            }
}

}  // namespace orvane::test
