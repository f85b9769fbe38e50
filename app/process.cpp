#include "app/process.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/component_log.h"
#include "app/settings.h"
#include "app/txtlog.h"

namespace orvane {

void GF_HaltProcess() {
    GF_FlushComponentLogs(std::chrono::milliseconds(500));
    if (GV_Log)
        GV_Log->Flush(std::chrono::milliseconds(500));
    std::_Exit(0);
}

void GF_LimitAllocatorArenas() {
#if defined(__GLIBC__)
    // glibc gives threads up to eight heaps per core. Every call brings new
    // decoder, network and transfer threads, and what the old threads' heaps
    // kept was rarely reused: each reconnection left a few megabytes more
    // resident. Two heaps keep the resident size flat over any number of
    // reconnections. A limit set in the environment is left as it is.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max")))
        return;
    mallopt(M_ARENA_MAX, 2);
#endif
}

void GF_ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

TWatchdog::TWatchdog(std::chrono::milliseconds timeout, std::function<bool()> satisfied,
                     std::function<void()> onExpire)
    : _timeout(timeout), _satisfied(std::move(satisfied)), _onExpire(std::move(onExpire)) {}

TWatchdog::~TWatchdog() {
    Stop();
}

void TWatchdog::Start() {
    if (_thread.joinable())
        return;
    _stop = false;
    _thread = std::thread([this] { Loop(); });
}

void TWatchdog::Stop() {
    _stop = true;
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
        _thread.join();
}

void TWatchdog::Loop() {
    const auto deadline = std::chrono::steady_clock::now() + _timeout;
    while (!_stop) {
        if (_satisfied && _satisfied())
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            _stop = true;
            _onExpire();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace orvane
