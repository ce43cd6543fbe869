#pragma once
// The card test fixture, which makes the card fonts available, and the
// generated inputs of CardFixtures.hpp.
#include <gtest/gtest.h>

#include "support/QmlTestSupport.hpp"
#include "templates/engine/CardFixtures.hpp"
#include "ui/UiSetup.hpp"

namespace zarid::test {

class CardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        ui::registerFonts();
    }
};

} // namespace zarid::test
