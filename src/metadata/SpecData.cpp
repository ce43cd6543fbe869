/*
 * Finds the JSON catalogues on disk, decodes them strictly into typed records and keeps one record
 * of each type for the life of the process. An accessor calls keep, which runs load over
 * searchPath; load hands the text to decode, which picks the decodeInto overload for the record.
 * Errors travel the other way: a Failure with a key path becomes a LoadError with the catalogue
 * name, and keep turns that into a program stop. The test directory and the read counts are shared
 * under gStateMutex. A test directory has to be set before the first accessor call for a record,
 * because a kept record is not reloaded.
 */
#include "metadata/SpecData.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "core/Json.hpp"
#include "core/Log.hpp"

namespace zarid::SpecData {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// ---- Decoding by the catalogue rules ----
//
// Keys are exact; every declared field is required (one exception, the
// grain entry's `size`); undeclared keys are ignored. A failure names the key
// path where it happened.

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Failure stays inside this source; decode catches it and adds the catalogue name.
[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw Failure(path.empty() ? reason : path + ": " + reason);
}

// "weights" and "ricoh" give "weights.ricoh". The root has an empty path, so its keys appear
// without a leading dot.
std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Combined with join this gives paths such as "grainEffects[0].size".
std::string index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

const char* typeName(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "an unsupported value";
    }
}

void expectObject(const Json& v, const std::string& path) {
    if (!v.is_object()) fail(path.empty() ? "top level" : path, std::string("expected an object, found ") + typeName(v));
}

// Tells an absent key from a null one in the message. The result refers into the parsed tree, so
// it is valid only while that tree lives.
const Json& field(const Json& object, const std::string& path, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end()) fail(join(path, key), "missing required key");
    if (it->is_null()) fail(join(path, key), "null in a required field");
    return *it;
}

std::int64_t integer(const Json& v, const std::string& path) {
    // The library reports unsigned values as integers too, so the second test is what separates
    // them. Its parser stores 5 as unsigned and -5 as signed.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // Checked before the cast, since a value above the signed maximum would turn negative.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(path, "integer out of range");
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // A whole number written as 3.0 is accepted, 3.5 is not.
        if (!std::isfinite(d) || std::trunc(d) != d) fail(path, "expected an integer, found a fraction");
        // The bounds are -2^63, which is allowed, and 2^63, which is not. The largest int64 has no
        // exact double, hence the >= on the upper side. Casting a double outside these bounds
        // would be undefined behaviour.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) fail(path, "integer out of range");
        return static_cast<std::int64_t>(d);
    }
    fail(path, std::string("expected an integer, found ") + typeName(v));
}

std::uint16_t uint16(const Json& v, const std::string& path) {
    std::int64_t i = integer(v, path);
    // Narrowing without this test would wrap: 70000 would silently become 4464.
    if (i < 0 || i > 65535) fail(path, "value " + std::to_string(i) + " does not fit 0...65535");
    return static_cast<std::uint16_t>(i);
}

double number(const Json& v, const std::string& path) {
    // Integers pass as well and are converted to double.
    if (!v.is_number()) fail(path, std::string("expected a number, found ") + typeName(v));
    return v.get<double>();
}

std::string text(const Json& v, const std::string& path) {
    if (!v.is_string()) fail(path, std::string("expected a string, found ") + typeName(v));
    return v.get<std::string>();
}

bool flag(const Json& v, const std::string& path) {
    if (!v.is_boolean()) fail(path, std::string("expected a boolean, found ") + typeName(v));
    return v.get<bool>();
}

// Decodes an object whose keys are data, not declared fields. The return type of decodeValue sets
// the value type of the map, so decoders can be nested, as in an object of ordinal scales.
template <typename Fn>
auto objectOf(const Json& v, const std::string& path, Fn decodeValue) {
    using Value = decltype(decodeValue(v, path));
    expectObject(v, path);
    std::map<std::string, Value, std::less<>> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string p = join(path, it.key());
        // These values do not pass through field, so null has to be refused here to get the same
        // message.
        if (it->is_null()) fail(p, "null in a required field");
        out.emplace(it.key(), decodeValue(*it, p));
    }
    return out;
}

// The array counterpart of objectOf: it keeps the order of the elements and stops at the first bad
// one, naming its position.
template <typename Fn>
auto listOf(const Json& v, const std::string& path, Fn decodeValue) {
    using Value = decltype(decodeValue(v, path));
    if (!v.is_array()) fail(path, std::string("expected an array, found ") + typeName(v));
    std::vector<Value> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string p = index(path, i);
        if (v[i].is_null()) fail(p, "null in a required field");
        out.push_back(decodeValue(v[i], p));
    }
    return out;
}

