/*
 * Checks the ordering used for file names, in which runs of digits compare as numbers and letter
 * case matters only as a tie-break, and then the masking and routing of log messages. The ordering
 * is tested once through a full sort and once pair by pair in both directions. The log test
 * changes an environment variable and the process-wide sink, and puts both back to unset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Log.hpp"
#include "core/NaturalCompare.hpp"

using zarid::naturalCompare;
using zarid::naturalLess;

TEST(NaturalCompare, SortsNamesAsPeopleRead) {
    const std::vector<std::string> expected = {
        "DSCF0001.JPG", "dscf2.jpg", "IMG_9.jpg", "IMG_10.jpg", "img_100.jpg",
        "IMG_100a.jpg", "photo 2.jpg", "photo 10.jpg", "Zebra.jpg", "zz.jpg", "Ähre.jpg",
    };
    std::vector<std::string> shuffled = expected;
    // Reversing and rotating gives a fixed disorder, so a failure repeats exactly. No two names
    // compare equal, which leaves only one correct result.
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 4, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(), naturalLess);
    EXPECT_EQ(shuffled, expected);
}

TEST(NaturalCompare, PairsAndTieBreaks) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"IMG_9", "IMG_10", -1},
        {"IMG_10", "img_100", -1},
        {"a", "B", -1},
        {"IMG_1", "img_1", -1}, // equal ignoring case: code points decide
        {"img_1", "IMG_1", 1},
        {"a01", "a1", -1}, // equal as numbers: code points decide
        {"a2", "a0010", -1},
        {"x", "x", 0},
        {"", "a", -1},
        {"a", "a.jpg", -1},
        {"99999999999999999999999", "100000000000000000000000", -1}, // beyond 64 bits
    };
    for (const auto& c : cases) {
        const int r = naturalCompare(c.a, c.b);
        // Only the sign of the result is compared, since its size carries no meaning here.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign; std::sort relies on an ordering that does not
        // contradict itself.
        const int back = naturalCompare(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(Log, PrivateValuesAreMaskedUnlessAskedFor) {
    ::unsetenv("ZARID_LOG_PRIVATE");
    EXPECT_EQ(zarid::log::priv("/home/me/a.jpg"), "<private>");
    ::setenv("ZARID_LOG_PRIVATE", "1", 1);
    // The variable is set after the first call and still takes effect, so priv must not keep an
    // earlier answer.
    EXPECT_EQ(zarid::log::priv("/home/me/a.jpg"), "/home/me/a.jpg");
    ::unsetenv("ZARID_LOG_PRIVATE");
    EXPECT_EQ(zarid::log::categoryName("PhotoLibrary"), "com.zarid.PhotoLibrary");

    std::vector<std::string> seen;
    // The sink gets the bare category, without the com.zarid. prefix that categoryName adds.
    zarid::log::setSink([&](zarid::log::Level, std::string_view cat, std::string_view msg) {
        seen.push_back(std::string(cat) + ":" + std::string(msg));
    });
    zarid::log::warning("RatingStore", "save failed");
    // The sink holds a reference to seen, so it has to be removed before that vector goes out of
    // scope.
    zarid::log::setSink(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"RatingStore:save failed"});
}
