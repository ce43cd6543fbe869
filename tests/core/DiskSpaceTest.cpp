/*
 * Checks how byte counts are put into words, and that free space is read from a real folder but
 * not from a missing one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/DiskSpace.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;

TEST(FormatByteCount, DecimalUnitsWithTheirDecimals) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Kilobytes are whole, megabytes take up to one decimal and gigabytes two, without trailing
    // zeros. The unit is chosen after rounding: 999'960'000 would read 1000.0 MB and becomes 1 GB.
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // rounds to 1000 KB: shown in the next unit
        {1'234'567, "1.2 MB"},
        {120'000'000, "120 MB"},
        {100'000'000, "100 MB"},
        {1'500'000, "1.5 MB"},
        {999'960'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'200'000'000, "1.2 GB"},
        {5'000'000'000'000, "5 TB"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatByteCount(c.bytes), c.text) << c.bytes;
}

TEST(AvailableBytes, ReadsAVolumeAndRefusesAMissingPath) {
    test::TempDir dir;
    const auto free = availableBytes(dir.path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GE(*free, 0);
    // The parent is missing as well.
    EXPECT_FALSE(availableBytes(dir / "missing" / "deeper").has_value());
}
