// The six specification catalogues: the shipped files and the loading rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "metadata/SpecData.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// The spaced em dash stands between the file name and the detail in load errors. The tests compare
// it byte for byte, and the literals before it are wrapped in `std::string`, because two plain
// literals can't be joined with +.
const char* const kDash = " \u2014 ";

// Turns a failed decode into its message, so tests can compare text in one expression. Exceptions
// of unrelated types pass through and fail the test.
template <typename Record>
std::string decodeError(std::string_view name, std::string_view text) {
    try {
        SpecData::decode<Record>(name, text);
    } catch (const SpecData::LoadError& e) {
        return e.what();
    }
    // Returned when nothing was thrown. It matches no expected message, so a catalogue that
    // wrongly decodes shows up as a failed comparison.
    return "<decoded>";
}

// The comparison is exact, so callers bring the text into the form the aliases use, mostly through
// `lower`.
bool containsAlias(const std::vector<std::string>& aliases, const std::string& text) {
    return std::find(aliases.begin(), aliases.end(), text) != aliases.end();
}

// The cast to unsigned char is needed because `std::tolower` has undefined behaviour for negative
// values, which plain char can hold for bytes above 127.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- The shipped catalogues ----

TEST(ShippedCatalogues, AllSixLoadWithEveryKeyTheProgramAsksFor) {
    const auto& menu = SpecData::fujifilmMenu();
    for (const char* key : {"wbShift", "highlight", "shadow", "color", "sharpness", "noiseReduction", "clarity"})
        EXPECT_TRUE(menu.ranges.count(key)) << "fujifilm-menu range " << key;
    const auto& ricohMenu = SpecData::ricohMenu();
    for (const char* key : {"saturation", "hue", "key", "contrast", "sharpness", "shading", "clarity", "kelvin",
                            "wbCompensation", "toningStrength"})
        EXPECT_TRUE(ricohMenu.ranges.count(key)) << "ricoh-menu range " << key;
    // The mode that carries a temperature is named separately from the list of modes, so the two
    // entries of the catalogue could drift apart.
    EXPECT_TRUE(containsAlias(ricohMenu.whiteBalanceModes, ricohMenu.kelvinWhiteBalanceMode));

    const auto& ptp = SpecData::fujifilmPTP();
    // Exactly one entry must have this name; a duplicate fails as well as a missing one.
    EXPECT_EQ(1, std::count_if(ptp.whiteBalanceModes.begin(), ptp.whiteBalanceModes.end(),
                               [](const auto& m) { return m.name == "Color Temperature"; }));
    EXPECT_EQ(0xD18C, ptp.propertyCodes.slotSelector);
    EXPECT_EQ(0xD192, ptp.propertyCodes.filmSimulation);
    EXPECT_EQ(0xD1A2, ptp.propertyCodes.clarity);
    EXPECT_EQ(0xD1A5, ptp.propertyCodes.reservedD1A5);
    // The keys are the texts that `std::to_string` makes, "-4" to "4", so a positive step has no
    // plus sign.
    for (int step = -4; step <= 4; ++step) EXPECT_TRUE(ptp.highISONR.count(std::to_string(step))) << step;

    const auto& matching = SpecData::matching();
    for (const char* key : {"filmSimulation", "whiteBalance", "dynamicRange", "highlightTone", "shadowTone", "color",
                            "clarity", "colorChromeEffect", "ccFXBlue", "grainEffect", "wbShift", "sharpness",
                            "noiseReduction"})
        EXPECT_GT(matching.fujifilmWeight(key), 0) << key;
    for (const char* key : {"imageControl", "whiteBalance", "filterEffect", "toning", "saturation", "contrast", "hue",
                            "clarity", "contrastHighlight", "contrastShadow", "key", "wbShiftAB", "wbShiftGM",
                            "sharpness", "shading"})
        EXPECT_GT(matching.ricohWeight(key), 0) << key;
    EXPECT_GT(matching.fujifilmWeight("filmSimulation"), matching.fujifilmWeight("whiteBalance"));
    for (const char* scale : {"chromeStrength", "fujifilmGrain", "fujifilmDynamicRange"}) {
        // A missing scale reads as range 0 without ranks, so both checks are needed to tell a
        // filled scale from an absent one.
        EXPECT_GE(matching.ordinal(scale).range, 1) << scale;
        EXPECT_FALSE(matching.ordinal(scale).ranks.empty()) << scale;
    }

    EXPECT_FALSE(SpecData::fujifilm().filmSimulations.empty());
    EXPECT_FALSE(SpecData::ricoh().imageControl.empty());
}

