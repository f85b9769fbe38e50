#pragma once
// The yardstick the frame benchmarks compare against: one memcpy of a BGRA frame, cache warm.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvane::bench {

inline void MemcpyFrame(benchmark::State& state, int width, int height) {
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace orvane::bench
