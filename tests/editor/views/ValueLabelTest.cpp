// The click-to-edit value label's rules under the C locale and a comma
// locale, and one editing session of its controller.
#include "editor/views/ValueLabelController.hpp"
#include "editor/views/ValueLabelLogic.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace zarid;

namespace {

// Both locales are named outright instead of using the default one, so the expected separators do
// not depend on the machine that runs the tests.
const QLocale kC = QLocale::c();
const QLocale kComma(QLocale::German, QLocale::Germany);

// The arguments are lower limit, upper limit, step, format and locale. The step also sets the
// decimals shown: 0.01 gives "+0.50" here, while the step of 1 in contrast() gives "+25" for 25.1.
ValueLabelLogic exposure(const QLocale& l = kC) { return {-2, 2, 0.01, ValueLabelFormat::bipolarDecimal, l}; }
ValueLabelLogic contrast(const QLocale& l = kC) { return {-100, 100, 1, ValueLabelFormat::bipolarDecimal, l}; }
ValueLabelLogic zoom() { return {10, 1000, 1, ValueLabelFormat::percent, kC}; }

} // namespace

TEST(ValueLabelLogic, DisplayText) {
    struct Case {
        ValueLabelLogic logic;
        double value;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round away from zero, so 24.5 shows as "+25" and -24.5 as "-25". Zero has a plus only
    // when decimals are shown, and negative zero reads the same as zero. A value that is not
    // finite shows as empty text.
    const Case cases[] = {
        {exposure(), 0.5, "+0.50"},   {exposure(), 0, "+0.00"},      {exposure(), -0.0, "+0.00"},
        {exposure(), -1.25, "-1.25"}, {exposure(), -0.35, "-0.35"},  {exposure(kComma), 0.5, "+0,50"},
        {contrast(), 25, "+25"},      {contrast(), 0, "0"},          {contrast(), -25, "-25"},
        {contrast(), 24.5, "+25"},    {contrast(), -24.5, "-25"},    {contrast(), 25.1, "+25"},
        {contrast(kComma), 15, "+15"}, {zoom(), 100, "100%"},        {zoom(), 99.5, "100%"},
        {zoom(), 150, "150%"},        {exposure(), nan, ""},         {contrast(), INFINITY, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.logic.displayText(c.value), QString::fromUtf8(c.text)) << c.text;
    // The text to edit loses the surrounding white space, the plus and the percent sign, which
    // leaves a plain number in the field.
    EXPECT_EQ(ValueLabelLogic::editingText(QStringLiteral(" +0.50\t")), QStringLiteral("0.50"));
    EXPECT_EQ(ValueLabelLogic::editingText(QStringLiteral("150%")), QStringLiteral("150"));
}

TEST(ValueLabelLogic, TypingFilter) {
    struct Case {
        ValueLabelLogic logic;
        const char* typed;
        int caret;
        const char* kept; // nullptr = already clean
        int keptCaret;
    };
    // Only a leading minus and the first separator survive, and the text is cut at eight
    // characters. The caret keeps its old index unless the cleaned text is shorter: in "--1.2.3"
    // it moves from 7 to 5, the length of "-1.23", while in "1-2" it stays at 2 although a
    // character before it was dropped. Zoom, with whole steps and a lower limit of 10, takes
    // neither a separator nor a minus.
    const Case cases[] = {
        {exposure(), "--1.2.3", 7, "-1.23", 5},
        {exposure(), "1-2", 2, "12", 2},
        {exposure(), "1,5", 3, "15", 2},         // a comma is no separator under the C locale
        {exposure(kComma), "1,5", 3, nullptr, 0},
        {exposure(kComma), "1,5.2", 5, "1,52", 4}, // the first of either separator wins
        {exposure(), "+1 a", 4, "1", 1},
        {zoom(), "1a5%0", 5, "150", 3},
        {zoom(), "1.5", 3, "15", 2},
        {zoom(), "-15", 1, "15", 1},
        {exposure(), "123456789", 9, "12345678", 8},
        {exposure(), "12x45", 3, "1245", 3},       // the caret stays where it was noted
        {exposure(), "-0.5", 2, nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto f = c.logic.filter(QString::fromUtf8(c.typed), c.caret);
        // An empty result means the text can stay as typed, so there is nothing to dereference and
        // the case ends here.
        if (!c.kept) {
            EXPECT_FALSE(f) << c.typed;
            continue;
        }
        ASSERT_TRUE(f) << c.typed;
        EXPECT_EQ(f->text, QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(f->caret, c.keptCaret) << c.typed;
    }
}

TEST(ValueLabelLogic, Commit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ValueLabelLogic logic;
        const char* text;
        double current;
        std::optional<double> written;
    };
    // A typed number is snapped to the step and held within the limits, so for exposure 1.234
    // becomes 1.23 and 7 becomes 2. A step of 0 turns snapping off, and 1.234 stays whole. Text
    // without a number writes nothing, and neither does a result equal to the current value. Under
    // the comma locale a point is accepted as well as a comma.
    const Case cases[] = {
        {exposure(), "1.234", 0, 1.23},
        {exposure(), "7", 0, 2},
        {exposure(), "-250", 0, -2},
        {contrast(), "-250", 0, -100},
        {exposure(), "", 0.5, std::nullopt},
        {exposure(), "-", 0.5, std::nullopt},
        {exposure(), ".", 0.5, std::nullopt},
        {exposure(), "abc", 0.5, std::nullopt},
        {exposure(), "0.5", 0.5, std::nullopt},    // equal: no write
        {exposure(), "+0.50", 0.5, std::nullopt},  // the display form parses
        {exposure(kComma), "1,5", 0, 1.5},
        {exposure(kComma), "1.5", 0, 1.5},
        {exposure(kComma), "+0,50", 0.5, std::nullopt},
        {contrast(), "+25", 25.1, 25},              // the displayed text commits the rounded value
        {ValueLabelLogic(-10, 10, 0, ValueLabelFormat::bipolarDecimal, kC), "1.234", 0, 1.234},
        {zoom(), "5", 100, 10},
        {zoom(), "2000", 100, 1000},
        {exposure(), "0.3", nan, 0.3},               // a typed number replaces a value that is not finite
    };
    for (const auto& c : cases) {
        const auto w = c.logic.commit(QString::fromUtf8(c.text), c.current);
        // Whether a write happens at all is settled first, so both optionals hold a value when
        // they are dereferenced below.
        ASSERT_EQ(w.has_value(), c.written.has_value()) << c.text;
        if (w) {
            // Snapped values such as 1.23 have no exact binary form, so a tiny tolerance is
            // allowed instead of asking for identical bits.
            EXPECT_NEAR(*w, *c.written, 1e-12) << c.text;
        }
    }
}

TEST(ValueLabelLogic, ArrowSteps) {
    struct Case {
        ValueLabelLogic logic;
        double current;
        bool up, alt;
        std::optional<double> written;
    };
    // An arrow moves by one step and Alt by a tenth of it: 0.5 + 0.01 / 10 gives 0.501. At a limit
    // the value cannot move, so nothing is written. A step of 0 or less counts as 1, which is why
    // Alt-down from 0 gives -0.1.
    const Case cases[] = {
        {exposure(), 1.99, true, false, 2.0},
        {exposure(), 2.0, true, false, std::nullopt},
        {exposure(), 0.5, true, true, 0.501},
        {exposure(), -2.0, false, false, std::nullopt},
        {contrast(), 25, true, true, 25.1},  // not snapped
        {contrast(), 25, false, false, 24},
        {ValueLabelLogic(-10, 10, 0, ValueLabelFormat::bipolarDecimal, kC), 0, true, false, 1},
        {ValueLabelLogic(-10, 10, -1, ValueLabelFormat::bipolarDecimal, kC), 0, false, true, -0.1},
    };
    for (const auto& c : cases) {
        const auto w = c.logic.arrowStep(c.current, c.up, c.alt);
        ASSERT_EQ(w.has_value(), c.written.has_value()) << c.current;
        if (w) {
            EXPECT_NEAR(*w, *c.written, 1e-12) << c.current;
        }
    }
}

namespace {

// Plays the part of the code that holds the bound value: it counts beforeEdit and valueEdited and
// hands each edited value back through setValue. The lambdas capture this, so an Owner has to stay
// where it was built.
struct Owner {
    ValueLabelController label;
    int hooks = 0;
    int writes = 0;
    Owner(double lower, double upper, double step, double value) {
        label.setLocale(kC);
        label.setLower(lower);
        label.setUpper(upper);
        label.setStep(step);
        // The starting value is set before the signals are connected, so the counters see only
        // what the test itself does.
        label.setValue(value);
        QObject::connect(&label, &ValueLabelController::beforeEdit, [this] { ++hooks; });
        QObject::connect(&label, &ValueLabelController::valueEdited, [this](double v) {
            ++writes;
            label.setValue(v);
        });
    }
};

} // namespace

TEST(ValueLabelController, ReturnCommitsOnceAndEscapeWritesNothing) {
    Owner o(-100, 100, 1, 0);
    EXPECT_EQ(o.label.beginEditing(), QStringLiteral("0"));
    o.label.commitAndFinish(QStringLiteral("40"));
    // The field also loses focus when Return ends the editing, and it reports the same text again.
    // The commit has already closed the session, so hooks and writes both stay at 1.
    o.label.focusLost(QStringLiteral("40")); // the end of editing after Return
    EXPECT_EQ(o.label.value(), 40);
    EXPECT_EQ(o.hooks, 1);
    EXPECT_EQ(o.writes, 1);
    EXPECT_FALSE(o.label.editing());

    // An Alt-arrow leaves 25.1 shown as +25; Escape then ends editing and
    // the focus loss that follows writes nothing.
    Owner a(-100, 100, 1, 25);
    a.label.beginEditing();
    // The returned text is the rounded display form, while the value keeps the tenth. Committing
    // that text would write 25 and lose it, so leaving with Escape must not commit.
    EXPECT_EQ(a.label.arrow(true, true), QStringLiteral("+25"));
    EXPECT_DOUBLE_EQ(a.label.value(), 25.1);
    a.label.cancel();
    // The text differs from the value on purpose: if the focus loss still committed after cancel,
    // the value would become 99. The single hook counted below comes from the arrow.
    a.label.focusLost(QStringLiteral("99"));
    EXPECT_DOUBLE_EQ(a.label.value(), 25.1);
    EXPECT_EQ(a.hooks, 1);
    EXPECT_EQ(a.label.displayText(), QStringLiteral("+25"));

    // Committing the bound value writes nothing and calls no hook.
    Owner e(-2, 2, 0.01, 0.5);
    e.label.beginEditing();
    // "0.50" parses to the bound 0.5, so there is no change to announce, and beforeEdit stays
    // silent along with valueEdited.
    e.label.commitAndFinish(QStringLiteral("0.50"));
    EXPECT_EQ(e.hooks, 0);
    EXPECT_EQ(e.writes, 0);
}