// Every text the maker-note tables, the menus and the matching scales can
// produce is a text the camera link and the matcher understand.
TEST(ShippedCatalogues, TextsAgreeAcrossCatalogues) {
    const auto& fuji = SpecData::fujifilm();
    const auto& ptp = SpecData::fujifilmPTP();
    const auto& menu = SpecData::fujifilmMenu();
    const auto& matching = SpecData::matching();

    // A film name counts as known when its lower-case form is among the aliases of some camera
    // entry; the entry's own name isn't compared.
    auto resolvesFilm = [&](const std::string& name) {
        return std::any_of(ptp.filmSimulations.begin(), ptp.filmSimulations.end(),
                           [&](const auto& f) { return containsAlias(f.aliases, lower(name)); });
    };
    for (const auto* table : {&fuji.filmSimulations, &fuji.bwFilmSimulations})
        for (const auto& [code, name] : *table) EXPECT_TRUE(resolvesFilm(name)) << name;
    for (const auto& name : menu.filmSimulations) {
        EXPECT_TRUE(resolvesFilm(name)) << name;
        // Families are looked up by the exact menu text, without lowering its case, unlike the
        // alias check just above.
        EXPECT_TRUE(matching.families.fujifilm.count(name)) << "no family for " << name;
    }
    // The maker note's "Bleach Bypass" is the camera's Eterna Bleach Bypass.
    auto bleach = std::find_if(ptp.filmSimulations.begin(), ptp.filmSimulations.end(),
                               [](const auto& f) { return containsAlias(f.aliases, "bleach bypass"); });
    // The iterator must be valid before the next line reads the name through it.
    ASSERT_NE(bleach, ptp.filmSimulations.end());
    EXPECT_EQ("Eterna Bleach Bypass", bleach->name);

    for (const auto& text : menu.chromeStrengths) {
        EXPECT_TRUE(std::any_of(ptp.threeStepEffects.begin(), ptp.threeStepEffects.end(),
                                [&](const auto& e) { return containsAlias(e.aliases, lower(text)); }))
            << text;
        // The same text must exist in two forms: in lower case as a camera alias, and with its
        // exact spelling as a rank in the matching scale.
        EXPECT_TRUE(matching.ordinal("chromeStrength").ranks.count(text)) << text;
    }
    for (const auto& [code, text] : fuji.chrome) EXPECT_TRUE(matching.ordinal("chromeStrength").ranks.count(text));
    for (const auto& text : menu.grainEffectFlat) EXPECT_TRUE(matching.ordinal("fujifilmGrain").ranks.count(text)) << text;
    for (const auto& text : menu.whiteBalanceModes) {
        std::string key = lower(text);
        // White balance aliases are compared without spaces and hyphens, so "Auto White Balance"
        // is looked up as "autowhitebalance".
        std::erase_if(key, [](char c) { return c == ' ' || c == '-'; });
        // Texts such as "5500K" name a temperature and not a mode, so they skip the alias check.
        // The test is a digit first and a capital K last, with more than one character, which also
        // keeps empty text away from `back()`.
        bool isKelvin = text.size() > 1 && text.back() == 'K' && std::isdigit(static_cast<unsigned char>(text[0]));
        EXPECT_TRUE(isKelvin || std::any_of(ptp.whiteBalanceModes.begin(), ptp.whiteBalanceModes.end(),
                                            [&](const auto& m) { return containsAlias(m.aliases, key); }))
            << text;
    }
    for (const auto& [code, name] : SpecData::ricoh().imageControl)
        EXPECT_TRUE(matching.families.ricoh.count(name)) << "no family for " << name;
}

// ---- Finding the files ----

