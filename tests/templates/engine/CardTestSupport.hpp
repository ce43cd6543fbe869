#pragma once
// The card test fixture, which makes the card fonts available, and the
// generated inputs of CardFixtures.hpp.
#include <gtest/gtest.h>

#include <QRectF>

#include <cmath>

#include "support/QmlTestSupport.hpp"
#include "templates/engine/CardFixtures.hpp"
#include "ui/UiSetup.hpp"

namespace zarid::test {

// Whether two rectangles agree to within eps in position and size.
inline bool nearRect(const QRectF& a, const QRectF& b, double eps = 1e-3) {
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps &&
           std::abs(a.height() - b.height()) < eps;
}

class CardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        ui::registerFonts();
    }
};

} // namespace zarid::test
