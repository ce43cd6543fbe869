// Where an alert's keyboard focus starts and where Tab moves it.
#include "ui/AlertFocus.hpp"

#include <gtest/gtest.h>

using namespace zarid;
using S = AlertButtonStyle;

// The cases fit one rule: the focus starts on the first button that is not secondary, or at 0 when
// there is none. In {secondary, danger, primary} danger at 1 comes before primary at 2, so the
// answer is 1. An empty list also gives 0, so the result does not prove that a button exists.
TEST(AlertFocus, DefaultIndex) {
    EXPECT_EQ(AlertFocus::defaultIndex({S::danger, S::secondary}), 0);
    EXPECT_EQ(AlertFocus::defaultIndex({S::secondary, S::secondary}), 0);
    EXPECT_EQ(AlertFocus::defaultIndex({S::secondary, S::danger, S::primary}), 1);
    EXPECT_EQ(AlertFocus::defaultIndex({S::secondary, S::primary}), 1);
    EXPECT_EQ(AlertFocus::defaultIndex({}), 0);
}

// With no current focus the step is taken from the default index: {secondary, primary} defaults to
// 1, so Tab wraps round to 0 and Shift-Tab steps back to 0.
TEST(AlertFocus, TabCycleTable) {
    struct Case {
        const char* name;
        std::vector<S> styles;
        std::optional<int> current;
        bool backwards;
        std::optional<int> expected;
    };
    const std::vector<Case> cases = {
        {"delete to cancel", {S::danger, S::secondary}, 0, false, 1},
        {"cancel back to delete", {S::danger, S::secondary}, 1, false, 0},
        {"shift-tab from delete", {S::danger, S::secondary}, 0, true, 1},
        {"three: B to C", {S::secondary, S::danger, S::primary}, 1, false, 2},
        {"three: C wraps to A", {S::secondary, S::danger, S::primary}, 2, false, 0},
        {"three: shift-tab A wraps to C", {S::secondary, S::danger, S::primary}, 0, true, 2},
        {"no focus: tab from default", {S::secondary, S::primary}, std::nullopt, false, 0},
        {"no focus: shift-tab from default", {S::secondary, S::primary}, std::nullopt, true, 0},
        {"single button stays", {S::primary}, 0, false, 0},
        {"no buttons", {}, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlertFocus::next(c.styles, c.current, c.backwards), c.expected);
    }
}

// An unknown name falls back to secondary instead of failing.
TEST(AlertFocus, StyleNames) {
    EXPECT_EQ(alertButtonStyleFromName("primary"), S::primary);
    EXPECT_EQ(alertButtonStyleFromName("danger"), S::danger);
    EXPECT_EQ(alertButtonStyleFromName("secondary"), S::secondary);
    EXPECT_EQ(alertButtonStyleFromName("other"), S::secondary);
}
