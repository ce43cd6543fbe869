/*
 * Finds catalogue entries for the texts of a recipe, maps a noise reduction wire value back to its
 * level, and shapes the name of a slot. The text lookups fold their input first and then scan the
 * catalogue in its own order, so the first match wins. A miss comes back as nothing, except in
 * whiteBalanceModeNamed, which stops the program. Overloads without a catalogue or a length hand
 * on those of the shipped catalogue.
 */
#include "camera/FujifilmPTPProperties.hpp"

#include <algorithm>

#include "camera/UnicodeText.hpp"
#include "core/Numbers.hpp"
#include "metadata/SpecData.hpp"

namespace zarid::FujifilmPTPProperties {

namespace {

template <typename Entry>
std::optional<Entry> byAlias(const std::vector<Entry>& entries, const std::string& key) {
    // Only the callers' key is folded; aliases are compared as stored, so the catalogue has to
    // keep them in lower case.
    for (const Entry& e : entries)
        if (std::find(e.aliases.begin(), e.aliases.end(), key) != e.aliases.end()) return e;
    return std::nullopt;
}

} // namespace

std::optional<FujifilmPTPSpec::FilmSimulation> filmSimulation(std::string_view text, const FujifilmPTPSpec& spec) {
    return byAlias(spec.filmSimulations, unicode::lowerCased(text));
}
std::optional<FujifilmPTPSpec::FilmSimulation> filmSimulation(std::string_view text) {
    return filmSimulation(text, SpecData::fujifilmPTP());
}

std::optional<FujifilmPTPSpec::ThreeStepEffect> threeStepEffect(std::string_view text, const FujifilmPTPSpec& spec) {
    return byAlias(spec.threeStepEffects, unicode::lowerCased(text));
}
std::optional<FujifilmPTPSpec::ThreeStepEffect> threeStepEffect(std::string_view text) {
    return threeStepEffect(text, SpecData::fujifilmPTP());
}

std::optional<FujifilmPTPSpec::WhiteBalanceMode> whiteBalanceMode(std::string_view text, const FujifilmPTPSpec& spec) {
    std::string key = unicode::lowerCased(text);
    // Aliases of these modes must be stored without spaces and hyphens too: "Color Temperature" is
    // sought as "colortemperature".
    std::erase_if(key, [](char c) { return c == ' ' || c == '-'; });
    return byAlias(spec.whiteBalanceModes, key);
}
std::optional<FujifilmPTPSpec::WhiteBalanceMode> whiteBalanceMode(std::string_view text) {
    return whiteBalanceMode(text, SpecData::fujifilmPTP());
}

const FujifilmPTPSpec::WhiteBalanceMode& whiteBalanceModeNamed(std::string_view name, const FujifilmPTPSpec& spec) {
    // The result refers into `spec`, so it lives no longer than the catalogue passed in.
    for (const auto& mode : spec.whiteBalanceModes)
        if (mode.name == name) return mode;
    SpecData::fatal("fujifilm-ptp.json missing white balance mode '" + std::string(name) + "'");
}
const FujifilmPTPSpec::WhiteBalanceMode& whiteBalanceModeNamed(std::string_view name) {
    return whiteBalanceModeNamed(name, SpecData::fujifilmPTP());
}

std::optional<FujifilmPTPSpec::GrainEffect> grainEffect(std::string_view strength,
                                                         const std::optional<std::string>& size,
                                                         const FujifilmPTPSpec& spec) {
    const std::string wanted = unicode::lowerCased(strength);
    // Off is settled before the size counts, because the search further down passes over entries
    // that have no size.
    if (wanted == "off") {
        for (const auto& g : spec.grainEffects)
            if (unicode::lowerCased(g.strength) == "off") return g;
        return std::nullopt;
    }
    const std::string wantedSize = size && unicode::lowerCased(*size) == "large" ? "large" : "small";
    for (const auto& g : spec.grainEffects)
        if (unicode::lowerCased(g.strength) == wanted && g.size && unicode::lowerCased(*g.size) == wantedSize) return g;
    return std::nullopt;
}
std::optional<FujifilmPTPSpec::GrainEffect> grainEffect(std::string_view strength,
                                                         const std::optional<std::string>& size) {
    return grainEffect(strength, size, SpecData::fujifilmPTP());
}

std::optional<std::int64_t> noiseReductionLevel(std::uint16_t wireValue, const FujifilmPTPSpec& spec) {
    // The map runs from level text to wire value, so this searches it backwards. A matching value
    // under a key that is no plain number does not end the search; a later key may still fit.
    for (const auto& [key, value] : spec.highISONR) {
        if (value != wireValue) continue;
        // A sign and digits only: no spaces, no decimal point, no exponent.
        const std::string_view digits = (!key.empty() && (key[0] == '+' || key[0] == '-')) ? std::string_view(key).substr(1) : key;
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (const auto level = parseInt(key)) return level;
    }
    return std::nullopt;
}
std::optional<std::int64_t> noiseReductionLevel(std::uint16_t wireValue) {
    return noiseReductionLevel(wireValue, SpecData::fujifilmPTP());
}

std::string sanitizedSlotName(std::string_view text, std::int64_t maxLength) {
    std::string name = unicode::trimmed(text);
    if (name.empty()) name = "RECIPE";
    // Upper-casing comes before measuring, since it can change the length of a text.
    name = unicode::upperCased(name);
    std::string out;
    std::int64_t used = 0;
    for (const auto& c : unicode::characters(name)) {
        // Stops at the first character that does not fit instead of trying shorter ones after it.
        // With a limit of 3, "AB" and a character of two units give "AB", as 2 + 2 exceeds 3.
        if (used + static_cast<std::int64_t>(c.utf16Length) > maxLength) break;
        used += static_cast<std::int64_t>(c.utf16Length);
        out += c.text;
    }
    return out;
}
std::string sanitizedSlotName(std::string_view text) {
    return sanitizedSlotName(text, SpecData::fujifilmPTP().slotNameMaxLength);
}

} // namespace zarid::FujifilmPTPProperties
