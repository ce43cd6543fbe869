// Which wheel events over the filmstrip scroll it sideways, and how far.
#include <gtest/gtest.h>

#include "editor/FilmstripWheel.hpp"

using namespace zarid;

// An angle delta is divided by three, so 120 gives 40 and a fine wheel's 15 gives 5; eight small
// events scroll as far as one full notch. A pixel delta wins over the angle (12.5, not 33.3), and
// a touchpad that sends none gets an eighth of its angle, 100 / 8 = 12.5. Phased events and those
// with a sideways part give nullopt.
TEST(FilmstripWheel, RedirectStep) {
    const struct {
        const char* name;
        WheelInput input;
        std::optional<double> step;
    } cases[] = {
        {"notch up", {{0, 120}, {}, false, false, false}, 40},
        {"notch down", {{0, -120}, {}, false, false, false}, -40},
        {"two notches at once", {{0, 240}, {}, false, false, false}, 80},
        {"high-resolution wheel, an eighth notch", {{0, 15}, {}, false, false, false}, 5},
        {"precise pixel delta as it is", {{0, 100}, {0, 12.5}, false, false, false}, 12.5},
        {"touchpad without pixel delta", {{0, 100}, {}, false, true, false}, 12.5},
        {"phased scroll", {{0, 120}, {0, 10}, true, true, false}, std::nullopt},
        {"momentum (phased) going the other way", {{0, -120}, {}, true, false, false}, std::nullopt},
        {"horizontal with vertical", {{30, 120}, {}, false, false, false}, std::nullopt},
        {"horizontal pixel delta", {{0, 120}, {4, 10}, false, false, false}, std::nullopt},
        {"no movement", {{0, 0}, {}, false, false, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals themselves keeps a refused event (nullopt) apart from a step of
        // 0.
        EXPECT_EQ(filmstrip::redirectStep(c.input), c.step);
    }
}

// The step is subtracted from the offset and the result is held between 0 and content minus
// visible: 690 + 40 = 730 becomes 1000 - 300 = 700. With content 200 in a strip of 300 that upper
// end would be -100, so it has to be raised to 0.
TEST(FilmstripWheel, OffsetIsClamped) {
    const struct {
        double offset, step, content, visible, expected;
    } cases[] = {
        {100, 40, 1000, 300, 60},  // up: towards the first photos
        {100, -40, 1000, 300, 140}, // down: onwards
        {100, 12.5, 1000, 300, 87.5},
        {0, 40, 1000, 300, 0},      // at the first photo
        {690, -40, 1000, 300, 700}, // reaches the end
        {700, -40, 1000, 300, 700}, // stays at the end
        {0, -40, 200, 300, 0},      // narrower than the strip
        {0, 40, 200, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " step " << c.step);
        EXPECT_DOUBLE_EQ(filmstrip::scrolledOffset(c.offset, c.step, c.content, c.visible), c.expected);
    }
}
