// The packaged WebRTC archive was compiled as position-independent
// executable code: it reaches a few of the C library's data objects directly,
// which only an executable may do. Hidden definitions inside this library
// satisfy those references locally: constant addresses are copied, and the
// standard streams are taken from the C library when the engine loads.
// No <stdio.h> here: its stdout and stderr are macros and declarations that
// would clash with these definitions.

#include <dlfcn.h>

// Same bytes as the C library's struct in6_addr constants (no <netinet/in.h>:
// it declares them already).
extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned char in6addr_any[16];
__attribute__((visibility("hidden"))) extern const unsigned char in6addr_loopback[16];
const unsigned char in6addr_any[16] = {};
const unsigned char in6addr_loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
__attribute__((visibility("hidden"))) void* stdout = nullptr;
__attribute__((visibility("hidden"))) void* stderr = nullptr;
}

namespace {
__attribute__((constructor)) void TakeStandardStreams() {
    if (void** out = static_cast<void**>(dlsym(RTLD_DEFAULT, "stdout")))
        stdout = *out;
    if (void** err = static_cast<void**>(dlsym(RTLD_DEFAULT, "stderr")))
        stderr = *err;
}
}  // namespace
