// Ricoh maker notes, built byte by byte in both byte orders (no real GR file
// with its maker note is available), and the negative real samples.
#include <gtest/gtest.h>

#include <cstdio>

#include "metadata/MakerNoteFixtures.hpp"
#include "metadata/RicohMakerNoteParser.hpp"
#include "metadata/SpecData.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;
namespace fs = std::filesystem;
// Being of type `std::nullopt_t`, this compares equal to an empty optional of whatever value type,
// so one name serves the text fields as well as the number fields, and in the case tables it
// converts to an empty expected value.
const auto absent = std::nullopt;

// Each TEST_P here runs twice, and the parameter picks the byte order of the maker note: false
// writes "II", true writes "MM". The helpers make directory entries, `ricohNote` and
// `jpegWithMakerNote` wrap them into a JPEG in memory, and `parseBytes` reads that back. Values
// wider than a byte must be built with `big()`, or their bytes would disagree with the mark in the
// note.
class RicohMakerNote : public ::testing::TestWithParam<bool> {
protected:
    bool big() const { return GetParam(); }
    // Type 3 is the TIFF unsigned 16-bit type. The two value bytes fit in the entry, where
    // `directory()` pads them with zeros to four.
    Entry u16Tag(std::uint16_t tag, std::uint16_t v, std::uint32_t count = 1) const {
        return {tag, 3, count, u16s(big(), {v})};
    }
    // Type 7 is the TIFF type for raw bytes, so the count is the byte length. It is taken before
    // the vector is moved from, as the size of a moved-from vector can't be relied on.
    static Entry bytesTag(std::uint16_t tag, Bytes value) {
        const auto count = static_cast<std::uint32_t>(value.size());
        return {tag, 7, count, std::move(value)};
    }
    // `bigTiff` sets the order of the outer TIFF header and its two directories, while the note
    // keeps `big()`, so a test can make the two orders differ.
    std::optional<RicohSettings> parse(const std::vector<Entry>& entries, bool bigTiff = false) const {
        return RicohMakerNoteParser::parseBytes(jpegWithMakerNote(ricohNote(entries, big()), bigTiff));
    }
    // The 50-byte image-control block (tag 583) with its nine numbers.
    Bytes block(std::initializer_list<std::int16_t> numbers, std::uint8_t toning = 0, std::uint8_t filter = 0,
                std::uint8_t grain0 = 8, std::uint8_t grain1 = 0, std::uint8_t cinema = 0) const {
        ByteWriter w(big());
        // The list position decides the offset. As the override test shows, the order is
        // saturation, hue, key, contrast, contrast highlight, contrast shadow, sharpness, shading,
        // clarity. Bytes 14 to 17 are skipped and stay 0. A list may be shorter but not longer
        // than this table, since `i` indexes it without a check.
        const int offsets[] = {0, 2, 4, 6, 8, 10, 12, 18, 20};
        w.bytes.resize(50, 0);
        int i = 0;
        for (auto n : numbers) {
            // Each number goes through its own small writer so that its two bytes come out in the
            // note's order: -2 becomes 0xFFFE, stored as FF FE in big-endian and FE FF in
            // little-endian.
            ByteWriter v(big());
            v.u16(static_cast<std::uint16_t>(n));
            w.bytes[offsets[i]] = v.bytes[0];
            w.bytes[offsets[i] + 1] = v.bytes[1];
            ++i;
        }
        // These are single bytes, so byte order doesn't touch them. The default grain pair 8, 0
        // reads as "Off" in the monotone test, and the pair 3, 3 reads as "On" in the override
        // test.
        w.bytes[26] = toning;
        w.bytes[36] = filter;
        w.bytes[38] = grain0;
        w.bytes[39] = grain1;
        w.bytes[48] = cinema;
        return w.bytes;
    }
};