TEST(SpecDataLoading, MissingFileGivesTheMissingMessage) {
    TempDir dir;
    try {
        // The temporary folder is the whole search path and holds nothing, so the load can't find
        // a catalogue elsewhere.
        SpecData::load<RicohSpec>("ricoh", {dir.path()});
        FAIL() << "loaded";
    } catch (const SpecData::LoadError& e) {
        // The complete message is compared, including the command that repairs a checkout without
        // the submodule. A change to the wording has to be made in both places.
        EXPECT_EQ(std::string("SpecData missing: ricoh.json") + kDash +
                      "is the zarid-spec submodule initialized and bundled? Run `git submodule update --init --recursive`.",
                  e.what());
    }
}

TEST(SpecDataLoading, UnreadableFileIsMalformedNotMissing) {
    TempDir dir;
    // A folder with the file's name exists but can't be read as a file. The loader has to report
    // it as malformed, since calling it missing would point to the wrong remedy.
    fs::create_directory(dir / "ricoh.json");
    try {
        SpecData::load<RicohSpec>("ricoh", {dir.path()});
        FAIL() << "loaded";
    } catch (const SpecData::LoadError& e) {
        // Calling `rfind` with position 0 tries the start of the text and nowhere else, so a
        // result of 0 means that the message begins with this prefix. What follows it is left
        // open.
        EXPECT_EQ(0u, std::string(e.what()).rfind(std::string("SpecData malformed: ricoh.json") + kDash, 0)) << e.what();
    }
}

TEST(SpecDataLoading, FirstFolderHoldingTheFileWins) {
    // Folder `a` stays empty, so the search has to move on to `b`. Version 7 shows that the file
    // written there was the one loaded.
    TempDir a, b;
    writeFile(b / "ricoh.json", R"({"version":7,"imageControl":{},"monotoneCodes":[],"cinemaCodes":[]})");
    EXPECT_EQ(7, SpecData::load<RicohSpec>("ricoh", {a.path(), b.path()}).version);
}

TEST(SpecDataLoading, SearchPathLooksBesideTheExecutableAndInTheInstalledTree) {
    auto dirs = SpecData::searchPath();
    // The two folders checked here are the last in the list. They are addressed from the end, and
    // the size check keeps that index from wrapping below zero.
    ASSERT_GE(dirs.size(), 2u);
    EXPECT_EQ(dirs[dirs.size() - 2].filename(), "catalogues");
    EXPECT_EQ(dirs[dirs.size() - 2].parent_path().filename(), "resources");
    // /proc/self/exe is the Linux link to the running program. A program in /usr/bin gives
    // /usr/share/zarid/catalogues. Paths compare element by element, so without the normal form
    // the ".." would make equal places differ.
    EXPECT_EQ(dirs.back(), (fs::read_symlink("/proc/self/exe").parent_path() / "../share/zarid/catalogues").lexically_normal());
}

TEST(SpecDataLoading, TwoThreadsShareOneLoad) {
    // Each thread writes its own slot, and both are joined before the slots are read, so the test
    // itself has no data race.
    const MatchingSpec* seen[2] = {nullptr, nullptr};
    std::thread t1([&] { seen[0] = &SpecData::matching(); });
    std::thread t2([&] { seen[1] = &SpecData::matching(); });
    t1.join();
    t2.join();
    EXPECT_EQ(seen[0], seen[1]);
    // Equal addresses show a shared object; the read count also rules out that the file was read
    // twice with one result thrown away. It holds too when an earlier test in the same process has
    // already loaded the catalogue.
    EXPECT_EQ(1u, SpecData::readCount("matching"));
}

TEST(SpecDataLoadingDeathTest, MissingCatalogueStopsTheProcessOnFirstUse) {
    // The child starts as a fresh program, so the `ricoh()` call there really is the first use,
    // even if other tests in the parent have loaded that catalogue.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A folder that does not exist holds no catalogue; a temporary one made by
    // the dying child would stay behind.
    EXPECT_DEATH(
        {
            SpecData::setCatalogueDirectoryForTesting("/nonexistent/zarid-catalogues");
            SpecData::ricoh();
        },
        "SpecData missing: ricoh.json");
}

// ---- Decoding rules ----

