// Hex texts to colours and back.
#include "ui/ColorHex.hpp"

#include "core/Log.hpp"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zarid;

namespace {

// Captures log lines while it lives.
struct LogCapture {
    // Each entry is one string, "E " for an error and "? " for any other level, then the category,
    // a space and the message, so a single comparison checks all three.
    std::vector<std::string> lines;
    LogCapture() {
        // The sink keeps a pointer to this object, so a capture must stay where it was built and
        // must not be copied.
        log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
            lines.push_back(std::string(level == log::Level::Error ? "E " : "? ") + std::string(category) + " " +
                            std::string(message));
        });
    }
    // Detaches the lambda before its `this` pointer dangles; a later log call would otherwise
    // write into a dead vector.
    ~LogCapture() { log::setSink(nullptr); }
};

} // namespace

TEST(ColorHex, ParsesTable) {
    struct Case {
        const char* text;
        std::optional<RgbComponents> expected;
    };
    // The middle byte is 0x9F, which is 9 × 16 + 15 = 159, hence 159 / 255.
    const RgbComponents amber{1.0, 159 / 255.0, 0.0};
    const std::vector<Case> cases = {
        {"#FF9F00", amber},
        {"FF9F00", amber},
        {"ff9f00", amber},
        {"##FF9F00#", amber},
        {"000000", RgbComponents{0, 0, 0}},
        {"FFFFFF", RgbComponents{1, 1, 1}},
        {"#1c1C1c", RgbComponents{28 / 255.0, 28 / 255.0, 28 / 255.0}},
        {"FFF", std::nullopt},
        {"FF9F00AA", std::nullopt},
        {"FF9G00", std::nullopt},
        {" FF9F00", std::nullopt},
        {"FF9F00 ", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"F#F9F00", std::nullopt},
        {"+F9F00", std::nullopt},
        {"0xFF9F", std::nullopt},
        // Non-ASCII digits never count as hex digits.
        {"FF9F0\xD9\xA0", std::nullopt},
        {"\xEF\xBC\xA6\xEF\xBC\xA6\x39\x46\x30\x30", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Built anew for each case, so a line logged by one text can't be counted against the
        // next.
        LogCapture capture;
        const auto got = hexComponents(c.text);
        EXPECT_EQ(got, c.expected);
        if (c.expected) {
            EXPECT_TRUE(capture.lines.empty());
        } else {
            // Fatal on purpose: the next line reads lines[0], which doesn't exist if nothing was
            // logged.
            ASSERT_EQ(capture.lines.size(), 1u);
            EXPECT_EQ(capture.lines[0], std::string("E Theme.Color Invalid hex string: ") + c.text);
        }
    }
}

TEST(ColorHex, ConstructorFallsBackToWhite) {
    LogCapture capture;
    EXPECT_EQ(rgbFromHex("FF9G00"), (RgbComponents{1, 1, 1}));
    // Counted before the valid text below is parsed, so the one line belongs to the bad text.
    EXPECT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(rgbFromHex("#000000"), (RgbComponents{0, 0, 0}));
}

TEST(ColorHex, FormatsTable) {
    struct Case {
        RgbComponents color;
        const char* expected;
    };
    // Each component is scaled by 255, rounded and clamped: 0.49 / 255 scales back to 0.49 and
    // gives 00, while 1.7 would be 433.5 and ends at FF.
    const std::vector<Case> cases = {
        {rgbFromHex("ff9f00"), "FF9F00"},
        {{0.5, 0.5, 0.5}, "808080"},        // 127.5 rounds up to 128
        {{0.49 / 255, 0, 1}, "0000FF"},
        {{-0.2, 1.7, 0.0}, "00FF00"},       // clamped to 0…255
        {{1.0 / 255 * 2.5, 0, 0}, "030000"}, // 2.5 rounds away from zero
        {rgbFromHex("1C1C1C"), "1C1C1C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(toHex(c.color), std::optional<std::string>(c.expected));
    }
}

TEST(ColorHex, EveryByteRoundTrips) {
    for (int v = 0; v < 256; ++v) {
        char text[8];
        // The three bytes differ and mix letter case: v = 180 gives b4, 4B (75) and 5a (90), so
        // "b44B5a" goes in and "B44B5A" must come out. Six digits and the terminator fit in the 8
        // chars.
        std::snprintf(text, sizeof text, "%02x%02X%02x", v, 255 - v, v / 2);
        std::string upper = text;
        // toupper is only defined for unsigned char values and EOF, hence the cast.
        for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(toHex(rgbFromHex(text)), upper);
    }
}

TEST(ColorHex, NonFiniteComponentsGiveNothing) {
    LogCapture capture;
    // One NaN is enough to lose the whole colour, even though the other two components are valid.
    EXPECT_EQ(toHex({std::nan(""), 0, 0}), std::nullopt);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "E Theme.Color Color.toHex: unable to convert to sRGB");
}
