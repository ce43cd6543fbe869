#pragma once
// Small comparisons shared by the edit-model tests.
#include <gtest/gtest.h>

#include "core/Geometry.hpp"

namespace zarid::test {

inline void expectRectNear(const Rect& a, const Rect& b, double tol = 1e-9) {
    EXPECT_NEAR(a.origin.x, b.origin.x, tol);
    EXPECT_NEAR(a.origin.y, b.origin.y, tol);
    EXPECT_NEAR(a.size.width, b.size.width, tol);
    EXPECT_NEAR(a.size.height, b.size.height, tol);
}

} // namespace zarid::test