TEST(SpecDataDecoding, VersionIsRequiredAndAnyIntegerLoads) {
    // The remaining required keys, all valid, so each message below can be caused by the version
    // alone.
    const char* rest = R"("imageControl":{},"monotoneCodes":[],"cinemaCodes":[])";
    EXPECT_EQ(std::string("SpecData malformed: ricoh.json") + kDash + "version: missing required key",
              decodeError<RicohSpec>("ricoh", std::string("{") + rest + "}"));
    EXPECT_NE(std::string::npos,
              decodeError<RicohSpec>("ricoh", std::string(R"({"version":"1",)") + rest + "}").find("version: expected an integer"));
    // The number isn't checked against a known range, so even a negative version loads.
    EXPECT_EQ(-42, SpecData::decode<RicohSpec>("ricoh", std::string(R"({"version":-42,)") + rest + "}").version);
    EXPECT_NE(std::string::npos,
              decodeError<RicohSpec>("ricoh", std::string(R"({"version":1.5,)") + rest + "}").find("version"));
}

TEST(SpecDataDecoding, MalformedShapesNameTheCatalogueAndThePath) {
    struct Case {
        const char* text;
        const char* expected; // text after the em dash, or its start
    };
    // Paths join object keys with a dot and give array positions in brackets counted from 0, so
    // the null after "1" is reported at `monotoneCodes[1]`. A null and a missing key have
    // different messages.
    const Case cases[] = {
        {"[1,2]", "top level: expected an object, found an array"},
        {"{not json", "not valid JSON"},
        {R"({"version":1,"imageControl":{"256":3},"monotoneCodes":[],"cinemaCodes":[]})",
         "imageControl.256: expected a string"},
        {R"({"version":1,"imageControl":{},"monotoneCodes":["1",null],"cinemaCodes":[]})",
         "monotoneCodes[1]: null in a required field"},
        {R"({"version":1,"imageControl":{},"monotoneCodes":[]})", "cinemaCodes: missing required key"},
        {R"({"version":1,"imageControl":null,"monotoneCodes":[],"cinemaCodes":[]})", "imageControl: null in a required field"},
    };
    for (const auto& c : cases) {
        std::string message = decodeError<RicohSpec>("ricoh", c.text);
        // Just the start is compared, because the text after "not valid JSON" is detail that the
        // table leaves out.
        EXPECT_EQ(0u, message.rfind(std::string("SpecData malformed: ricoh.json") + kDash + c.expected, 0))
            << c.text << " -> " << message;
    }
}

TEST(SpecDataDecoding, UndeclaredKeysAreIgnoredAtEveryLevel) {
    // Extra keys sit at three depths: "comment" at the top, "extra" inside the weights and "note"
    // inside a scale. Each would stop the load if unknown keys were refused at that level.
    auto spec = SpecData::decode<MatchingSpec>("matching", R"({
        "version": 3, "comment": "x",
        "weights": {"fujifilm": {"filmSimulation": 10}, "ricoh": {}, "extra": true},
        "families": {"fujifilm": {"Provia": "slide"}, "ricoh": {}},
        "ordinals": {"chromeStrength": {"range": 2, "ranks": {"Off": 0, "Weak": 1}, "note": 1}}})");
    EXPECT_EQ(10, spec.fujifilmWeight("filmSimulation"));
    EXPECT_EQ(0, spec.fujifilmWeight("wbShift")); // a missing weight is 0, not a failure
    EXPECT_EQ(2, spec.ordinal("chromeStrength").range);
    EXPECT_EQ(1, spec.ordinal("chromeStrength").ranks.at("Weak"));
    EXPECT_EQ(OrdinalScaleSpec{}, spec.ordinal("fujifilmGrain")); // missing scale: range 0, no ranks
    EXPECT_EQ("slide", spec.families.fujifilm.at("Provia"));
}

TEST(SpecDataDecoding, FujifilmTableKeysThatAreNotCodesStillLoad) {
    // The keys are kept as text at this stage. "abc" is no number, 70000 exceeds 16 bits and -1 is
    // negative, yet all four entries stay in the map.
    auto spec = SpecData::decode<FujifilmSpec>("fujifilm", R"({"version":1,
        "filmSimulations":{"abc":"X","70000":"Y","-1":"Z","256":"Astia"},"bwFilmSimulations":{},"dynamicRange":{},
        "whiteBalance":{},"grainStrength":{"-1":"Minus"},"grainSize":{},"chrome":{},"saturationColor":{},
        "sharpness":{},"noiseReduction":{}})");
    EXPECT_EQ(4u, spec.filmSimulations.size());
    EXPECT_EQ("Minus", spec.grainStrength.at("-1"));
}