CatalogueTextSet setOfText(const Json& v, const std::string& path) {
    auto list = listOf(v, path, text);
    // Duplicates in the array collapse into one entry without an error.
    return CatalogueTextSet(list.begin(), list.end());
}

std::vector<std::string> listOfText(const Json& v, const std::string& path) { return listOf(v, path, text); }
CatalogueTextTable objectOfText(const Json& v, const std::string& path) { return objectOf(v, path, text); }

NumericRangeSpec numericRange(const Json& v, const std::string& path) {
    expectObject(v, path);
    NumericRangeSpec r;
    r.min = number(field(v, path, "min"), join(path, "min"));
    r.max = number(field(v, path, "max"), join(path, "max"));
    r.step = number(field(v, path, "step"), join(path, "step"));
    // An empty text from the check means that the range is valid. A conflict between min and max
    // is reported under "min".
    if (auto why = r.minMaxViolation(); !why.empty()) fail(join(path, "min"), why);
    if (auto why = r.stepViolation(); !why.empty()) fail(join(path, "step"), why);
    return r;
}

NumericRangeTable rangeTable(const Json& v, const std::string& path) { return objectOf(v, path, numericRange); }

OrdinalScaleSpec ordinalScale(const Json& v, const std::string& path) {
    expectObject(v, path);
    OrdinalScaleSpec s;
    s.range = integer(field(v, path, "range"), join(path, "range"));
    // The ranks are an open map from name to integer, so a new rank needs no change here.
    s.ranks = objectOf(field(v, path, "ranks"), join(path, "ranks"), integer);
    return s;
}

std::int64_t version(const Json& root) { return integer(field(root, "", "version"), "version"); }

// Field readers bound to one object: `at("key")` gives the value and its path.
struct Obj {
    // A reference, not a copy: the parsed JSON must outlive the Obj.
    const Json& json;
    std::string path;
    // The check uses the member path because p has been moved from by then. Once construction
    // succeeds, get can rely on having an object.
    Obj(const Json& j, std::string p) : json(j), path(std::move(p)) { expectObject(json, path); }
    template <typename Fn>
    auto get(std::string_view key, Fn decodeValue) const {
        // The decoder receives the value together with its full path, so a failure deep inside
        // still names the whole way down.
        return decodeValue(field(json, path, key), join(path, key));
    }
};

// decode selects among these overloads by record type. Reading stops at the first field that
// fails, and the half-filled record is dropped with the exception.
void decodeInto(const Obj& o, FujifilmSpec& s) {
    s.version = version(o.json);
    s.filmSimulations = o.get("filmSimulations", objectOfText);
    s.bwFilmSimulations = o.get("bwFilmSimulations", objectOfText);
    s.dynamicRange = o.get("dynamicRange", objectOfText);
    s.whiteBalance = o.get("whiteBalance", objectOfText);
    s.grainStrength = o.get("grainStrength", objectOfText);
    s.grainSize = o.get("grainSize", objectOfText);
    s.chrome = o.get("chrome", objectOfText);
    s.saturationColor = o.get("saturationColor", objectOfText);
    s.sharpness = o.get("sharpness", objectOfText);
    s.noiseReduction = o.get("noiseReduction", objectOfText);
}

void decodeInto(const Obj& o, RicohSpec& s) {
    s.version = version(o.json);
    s.imageControl = o.get("imageControl", objectOfText);
    s.monotoneCodes = o.get("monotoneCodes", listOfText);
    s.cinemaCodes = o.get("cinemaCodes", listOfText);
}

void decodeInto(const Obj& o, MatchingSpec& s) {
    s.version = version(o.json);
    // A second Obj carries the prefix "weights", so a missing entry is reported as "weights.ricoh"
    // and not just "ricoh".
    Obj weights(field(o.json, "", "weights"), "weights");
    // get passes only a value and a path, so the lambda supplies the element decoder that objectOf
    // needs as its third argument.
    s.weights.fujifilm = weights.get("fujifilm", [](const Json& v, const std::string& p) { return objectOf(v, p, number); });
    s.weights.ricoh = weights.get("ricoh", [](const Json& v, const std::string& p) { return objectOf(v, p, number); });
    Obj families(field(o.json, "", "families"), "families");
    s.families.fujifilm = families.get("fujifilm", objectOfText);
    s.families.ricoh = families.get("ricoh", objectOfText);
    s.ordinals = o.get("ordinals", [](const Json& v, const std::string& p) { return objectOf(v, p, ordinalScale); });
}

