#pragma once
// The threads this process has now, as the kernel lists them: a test compares
// the count before and after, to show that no thread outlives its owner.

#include <cstddef>
#include <filesystem>

namespace orvane::test {

inline std::size_t ProcessThreads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

}  // namespace orvane::test
