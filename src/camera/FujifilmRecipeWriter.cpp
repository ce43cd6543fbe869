/*
 * Turns the setting texts of a recipe into an ordered list of property writes for a custom slot,
 * and checks what the camera stored afterwards. parseRecipe fills one Parsed with values, with
 * warnings for texts it could not use, and with refusals for values the body does not take. A
 * refused value stays in its field and makeWriteSteps does not look at the refusals, so a caller
 * has to check them before it builds or sends steps. verifyReadBack then holds the bytes read from
 * the camera against the payload of the step.
 */
#include "camera/FujifilmRecipeWriter.hpp"

#include <cmath>
#include <cstdio>

#include "camera/FujifilmPTPProperties.hpp"
#include "camera/UnicodeText.hpp"
#include "core/Numbers.hpp"
#include "core/SignedFormat.hpp"
#include "metadata/FujifilmOptions.hpp"
#include "metadata/NumericRangeSpec.hpp"
#include "metadata/SpecData.hpp"
#include "recipes/RecipeSettings.hpp"

namespace zarid::FujifilmRecipeWriter {

namespace {

namespace P = FujifilmPTPProperties;

// Expects trimmed text. An empty setting or a lone dash counts as not set, which for settings
// other than the film simulation means no value and no warning.
bool isBlank(const std::string& trimmed) {
    return trimmed.empty() || trimmed == "\u2014" || trimmed == "--" || trimmed == "-";
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

Warning couldNotParse(std::string label, const std::string& raw) {
    return {std::move(label), "Couldn't parse " + inQuotes(raw)};
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Bodies take a colour temperature in steps of 10 K.
constexpr std::uint16_t kKelvinStep = 10;

// Whether the body is of a generation older than `needed`; a body of unknown
// generation is not held to generations.
bool lacks(const Body& body, XTransVersion needed) {
    // Strictly older: a level 4 body lacks `v` (4 < 5) but does not lack `iv`.
    return body.compatLevel && *body.compatLevel < rawValue(needed);
}

// A value of a setting that came with a newer generation than the body's.
void refuseNewer(Parsed& out, const char* label, const std::string& text) {
    out.refusals.push_back({label, inQuotes(text) + " is not available on this camera."});
}

void refuseStep(Parsed& out, const char* label, const std::string& text, const std::string& step) {
    out.refusals.push_back({label, inQuotes(text) + " falls between this camera's steps of " + step + "."});
}

bool isOnStep(double value, double step) {
    // The quotient is held against its nearest whole number with a small tolerance, because
    // decimal steps need not divide exactly in floating point. 1.5 by 0.5 gives 3 and passes; 1.5
    // by 1 lies half a step off and fails.
    const double q = value / step;
    return std::abs(q - std::round(q)) < 1e-6;
}

std::string withoutOneLeadingPlus(const std::string& text) {
    return (!text.empty() && text[0] == '+') ? text.substr(1) : text;
}

void parseDynamicRange(const std::string& raw, Parsed& out) {
    const std::string t = unicode::trimmed(raw);
    if (isBlank(t)) return;
    const std::string upper = unicode::upperCased(t);
    // Tested before the numbers, otherwise a text such as "Auto 400" would be written as a fixed
    // 400.
    if (contains(upper, "DR-P") || contains(upper, "D-RANGE") || contains(upper, "AUTO")) {
        out.warnings.push_back({"Dynamic Range", "Auto / DR-Priority modes can't be saved to a custom slot \u2014 set "
                                                 "manually on the camera."});
        return;
    }
    // A search for parts of the text, highest first, so "DR400" and "400%" both read as 400, and
    // "DR100/DR200" gives 200.
    if (contains(upper, "400")) out.dynamicRange = 400;
    else if (contains(upper, "200")) out.dynamicRange = 200;
    else if (contains(upper, "100")) out.dynamicRange = 100;
    else out.warnings.push_back(couldNotParse("Dynamic Range", raw));
}

void parseGrain(const std::string& raw, Parsed& out, const Body& body, const FujifilmPTPSpec& spec) {
    const std::string t = unicode::trimmed(raw);
    if (isBlank(t)) return;
    std::vector<std::string> parts;
    // Split at the first slash only: "Strong / Large" becomes "Strong" and "Large". An empty side
    // is left out, so "Weak/" has no size, which grainEffect takes as small, and "/Large" offers
    // "Large" as the strength.
    const auto slash = t.find('/');
    const std::string first = slash == std::string::npos ? t : t.substr(0, slash);
    if (!first.empty()) parts.push_back(unicode::trimmed(first));
    if (slash != std::string::npos && slash + 1 < t.size()) parts.push_back(unicode::trimmed(t.substr(slash + 1)));
    std::string strength = t;
    std::optional<std::string> size;
    if (!parts.empty()) {
        strength = parts[0];
        if (parts.size() > 1) size = parts[1];
    }
    const auto g = P::grainEffect(strength, size, spec);
    if (!g) {
        out.warnings.push_back(couldNotParse("Grain Effect", raw));
        return;
    }
    // Stored before the generation is checked, so a refused grain is still present in `out`.
    out.grain = *g;
    // Grain came with the third generation, its size with the fourth.
    if (unicode::lowerCased(g->strength) == "off") return;
    // The size decides the generation: "Strong / Large" is refused on a level 3 body, while
    // "Strong / Small" passes there.
    const bool large = g->size && unicode::lowerCased(*g->size) == "large";
    if (const auto needed = large ? XTransVersion::iv : XTransVersion::iii; lacks(body, needed))
        refuseNewer(out, "Grain Effect", t);
}

// Serves both colour chrome settings. `field` refers to the member of `out` that is to be filled,
// and `label` names the setting in messages. "Off" is taken by a body of any generation.
void parseThreeStep(const std::string& raw, const char* label, std::optional<FujifilmPTPSpec::ThreeStepEffect>& field,
                    Parsed& out, const Body& body, const FujifilmPTPSpec& spec) {
    const std::string t = unicode::trimmed(raw);
    if (isBlank(t)) return;
    const auto e = P::threeStepEffect(t, spec);
    if (!e) {
        out.warnings.push_back(couldNotParse(label, raw));
        return;
    }
    field = *e;
    // Colour chrome and its FX blue came with the fourth generation.
    if (unicode::lowerCased(e->name) != "off" && lacks(body, XTransVersion::iv))
        refuseNewer(out, label, t);
}

// A decimal number of digits with an optional leading "+", within 16 bits.
std::optional<std::uint16_t> parseUInt16(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    // Five digits are enough for 65535 and keep the sum below from overflowing. Leading zeros
    // count as well, so "005600" is turned down.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

void parseWhiteBalance(const std::string& raw, Parsed& out, const FujifilmPTPSpec& spec) {
    const std::string t = unicode::trimmed(raw);
    if (isBlank(t)) return;
    // Spaces are dropped so that "Custom 1" and "CUSTOM1" are both caught here and get a message
    // of their own, not the general one about parsing.
    std::string compact = unicode::upperCased(t);
    std::erase(compact, ' ');
    if (compact.rfind("CUSTOM", 0) == 0) {
        out.warnings.push_back(
            {"White Balance", inQuotes(t) + " \u2014 Custom WB slots must be set on the camera, not over USB."});
        return;
    }
    // Works on a copy: "5600 K" loses its K, then the blank left behind, and reads as 5600. The
    // lookup of named modes below needs the untouched `t`.
    std::string digits = t;
    std::erase_if(digits, [](char c) { return c == 'K' || c == 'k'; });
    const auto first = digits.find_first_not_of(" \t");
    const auto last = digits.find_last_not_of(" \t");
    digits = first == std::string::npos ? std::string() : digits.substr(first, last - first + 1);
    // A number outside 2500 to 10000 is not reported here; it falls through to the named modes and
    // gets the warning if no alias matches.
    if (const auto kelvin = parseUInt16(digits); kelvin && *kelvin >= 2500 && *kelvin <= 10000) {
        // The mode is set along with the temperature, because makeWriteSteps sends a Kelvin value
        // only under this mode.
        out.wbMode = P::whiteBalanceModeNamed("Color Temperature", spec);
        out.wbKelvin = *kelvin;
        // 5605 leaves 5 and is refused, while 5600 leaves 0 and passes.
        if (*kelvin % kKelvinStep != 0)
            refuseStep(out, "White Balance", t, std::to_string(kKelvinStep) + " K");
        return;
    }
    if (auto mode = P::whiteBalanceMode(t, spec)) out.wbMode = *mode;
    else out.warnings.push_back(couldNotParse("White Balance", raw));
}

void parseWhiteBalanceShift(const std::string& raw, Parsed& out) {
    std::string t = unicode::trimmed(raw);
    if (isBlank(t)) return;
    const double step = FujifilmOptions::range("wbShift").step;
    // Per letter, the text of the value that will be written when it is off the steps.
    std::optional<std::string> redOffStep, blueOffStep;
    // The typographic minus takes three bytes in UTF-8. It is turned into a hyphen first, as the
    // scan below expects a sign of one byte.
    for (std::size_t at = t.find("\u2212"); at != std::string::npos; at = t.find("\u2212", at + 1)) t.replace(at, 3, "-");
    bool matched = false;
    std::size_t i = 0;
    // Looks for an R or B directly followed by an optional sign and digits, and steps over
    // everything else. "R+2 B-5" gives red 2 and blue -5, but "Red +2" gives nothing, since no
    // digit follows the R.
    while (i < t.size()) {
        const char letter = t[i];
        if (letter != 'R' && letter != 'B' && letter != 'r' && letter != 'b') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        const std::size_t digitsStart = j;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
        // Moves on by one character only, so a letter right after this one is still looked at.
        if (j == digitsStart) {
            ++i;
            continue;
        }
        matched = true;
        const bool red = letter == 'R' || letter == 'r';
        // Takes the sign and the whole digits without the letter, so "R+1.5" gives 1 here and 1.5
        // in `exact` below.
        const auto value = parseInt(std::string_view(t).substr(i + 1, j - i - 1));
        // A fraction after the whole number ("R+1.5") is read only to see
        // whether the value sits on the body's steps.
        std::size_t end = j;
        if (end + 1 < t.size() && t[end] == '.' && t[end + 1] >= '0' && t[end + 1] <= '9') {
            ++end;
            while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
        }
        const auto exact = parseDouble(std::string_view(t).substr(i + 1, end - i - 1));
        const std::string written = t.substr(i, end - i);
        // Moved past the whole number before any `continue` below, so that each way through the
        // loop makes progress.
        i = end;
        if (!value) continue; // too large to read: skipped without a word
        const char* label = red ? "WB Shift Red" : "WB Shift Blue";
        // Judges the whole part alone: "R+9.5" passes as 9 and is left to the step check. The
        // limit also keeps the later narrowing to 16 bits exact.
        if (*value < -9 || *value > 9) {
            out.warnings.push_back({label, "Value " + std::to_string(*value) +
                                               " is outside Fujifilm's -9...+9 range \u2014 skipped."});
            continue;
        }
        (red ? out.wbShiftRed : out.wbShiftBlue) = static_cast<std::int16_t>(*value);
        (red ? redOffStep : blueOffStep) =
            exact && isOnStep(*exact, step) ? std::nullopt : std::optional<std::string>(written);
    }
    // A value that was skipped as out of range still counts as matched, so it does not draw a
    // second warning.
    if (!matched) out.warnings.push_back(couldNotParse("White Balance Shift", raw));
    // Refusals wait for the end of the scan because a repeated letter replaces both the value and
    // its off-step text. With a step of 1, "R+1.5 R+2" ends as red 2 without a refusal.
    if (redOffStep) refuseStep(out, "WB Shift Red", *redOffStep, formatShortest(step));
    if (blueOffStep) refuseStep(out, "WB Shift Blue", *blueOffStep, formatShortest(step));
}

// `nonZeroNeeds`: the generation that brought the setting; a body before it
// takes only 0.
void parseTone(const std::string& raw, const char* key, const char* label, std::optional<std::int16_t>& field,
               Parsed& out, const Body& body, std::optional<XTransVersion> nonZeroNeeds = std::nullopt) {
    const NumericRangeSpec range = FujifilmOptions::range(key);
    const std::string t = unicode::trimmed(raw);
    if (isBlank(t)) return;
    const auto value = parseDouble(withoutOneLeadingPlus(t));
    if (!value) {
        out.warnings.push_back(couldNotParse(label, raw));
        return;
    }
    // Both limits are allowed values. Beyond them the field stays unset, so the setting is left
    // out of the write, and the user gets a warning instead of a refusal.
    if (*value < range.min || *value > range.max) {
        out.warnings.push_back({label, "Value " + formatCatalogueNumber(*value) + " is outside the " +
                                           formatCatalogueNumber(range.min) + "\u2026" +
                                           formatCatalogueNumber(range.max) + " range \u2014 skipped."});
        return;
    }
    // Kept in tenths, so -1.5 becomes -15; describeValue divides by ten again. Rounding keeps a
    // product that lands just below a whole number from losing a tenth.
    field = static_cast<std::int16_t>(roundHalfAway(*value * 10));
    // Returns after refusing, so that one value is not refused a second time for its step. A zero
    // passes on any body.
    if (nonZeroNeeds && *value != 0 && lacks(body, *nonZeroNeeds)) {
        refuseNewer(out, label, t);
        return;
    }
    // Tones between whole steps came with the fourth generation.
    const double step = lacks(body, XTransVersion::iv) ? std::max(range.step, 1.0) : range.step;
    // With a catalogue step of 0.5, a value of 1.5 is refused on a level 3 body, whose step is
    // raised to 1, and accepted on a level 4 body or one of unknown generation.
    if (!isOnStep(*value, step)) refuseStep(out, label, t, formatShortest(step));
}

void parseNoiseReduction(const std::string& raw, Parsed& out, const FujifilmPTPSpec& spec) {
    const std::string t = unicode::trimmed(raw);
    if (isBlank(t)) return;
    const auto level = parseInt(withoutOneLeadingPlus(t));
    if (!level) {
        out.warnings.push_back(couldNotParse("Noise Reduction", raw));
        return;
    }
    // The level is written out again as plain decimal, so "+2" and "2" both seek the key "2"; the
    // catalogue therefore has to hold positive levels without a plus. The keys present, not the
    // numbers in the message, decide which levels are accepted.
    const auto it = spec.highISONR.find(std::to_string(*level));
    if (it == spec.highISONR.end()) {
        out.warnings.push_back(
            {"Noise Reduction", "Value " + std::to_string(*level) + " is outside the -4\u2026+4 range \u2014 skipped."});
        return;
    }
    out.noiseReduction = it->second;
}

// The cast keeps the bit pattern: -15 travels as 0xFFF1, and describeValue casts it back.
Bytes int16Payload(std::int16_t value) { return uint16Payload(static_cast<std::uint16_t>(value)); }

} // namespace

// Each setting is read on its own, so an unreadable one costs a warning and leaves the others
// intact. Warnings and refusals come out in the order of the calls below.
Parsed parseRecipe(const RecipeSettings& s, const Body& body, const FujifilmPTPSpec& spec) {
    Parsed out;
    {
        // The one setting whose absence is reported, because without it makeWriteSteps sends
        // nothing but the slot and its name.
        const std::string t = unicode::trimmed(s.filmSimulation);
        if (isBlank(t)) {
            out.warnings.push_back({"Film Simulation", "Recipe has no film simulation set."});
        } else if (auto sim = P::filmSimulation(t, spec)) {
            out.filmSimulation = *sim;
            if (const auto needed = filmSimulationRequirement(sim->name); needed && lacks(body, *needed))
                refuseNewer(out, "Film Simulation", t);
        } else {
            out.warnings.push_back({"Film Simulation", "Unknown film simulation: " + inQuotes(t)});
        }
    }
    parseDynamicRange(s.dynamicRange, out);
    parseGrain(s.grainEffect, out, body, spec);
    parseThreeStep(s.colorChromeEffect, "Color Chrome", out.colorChrome, out, body, spec);
    parseThreeStep(s.colorChromeFXBlue, "CC FX Blue", out.ccFXBlue, out, body, spec);
    parseWhiteBalance(s.whiteBalance, out, spec);
    parseWhiteBalanceShift(s.whiteBalanceShift, out);
    parseTone(s.highlight, "highlight", "Highlight", out.highlight, out, body);
    parseTone(s.shadow, "shadow", "Shadow", out.shadow, out, body);
    parseTone(s.color, "color", "Color", out.color, out, body);
    parseTone(s.sharpness, "sharpness", "Sharpness", out.sharpness, out, body);
    parseTone(s.clarity, "clarity", "Clarity", out.clarity, out, body, XTransVersion::v);
    parseNoiseReduction(s.noiseReduction, out, spec);
    // Only values that are written can be refused: without a film simulation
    // none is, and a monochrome one takes no colour.
    if (!out.filmSimulation) out.refusals.clear();
    else if (out.filmSimulation->isMonochrome)
        std::erase_if(out.refusals, [](const Warning& r) { return r.label == "Color"; });
    return out;
}

Parsed parseRecipe(const RecipeSettings& settings, const Body& body) {
    return parseRecipe(settings, body, SpecData::fujifilmPTP());
}
Parsed parseRecipe(const RecipeSettings& settings, const FujifilmPTPSpec& spec) {
    // No body is named here, so an empty one is passed. Without a compatLevel the generation
    // checks drop out, while the steps for Kelvin, shifts and tones still apply.
    return parseRecipe(settings, {}, spec);
}
Parsed parseRecipe(const RecipeSettings& settings) { return parseRecipe(settings, {}, SpecData::fujifilmPTP()); }

// Each reason is a sentence that continues its label, as in: Clarity "2" is not available on this
// camera. The closing sentence holds only if this is used before any step has been sent.
std::string refusalReason(const std::vector<Warning>& refusals) {
    std::string out;
    for (const Warning& r : refusals) out += r.label + " " + r.reason + " ";
    return out + "Nothing was written to the camera.";
}

// Fields without a value make no step, so nothing is sent for them. `slot` is not checked here and
// has to be a number the camera knows.
std::vector<WriteStep> makeWriteSteps(const Parsed& p, int slot, std::string_view slotName,
                                      const FujifilmPTPSpec& spec) {
    using K = WriteStep::ValueKind;
    const auto& codes = spec.propertyCodes;
    std::vector<WriteStep> steps;
    // The selector leads the list because the steps after it carry no slot number of their own.
    steps.push_back({codes.slotSelector, uint16Payload(static_cast<std::uint16_t>(slot)), "Slot", K::uint16});
    steps.push_back({codes.slotName, encodePTPString(P::sanitizedSlotName(slotName, spec.slotNameMaxLength)), "Name",
                     K::ptpString});
    if (!p.filmSimulation) return steps;
    steps.push_back({codes.filmSimulation, uint16Payload(p.filmSimulation->wireValue), "Film Simulation", K::uint16});
    if (p.dynamicRange) steps.push_back({codes.dynamicRange, uint16Payload(*p.dynamicRange), "Dynamic Range", K::uint16});
    if (p.grain) steps.push_back({codes.grainEffect, uint16Payload(p.grain->wireValue), "Grain Effect", K::uint16});
    if (p.colorChrome)
        steps.push_back({codes.colorChrome, uint16Payload(p.colorChrome->wireValue), "Color Chrome", K::uint16});
    if (p.ccFXBlue)
        steps.push_back({codes.colorChromeFXBlue, uint16Payload(p.ccFXBlue->wireValue), "CC FX Blue", K::uint16});
    if (p.wbMode) {
        steps.push_back({codes.whiteBalanceMode, uint16Payload(p.wbMode->wireValue), "White Balance", K::uint16});
        // The mode goes ahead of its temperature. A Kelvin value in a Parsed with another mode is
        // left out.
        if (*p.wbMode == P::whiteBalanceModeNamed("Color Temperature", spec) && p.wbKelvin)
            steps.push_back({codes.wbColorTempK, uint16Payload(*p.wbKelvin), "WB Kelvin", K::uint16});
    }
    if (p.wbShiftRed) steps.push_back({codes.wbShiftRed, int16Payload(*p.wbShiftRed), "WB Shift Red", K::int16});
    if (p.wbShiftBlue) steps.push_back({codes.wbShiftBlue, int16Payload(*p.wbShiftBlue), "WB Shift Blue", K::int16});
    if (p.highlight) steps.push_back({codes.highlightTone, int16Payload(*p.highlight), "Highlight", K::toneX10});
    if (p.shadow) steps.push_back({codes.shadowTone, int16Payload(*p.shadow), "Shadow", K::toneX10});
    // Checked here as well as in parseRecipe: that one only drops the refusal and leaves the
    // colour value in place.
    if (p.color && !p.filmSimulation->isMonochrome)
        steps.push_back({codes.color, int16Payload(*p.color), "Color", K::toneX10});
    if (p.sharpness) steps.push_back({codes.sharpness, int16Payload(*p.sharpness), "Sharpness", K::toneX10});
    if (p.noiseReduction)
        steps.push_back({codes.highISONR, uint16Payload(*p.noiseReduction), "Noise Reduction", K::noiseReduction});
    if (p.clarity) steps.push_back({codes.clarity, int16Payload(*p.clarity), "Clarity", K::toneX10});
    return steps;
}

std::vector<WriteStep> makeWriteSteps(const Parsed& parsed, int slot, std::string_view slotName) {
    return makeWriteSteps(parsed, slot, slotName, SpecData::fujifilmPTP());
}

std::optional<Warning> verifyReadBack(const WriteStep& step, ByteView readBack, const FujifilmPTPSpec& spec) {
    // Only as many bytes as were written are compared, so extra bytes at the end of the answer do
    // not matter. An answer shorter than the payload counts as a difference, since the comparison
    // includes both lengths.
    const ByteView stored = readBack.first(std::min(readBack.size(), step.payload.size()));
    if (std::equal(stored.begin(), stored.end(), step.payload.begin(), step.payload.end())) return std::nullopt;
    return Warning{step.label, "Requested " + describeValue(step.payload, step.kind, spec) + "; camera stored " +
                                   describeValue(stored, step.kind, spec) +
                                   ". Value may be outside this body's supported range."};
}

std::optional<Warning> verifyReadBack(const WriteStep& step, ByteView readBack) {
    return verifyReadBack(step, readBack, SpecData::fujifilmPTP());
}

std::string describeValue(ByteView bytes, WriteStep::ValueKind kind, const FujifilmPTPSpec& spec) {
    const std::uint16_t u = readUInt16LE(bytes, 0);
    switch (kind) {
    case WriteStep::ValueKind::uint16: return std::to_string(u);
    case WriteStep::ValueKind::int16: return formatSignedInt(static_cast<std::int16_t>(u));
    // Tenths back to a tone: 0xFFF1 is -15 as a signed number and is shown as -1.5.
    case WriteStep::ValueKind::toneX10: return formatSignedDouble(static_cast<std::int16_t>(u) / 10.0);
    case WriteStep::ValueKind::noiseReduction:
        // Noise reduction wire values are codes, not levels, so they go back through the
        // catalogue. A code without a level is shown in hexadecimal.
        if (const auto level = P::noiseReductionLevel(u, spec)) return formatSignedInt(*level);
        {
            // Room for "0x", four digits and the closing zero, seven in all.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(u));
            return buffer;
        }
    case WriteStep::ValueKind::ptpString: return inQuotes(decodePTPString(bytes));
    }
    return {};
}

std::string describeValue(ByteView bytes, WriteStep::ValueKind kind) {
    return describeValue(bytes, kind, SpecData::fujifilmPTP());
}

} // namespace zarid::FujifilmRecipeWriter
