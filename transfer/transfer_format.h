#pragma once

// Text formatters shared by the transfer window, its queue and the remote
// file list: sizes, bit rates, durations and the long-path prefix of
// Windows paths received from or sent to a PC host.

#include <cstdint>
#include <string>

namespace orvane {

// A size in the remote file list: bytes up to 1073741824 as rounded-up KiB
// ("1,234 KB"), larger ones as rounded GiB ("3 GB").
std::string FormatListSize(uint64_t bytes);

// A byte count in the counters: "0KB", "12 KB", "5 MB", "2 GB".
std::string GF_FormatSize(int64_t bytes);

// A rate in bits per second: "0 Kbps", "800 Kbps", "12 Mbps", "1 Gbps".
std::string GF_FormatBitRate(int64_t bitsPerSecond);

// Seconds as "01h 02m 05s", or "01m 05s" under an hour.
std::string GF_FormatDuration(int64_t seconds);

// "\\?\" in front of a path, "\\?\UNC\" in place of the two backslashes of
// a UNC path; a path that already has the prefix is left alone.
std::string GF_AddLongPathPrefix(const std::string& path);
std::string GF_RemoveLongPathPrefix(const std::string& path);

// A non-negative integer with "," between groups of three digits.
std::string FormatThousands(uint64_t value);

}  // namespace orvane
