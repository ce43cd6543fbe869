// PTP container headers, commands, little-endian readers and PTP strings.
#include "camera/PTPContainer.hpp"

#include <gtest/gtest.h>

using namespace zarid;

namespace {

// Takes ints so that literals such as 0xFF need no cast at the call; the low eight bits of each
// value are kept.
Bytes bytes(std::initializer_list<int> list) {
    Bytes out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

} // namespace

TEST(PTPContainer, CommandsCarryLengthTypeCodeAndZeroTransactionID) {
    // The parameter makes the container 12 + 4 = 16 bytes long, hence the leading 0x10, and its
    // value comes out low byte first as 8C D1 00 00.
    const std::uint32_t p[] = {0xD18C};
    EXPECT_EQ(PTPContainer::makeCommand(PTPOperation::setDevicePropValue, p),
              bytes({0x10, 0, 0, 0, 0x01, 0, 0x16, 0x10, 0, 0, 0, 0, 0x8C, 0xD1, 0, 0}));
    EXPECT_EQ(PTPContainer::makeCommand(PTPOperation::getDevicePropValue, p),
              bytes({0x10, 0, 0, 0, 0x01, 0, 0x15, 0x10, 0, 0, 0, 0, 0x8C, 0xD1, 0, 0}));
    EXPECT_EQ(PTPContainer::makeCommand(PTPOperation::getDevicePropValue, std::span<const std::uint32_t>()),
              bytes({0x0C, 0, 0, 0, 0x01, 0, 0x15, 0x10, 0, 0, 0, 0}));
    // The bytes within each field differ, so a wrong byte order or a swapped field would show. The
    // length is written as given: it need not match the 12 bytes that encoded() returns.
    const PTPContainer h{0x12345678, PTPContainer::ContainerType::event, 0xC001, 0xA1B2C3D4};
    EXPECT_EQ(h.encoded(), bytes({0x78, 0x56, 0x34, 0x12, 4, 0, 0x01, 0xC0, 0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(PTPContainer::decodeHeader(h.encoded()), h);
}

TEST(PTPContainer, HeadersNeedTwelveBytesAndAKnownType) {
    struct Case {
        Bytes input;
        bool hasHeader;
    };
    // The first case is one byte short of a header and the next two sit just outside the known
    // types 1 to 4. The last two show that decodeHeader does not compare the length field with the
    // input: 0xFFFF is accepted with 12 bytes.
    const Case cases[] = {
        {bytes({0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, 0, 0, 0}), false},            // 11 bytes
        {bytes({0x0C, 0, 0, 0, 0, 0, 0x01, 0x20, 0, 0, 0, 0}), false},         // type 0
        {bytes({0x0C, 0, 0, 0, 5, 0, 0x01, 0x20, 0, 0, 0, 0}), false},         // type 5
        {bytes({0xFF, 0xFF, 0, 0, 3, 0, 0x01, 0x20, 9, 9, 9, 9}), true},       // any length and ID
        {bytes({0x0C, 0, 0, 0, 3, 0, 0x01, 0x20, 0, 0, 0, 0, 1, 2, 3}), true}, // parameters ignored
    };
    for (const Case& c : cases) {
        const auto h = PTPContainer::decodeHeader(c.input);
        EXPECT_EQ(h.has_value(), c.hasHeader) << c.input.size();
        if (h) {
            EXPECT_EQ(h->type, PTPContainer::ContainerType::response);
            EXPECT_EQ(h->code, 0x2001);
        }
    }
}

TEST(PTPContainer, ReadersGiveZeroPastTheEnd) {
    EXPECT_EQ(readUInt16LE(bytes({0x34, 0x12}), 0), 0x1234);
    EXPECT_EQ(readUInt16LE(bytes({0x34}), 0), 0);
    EXPECT_EQ(readUInt16LE(bytes({0x34, 0x12}), 5), 0);
    // Offset 8 leaves three of the four bytes needed. The result is 0 and not a value built from
    // 9, 10 and 11.
    EXPECT_EQ(readUInt32LE(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 8), 0u);
    EXPECT_EQ(readUInt32LE(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 8), 0x0C0B0A09u);
}

TEST(PTPString, EncodesCountUnitsAndTerminator) {
    EXPECT_EQ(encodePTPString(""), bytes({1, 0, 0}));
    // The count includes the null unit: two letters give 3, and the empty text above still gives
    // 1.
    EXPECT_EQ(encodePTPString("AB"), bytes({3, 0x41, 0, 0x42, 0, 0, 0}));
    // A character outside the basic plane is two units.
    EXPECT_EQ(encodePTPString("\U0001F600"), bytes({3, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
    // Ill-formed UTF-8 becomes U+FFFD, one for each maximal ill-formed part: a
    // lone surrogate encoded as UTF-8 never reaches the camera.
    EXPECT_EQ(encodePTPString("\xED\xA0\x80"), encodePTPString("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"));
    EXPECT_EQ(encodePTPString("A\xFF"), bytes({3, 0x41, 0, 0xFD, 0xFF, 0, 0}));
}

TEST(PTPString, LongTextsAreCutAt254UnitsOnAWholeCharacter) {
    // The count is one byte and includes the null, so 255 leaves room for 254 units of text: 1 +
    // 508 + 2 = 511 bytes.
    const Bytes plain = encodePTPString(std::string(300, 'x'));
    EXPECT_EQ(plain[0], 255);
    EXPECT_EQ(plain.size(), 1u + 2 * 254 + 2);
    // 253 letters and an emoji: the pair would end at unit 255, so it goes whole.
    const Bytes pair = encodePTPString(std::string(253, 'x') + "\U0001F600");
    EXPECT_EQ(pair[0], 254);
    EXPECT_EQ(pair.size(), 1u + 2 * 253 + 2);
    EXPECT_EQ(decodePTPString(pair), std::string(253, 'x'));
}

TEST(PTPString, DecodesWhatIsPresent) {
    struct Case {
        Bytes input;
        std::string text;
    };
    // The count is an upper limit: with 200 announced and two units present, the text is those two
    // units. A count of 3 means two units of text and a terminator, so a null in second place is
    // still text.
    const Case cases[] = {
        {{}, ""},
        {bytes({0}), ""},
        {bytes({1, 0, 0}), ""},
        {bytes({3, 0x41, 0, 0x42, 0, 0, 0}), "AB"},
        {bytes({5, 0x41, 0, 0x42}), "A"},                        // ends inside the second unit
        {bytes({3, 0x41, 0, 0, 0}), std::string("A\0", 2)},       // a null unit stays
        {bytes({2, 0x00, 0xD8, 0, 0}), "\xEF\xBF\xBD"},          // a lone surrogate
        {bytes({3, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}), "\U0001F600"},
        {bytes({200, 0x4D, 0, 0x59, 0}), "MY"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodePTPString(c.input), c.text);
    EXPECT_EQ(decodePTPString(encodePTPString("My Recipe straße")), "My Recipe straße");
}
