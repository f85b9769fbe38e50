// Parameters read from an arbitrary command line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    // The name to look up is the line's first word, so names and values mix freely.
    const std::string name = line.substr(0, line.find(' '));
    orvane::GF_SetCommandLine(line);
    for (const char* known : {"idhost", "debug", "device", "language", "pipe", "ip", "name"})
        (void)orvane::GF_GetParamValue(known);
    (void)orvane::GF_GetParamValue(name);
    (void)orvane::GF_GetParamValueInt(name, -1);
    (void)orvane::ParamValueIn(line, name);
    return 0;
}
