#pragma once
// The threads this process has now, as the kernel lists them: a test compares
// the count before and after, to show that no thread outlives its owner.

#include <cstddef>
#include <filesystem>
#include <thread>

namespace orvane::test {

inline std::size_t ProcessThreads() {
    // Sanitizer runtimes start a helper thread of their own at the first thread the process
    // creates; start one first, so that a baseline taken before any thread already counts it.
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

}  // namespace orvane::test