void decodeInto(const Obj& o, FujifilmMenuSpec& s) {
    s.version = version(o.json);
    s.filmSimulations = o.get("filmSimulations", listOfText);
    s.grainEffectFlat = o.get("grainEffectFlat", listOfText);
    s.chromeStrengths = o.get("chromeStrengths", listOfText);
    s.whiteBalanceModes = o.get("whiteBalanceModes", listOfText);
    s.dynamicRangeModes = o.get("dynamicRangeModes", listOfText);
    s.ranges = o.get("ranges", rangeTable);
}

void decodeInto(const Obj& o, RicohMenuSpec& s) {
    s.version = version(o.json);
    s.imageControls = o.get("imageControls", listOfText);
    // Read as a set because RicohOptions only tests membership; the lists around it keep their
    // order.
    s.gen4OnlyImageControls = o.get("gen4OnlyImageControls", setOfText);
    s.monotoneImageControls = o.get("monotoneImageControls", setOfText);
    s.whiteBalanceModes = o.get("whiteBalanceModes", listOfText);
    s.gen4OnlyWhiteBalanceModes = o.get("gen4OnlyWhiteBalanceModes", setOfText);
    s.gen3OnlyWhiteBalanceModes = o.get("gen3OnlyWhiteBalanceModes", setOfText);
    s.kelvinWhiteBalanceMode = o.get("kelvinWhiteBalanceMode", text);
    s.filterEffects = o.get("filterEffects", listOfText);
    s.bleachBypassToningOptions = o.get("bleachBypassToningOptions", listOfText);
    s.grainEffects = o.get("grainEffects", listOfText);
    s.grainSizes = o.get("grainSizes", listOfText);
    s.highlightCorrectionOptions = o.get("highlightCorrectionOptions", listOfText);
    s.shadowCorrectionOptions = o.get("shadowCorrectionOptions", listOfText);
    s.peripheralIlluminationOptions = o.get("peripheralIlluminationOptions", listOfText);
    s.noiseReductionOptions = o.get("noiseReductionOptions", listOfText);
    s.ranges = o.get("ranges", rangeTable);
}

FujifilmPTPSpec::PropertyCodes propertyCodes(const Json& v, const std::string& path) {
    Obj o(v, path);
    FujifilmPTPSpec::PropertyCodes c;
    // Each code is required and must fit 16 bits, so one absent or oversized entry rejects the
    // whole catalogue.
    c.slotSelector = o.get("slotSelector", uint16);
    c.slotName = o.get("slotName", uint16);
    c.imageSize = o.get("imageSize", uint16);
    c.imageQuality = o.get("imageQuality", uint16);
    c.dynamicRange = o.get("dynamicRange", uint16);
    c.reservedD191 = o.get("reservedD191", uint16);
    c.filmSimulation = o.get("filmSimulation", uint16);
    c.monoWC = o.get("monoWC", uint16);
    c.monoMG = o.get("monoMG", uint16);
    c.grainEffect = o.get("grainEffect", uint16);
    c.colorChrome = o.get("colorChrome", uint16);
    c.colorChromeFXBlue = o.get("colorChromeFXBlue", uint16);
    c.smoothSkin = o.get("smoothSkin", uint16);
    c.whiteBalanceMode = o.get("whiteBalanceMode", uint16);
    c.wbShiftRed = o.get("wbShiftRed", uint16);
    c.wbShiftBlue = o.get("wbShiftBlue", uint16);
    c.wbColorTempK = o.get("wbColorTempK", uint16);
    c.highlightTone = o.get("highlightTone", uint16);
    c.shadowTone = o.get("shadowTone", uint16);
    c.color = o.get("color", uint16);
    c.sharpness = o.get("sharpness", uint16);
    c.highISONR = o.get("highISONR", uint16);
    c.clarity = o.get("clarity", uint16);
    c.longExposureNR = o.get("longExposureNR", uint16);
    c.colorSpace = o.get("colorSpace", uint16);
    c.reservedD1A5 = o.get("reservedD1A5", uint16);
    return c;
}