// Builds a menu catalogue in which the one range under test is the variable part. `range` must be
// a complete JSON value with its own braces, as the closing text ends the `ranges` object and the
// whole document.
std::string menuWithRange(const std::string& range) {
    return R"({"version":1,"filmSimulations":[],"grainEffectFlat":[],"chromeStrengths":[],"whiteBalanceModes":[],
        "dynamicRangeModes":[],"ranges":{"highlight":)" + range + "}}";
}

TEST(SpecDataDecoding, NumericRangeChecks) {
    // Equal bounds are allowed and describe a range with a single value; the step must still be
    // above 0.
    auto ok = SpecData::decode<FujifilmMenuSpec>("fujifilm-menu", menuWithRange(R"({"min":-2,"max":-2,"step":1})"));
    EXPECT_EQ((NumericRangeSpec{-2, -2, 1}), ok.ranges.at("highlight"));

    const std::string prefix = std::string("SpecData malformed: fujifilm-menu.json") + kDash;
    // The bounds were written as 3 and 1 but are reported as 3.0 and 1.0, because whole numbers
    // are printed with one decimal. The path names `min` as the place of the fault.
    EXPECT_EQ(prefix + "ranges.highlight.min: NumericRangeSpec requires min (3.0) <= max (1.0)",
              decodeError<FujifilmMenuSpec>("fujifilm-menu", menuWithRange(R"({"min":3,"max":1,"step":1})")));
    EXPECT_EQ(prefix + "ranges.highlight.step: NumericRangeSpec requires step > 0, got 0.0",
              decodeError<FujifilmMenuSpec>("fujifilm-menu", menuWithRange(R"({"min":0,"max":1,"step":0})")));
    EXPECT_EQ(prefix + "ranges.highlight.step: NumericRangeSpec requires step > 0, got -0.5",
              decodeError<FujifilmMenuSpec>("fujifilm-menu", menuWithRange(R"({"min":0,"max":1,"step":-0.5})")));
    // Both faults: only the first check is reported.
    EXPECT_EQ(prefix + "ranges.highlight.min: NumericRangeSpec requires min (3.0) <= max (1.0)",
              decodeError<FujifilmMenuSpec>("fujifilm-menu", menuWithRange(R"({"min":3,"max":1,"step":0})")));
    // A missing key is a layout failure, not a check failure.
    EXPECT_EQ(prefix + "ranges.highlight.step: missing required key",
              decodeError<FujifilmMenuSpec>("fujifilm-menu", menuWithRange(R"({"min":0,"max":1})")));
    // The formatter behind those messages: a fraction stays as it is, and a whole number gains
    // ".0".
    EXPECT_EQ("2.5", formatCatalogueNumber(2.5));
    EXPECT_EQ("-1.0", formatCatalogueNumber(-1));
}

// Builds a camera catalogue from three variable parts. `film` and `grain` are the contents of
// arrays and may be empty, but `codesExtra` may not: each generated code ends in a comma, and JSON
// allows none before a closing brace.
std::string ptpWith(const std::string& codesExtra, const std::string& film, const std::string& grain) {
    std::string codes;
    const char* names[] = {"slotSelector", "slotName", "imageSize", "imageQuality", "dynamicRange", "reservedD191",
                           "filmSimulation", "monoWC", "monoMG", "grainEffect", "colorChrome", "colorChromeFXBlue",
                           "smoothSkin", "whiteBalanceMode", "wbShiftRed", "wbShiftBlue", "wbColorTempK",
                           "highlightTone", "shadowTone", "color", "sharpness", "highISONR", "clarity",
                           "longExposureNR", "colorSpace"};
    // 53644 is 0xD18C, and the 25 names take consecutive codes up to 53668. The key `reservedD1A5`
    // isn't in the list, so the caller decides whether it is present.
    int code = 53644;
    for (const char* n : names) codes += std::string("\"") + n + "\":" + std::to_string(code++) + ",";
    codes += codesExtra;
    return R"({"version":1,"propertyCodes":{)" + codes + R"(},"filmSimulations":[)" + film +
           R"(],"grainEffects":[)" + grain +
           R"(],"threeStepEffects":[],"whiteBalanceModes":[],"highISONR":{"-4":32768},"slotNameMaxLength":25})";
}

