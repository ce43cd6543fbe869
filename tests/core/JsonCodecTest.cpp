/*
 * Pins down the exact JSON and number formats that the codecs read and write, mostly by comparing
 * whole output strings. Encoders build a Json value that write turns into text, while decoders
 * take the result of parse, so a typical check runs one direction or both. Bad input has two
 * outcomes: the plain text parsers return an empty result, and the JSON readers throw DecodeError.
 * Tables of cases are streamed into the failure message, so a broken row can be told from its
 * neighbours.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "core/Json.hpp"
#include "core/Numbers.hpp"

using namespace zarid;
using namespace zarid::json;

// The count starts at 2001-01-01T00:00:00Z, which is Unix time 978307200, so that Unix value must
// come out as 0. The encoded form is a bare JSON number, with no decimal point when the value is
// whole.
TEST(DateCodec, LocalFileDatesAreSecondsSince2001) {
    EXPECT_EQ(Date::fromUnix(978307200).secondsSince2001, 0);
    EXPECT_EQ(write(encodeDate(Date{0.25})), "0.25");
    EXPECT_EQ(write(encodeDate(Date{789000000})), "789000000");
    // Integers and doubles both read, the fraction kept.
    EXPECT_DOUBLE_EQ(decodeDate(parse("789000000")).secondsSince2001, 789000000);
    EXPECT_DOUBLE_EQ(decodeDate(parse("789000000.125")).secondsSince2001, 789000000.125);
    // A negative count is a moment before 2001, here one and a half seconds before it.
    EXPECT_DOUBLE_EQ(decodeDate(parse("-1.5")).secondsSince2001, -1.5);
    // The two date forms stay apart: decodeDate takes numbers only, and an ISO text has to go
    // through parseIso8601.
    EXPECT_THROW(decodeDate(parse("\"2024-01-01\"")), DecodeError);
}

TEST(DateCodec, Iso8601ReadsEveryFractionLengthAndOffset) {
    struct Case {
        const char* text;
        double unix;
    };
    // The first rows name the same second with fractions of zero to nine digits, including a bare
    // point. An offset is subtracted to reach UTC: 12:20:30+02:00 and 05:50:30-04:30 are both
    // 10:20:30Z. The offset may come without its colon or its minutes, and a space may stand in
    // for the T.
    const Case cases[] = {
        {"2024-03-05T10:20:30Z", 1709634030},
        {"2024-03-05T10:20:30.Z", 1709634030},
        {"2024-03-05T10:20:30.5Z", 1709634030.5},
        {"2024-03-05T10:20:30.12Z", 1709634030.12},
        {"2024-03-05T10:20:30.123Z", 1709634030.123},
        {"2024-03-05T10:20:30.123456Z", 1709634030.123456},
        {"2024-03-05T10:20:30.123456789Z", 1709634030.123456789},
        {"2024-03-05T10:20:30+00:00", 1709634030},
        {"2024-03-05T12:20:30+02:00", 1709634030},
        {"2024-03-05T05:50:30-04:30", 1709634030},
        {"2024-03-05T12:20:30+0200", 1709634030},
        {"2024-03-05 10:20:30.5+00", 1709634030.5},
        {"2000-02-29T00:00:00Z", 951782400},
        {"2001-01-01T00:00:00Z", 978307200},
    };
    for (const auto& c : cases) {
        auto d = parseIso8601(c.text);
        ASSERT_TRUE(d) << c.text;
        // Doubles near 1.7e9 lie about 2.4e-7 apart, so the ninth fraction digit cannot survive
        // and the comparison needs a tolerance.
        EXPECT_NEAR(d->unixTime(), c.unix, 1e-6) << c.text;
    }
}

TEST(DateCodec, Iso8601RefusesMalformedTexts) {
    // Besides broken syntax, this covers fields out of range: month 13, 29 February in a year that
    // is not a leap year, hour 24 and an offset of 25 hours. Text left over after the zone also
    // refuses the whole string.
    const char* bad[] = {
        "",
        "2024-03-05",
        "2024-03-05T10:20:30",            // no zone
        "2024-03-05T10:20:30.1234567890Z", // ten fraction digits
        "2024-13-05T10:20:30Z",
        "2023-02-29T10:20:30Z",
        "2024-03-05T24:00:00Z",
        "2024-03-05T10:20:30+25:00",
        "2024-03-05T10:20:30Zjunk",
        "2024/03/05T10:20:30Z",
    };
    for (const char* s : bad) EXPECT_FALSE(parseIso8601(s)) << s;
}

TEST(DateCodec, Iso8601WritesUtcWithRoundedFraction) {
    EXPECT_EQ(formatIso8601(Date::fromUnix(1709634030.1235), 3), "2024-03-05T10:20:30.124Z");
    // Rounding must carry into the seconds: .9996 at three digits becomes 1.000, so 30 turns into
    // 31 instead of printing a four-digit fraction.
    EXPECT_EQ(formatIso8601(Date::fromUnix(1709634030.9996), 3), "2024-03-05T10:20:31.000Z");
    // With zero digits the decimal point goes too, not just the digits.
    EXPECT_EQ(formatIso8601(Date::fromUnix(1709634030), 0), "2024-03-05T10:20:30Z");
    EXPECT_EQ(formatIso8601(Date{0}, 3), "2001-01-01T00:00:00.000Z");
    auto back = parseIso8601(formatIso8601(Date{700000000.25}, 6));
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->secondsSince2001, 700000000.25, 1e-6);
}

TEST(UuidCodec, UpperCaseOutEitherCaseIn) {
    const auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(write(encodeUuid(*lower)), "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"");
    EXPECT_EQ(lower->toLowerString(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // In order: empty, without hyphens, one digit short, a letter that is not hexadecimal, and an
    // underscore where the last hyphen belongs.
    for (const char* bad : {"", "e621e1f8c36c495a93fc0c247a3e6e5f", "e621e1f8-c36c-495a-93fc-0c247a3e6e5", "g621e1f8-c36c-495a-93fc-0c247a3e6e5f",
                            "e621e1f8-c36c-495a-93fc_0c247a3e6e5f"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    EXPECT_THROW(decodeUuid(parse("\"nope\"")), DecodeError);
    const Uuid r = Uuid::random();
    // The high four bits of byte 6 hold the UUID version, and 4 marks a random one.
    EXPECT_EQ(r.bytes[6] >> 4, 4);
    EXPECT_EQ(*Uuid::parse(r.toString()), r);
}

TEST(JsonWrite, SlashesEscapedAndBothFormsRead) {
    // Escaping the slash is optional in JSON, so both spellings must read back as the same string.
    // Changing the default of write would change the bytes of its output, though not their
    // meaning.
    Json v = {{"path", "/a/b.jpg"}};
    EXPECT_EQ(write(v), R"({"path":"\/a\/b.jpg"})");
    EXPECT_EQ(write(v, {.pretty = false, .sortedKeys = true, .escapeSlashes = false}), R"({"path":"/a/b.jpg"})");
    EXPECT_EQ(parse(R"({"path":"\/a\/b.jpg"})")["path"], "/a/b.jpg");
    EXPECT_EQ(parse(R"({"path":"/a/b.jpg"})")["path"], "/a/b.jpg");
}

TEST(JsonWrite, NumbersAndPrettyForm) {
    Json v = {{"b", 3.0}, {"a", Json::array({1, 0.1, -2.5})}, {"c", "x\n\"y\"\x01"}};
    EXPECT_EQ(write(v), R"({"a":[1,0.1,-2.5],"b":3,"c":"x\n\"y\"\u0001"})");
    // The pretty form puts a space on both sides of the colon and indents by two, while an empty
    // object stays on one line.
    EXPECT_EQ(write(Json{{"k", Json::array({1})}, {"e", Json::object()}}, {.pretty = true}),
              "{\n  \"e\" : {},\n  \"k\" : [\n    1\n  ]\n}");
}

TEST(JsonWrite, NonFiniteNumbersAreRefused) {
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        // JSON has no spelling for infinity or NaN. The refusal is checked when a number is made,
        // when a finished value is written, and through a geometry encoder, so a value that skips
        // number is still caught by write.
        EXPECT_THROW(number(bad), EncodeError);
        EXPECT_THROW(write(Json{{"x", bad}}), EncodeError);
        EXPECT_THROW(encodePoint({bad, 0}), EncodeError);
    }
    // A number too large for a double reads as infinity and is refused too.
    EXPECT_THROW(requireDouble(parse(R"({"x":1e999})"), "x"), DecodeError);
}

TEST(JsonRead, RequiredKeysAreStrict) {
    const Json o = parse(R"({"i":3,"d":2.5,"s":"t","b":true,"n":null,"f":3.0,"h":3.5})");
    EXPECT_EQ(requireInt(o, "i"), 3);
    EXPECT_EQ(requireInt(o, "f"), 3); // an integral double is an integer
    EXPECT_DOUBLE_EQ(requireDouble(o, "i"), 3);
    EXPECT_EQ(requireString(o, "s"), "t");
    EXPECT_TRUE(requireBool(o, "b"));
    // Pairs a key of the object above with the reader that must refuse it.
    struct Bad {
        const char* key;
        int kind; // 0 int, 1 string, 2 bool, 3 double
    };
    // No value is converted to fit: null counts as wrong for a required key, 3.5 is not cut to 3,
    // and a bool is not taken as a number.
    const Bad bad[] = {{"missing", 0}, {"n", 0}, {"s", 0}, {"h", 0}, {"i", 1}, {"n", 1},
                       {"i", 2},       {"s", 3}, {"n", 3}, {"b", 3}};
    for (const auto& c : bad) {
        EXPECT_THROW(
            {
                switch (c.kind) {
                case 0: requireInt(o, c.key); break;
                case 1: requireString(o, c.key); break;
                case 2: requireBool(o, c.key); break;
                default: requireDouble(o, c.key); break;
                }
            },
            DecodeError)
            << c.key << " as kind " << c.kind;
    }
    // Optional: missing and null are absent, a wrong type still fails.
    EXPECT_FALSE(optionalInt(o, "missing"));
    EXPECT_FALSE(optionalInt(o, "n"));
    EXPECT_THROW(optionalInt(o, "s"), DecodeError);
    // An array where an object is expected must also end in DecodeError, like a missing key.
    EXPECT_THROW(requireInt(parse("[1]"), "i"), DecodeError);
}

TEST(JsonRead, MalformedTextFails) {
    // The last three are a trailing comma, a cut-off literal and text after a complete value;
    // parse must use up its whole input.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1}x"}) EXPECT_THROW(parse(bad), DecodeError) << bad;
}

TEST(EnumCodec, OneKeyObjects) {
    // A case without values still carries an empty object as its payload, so a reader finds the
    // same shape for every case here.
    EXPECT_EQ(write(enumObject("overwrite")), R"({"overwrite":{}})");
    EXPECT_EQ(write(enumObject("fixed", Json{{"_0", 3}, {"_1", 2}})), R"({"fixed":{"_0":3,"_1":2}})");
    auto [name, payload] = enumCase(parse(R"({"export":{"targetFolder":"x"}})"));
    EXPECT_EQ(name, "export");
    EXPECT_EQ(payload["targetFolder"], "x");
    // No key, two keys, and values that are not objects at all must give one and the same message.
    // The try block is there because EXPECT_THROW checks the type of an exception but not its
    // text.
    for (const char* bad : {"{}", R"({"a":{},"b":{}})", "[]", "\"free\""}) {
        try {
            enumCase(parse(bad));
            ADD_FAILURE() << bad;
        } catch (const DecodeError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << bad;
        }
    }
}

TEST(GeometryCodec, PointsAndRectanglesAreArrays) {
    EXPECT_EQ(write(encodePoint({1.5, -2})), "[1.5,-2]");
    EXPECT_EQ(write(encodeRect({{1, 2}, {30, 40.5}})), "[[1,2],[30,40.5]]");
    EXPECT_EQ(decodeRect(parse("[[1,2],[30,40.5]]")), (Rect{{1, 2}, {30, 40.5}}));
    EXPECT_EQ(decodePoint(parse("[0.25, 7]")), (Point{0.25, 7}));
    // Every text goes through decodeRect, so even a pair of numbers is wrong here, as each half
    // must itself be a pair. Any exception type passes this check.
    for (const char* bad : {"[1]", "[1,2,3]", "{\"x\":1,\"y\":2}", "[1,\"2\"]", "[[1,2],[3]]"})
        EXPECT_ANY_THROW(decodeRect(parse(bad)).size) << bad;
    EXPECT_THROW(decodePoint(parse("[1,null]")), DecodeError);
}

TEST(Numbers, RoundHalfAwayFromZero) {
    struct Case {
        double v;
        int decimals;
        const char* text;
    };
    // Ties are judged on the decimal value, not the binary one: 1.005 is stored slightly below
    // 1.005, yet two decimals must give 1.01. A result that rounds to zero loses its minus sign,
    // so -0.04 gives 0.0, and 9.96 carries over to 10.0.
    const Case cases[] = {
        {0.5, 0, "1"},    {-0.5, 0, "-1"}, {2.5, 0, "3"},     {0.25, 1, "0.3"}, {0.35, 1, "0.4"},  {-0.35, 1, "-0.4"},
        {1.005, 2, "1.01"}, {2.675, 2, "2.68"}, {-0.04, 1, "0.0"}, {9.96, 1, "10.0"}, {123, 2, "123.00"}, {1e-7, 3, "0.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals), c.text) << c.v << " " << c.decimals;
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_DOUBLE_EQ(roundTo(1.25, 1), 1.3);
}

TEST(Numbers, CLocaleUnderAnyProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, so the name is
    // copied before the locale changes.
    const std::string saved = previous ? previous : "C";
    // German writes a decimal comma, so code that follows the process locale would misread 1.5. A
    // failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    EXPECT_EQ(parseDouble("1.5"), 1.5);
    EXPECT_FALSE(parseDouble("1,5"));
    EXPECT_EQ(parseInt("+42"), 42);
    EXPECT_FALSE(parseInt("4x"));
    // One sign at most, no surrounding spaces, and none of the hexadecimal, nan or inf forms that
    // the C function strtod accepts.
    for (const char* bad : {"+-5", "++5", "-+5", "+", "", " 5", "5 ", "0x10", "nan", "inf"}) {
        EXPECT_FALSE(parseDouble(bad)) << bad;
        EXPECT_FALSE(parseInt(bad)) << bad;
    }
    EXPECT_EQ(parseDouble("-5"), -5.0);
    EXPECT_EQ(parseDouble("+.5"), 0.5);
    EXPECT_EQ(formatFixed(1234.5, 1), "1234.5");
    EXPECT_EQ(formatShortest(0.1), "0.1");
    EXPECT_EQ(write(Json{{"x", 2.5}}), R"({"x":2.5})");
    EXPECT_DOUBLE_EQ(parse(R"({"x":2.5})")["x"].get<double>(), 2.5);
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // use EXPECT, which carries on after a failure, so this line is still reached.
    std::setlocale(LC_ALL, saved.c_str());
}
