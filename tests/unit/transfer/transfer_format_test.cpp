/*
 * Pins the text forms of byte counts, bit rates and durations, and the round trip of the Windows
 * long-path prefix.
 */
#include "transfer/transfer_format.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(TransferFormat, ListSize) {
    // List sizes round up to whole KB with thousands commas up to exactly 1 GiB, then switch to
    // whole GB: 1,610,612,736 bytes is 1.5 GiB and shows "2 GB".
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {1048576, "1,024 KB"},
        {1073741824, "1,048,576 KB"},  // exactly 1 GiB still in KB
        {1073741825, "1 GB"},
        {1610612736, "2 GB"},  // 1.5 GiB rounds
        {5368709120000ULL, "5,000 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatListSize(c.bytes), c.text) << c.bytes;
}

TEST(TransferFormat, SizeRateDuration) {
    // Zero or negative prints "0KB" with no space. Below 1 MiB the size is KB rounded up, so
    // 1,048,575 reads "1,024 KB". From 1 MiB it is rounded MB (5.5 MiB gives "6 MB", and "1024 MB"
    // has no comma), and from 1 GiB it is GB.
    const struct {
        int64_t bytes;
        const char* text;
    } sizes[] = {
        {-5, "0KB"},
        {0, "0KB"},
        {1, "1 KB"},
        {1048575, "1,024 KB"},
        {1048576, "1 MB"},
        {5767168, "6 MB"},
        {1073741823, "1024 MB"},
        {1073741824, "1 GB"},
        {3221225472LL, "3 GB"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(GF_FormatSize(c.bytes), c.text) << c.bytes;

    // Rates use decimal units. Kbps rounds up and uses commas (1001 bps gives "2 Kbps"), Mbps
    // starts at 10^6 and Gbps at 10^9, and negatives read 0.
    const struct {
        int64_t bps;
        const char* text;
    } rates[] = {
        {0, "0 Kbps"},          {-1, "0 Kbps"},
        {1, "1 Kbps"},          {1001, "2 Kbps"},
        {999999, "1,000 Kbps"}, {1000000, "1 Mbps"},
        {12500000, "12 Mbps"},  {999999999, "1000 Mbps"},
        {1000000000, "1 Gbps"}, {2600000000LL, "3 Gbps"},
    };
    for (const auto& c : rates)
        EXPECT_EQ(GF_FormatBitRate(c.bps), c.text) << c.bps;

    // Under an hour, minutes and seconds are shown; from 3600 s hours are added, with no two-digit
    // cap. Negative input reads as zero.
    const struct {
        int64_t s;
        const char* text;
    } durations[] = {
        {0, "00m 00s"},        {65, "01m 05s"},          {3599, "59m 59s"}, {3600, "01h 00m 00s"},
        {3725, "01h 02m 05s"}, {360000, "100h 00m 00s"}, {-3, "00m 00s"},
    };
    for (const auto& c : durations)
        EXPECT_EQ(GF_FormatDuration(c.s), c.text) << c.s;
}

TEST(TransferFormat, LongPathPrefix) {
    const struct {
        const char* plain;
        const char* prefixed;
    } cases[] = {
        {"C:\\Users\\a.txt", "\\\\?\\C:\\Users\\a.txt"},
        {"\\\\server\\share\\f", "\\\\?\\UNC\\server\\share\\f"},
        {"", "\\\\?\\"},
    };
    // Drive paths get "\\?\" in front, UNC paths become "\\?\UNC\" plus the server part, and
    // removal undoes both.
    for (const auto& c : cases) {
        EXPECT_EQ(GF_AddLongPathPrefix(c.plain), c.prefixed);
        EXPECT_EQ(GF_RemoveLongPathPrefix(c.prefixed), c.plain);
    }
    // Already prefixed paths are not prefixed twice; plain ones are left alone.
    EXPECT_EQ(GF_AddLongPathPrefix("\\\\?\\C:\\x"), "\\\\?\\C:\\x");
    EXPECT_EQ(GF_RemoveLongPathPrefix("C:\\x"), "C:\\x");
}

}  // namespace
}  // namespace orvane