// The lambda supplies the last part of the test name, giving for example
// ByteOrders/RicohMakerNote.StepCodes/BigEndian, so a failure shows which order broke.
INSTANTIATE_TEST_SUITE_P(ByteOrders, RicohMakerNote, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST_P(RicohMakerNote, DecodesTheSingleTags) {
    // Sixteen filler bytes bring the two shifts to offsets 16 and 17. The value is then 18 bytes
    // long, so it is stored after the directory and reached through an offset.
    ByteWriter wb(big());
    wb.bytes.resize(16, 0);
    wb.u8(static_cast<std::uint8_t>(-3)); // A-B at byte 16
    wb.u8(5);                             // G-M at byte 17
    // Some tags carry a code and others the number itself. Tags 31, 103, 32 and 33 go through the
    // step table, so 5 means -3 and 0 means -2, while 108, 109 and 110 use type 8, signed 16-bit,
    // and hold -4, -2 and 3 directly.
    auto s = parse({
        u16Tag(79, 262),
        u16Tag(31, 5),
        u16Tag(103, 4),
        u16Tag(32, 8),
        u16Tag(33, 0),
        {109, 8, 1, u16s(big(), {static_cast<std::uint16_t>(-2)})},
        {110, 8, 1, u16s(big(), {3})},
        {108, 8, 1, u16s(big(), {static_cast<std::uint16_t>(-4)})},
        bytesTag(150, {1, static_cast<std::uint8_t>(-2)}),
        u16Tag(25, 17),
        u16Tag(80, 47690),
        bytesTag(546, wb.bytes),
        u16Tag(115, 3),
        u16Tag(116, 6),
        u16Tag(127, 6),
        u16Tag(22, 47),
        bytesTag(121, {1, 2}),
        bytesTag(105, {1, 2}),
        bytesTag(113, {4}),
        bytesTag(136, {1, 2}),
        bytesTag(128, {2}),
        bytesTag(125, {1, 0, 1, 0}),
    });
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ("Positive Film", s->imageControl);
    EXPECT_EQ(-3, s->saturation);
    EXPECT_EQ(1, s->hue);
    EXPECT_EQ(4, s->contrast);
    EXPECT_EQ(-2, s->sharpness);
    EXPECT_EQ(-2, s->contrastHighlight);
    EXPECT_EQ(3, s->contrastShadow);
    EXPECT_EQ(-4, s->key);
    EXPECT_EQ(-2, s->clarity);
    EXPECT_EQ("Kelvin", s->whiteBalance);
    EXPECT_EQ(5500, s->whiteBalanceKelvin);
    EXPECT_EQ(-3, s->wbCompensationAB);
    EXPECT_EQ(5, s->wbCompensationGM);
    EXPECT_EQ("Orange", s->filterEffect);
    EXPECT_EQ("+2", s->toning);
    EXPECT_EQ("Purple", s->bleachBypassToning);
    // This must stop the test when the field is empty, because dereferencing an empty optional on
    // the next line is undefined behaviour.
    ASSERT_TRUE(s->exposureComp.has_value());
    // The raw value counts tenths of a stop from 50: (47 - 50) / 10 = -0.3.
    EXPECT_DOUBLE_EQ(-0.3, *s->exposureComp);
    EXPECT_EQ("Medium", s->shadowCorrection);
    EXPECT_EQ("Auto", s->highlightCorrection);
    EXPECT_EQ("Medium", s->noiseReduction);
    EXPECT_EQ("On (Auto)", s->neutralDensityFilter);
    EXPECT_EQ("16:9", s->aspectRatio);
    // The four bytes of tag 125 are separate switches in the order of these four checks, so 1, 0,
    // 1, 0 gives On, Off, On, Off.
    EXPECT_EQ("On", s->distortionCorrection);
    EXPECT_EQ("Off", s->chromaticAberrationCorrection);
    EXPECT_EQ("On", s->peripheralIllumination);
    EXPECT_EQ("Off", s->diffractionCorrection);
    EXPECT_EQ(absent, s->shading); // only the block carries shading and grain
    EXPECT_EQ(absent, s->grainEffect);
}

TEST_P(RicohMakerNote, TheTiffHeaderMayUseEitherByteOrder) {
    // Passing `!big()` makes the header and the note disagree in both runs. A parser that carried
    // the header's order over into the note would misread the directory and miss the name.
    auto s = parse({u16Tag(79, 256)}, !big());
    ASSERT_TRUE(s);
    EXPECT_EQ("Standard", s->imageControl);
}

TEST_P(RicohMakerNote, LocatingFailuresGiveNothing) {
    // The unchanged file has to parse first. Otherwise the rejections below could come from a
    // faulty fixture and not from the bytes each copy changes.
    auto good = jpegWithMakerNote(ricohNote({u16Tag(79, 256)}, big()), false);
    ASSERT_TRUE(RicohMakerNoteParser::parseBytes(good));
    const auto note = std::search(good.begin(), good.end(), std::begin("RICOH"), std::end("RICOH") - 1) - good.begin();

    auto badZero = good;
    // Offset 5 is the zero that follows the five letters, and offset 6 is the first letter of the
    // byte-order mark.
    badZero[note + 5] = 1;
    EXPECT_FALSE(RicohMakerNoteParser::parseBytes(badZero));
    auto badOrder = good;
    badOrder[note + 6] = 'X';
    EXPECT_FALSE(RicohMakerNoteParser::parseBytes(badOrder));
    auto badTiff = good;
    // The TIFF header begins at byte 12: two bytes of start marker, two of APP1 marker, two of
    // length and six of "Exif" with its zeros.
    badTiff[12] = 'X'; // neither "II" nor "MM"
    EXPECT_FALSE(RicohMakerNoteParser::parseBytes(badTiff));
    auto fujifilm = good;
    // The replacement is as long as the original name, so the offsets and the directory behind it
    // stay valid and the name alone causes the rejection.
    std::copy_n("FUJIF", 5, fujifilm.begin() + note);
    EXPECT_FALSE(RicohMakerNoteParser::parseBytes(fujifilm));

    EXPECT_FALSE(parse({})); // a directory without entries
    // A maker note beyond the first 256 KiB.
    const auto noteBytes = ricohNote({u16Tag(79, 256)}, big());
    // The note starts 56 bytes plus the gap into the file: 12 before the TIFF header and 44 up to
    // the padding. This gap puts its end at 0x40000 - 44, just inside the limit, while the next
    // call starts it 56 bytes past the limit. Both payloads exceed 65535 bytes, so the fixture
    // writes 0xFFFF as segment length, and the first note must be found beyond that declared
    // length.
    EXPECT_TRUE(RicohMakerNoteParser::parseBytes(jpegWithMakerNote(noteBytes, false, 0x40000 - 100 - noteBytes.size())));
    EXPECT_FALSE(RicohMakerNoteParser::parseBytes(jpegWithMakerNote(noteBytes, false, 0x40000)));
}

TEST_P(RicohMakerNote, ValuesOutsideTheTablesLeaveEveryFieldEmpty) {
    // Each code has no entry in its table, such as 9 where the step codes end at 8. In tag 150 the
    // first byte 0 switches the value off, so the 5 behind it is not reported as clarity.
    auto s = parse({u16Tag(31, 65535), u16Tag(32, 9), u16Tag(115, 9), u16Tag(116, 9), u16Tag(127, 9),
                    bytesTag(113, {9}), bytesTag(128, {4}), bytesTag(136, {2}), bytesTag(121, {3}),
                    bytesTag(150, {0, 5}), u16Tag(80, 47690)});
    // Unknown codes empty their own fields but don't fail the parse, so a result must still come
    // back.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(absent, s->saturation);
    EXPECT_EQ(absent, s->contrast);
    EXPECT_EQ(absent, s->filterEffect);
    EXPECT_EQ(absent, s->toning);
    EXPECT_EQ(absent, s->bleachBypassToning);
    EXPECT_EQ(absent, s->noiseReduction);
    EXPECT_EQ(absent, s->aspectRatio);
    EXPECT_EQ(absent, s->neutralDensityFilter);
    EXPECT_EQ(absent, s->shadowCorrection);
    EXPECT_EQ(absent, s->clarity);
    EXPECT_EQ(absent, s->whiteBalanceKelvin); // no white balance 17
    EXPECT_EQ(absent, s->imageControl);
}

TEST_P(RicohMakerNote, WhiteBalanceKelvinAndExposure) {
    struct Case {
        std::uint16_t wb, kelvinRaw;
        std::optional<std::string> name;
        std::optional<std::int64_t> kelvin;
    };
    // The raw temperature counts when the white balance code is 17 and the raw value isn't 0. With
    // code 1 the same 47690 is ignored. Code 3 has no name and yields a text holding the number.
    const Case cases[] = {
        {17, 47690, "Kelvin", 5500},
        {17, 0, "Kelvin", absent},
        {1, 47690, "Daylight", absent},
        {19, 0, "Auto WB (White Pri.)", absent},
        {3, 0, "WB code 3", absent},
    };
    for (const auto& c : cases) {
        auto s = parse({u16Tag(25, c.wb), u16Tag(80, c.kelvinRaw)});
        ASSERT_TRUE(s);
        EXPECT_EQ(c.name, s->whiteBalance);
        EXPECT_EQ(c.kelvin, s->whiteBalanceKelvin);
    }
    // The same tenths-from-50 rule at other points: 0 gives -5.0, 50 gives 0.0 and 65 gives 1.5.
    for (auto [raw, ev] : {std::pair{47, -0.3}, {0, -5.0}, {50, 0.0}, {65, 1.5}}) {
        auto s = parse({u16Tag(22, static_cast<std::uint16_t>(raw))});
        ASSERT_TRUE(s && s->exposureComp);
        EXPECT_DOUBLE_EQ(ev, *s->exposureComp) << raw;
    }
}

TEST_P(RicohMakerNote, StepCodes) {
    // The codes don't follow the size of the step: 2 is +2, but 3 is -1 and 4 is +1. They need a
    // table lookup, and arithmetic on the code would give wrong steps.
    const std::pair<std::uint16_t, std::optional<std::int64_t>> steps[] = {
        {0, -2}, {1, 0}, {2, 2}, {3, -1}, {4, 1}, {5, -3}, {6, 3}, {7, -4}, {8, 4}, {9, absent}, {65535, absent}};
    for (const auto& [code, step] : steps) {
        auto s = parse({u16Tag(31, code), u16Tag(103, code)});
        ASSERT_TRUE(s);
        EXPECT_EQ(step, s->saturation) << code;
        EXPECT_EQ(step, s->hue) << code;
    }
    // Counted signed values are read only when the count is not 0.
    auto zero = parse({{108, 8, 0, u16s(big(), {2})}});
    ASSERT_TRUE(zero);
    EXPECT_EQ(absent, zero->key);
}

TEST_P(RicohMakerNote, ImageControlBlockNeedsFiftyBytesAndOverridesTheSingleTags) {
    // The single tags give 4 or 1 in the fields they set, values that differ from the block's in
    // the same fields, so each result shows which source it came from.
    const std::vector<Entry> single = {u16Tag(79, 256), u16Tag(31, 8), u16Tag(103, 8), {108, 8, 1, u16s(big(), {1})},
                                       u16Tag(32, 8), {109, 8, 1, u16s(big(), {1})}, {110, 8, 1, u16s(big(), {1})},
                                       u16Tag(33, 8)};
    auto b = block({-1, -2, -3, -4, 2, -32768, 3, 4, -2}, 0, 0, 3, 3);

    auto with49 = single;
    // The entry declares 49 bytes although `b` holds 50, and `directory()` writes both as given.
    // The declared count is thus the sole difference between the two parses.
    with49.push_back({583, 7, 49, b});
    auto s49 = parse(with49);
    ASSERT_TRUE(s49);
    EXPECT_EQ(4, s49->saturation);
    EXPECT_EQ(absent, s49->shading);
    EXPECT_EQ(absent, s49->grainEffect);

    auto with50 = single;
    with50.push_back({583, 7, 50, b});
    auto s50 = parse(with50);
    ASSERT_TRUE(s50);
    EXPECT_EQ(-1, s50->saturation);
    EXPECT_EQ(-2, s50->hue);
    EXPECT_EQ(-3, s50->key);
    EXPECT_EQ(-4, s50->contrast);
    EXPECT_EQ(2, s50->contrastHighlight);
    // Tag 110 supplied 1 for this field. The block's marker still wins, so an emptied field
    // doesn't fall back to the single tag.
    EXPECT_EQ(absent, s50->contrastShadow); // -32768 empties the field
    EXPECT_EQ(3, s50->sharpness);
    EXPECT_EQ(4, s50->shading);
    EXPECT_EQ(-2, s50->clarity);
    EXPECT_EQ("On", s50->grainEffect);
}

TEST_P(RicohMakerNote, MonotoneAndCinemaToningComeFromTheBlock) {
    // One block serves all three parses below, so what changes between them is the image control
    // and the single tags. Toning byte 1 reads as "Sepia", filter byte 50 as "Yellow".
    const auto b = block({0, 0, 0, 0, 0, 0, 0, 0, 0}, /*toning*/ 1, /*filter*/ 50, 8, 0, /*cinema*/ 2);
    // Code 260 is a monotone control, so the block's toning and filter replace what tags 116 and
    // 115 would give, "+4" and "Red".
    auto mono = parse({u16Tag(79, 260), u16Tag(116, 8), u16Tag(115, 4), {583, 7, 50, b}});
    ASSERT_TRUE(mono);
    EXPECT_EQ("Hard Monotone", mono->imageControl);
    EXPECT_EQ("Sepia", mono->toning);
    EXPECT_EQ("Yellow", mono->filterEffect);
    EXPECT_EQ("Off", mono->grainEffect);

    auto colour = parse({u16Tag(79, 256), u16Tag(116, 8), u16Tag(115, 4), {583, 7, 50, b}});
    ASSERT_TRUE(colour);
    EXPECT_EQ("+4", colour->toning);
    EXPECT_EQ("Red", colour->filterEffect);

    // Without tag 79 the control is unknown and the single tags are used, as for a colour control:
    // toning code 0 is "-4" and filter code 1 is "Green".
    auto noControl = parse({u16Tag(116, 0), u16Tag(115, 1), {583, 7, 50, b}});
    ASSERT_TRUE(noControl);
    EXPECT_EQ("-4", noControl->toning);
    EXPECT_EQ("Green", noControl->filterEffect);

    // Cinema codes are catalogue data; the shipped catalogue names none yet.
    RicohSpec spec;
    // `Tables::build` turns the text keys into 16-bit codes and drops those that don't convert.
    // "+300" becomes 300 and "x" is left out, hence one name. Among the sets, "-1" and "junk" are
    // dropped and "-0" becomes 0.
    spec.imageControl = {{"+300", "Cinema (Yellow)"}, {"x", "Broken"}};
    spec.cinemaCodes = {"300", "-1", "junk"};
    spec.monotoneCodes = {"-0"};
    const auto tables = RicohMakerNoteParser::Tables::build(spec);
    EXPECT_EQ(1u, tables.imageControlNames.size());
    EXPECT_EQ(std::unordered_set<std::uint16_t>{300}, tables.cinemaCodes);
    EXPECT_EQ(std::unordered_set<std::uint16_t>{0}, tables.monotoneCodes);
    // Code 300 is a cinema code in these tables, so toning comes from the block's cinema byte as
    // the plain text "2", not as "+4" from tag 116.
    auto jpeg = jpegWithMakerNote(ricohNote({u16Tag(79, 300), u16Tag(116, 8), {583, 7, 50, b}}, big()), false);
    auto cinema = RicohMakerNoteParser::parseBytes(jpeg, tables);
    ASSERT_TRUE(cinema);
    EXPECT_EQ("Cinema (Yellow)", cinema->imageControl);
    EXPECT_EQ("2", cinema->toning);
}

TEST_P(RicohMakerNote, CorrectionRules) {
    struct Case {
        std::uint16_t tag;
        Bytes bytes;
        std::optional<std::string> text;
    };
    // For tag 121 a nonzero second byte refines the first: 1, 1 is "Low" and 2, 4 is "Auto", but
    // 2, 1 has no meaning. Tag 105 needs two bytes, so a lone 1 gives nothing, and a first byte of
    // 0 means "Off" whatever follows.
    const Case cases[] = {
        {121, {0}, "Off"}, {121, {1}, "On"}, {121, {2}, "Auto"}, {121, {3}, absent},
        {121, {1, 0}, "On"}, {121, {2, 4}, "Auto"}, {121, {1, 1}, "Low"}, {121, {1, 3}, "High"}, {121, {2, 1}, absent},
        {105, {0, 2}, "Off"}, {105, {1, 0}, "Off"}, {105, {1, 1}, "On"}, {105, {1, 2}, "Auto"}, {105, {1, 7}, "On"},
        {105, {1}, absent},
        {136, {0}, "Off"}, {136, {1}, "On"}, {136, {0, 2}, "Off (Auto)"}, {136, {1, 1}, "On"},
        {113, {255}, "Auto"}, {113, {0}, "Off"}, {113, {2}, "Low"}, {113, {3}, "High"},
        {128, {0}, "4:3"}, {128, {3}, "1:1"},
    };
    for (const auto& c : cases) {
        auto s = parse({bytesTag(c.tag, c.bytes)});
        ASSERT_TRUE(s);
        // The last branch stands for tag 128. A case with a further tag needs its own branch here,
        // or it would be compared with the aspect ratio.
        std::optional<std::string> got = c.tag == 121   ? s->shadowCorrection
                                         : c.tag == 105 ? s->highlightCorrection
                                         : c.tag == 136 ? s->neutralDensityFilter
                                         : c.tag == 113 ? s->noiseReduction
                                                        : s->aspectRatio;
        EXPECT_EQ(c.text, got) << c.tag << " " << c.bytes.size();
    }
    // Three bytes are one short of the four switches, and none is read from a partial value.
    auto shortCorrections = parse({bytesTag(125, {1, 1, 1})});
    ASSERT_TRUE(shortCorrections);
    EXPECT_EQ(absent, shortCorrections->distortionCorrection);
}

TEST_P(RicohMakerNote, DirectoryEntries) {
    // `directory()` writes both entries in the given order, so this checks that the last of two
    // equal tags wins.
    auto later = parse({u16Tag(79, 256), u16Tag(79, 257)});
    ASSERT_TRUE(later);
    EXPECT_EQ("Vivid", later->imageControl);

    auto unknown = parse({u16Tag(79, 300)});
    ASSERT_TRUE(unknown);
    EXPECT_EQ("Image Control 300", unknown->imageControl);

    // A long value whose offset points past the data leaves its field empty.
    auto note = ricohNote({bytesTag(546, Bytes(18, 1))}, big());
    // The offset field lies after 8 bytes of note header, 2 of entry count and 8 of tag, type and
    // count. Setting it to 0xFFFFFFFF reads the same in both byte orders. With a valid offset the
    // 18 bytes of 1 would yield a shift.
    std::fill_n(note.begin() + 8 + 2 + 8, 4, 0xFF);
    auto s = RicohMakerNoteParser::parseBytes(jpegWithMakerNote(note, false));
    ASSERT_TRUE(s);
    EXPECT_EQ(absent, s->wbCompensationAB);
}

// Runs in a dying child: a folder that does not exist holds no catalogue,
// where a temporary one would stay behind.
void parseWithoutCatalogues() {
    SpecData::setCatalogueDirectoryForTesting("/nonexistent/zarid-catalogues");
    const Bytes plain = {0xFF, 0xD8, 0xFF, 0xD9};
    // The message goes to stderr because the death test matches against the child's stderr. It is
    // printed once the bare JPEG, a start and an end marker, has been rejected without ending the
    // process.
    if (!RicohMakerNoteParser::parseBytes(plain)) std::fputs("after a file without a note\n", stderr);
    const Bytes note = jpegWithMakerNote(ricohNote({{79, 3, 1, u16s(false, {256})}}, false), false);
    RicohMakerNoteParser::parseBytes(note);
}

TEST(RicohMakerNoteDeathTest, TheCatalogueIsNeededOnlyOnceARicohNoteIsRead) {
    // The threadsafe style starts the test program anew for the child, so a catalogue that earlier
    // tests loaded in the parent can't hide the missing folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern fixes the order: the message about the plain file must come before the one about
    // the missing catalogue.
    EXPECT_DEATH(parseWithoutCatalogues(), "after a file without a note.*SpecData missing: ricoh.json");
}

TEST(RicohMakerNoteSamples, OlderRicohPentaxAndOtherFilesGiveNothing) {
    for (const char* folder : {"ricoh-pentax", "other", "fujifilm"}) {
        const fs::path dir = samplesDir() / folder;
        ZARID_REQUIRE_SAMPLE(dir);
        for (const auto& entry : fs::directory_iterator(dir)) {
            // Text files in the sample folders are not images and are passed over.
            if (entry.path().extension() == ".txt") continue;
            EXPECT_FALSE(RicohMakerNoteParser::parse(entry.path()).has_value()) << entry.path();
        }
    }
}

} // namespace
} // namespace zarid