FujifilmPTPSpec::FilmSimulation filmSimulationEntry(const Json& v, const std::string& path) {
    Obj o(v, path);
    // The values are matched by position, so they must follow the member order of FilmSimulation.
    // Braces also evaluate them left to right, which fixes which error is reported first.
    return {o.get("name", text), o.get("wireValue", uint16), o.get("isMonochrome", flag), o.get("aliases", listOfText)};
}

FujifilmPTPSpec::GrainEffect grainEntry(const Json& v, const std::string& path) {
    Obj o(v, path);
    FujifilmPTPSpec::GrainEffect g{o.get("name", text), o.get("wireValue", uint16), o.get("strength", text), std::nullopt};
    // Looked up directly because get would reject an absent or null key. Both leave the size
    // empty, while a value of another type still fails.
    if (auto it = v.find("size"); it != v.end() && !it->is_null()) g.size = text(*it, join(path, "size"));
    return g;
}

FujifilmPTPSpec::ThreeStepEffect threeStepEntry(const Json& v, const std::string& path) {
    Obj o(v, path);
    return {o.get("name", text), o.get("wireValue", uint16), o.get("aliases", listOfText)};
}

FujifilmPTPSpec::WhiteBalanceMode whiteBalanceEntry(const Json& v, const std::string& path) {
    Obj o(v, path);
    return {o.get("name", text), o.get("wireValue", uint16), o.get("aliases", listOfText)};
}

void decodeInto(const Obj& o, FujifilmPTPSpec& s) {
    s.version = version(o.json);
    s.propertyCodes = o.get("propertyCodes", propertyCodes);
    // The lambda joins the entry decoder to listOf; a bad entry is reported with its index, as in
    // "filmSimulations[2].name".
    s.filmSimulations = o.get("filmSimulations", [](const Json& v, const std::string& p) { return listOf(v, p, filmSimulationEntry); });
    s.grainEffects = o.get("grainEffects", [](const Json& v, const std::string& p) { return listOf(v, p, grainEntry); });
    s.threeStepEffects = o.get("threeStepEffects", [](const Json& v, const std::string& p) { return listOf(v, p, threeStepEntry); });
    s.whiteBalanceModes = o.get("whiteBalanceModes", [](const Json& v, const std::string& p) { return listOf(v, p, whiteBalanceEntry); });
    s.highISONR = o.get("highISONR", [](const Json& v, const std::string& p) { return objectOf(v, p, uint16); });
    s.slotNameMaxLength = o.get("slotNameMaxLength", integer);
}

// ---- Finding and reading files ----

std::mutex gStateMutex;
// When set, this is the only directory searched. Guarded by gStateMutex.
std::optional<fs::path> gTestDirectory;
// Counts by catalogue name how often load found a file, also guarded by gStateMutex.
std::map<std::string, std::size_t, std::less<>> gReadCounts;

std::string malformed(std::string_view name, const std::string& reason) {
    return "SpecData malformed: " + std::string(name) + ".json \u2014 " + reason;
}

std::string missing(std::string_view name) {
    return "SpecData missing: " + std::string(name) +
           ".json \u2014 is the zarid-spec submodule initialized and bundled? Run `git submodule update --init --recursive`.";
}

// Follows the Linux link to the running binary; gives nothing when the link cannot be read.
std::optional<fs::path> executableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

// Loads a record on first use and returns the same object afterwards.
template <typename Record>
const Record& keep(std::string_view name) {
    try {
        // One static exists per Record type, not per name, so a type must be tied to a single
        // catalogue: a second name with the same type would return the first record. The language
        // makes the initialisation run once even when threads arrive together.
        static const Record record = load<Record>(name, searchPath());
        return record;
    } catch (const LoadError& e) {
        // fatal does not return, so no value is needed on this path.
        fatal(e.what());
    }
}

} // namespace

// Lists the candidate directories in order of priority, without checking that they exist; load
// does that.
std::vector<fs::path> searchPath() {
    {
        std::lock_guard lock(gStateMutex);
        // Replaces the whole list, so a test cannot fall back to an installed catalogue.
        if (gTestDirectory) return {*gTestDirectory};
    }
    std::vector<fs::path> dirs;
    // A variable that is set but empty is treated as unset; otherwise it would add a path relative
    // to the working directory.
    if (const char* env = std::getenv("ZARID_RESOURCES_DIR"); env && *env) dirs.push_back(fs::path(env) / "catalogues");
    if (auto exeDir = executableDirectory()) {
        dirs.push_back(*exeDir / "resources" / "catalogues");
        // For a binary in /usr/bin this gives /usr/share/zarid/catalogues. The ".." is resolved on
        // the text alone, without touching the disk.
        dirs.push_back((*exeDir / ".." / "share" / "zarid" / "catalogues").lexically_normal());
    }
    return dirs;
}

