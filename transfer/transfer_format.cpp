/*
 * Formats sizes, bit rates, durations and digit groups as text, and adds or removes the Windows
 * long-path prefix. Values below the next unit are rounded up to whole units, and larger ones are
 * rounded to the nearest unit through printf.
 */
#include "transfer/transfer_format.h"

#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kGiB = 1073741824;

uint64_t CeilDiv(uint64_t a, uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Rounds to the nearest integer the way printf's "%.0f" does.
std::string Rounded(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
}

uint64_t RoundedInt(double value) {
    return static_cast<uint64_t>(std::nearbyint(value));
}

std::string TwoDigits(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
    return buf;
}

}  // namespace

std::string FormatThousands(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const size_t lead = digits.size() % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Commas go before each index whose remainder mod 3 equals the lead group's length.
        // 1234567 has lead 1, so commas fall before indices 1 and 4, giving 1,234,567; 123456 has
        // lead 0 and gets one comma, before index 3.
        if (i != 0 && (i % 3) == lead % 3)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string FormatListSize(uint64_t bytes) {
    // Up to and including one GiB the size is shown in rounded-up KiB, so 1536 bytes is 2 KB and
    // exactly one GiB is 1,048,576 KB.
    if (bytes <= kGiB)
        return FormatThousands(CeilDiv(bytes, kKiB)) + " KB";
    return FormatThousands(RoundedInt(static_cast<double>(bytes) / static_cast<double>(kGiB))) +
           " GB";
}

std::string GF_FormatSize(int64_t bytes) {
    if (bytes <= 0)
        return "0KB";
    const uint64_t b = static_cast<uint64_t>(bytes);
    if (b >= kGiB)
        return Rounded(static_cast<double>(b) / static_cast<double>(kGiB)) + " GB";
    // 1048575 bytes still shows as 1,024 KB; 1048576 becomes 1 MB.
    if (b < kMiB)
        return FormatThousands(CeilDiv(b, kKiB)) + " KB";
    return Rounded(static_cast<double>(b) / static_cast<double>(kMiB)) + " MB";
}

std::string GF_FormatBitRate(int64_t bitsPerSecond) {
    if (bitsPerSecond <= 0)
        return "0 Kbps";
    const uint64_t v = static_cast<uint64_t>(bitsPerSecond);
    if (v >= 1000000000ULL)
        return Rounded(static_cast<double>(v) / 1e9) + " Gbps";
    if (v >= 1000000ULL)
        return Rounded(static_cast<double>(v) / 1e6) + " Mbps";
    // Under 1 Mbps the rate rounds up, so 999999 b/s shows as 1,000 Kbps.
    return FormatThousands(CeilDiv(v, 1000)) + " Kbps";
}

std::string GF_FormatDuration(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = (seconds / 60) % 60;
    const int64_t secs = seconds % 60;
    std::string out;
    // 3725 s gives 01h 02m 05s; under an hour the hours part is left out, so 59 s gives 00m 59s.
    if (hours > 0)
        out = TwoDigits(hours) + "h ";
    out += TwoDigits(minutes) + "m " + TwoDigits(secs) + "s";
    return out;
}

std::string GF_AddLongPathPrefix(const std::string& path) {
    // The existing-prefix test must come first, since a prefixed path also starts with two
    // backslashes. \\server\share becomes \\?\UNC\server\share.
    if (path.rfind("\\\\?\\", 0) == 0)
        return path;
    if (path.rfind("\\\\", 0) == 0)
        return "\\\\?\\UNC\\" + path.substr(2);
    return "\\\\?\\" + path;
}

std::string GF_RemoveLongPathPrefix(const std::string& path) {
    // The UNC form is tested first because it begins with the plain prefix; its 8 characters are
    // swapped back for two backslashes.
    if (path.rfind("\\\\?\\UNC\\", 0) == 0)
        return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}

}  // namespace orvane
