// Fujifilm maker notes: the real sample files and hand-made notes.
#include <gtest/gtest.h>

#include "metadata/FujifilmMakerNoteParser.hpp"
#include "metadata/FujifilmOptions.hpp"
#include "metadata/MakerNoteFixtures.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

using namespace zarid::test;
using FP = FujifilmMakerNoteParser::CodeTables;
namespace fs = std::filesystem;

// Wraps the entries in a Fujifilm note inside a JPEG and runs the byte parser on it, so these
// tests need no sample files. bigTiff changes the byte order of the surrounding TIFF, not of the
// note.
std::optional<FujifilmSettings> parseNote(const std::vector<Entry>& entries, bool bigTiff = false) {
    auto jpeg = jpegWithMakerNote(fujifilmNote(entries), bigTiff);
    return FujifilmMakerNoteParser::parseBytes(jpeg);
}

// Types 3 and 9 are TIFF's SHORT and SLONG. A single value of either fits the entry's four value
// bytes, so these entries need no offset.
Entry u16Tag(std::uint16_t tag, std::uint16_t v) { return {tag, 3, 1, u16s(false, {v})}; }
Entry s32Tag(std::uint16_t tag, std::int64_t v) { return {tag, 9, 1, u32s(false, {v})}; }

// The quotes keep an absent field apart from an empty string or from a field whose text is the
// word absent.
std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "absent"; }

// Compares field by field with EXPECT, so one run lists every field that differs, with its name
// and its sample. A field added to FujifilmSettings is not compared here until it gets a line of
// its own.
void expectSettings(const FujifilmSettings& expected, const FujifilmSettings& actual, const std::string& where) {
#define ZARID_FIELD(f) EXPECT_EQ(show(expected.f), show(actual.f)) << where << " " #f
    ZARID_FIELD(filmSimulation);
    ZARID_FIELD(dynamicRange);
    ZARID_FIELD(grainEffect);
    ZARID_FIELD(colorChromeEffect);
    ZARID_FIELD(colorChromeFXBlue);
    ZARID_FIELD(whiteBalance);
    ZARID_FIELD(whiteBalanceFineTune);
    ZARID_FIELD(highlightTone);
    ZARID_FIELD(shadowTone);
    ZARID_FIELD(color);
    ZARID_FIELD(sharpness);
    ZARID_FIELD(noiseReduction);
    ZARID_FIELD(clarity);
#undef ZARID_FIELD
}

// ---- Real files ----

struct SampleCase {
    const char* file;
    FujifilmSettings expected;
};

// The arguments go into the struct by position and all have the same type, so the compiler will
// not notice two that are swapped. Their order must stay that of the fields in FujifilmSettings.
FujifilmSettings x(std::optional<std::string> film, std::optional<std::string> dr, std::optional<std::string> grain,
                   std::optional<std::string> cc, std::optional<std::string> fx, std::optional<std::string> wb,
                   std::optional<std::string> fineTune, std::optional<std::string> hi, std::optional<std::string> sh,
                   std::optional<std::string> color, std::optional<std::string> sharp, std::optional<std::string> nr,
                   std::optional<std::string> clarity) {
    return {film, dr, grain, cc, fx, wb, fineTune, hi, sh, color, sharp, nr, clarity};
}

const auto none = std::nullopt;