TEST(SpecDataDecoding, CameraPropertyCatalogueLayout) {
    // 53669 is 0xD1A5, the number in the key's name and the next one after the generated codes.
    const std::string reserved = R"("reservedD1A5":53669)";
    const std::string film = R"({"name":"Provia","wireValue":1,"isMonochrome":false,"aliases":["provia"]})";
    // A null is accepted for the grain size and gives an empty optional, whereas a null in a
    // required field is an error. The second entry shows the filled form.
    const std::string grains =
        R"({"name":"Off","wireValue":1,"strength":"off","size":null},{"name":"Weak/Small","wireValue":2,"strength":"weak","size":"small"})";
    auto spec = SpecData::decode<FujifilmPTPSpec>("fujifilm-ptp", ptpWith(reserved, film, grains));
    EXPECT_EQ(53669, spec.propertyCodes.reservedD1A5);
    ASSERT_EQ(2u, spec.grainEffects.size());
    EXPECT_FALSE(spec.grainEffects[0].size.has_value());
    EXPECT_EQ("small", spec.grainEffects[1].size);
    EXPECT_EQ(32768, spec.highISONR.at("-4"));

    const std::string prefix = std::string("SpecData malformed: fujifilm-ptp.json") + kDash;
    // The filler key keeps the JSON valid after the last comma and is itself ignored, so the
    // missing reserved code is the one fault left to report.
    EXPECT_EQ(prefix + "propertyCodes.reservedD1A5: missing required key",
              decodeError<FujifilmPTPSpec>("fujifilm-ptp", ptpWith(R"("unused":1)", film, grains)));
    EXPECT_EQ(prefix + "filmSimulations[0].aliases: missing required key",
              decodeError<FujifilmPTPSpec>("fujifilm-ptp",
                                           ptpWith(reserved, R"({"name":"P","wireValue":1,"isMonochrome":false})", "")));
    // The wire value must be a whole number that fits in 16 unsigned bits: 70000 is above 65535,
    // -1 is below 0 and 1.5 is a fraction.
    for (const char* wire : {"70000", "-1", "1.5"}) {
        std::string bad = std::string(R"({"name":"P","wireValue":)") + wire + R"(,"isMonochrome":false,"aliases":[]})";
        // The three values may fail for different reasons, so the check stops at the path and
        // leaves the reason open.
        EXPECT_EQ(0u, decodeError<FujifilmPTPSpec>("fujifilm-ptp", ptpWith(reserved, bad, ""))
                          .rfind(prefix + "filmSimulations[0].wireValue: ", 0))
            << wire;
    }
}

TEST(SpecDataDecoding, SetsIgnoreOrderAndRepeats) {
    // "Monotone" is listed twice and before "Hard Monotone". The set holds two texts and equals
    // one written in the other order, so a catalogue edit that reorders or repeats names changes
    // nothing.
    auto spec = SpecData::decode<RicohMenuSpec>("ricoh-menu", R"({"version":1,"imageControls":[],
        "gen4OnlyImageControls":[],"monotoneImageControls":["Monotone","Monotone","Hard Monotone"],
        "whiteBalanceModes":[],"gen4OnlyWhiteBalanceModes":[],"gen3OnlyWhiteBalanceModes":[],
        "kelvinWhiteBalanceMode":"Kelvin","filterEffects":[],"bleachBypassToningOptions":[],"grainEffects":[],
        "grainSizes":[],"highlightCorrectionOptions":[],"shadowCorrectionOptions":[],
        "peripheralIlluminationOptions":[],"noiseReductionOptions":[],"ranges":{}})");
    EXPECT_EQ((CatalogueTextSet{"Hard Monotone", "Monotone"}), spec.monotoneImageControls);
    EXPECT_EQ("Kelvin", spec.kelvinWhiteBalanceMode);
}

} // namespace
} // namespace zarid