// An empty folder restores the normal search. Records already kept by an accessor are unaffected;
// only later loads see the change.
void setCatalogueDirectoryForTesting(fs::path folder) {
    std::lock_guard lock(gStateMutex);
    if (folder.empty())
        gTestDirectory.reset();
    else
        gTestDirectory = std::move(folder);
}

// Gives 0 for a name that was never found. Because accessors keep their record, repeated calls to
// one do not raise its count.
std::size_t readCount(std::string_view name) {
    std::lock_guard lock(gStateMutex);
    auto it = gReadCounts.find(name);
    return it == gReadCounts.end() ? 0 : it->second;
}

// Parses and decodes text without touching the disk. Bad syntax and bad content both leave as
// LoadError, so callers have one type to catch.
template <typename Record>
Record decode(std::string_view name, std::string_view textIn) {
    Json root;
    try {
        root = Json::parse(textIn.begin(), textIn.end());
    } catch (const Json::parse_error& e) {
        throw LoadError(malformed(name, std::string("not valid JSON: ") + e.what()));
    }
    try {
        Record record;
        decodeInto(Obj(root, ""), record);
        return record;
    } catch (const Failure& e) {
        throw LoadError(malformed(name, e.what()));
    }
}

// The first directory that has the file decides. If that copy is unreadable or malformed, load
// throws and does not try the next directory.
template <typename Record>
Record load(std::string_view name, const std::vector<fs::path>& dirs) {
    const std::string file = std::string(name) + ".json";
    for (const auto& dir : dirs) {
        std::error_code ec;
        const fs::path path = dir / file;
        // The error_code form does not throw: a directory that cannot be examined is skipped like
        // one without the file.
        if (!fs::exists(path, ec)) continue;
        {
            // Counted before reading, so failed attempts are included. The inner block releases
            // the lock before the slower file work.
            std::lock_guard lock(gStateMutex);
            ++gReadCounts[std::string(name)];
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        if (in) content << in.rdbuf();
        // On Linux a directory can be opened as a stream, hence the test for a regular file. An
        // empty file sets the fail state on content, not on in, so it goes on to decode and is
        // reported as invalid JSON.
        if (!in || in.bad() || !fs::is_regular_file(path, ec))
            throw LoadError(malformed(name, "the file could not be read"));
        return decode<Record>(name, content.str());
    }
    throw LoadError(missing(name));
}

// The template bodies live in this source, so other sources can link only against the instances
// made here. A new record type needs a line below, a decodeInto overload and an accessor.
#define ZARID_SPEC_RECORD(Record)                                                            \
    template Record decode<Record>(std::string_view, std::string_view);                      \
    template Record load<Record>(std::string_view, const std::vector<fs::path>&);
ZARID_SPEC_RECORD(FujifilmSpec)
ZARID_SPEC_RECORD(RicohSpec)
ZARID_SPEC_RECORD(MatchingSpec)
ZARID_SPEC_RECORD(FujifilmMenuSpec)
ZARID_SPEC_RECORD(RicohMenuSpec)
ZARID_SPEC_RECORD(FujifilmPTPSpec)
#undef ZARID_SPEC_RECORD

void fatal(const std::string& message) {
    // Written to the log and to stderr, so the reason is visible even where only one of them is
    // watched.
    log::error("SpecData", message);
    std::fputs(("fatal: " + message + "\n").c_str(), stderr);
    // abort need not flush open streams, so this has to come first.
    std::fflush(stderr);
    std::abort();
}

// The first call to each accessor reads from disk and stops the program if the catalogue is
// missing or malformed. The returned reference stays valid until static objects are destroyed at
// exit.
const FujifilmSpec& fujifilm() { return keep<FujifilmSpec>("fujifilm"); }
const RicohSpec& ricoh() { return keep<RicohSpec>("ricoh"); }
const MatchingSpec& matching() { return keep<MatchingSpec>("matching"); }
const FujifilmMenuSpec& fujifilmMenu() { return keep<FujifilmMenuSpec>("fujifilm-menu"); }
const RicohMenuSpec& ricohMenu() { return keep<RicohMenuSpec>("ricoh-menu"); }
const FujifilmPTPSpec& fujifilmPTP() { return keep<FujifilmPTPSpec>("fujifilm-ptp"); }

} // namespace zarid::SpecData