// What each file's name and its exiftool output say, in our display texts.
const SampleCase kSamples[] = {
    {"X-E2S-Automodus.JPG", x(none, none, "Off", none, none, "Auto", none, "0", "0", none, "0", none, none)},
    {"X-E2S-FS-MONOCHROME+YELLOW.JPG", x("Monochrome+Ye", "DR100", "Off", none, none, "Auto", none, "0", "0", none, "0", "0", none)},
    {"X-E2S-FS-Velvia.JPG", x("Velvia", "DR100", "Off", none, none, "Auto", none, "0", "0", "0", "0", "0", none)},
    {"X-S10-Clarity-5.JPG", x("Provia", "Auto", "Off", "Weak", "Weak", "Auto", none, "0", "0", "0", "0", "0", "-5")},
    {"X-S10-FS-CLASSIC_NEG.JPG", x("Classic Neg.", "Auto", "Off", "Off", "Off", "Auto", none, "0", "0", "0", "0", "0", "0")},
    {"X-S10-WB-ColorTemperature-4350K.JPG", x("Provia", "Auto", "Off", "Off", "Off", "4350K", none, "0", "0", "0", "0", "0", "0")},
    {"X-T50-CC-off-weak.JPG", x("Provia", "DR400", "Off", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-CC-strong-off.JPG", x("Provia", "DR400", "Off", "Strong", "Off", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-Clarity+5.JPG", x("Provia", "DR400", "Weak/Small", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "-4", "+5")},
    {"X-T50-Clarity-5.JPG", x("Provia", "DR400", "Weak/Small", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "-4", "-5")},
    {"X-T50-DR-400.JPG", x("Provia", "DR400", "Weak/Small", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-DR-Auto.JPG", x("Provia", "Auto", "Weak/Small", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-DRP-Strong.JPG", x("Provia", "DR-P Strong", "Weak/Small", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-FS-ACROS+RED.JPG", x("Acros+R", "Auto", "Off", "Off", "Off", "Auto", none, "0", "0", none, "0", "-4", "0")},
    {"X-T50-FS-ETERNA_BLEACH_BYPASS.JPG", x("Bleach Bypass", "Auto", "Off", "Off", "Off", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-FS-MONOCHROME+YELLOW.JPG", x("Monochrome+Ye", "Auto", "Off", "Off", "Off", "Auto", none, "0", "0", none, "0", "-4", "0")},
    {"X-T50-FS-NOSTALGIC_NEG.JPG", x("Nostalgic Neg.", "Auto", "Off", "Off", "Off", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-FS-REALA_ACE.JPG", x("Reala ACE", "Auto", "Off", "Off", "Off", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-Grain-strong-small.JPG", x("Provia", "DR400", "Strong/Small", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-Grain-weak-large.JPG", x("Provia", "DR400", "Weak/Large", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "-4", "0")},
    {"X-T50-NoiseReduction+4.JPG", x("Provia", "DR400", "Weak/Small", "Off", "Weak", "Auto", none, "0", "0", "0", "0", "+4", "0")},
    {"X-T50-Saturation-4.JPG", x("Provia", "DR400", "Weak/Small", "Off", "Weak", "Auto", none, "0", "0", "-4", "-4", "-4", "0")},
    {"X-T50-Sharpness-4.JPG", x("Provia", "DR400", "Weak/Small", "Off", "Weak", "Auto", none, "0", "0", "0", "-4", "-4", "0")},
    {"X-T50-WB-Auto-R+9-B-9.JPG", x("Sepia", "Auto", "Off", "Off", "Off", "Auto", "R+9 B-9", "0", "0", none, "0", "-4", "0")},
    {"X-T50-WB-ColorTemperature-5500K-R-1-B+2.JPG", x("Sepia", "Auto", "Off", "Off", "Off", "5500K", "R-1 B+2", "0", "0", none, "0", "-4", "0")},
    {"X-T50-WB-Underwater.JPG", x("Sepia", "Auto", "Off", "Off", "Off", "Underwater", "R+9 B+9", "0", "0", none, "0", "-4", "0")},
    {"xt3_FujiTagsDRangeAutoRating1.jpg", x("Provia", "DR-P Auto", "Off", "Off", none, "Auto", none, "0", "0", "0", "0", "0", none)},
    {"xt3_FujiTagsSTone-2HTone4.jpg", x("Provia", "DR100", "Off", "Off", none, "Auto", none, "+4", "-2", "0", "0", "0", none)},
    {"xt3_FujiTagsSTone4HTone-2.jpg", x("Provia", "DR100", "Off", "Off", none, "Auto", none, "-2", "+4", "0", "0", "0", none)},
};

TEST(FujifilmMakerNoteSamples, EverySampleReadsAsItsNameAndExifSay) {
    std::size_t seen = 0;
    for (const auto& c : kSamples) {
        const fs::path file = samplesDir() / "fujifilm" / c.file;
        ZARID_REQUIRE_SAMPLE(file);
        auto settings = FujifilmMakerNoteParser::parse(file);
        ASSERT_TRUE(settings.has_value()) << c.file;
        expectSettings(c.expected, *settings, c.file);
        // Counted only after the sample was read and compared, for the check against the folder
        // below.
        ++seen;
    }
    // Every Fujifilm sample is in the table.
    std::size_t photos = 0;
    for (const auto& entry : fs::directory_iterator(samplesDir() / "fujifilm"))
        if (entry.path().extension() != ".txt") ++photos;
    // Fails when a photo is added without a row: 30 photos against the 29 rows now in the table.
    // Text files beside the photos are left out of the count.
    EXPECT_EQ(photos, seen);
}

// A photo without a Fujifilm note must give no record at all, which is different from a record
// with absent fields. A missing file gives the same empty result instead of an exception.
TEST(FujifilmMakerNoteSamples, OtherMakersAndOlderRicohPentaxFilesGiveNothing) {
    for (const char* folder : {"other", "ricoh-pentax"}) {
        const fs::path dir = samplesDir() / folder;
        ZARID_REQUIRE_SAMPLE(dir);
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".txt") continue;
            EXPECT_FALSE(FujifilmMakerNoteParser::parse(entry.path()).has_value()) << entry.path();
        }
    }
    EXPECT_FALSE(FujifilmMakerNoteParser::parse(samplesDir() / "no-such-file.jpg").has_value());
}

// ---- Hand-made maker notes ----

TEST(FujifilmMakerNote, EmptyDirectoryGivesARecordWithEveryFieldAbsent) {
    auto settings = parseNote({});
    // A note that is found but has no entries still counts as a Fujifilm file, so the result is
    // present.
    ASSERT_TRUE(settings.has_value());
    FujifilmSettings expected;
    expected.grainEffect = "Off"; // strength and size both missing read as 0
    EXPECT_EQ(expected, *settings);
}

TEST(FujifilmMakerNote, LocatingFailuresGiveNothing) {
    auto good = jpegWithMakerNote(fujifilmNote({u16Tag(0x1401, 0x600)}), false);
    // Shows that the unchanged file parses, so each failure below comes from the one change made
    // to its copy.
    ASSERT_TRUE(FujifilmMakerNoteParser::parseBytes(good).has_value());

    auto noSoi = good;
    // Turns the opening FF D8 (start of image) into FF D9 (end of image).
    noSoi[1] = 0xD9;
    EXPECT_FALSE(FujifilmMakerNoteParser::parseBytes(noSoi));

    auto notFuji = good;
    const auto at = std::search(notFuji.begin(), notFuji.end(), std::begin("FUJIFILM"), std::end("FUJIFILM") - 1);
    (*at) = 'X';
    EXPECT_FALSE(FujifilmMakerNoteParser::parseBytes(notFuji));

    auto badMagic = good;
    // The TIFF header starts at 12: 2 bytes of start marker, 2 of APP1 marker, 2 of length and 6
    // of "Exif" with its two zeros. The magic number follows the 2 bytes of byte order mark.
    badMagic[12 + 2] = 43; // the TIFF header's 42
    EXPECT_FALSE(FujifilmMakerNoteParser::parseBytes(badMagic));

    auto badExifTail = good;
    // "Exif" takes bytes 6 to 9, so its first zero is byte 10. The parser must check the zeros as
    // well as the four letters.
    badExifTail[10] = 1; // the first zero after "Exif"
    EXPECT_FALSE(FujifilmMakerNoteParser::parseBytes(badExifTail));

    // A start-of-scan before the APP1 segment ends the walk.
    Bytes sosFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
    // Skips the start marker of the good file, as the new prefix brings its own. The scan segment
    // has length 2, so it is empty and the intact APP1 follows directly; a walk that did not stop
    // there would find it.
    sosFirst.insert(sosFirst.end(), good.begin() + 2, good.end());
    EXPECT_FALSE(FujifilmMakerNoteParser::parseBytes(sosFirst));

    // A fill byte where a marker is due ends the walk too.
    Bytes filler = {0xFF, 0xD8, 0x00};
    // The rest of the file is intact, one byte late. The walk must not search ahead for the next
    // marker.
    filler.insert(filler.end(), good.begin() + 2, good.end());
    EXPECT_FALSE(FujifilmMakerNoteParser::parseBytes(filler));

    auto truncated = good;
    // Forty bytes keep the start marker, the Exif header and the TIFF header, but the APP1 length
    // now reaches past the end of the data.
    truncated.resize(40);
    EXPECT_FALSE(FujifilmMakerNoteParser::parseBytes(truncated));
}

TEST(FujifilmMakerNote, NoteBeyondTheFirst128KiBIsNotRead) {
    const auto note = fujifilmNote({u16Tag(0x1401, 0x600)});
    // 0x20000 is 131072 bytes, or 128 KiB. Taking off the note's size and 100 bytes more leaves
    // room for the headers, so the whole note ends within the limit. The second file moves the
    // same note past it.
    auto inside = jpegWithMakerNote(note, false, 0x20000 - 100 - note.size());
    EXPECT_TRUE(FujifilmMakerNoteParser::parseBytes(inside).has_value());
    auto beyond = jpegWithMakerNote(note, false, 0x20000);
    EXPECT_FALSE(FujifilmMakerNoteParser::parseBytes(beyond).has_value());
}

TEST(FujifilmMakerNote, BigEndianTiffStillHasALittleEndianNote) {
    // The two byte orders give different codes: 0x700 read the wrong way round would be 0x0007,
    // and 0x84 would be 0x8400. Both texts come out right only if the note is read as
    // little-endian whatever the TIFF header says.
    auto settings = parseNote({u16Tag(0x1401, 0x700), u16Tag(0x1001, 0x84)}, true);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ("Eterna", settings->filmSimulation);
    EXPECT_EQ("+1", settings->sharpness);
}

// Tag 0x1003 serves two fields: some codes name a monochrome or sepia film, others a colour
// strength. So 0x501 sets the film and leaves the colour absent, while 0x0E0 gives colour "+4" and
// leaves the film to tag 0x1401. An unlisted 0x1401 code is kept as text with its hex value.
TEST(FujifilmMakerNote, FilmSimulation) {
    struct Case {
        std::vector<Entry> entries;
        std::optional<std::string> film, color;
    };
    const Case cases[] = {
        {{u16Tag(0x1401, 0x600)}, "Classic Chrome", none},
        {{u16Tag(0x1401, 0x900)}, "Bleach Bypass", none},
        {{u16Tag(0x1401, 0xC00)}, "Unknown (0xc00)", none},
        {{u16Tag(0x1401, 0x600), u16Tag(0x1003, 0x501)}, "Acros+R", none}, // monochrome code wins
        {{u16Tag(0x1401, 0x600), u16Tag(0x1003, 0x0E0)}, "Classic Chrome", "+4"},
        {{u16Tag(0x1003, 0x400)}, none, "-2"},
        {{u16Tag(0x1003, 0x310)}, "Sepia", none},
    };
    for (const auto& c : cases) {
        auto s = parseNote(c.entries);
        ASSERT_TRUE(s);
        EXPECT_EQ(c.film, s->filmSimulation);
        EXPECT_EQ(c.color, s->color);
    }
}

// The temperature in 0x1005 counts only when 0x1002 says Kelvin, and a missing or zero temperature
// leaves the plain word. The fine tune is divided by 20: 40 and -60 give R+2 and B-3.
TEST(FujifilmMakerNote, WhiteBalanceAndFineTune) {
    struct Case {
        std::vector<Entry> entries;
        std::optional<std::string> wb, fineTune;
    };
    // The fine tune is dropped when both raw values are zero, not when both round to zero: 10 and
    // 0 still give "R0 B0". An entry with one value instead of two leaves the field absent.
    const Case cases[] = {
        {{u16Tag(0x1002, 0x0FF0), u16Tag(0x1005, 5500)}, "5500K", none},
        {{u16Tag(0x1002, 0x0FF0), u16Tag(0x1005, 0)}, "Kelvin", none},
        {{u16Tag(0x1002, 0x0FF0)}, "Kelvin", none},
        {{u16Tag(0x1002, 0x0ABC)}, "WB (0xabc)", none},
        {{u16Tag(0x1002, 0x200), u16Tag(0x1005, 5500)}, "Shade", none}, // a named mode ignores the temperature
        {{u16Tag(0x1005, 5500)}, none, none},
        {{{0x100A, 9, 2, u32s(false, {40, -60})}}, none, "R+2 B-3"},
        {{{0x100A, 9, 2, u32s(false, {10, 0})}}, none, "R0 B0"},
        {{{0x100A, 9, 2, u32s(false, {-19, 39})}}, none, "R0 B+1"}, // division toward zero
        {{{0x100A, 9, 2, u32s(false, {0, 0})}}, none, none},
        {{{0x100A, 9, 1, u32s(false, {40})}}, none, none},
    };
    for (const auto& c : cases) {
        auto s = parseNote(c.entries);
        ASSERT_TRUE(s);
        EXPECT_EQ(c.wb, s->whiteBalance);
        EXPECT_EQ(c.fineTune, s->whiteBalanceFineTune);
    }
}

TEST(FujifilmMakerNote, TonesKeepHalfStepsAndClarityIsInThousandths) {
    // Raw tones have the opposite sign and 16 units to a step, cut toward zero to half steps of 8.
    // So -24 gives +1.5, -15 gives +0.5 and 7 gives 0.
    const std::pair<std::int32_t, const char*> tones[] = {
        {-64, "+4"}, {-32, "+2"}, {-24, "+1.5"}, {-16, "+1"}, {-8, "+0.5"}, {0, "0"}, {7, "0"},
        {8, "-0.5"}, {16, "-1"}, {24, "-1.5"}, {32, "-2"}, {-15, "+0.5"}};
    for (const auto& [raw, text] : tones) EXPECT_EQ(text, FujifilmMakerNoteParser::toneText(raw)) << raw;
    // Clarity keeps its sign and is divided by 1000 toward zero, so 500 and -999 both give "0".
    const std::pair<std::int32_t, const char*> clarity[] = {
        {2000, "+2"}, {500, "0"}, {-999, "0"}, {-3000, "-3"}, {5000, "+5"}};
    for (const auto& [raw, text] : clarity) EXPECT_EQ(text, FujifilmMakerNoteParser::clarityText(raw)) << raw;

    // The same conversions through a whole note. The two tones get different values, so swapping
    // tags 0x1041 (highlight) and 0x1040 (shadow) would show.
    auto s = parseNote({s32Tag(0x1041, -24), s32Tag(0x1040, 16), s32Tag(0x100F, -3000)});
    ASSERT_TRUE(s);
    EXPECT_EQ("+1.5", s->highlightTone);
    EXPECT_EQ("-1", s->shadowTone);
    EXPECT_EQ("-3", s->clarity);
}

TEST(FujifilmMakerNote, GrainAndColourChrome) {
    struct Case {
        std::vector<Entry> entries;
        std::optional<std::string> grain;
    };
    // Strength decides whether there is a text at all: 0 or missing is "Off" when the size is also
    // 0 or missing, and an unnamed strength such as 48 leaves the field absent. A size without a
    // name only falls back to "Small".
    const Case cases[] = {
        {{s32Tag(0x1047, 0), u16Tag(0x104C, 0)}, "Off"},
        {{}, "Off"},
        {{s32Tag(0x1047, 64), u16Tag(0x104C, 32)}, "Strong/Large"},
        {{s32Tag(0x1047, 32)}, "Weak/Small"},               // no size: small
        {{s32Tag(0x1047, 32), u16Tag(0x104C, 99)}, "Weak/Small"}, // unnamed size: small
        {{s32Tag(0x1047, 48), u16Tag(0x104C, 16)}, none},   // unnamed strength
    };
    for (const auto& c : cases) {
        auto s = parseNote(c.entries);
        ASSERT_TRUE(s);
        EXPECT_EQ(c.grain, s->grainEffect);
    }
    // An unnamed code such as 7 leaves the colour chrome field absent, unlike the film simulation,
    // which shows unknown codes.
    auto s = parseNote({s32Tag(0x1048, 64), s32Tag(0x104E, 7)});
    ASSERT_TRUE(s);
    EXPECT_EQ("Strong", s->colorChromeEffect);
    EXPECT_EQ(none, s->colorChromeFXBlue);
}

// Three sources feed one field. Most codes of 0x1402 stand for themselves, but 1 means manual and
// takes its number from 0x1403, where 800 has no text. The DR-P tags are 0x1443 for auto or
// manual, with the strength in 0x1444 and the auto value in 0x1445. The last row holds both kinds,
// and the ordinary range wins over DR-P.
TEST(FujifilmMakerNote, DynamicRange) {
    struct Case {
        std::vector<Entry> entries;
        std::optional<std::string> dr;
    };
    const Case cases[] = {
        {{u16Tag(0x1402, 0)}, "Auto"},
        {{u16Tag(0x1402, 0x201)}, "DR400"},
        {{u16Tag(0x1402, 1), u16Tag(0x1403, 200)}, "DR200"}, // manual: the development setting
        {{u16Tag(0x1402, 1), u16Tag(0x1403, 400)}, "DR400"},
        {{u16Tag(0x1402, 1)}, none},
        {{u16Tag(0x1402, 1), u16Tag(0x1403, 800)}, none},
        {{u16Tag(0x1402, 0x8000)}, none},
        {{u16Tag(0x1443, 0), u16Tag(0x1445, 1)}, "DR-P Auto"},
        {{u16Tag(0x1443, 1), u16Tag(0x1444, 1)}, "DR-P Weak"},
        {{u16Tag(0x1443, 1), u16Tag(0x1444, 2)}, "DR-P Strong"},
        {{u16Tag(0x1443, 1)}, none},
        {{u16Tag(0x1402, 0x100), u16Tag(0x1443, 1), u16Tag(0x1444, 2)}, "DR100"},
    };
    for (const auto& c : cases) {
        auto s = parseNote(c.entries);
        ASSERT_TRUE(s);
        EXPECT_EQ(c.dr, s->dynamicRange);
    }
}

TEST(FujifilmMakerNote, DirectoryEntries) {
    // A later entry with the same tag replaces the earlier one.
    auto s = parseNote({u16Tag(0x1401, 0x600), u16Tag(0x1401, 0x700)});
    ASSERT_TRUE(s);
    EXPECT_EQ("Eterna", s->filmSimulation);

    // An out-of-line entry whose offset bytes lie past the data is skipped; the
    // entries before it still count.
    auto note = fujifilmNote({u16Tag(0x1001, 0x84), {0x100A, 9, 2, u32s(false, {40, -60})}});
    // Counts from the start of the note: 12 bytes of header, 2 of entry count, 12 for the first
    // entry, then 8 for the second one's tag, type and value count. That makes 34.
    const std::size_t secondEntryOffsetField = 12 + 2 + 12 + 8;
    // Keeps 36 bytes, so the four-byte offset of the second entry is cut in half.
    note.resize(secondEntryOffsetField + 2);
    auto jpeg = jpegWithMakerNote(note, false);
    jpeg.resize(jpeg.size() - 2); // drop the EOI marker so the note is the end of the data
    auto truncated = FujifilmMakerNoteParser::parseBytes(jpeg);
    // The note still parses: the cut costs only the fine tune, and the sharpness from the entry
    // before it stays.
    ASSERT_TRUE(truncated);
    EXPECT_EQ("+1", truncated->sharpness);
    EXPECT_EQ(none, truncated->whiteBalanceFineTune);

    // A value whose offset points outside the data leaves its field absent.
    auto outside = fujifilmNote({{0x100A, 9, 2, u32s(false, {40, -60})}});
    // Bytes 22 and 23 are the low half of the little-endian offset, which now points at least
    // 65535 bytes on, far past this small file.
    outside[12 + 2 + 8] = 0xFF;
    outside[12 + 2 + 9] = 0xFF;
    auto r = FujifilmMakerNoteParser::parseBytes(jpegWithMakerNote(outside, false));
    ASSERT_TRUE(r);
    EXPECT_EQ(none, r->whiteBalanceFineTune);
}

// ---- Code tables and the marker walk ----

TEST(FujifilmCodeTables, KeysThatAreNotDecimalCodesAreDropped) {
    // One sign and then digits only are accepted, and the value must fit the requested type. So
    // "-0" is valid for an unsigned code while "-1" and "70000" are not, and spaces, hex and
    // fractions are refused.
    EXPECT_EQ(5, parseCatalogueCode<std::uint16_t>("+5"));
    EXPECT_EQ(0, parseCatalogueCode<std::uint16_t>("-0"));
    EXPECT_EQ(65535, parseCatalogueCode<std::uint16_t>("65535"));
    EXPECT_EQ(-1, parseCatalogueCode<std::int32_t>("-1"));
    EXPECT_EQ(INT32_MIN, parseCatalogueCode<std::int32_t>("-2147483648"));
    for (const char* bad : {"", "+", "-", "abc", "70000", "-1", "1.5", " 1", "1 ", "0x10", "99999999999999999999999"})
        EXPECT_FALSE(parseCatalogueCode<std::uint16_t>(bad)) << bad;
    // One more than the largest 32-bit signed value, the counterpart of the smallest one accepted
    // above.
    EXPECT_FALSE(parseCatalogueCode<std::int32_t>("2147483648"));

    FujifilmSpec spec;
    // Of these five keys only "256" is a number that fits 16 unsigned bits. A bad key drops its
    // own entry and leaves the rest of the table usable.
    spec.filmSimulations = {{"abc", "X"}, {"", "Y"}, {"70000", "Z"}, {"256", "Astia"}, {"-1", "W"}};
    // Grain strengths have signed codes, so "-1" stays here although it was dropped from the film
    // simulations.
    spec.grainStrength = {{"-1", "Minus"}, {"32", "Weak"}};
    auto tables = FP::build(spec);
    EXPECT_EQ(1u, tables.filmSimulations.size());
    EXPECT_EQ("Astia", tables.filmSimulations.at(256));
    EXPECT_EQ("Minus", tables.grainStrength.at(-1));
}

TEST(FujifilmMakerNote, ExifPayloadIsFoundInTheFirstApp1ThatCarriesIt) {
    // An APP0 and an XMP APP1 come first.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xE1, 0x00, 0x06, 'h', 't', 't', 'p'};
    const Bytes exif = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD9};
    jpeg.insert(jpeg.end(), exif.begin(), exif.end());
    // The start marker takes 2 bytes, the APP0 segment 6 and the XMP segment 8, so the Exif
    // segment starts at 16. After its marker and length the payload starts at 20, on the E of
    // "Exif" and not on the TIFF data behind it.
    EXPECT_EQ(20, findExifPayload(BinaryReader(jpeg)));
    // Too few bytes left for a marker and length ends the walk.
    Bytes tiny = {0xFF, 0xD8, 0xFF, 0xE1};
    EXPECT_FALSE(findExifPayload(BinaryReader(tiny)));
}

// ---- Signed setting texts ----

TEST(FujifilmOptionsSignedTexts, WritingAndReadingSignedParts) {
    EXPECT_EQ("R0", FujifilmOptions::signedText("R", 0));
    EXPECT_EQ("B-3", FujifilmOptions::signedText("B", -3));
    EXPECT_EQ("R+5", FujifilmOptions::signedText("R", 5));
    // The smallest 64-bit value has no positive counterpart, so an implementation that negates
    // first and then prints the digits would overflow here.
    EXPECT_EQ("-9223372036854775808", FujifilmOptions::signedText("", INT64_MIN));

    struct Case {
        const char* text;
        const char* prefix;
        std::optional<std::int64_t> value;
    };
    // The reader takes the first prefix that is directly followed by a number, wherever it stands:
    // "Red R4" passes over the R of Red, and "xR+07" is read although the R is inside a word.
    // Leading zeros are allowed, and a number too large for 64 bits gives no value.
    const Case cases[] = {
        {"R0 B0", "R", 0},
        {"R+2 B-3", "B", -3},
        {"R+2 B-3", "R", 2},
        {"B-3 R+2", "R", 2},
        {"R+2", "B", std::nullopt},
        {"Red R4", "R", 4},          // the first R is followed by a letter
        {"Red", "R", std::nullopt},
        {"r3", "R", std::nullopt},   // case-sensitive
        {"R+99999999999999999999", "R", std::nullopt},
        {"R-0", "R", 0},
        {"xR+07", "R", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, FujifilmOptions::signedValue(c.text, c.prefix)) << c.text << " " << c.prefix;
}

TEST(FujifilmOptionsRanges, PresentKeysGiveTheCatalogueNumbers) {
    // The numbers are minimum, maximum and step. The extra parentheses are needed because the
    // macro would otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ((NumericRangeSpec{-2, 4, 0.5}), FujifilmOptions::range("highlight"));
    EXPECT_EQ((NumericRangeSpec{-9, 9, 1}), FujifilmOptions::range("wbShift"));
}

TEST(FujifilmOptionsRangesDeathTest, MissingKeyStopsTheProgramNamingIt) {
    // In this style the child process runs the test binary afresh instead of going on from a fork,
    // which matters when other threads are already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is a regular expression matched against what the dying process writes to
    // stderr, so a stop with another message fails the test too.
    EXPECT_DEATH(FujifilmOptions::range("vignette"), "fujifilm-menu.json missing range 'vignette'");
}

} // namespace
} // namespace zarid
