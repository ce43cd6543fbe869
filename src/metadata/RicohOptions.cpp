/*
 * Answers questions about Ricoh recipe settings from the shared menu catalogue and from a few
 * fixed names. The toning text is first classed as number or colour, that class feeds toningKind,
 * and requiredGeneration combines the result with the catalogue's GR IV sets; compatibilityLabel
 * then adds the GR III-only white balances. The remaining functions translate between stored
 * values and display text and keep no state.
 */
#include "metadata/RicohOptions.hpp"

#include <charconv>

#include "core/Json.hpp"
#include "metadata/SpecData.hpp"

namespace zarid::RicohOptions {

NumericRangeSpec range(std::string_view key) {
    const auto& ranges = SpecData::ricohMenu().ranges;
    auto it = ranges.find(key);
    // fatal ends in std::abort, so the iterator below is dereferenced only when the key was found.
    if (it == ranges.end()) SpecData::fatal("ricoh-menu.json missing range '" + std::string(key) + "'");
    return it->second;
}

std::string_view rawValue(MonotoneToningKind kind) {
    return kind == MonotoneToningKind::color ? "color" : "strength";
}

std::optional<MonotoneToningKind> monotoneToningKindFromRaw(std::string_view raw) {
    if (raw == "strength") return MonotoneToningKind::strength;
    if (raw == "color") return MonotoneToningKind::color;
    return std::nullopt;
}

nlohmann::json encodeMonotoneToningKind(MonotoneToningKind kind) { return std::string(rawValue(kind)); }

MonotoneToningKind decodeMonotoneToningKind(const nlohmann::json& value) {
    // A string that is neither known word falls through to the same throw as a value of another
    // type.
    if (value.is_string())
        if (auto kind = monotoneToningKindFromRaw(value.get<std::string>())) return *kind;
    throw json::DecodeError("MonotoneToningKind: expected \"strength\" or \"color\"");
}

// Strips the sign, checks that only digits remain, then parses to check the size. "+2" and "-3"
// give false; "Red" and a lone "+" give true.
std::optional<bool> isNonNumericToning(const std::optional<std::string>& toning) {
    if (!toning || toning->empty()) return std::nullopt;
    std::string_view rest = *toning;
    if (rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return true;
    std::string_view digits = rest;
    if (digits.front() == '-' || digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return true;
    for (char c : digits)
        if (c < '0' || c > '9') return true;
    std::int64_t value = 0;
    const char* begin = rest.front() == '+' ? rest.data() + 1 : rest.data();
    auto [end, ec] = std::from_chars(begin, rest.data() + rest.size(), value);
    // A run of digits too long for 64 bits makes from_chars report an error, so it counts as
    // non-numeric.
    return !(ec == std::errc() && end == rest.data() + rest.size());
}

// Fixed names are tested before the catalogue, so the monotone set is consulted only for the
// remaining controls. preferColor matters for monotone controls alone.
ToningKind toningKind(std::string_view imageControl, bool preferColor) {
    if (imageControl == "Bleach Bypass") return ToningKind::bleachBypass();
    if (imageControl.starts_with("Cinema (")) return ToningKind::cinema();
    const auto& monotone = SpecData::ricohMenu().monotoneImageControls;
    if (monotone.find(imageControl) != monotone.end())
        return ToningKind::monotoneWith(preferColor ? MonotoneToningKind::color : MonotoneToningKind::strength);
    return ToningKind::none();
}

int requiredGeneration(const GenerationInputs& recipe) {
    const auto& menu = SpecData::ricohMenu();
    if (menu.gen4OnlyImageControls.find(recipe.imageControl) != menu.gen4OnlyImageControls.end()) return 2;
    if (menu.gen4OnlyWhiteBalanceModes.find(recipe.whiteBalance) != menu.gen4OnlyWhiteBalanceModes.end()) return 2;
    if (recipe.grainSize) return 2;
    // An absent toning also becomes true here, so the next test has to check recipe.toning itself.
    // On a monotone control "+2" means strength and leaves generation 1, while "Red" means colour
    // and needs 2.
    const bool preferColor = isNonNumericToning(recipe.toning).value_or(true);
    if (recipe.toning && toningKind(recipe.imageControl, preferColor) == ToningKind::monotoneWith(MonotoneToningKind::color))
        return 2;
    return 1;
}

std::string compatibilityLabel(const GenerationInputs& recipe) {
    const auto& gen3Only = SpecData::ricohMenu().gen3OnlyWhiteBalanceModes;
    const bool gen3Wb = gen3Only.find(recipe.whiteBalance) != gen3Only.end();
    const int generation = requiredGeneration(recipe);
    // The conflict must be tested first, or a mixed recipe would get the plain GR III text.
    if (gen3Wb && generation == 2) return "Incompatible: mixes GR III-only and GR IV-only settings";
    if (gen3Wb) return "Requires GR III (not GR IV)";
    if (generation == 2) return "Requires GR IV";
    return "Requires GR III or newer";
}

namespace {
std::optional<std::string> axisText(std::int64_t value, char positive, char negative) {
    if (value == 0) return std::nullopt;
    if (value > 0) return positive + std::to_string(value);
    // The magnitude, written without overflowing at the lowest value.
    std::string digits = std::to_string(value);
    // to_string gives "-3" for -3; dropping the sign and putting the letter in front gives "M3" on
    // the green-magenta axis.
    return negative + digits.substr(1);
}
} // namespace

std::optional<std::string> gmCompensationText(std::int64_t gm) { return axisText(gm, 'G', 'M'); }
std::optional<std::string> abCompensationText(std::int64_t ab) { return axisText(ab, 'B', 'A'); }

// With ab = -2 and gm = 3 the result is "G3 A2"; an axis at 0 is left out.
std::string wbCompensationText(std::int64_t ab, std::int64_t gm) {
    auto gmText = gmCompensationText(gm);
    auto abText = abCompensationText(ab);
    if (gmText && abText) return *gmText + " " + *abText;
    if (gmText) return *gmText;
    if (abText) return *abText;
    return "0";
}

namespace {
struct FilterColor {
    const char* label;
    const char* name;
    const char* digit;
};
constexpr FilterColor kFilterColors[] = {
    {"1 (Green)", "Green", "1"}, {"2 (Yellow)", "Yellow", "2"}, {"3 (Orange)", "Orange", "3"}, {"4 (Red)", "Red", "4"}};
} // namespace

// Needs the complete menu label; a bare name such as "Red" gives "Off".
std::string filterColorName(std::string_view label) {
    for (const auto& c : kFilterColors)
        if (label == c.label) return c.name;
    return "Off";
}

// Both "Red" and "4" give "4 (Red)". The comparison is exact, so "red" gives "Off".
std::string filterColorLabel(std::string_view nameOrDigit) {
    for (const auto& c : kFilterColors)
        if (nameOrDigit == c.name || nameOrDigit == c.digit) return c.label;
    return "Off";
}

} // namespace zarid::RicohOptions
