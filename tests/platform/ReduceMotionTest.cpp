/*
 * Checks how GNOME's enable-animations text becomes a reduce-motion answer, which is its inverse:
 * "false" gives true, with surrounding whitespace ignored.
 */
#include <gtest/gtest.h>

#include "platform/ReduceMotion.hpp"

using namespace zarid;

TEST(ReduceMotion, ReadsGnomesEnableAnimations) {
    EXPECT_EQ(ReduceMotion::fromGnomeEnableAnimations("false\n"), true);
    EXPECT_EQ(ReduceMotion::fromGnomeEnableAnimations("true\n"), false);
    EXPECT_EQ(ReduceMotion::fromGnomeEnableAnimations(" true"), false);
    // Anything else says nothing: animations stay on.
    EXPECT_EQ(ReduceMotion::fromGnomeEnableAnimations(""), std::nullopt);
    // An error message in place of the value gives no answer, not false.
    EXPECT_EQ(ReduceMotion::fromGnomeEnableAnimations("No such schema"), std::nullopt);
}
