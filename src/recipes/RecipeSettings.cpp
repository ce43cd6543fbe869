/*
 * Turns a recipe's setting texts into JSON, a hash and a list of sensor generation needs. One
 * field visitor drives writing, reading and hashing, so the three cover the same thirteen fields
 * in the same order. The requirement rules read the texts directly, and the highest version among
 * their results becomes the compatibility level.
 */
#include "recipes/RecipeSettings.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/Json.hpp"
#include "core/Numbers.hpp"
#include "recipes/Hasher.hpp"
#include "recipes/ScoringRules.hpp"

namespace zarid {

namespace {

// "+1.5" gives true, while "+2" and "High" give false: a text without a finite number counts as no
// half step and so sets no requirement.
bool isNonWholeNumber(std::string_view text) {
    const auto n = settingNumber(text);
    return n && std::isfinite(*n) && std::trunc(*n) != *n;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Field access in the fixed key order of the JSON form.
template <typename S, typename F>
void forEachFujifilmField(S& s, F&& f) {
    f("filmSimulation", s.filmSimulation);
    f("grainEffect", s.grainEffect);
    f("colorChromeEffect", s.colorChromeEffect);
    f("colorChromeFXBlue", s.colorChromeFXBlue);
    f("whiteBalance", s.whiteBalance);
    f("whiteBalanceShift", s.whiteBalanceShift);
    f("dynamicRange", s.dynamicRange);
    f("highlight", s.highlight);
    f("shadow", s.shadow);
    f("color", s.color);
    f("sharpness", s.sharpness);
    f("noiseReduction", s.noiseReduction);
    f("clarity", s.clarity);
}

} // namespace

std::optional<XTransVersion> filmSimulationRequirement(std::string_view name) {
    using V = XTransVersion;
    if (name == "Nostalgic Neg." || name == "Reala ACE") return V::v;
    if (name == "Classic Neg." || name == "Eterna" || name == "Eterna Bleach Bypass") return V::iv;
    // A prefix test, so that variants such as "Acros+R" match too; the other names must match
    // exactly.
    if (startsWith(name, "Acros")) return V::iii;
    if (name == "Classic Chrome") return V::ii;
    return std::nullopt;
}

const RecipeSettings& RecipeSettings::ricohPlaceholder() {
    // The texts are assigned by position, in the order the struct declares its members. All of
    // them are strings, so reordering the members would still compile but put texts in the wrong
    // fields.
    static const RecipeSettings placeholder{
        "", "Off", "Off", "Off", "", "R0 B0", "", "0", "0", "0", "0", "0", "0",
    };
    return placeholder;
}

std::vector<CompatibilityRequirement> RecipeSettings::compatibilityRequirements() const {
    std::vector<CompatibilityRequirement> out;
    using V = XTransVersion;
    if (const auto v = filmSimulationRequirement(filmSimulation)) out.push_back({"Film Simulation", *v});
    // A text that names a size, such as "Weak / Small", needs iv; a strength alone needs iii. Only
    // the exact text "Off" is exempt, so even an empty text would add an entry.
    if (grainEffect != "Off")
        out.push_back({"Grain Effect", contains(grainEffect, "Small") || contains(grainEffect, "Large") ? V::iv : V::iii});
    if (colorChromeEffect != "Off") out.push_back({"Color Chrome", V::iv});
    if (colorChromeFXBlue != "Off") out.push_back({"CC FX Blue", V::iv});
    // Compared as a number, so "0", "+0" and "0.0" all mean no clarity, and a text that is no
    // number adds nothing.
    if (const auto c = settingNumber(clarity); c && *c != 0) out.push_back({"Clarity", V::v});
    if (startsWith(dynamicRange, "DR-P")) out.push_back({"Dynamic Range", V::iv});
    if (isNonWholeNumber(highlight)) out.push_back({"Highlight", V::iv});
    if (isNonWholeNumber(shadow)) out.push_back({"Shadow", V::iv});
    if (isNonWholeNumber(color)) out.push_back({"Color", V::iv});
    if (isNonWholeNumber(sharpness)) out.push_back({"Sharpness", V::iv});
    if (isNonWholeNumber(noiseReduction)) out.push_back({"Noise Reduction", V::iv});
    return out;
}

XTransVersion RecipeSettings::requiredCompatLevel() const {
    XTransVersion highest = XTransVersion::i;
    // Relies on the enumerators being ordered from oldest to newest; with no requirements the
    // starting value i remains.
    for (const auto& r : compatibilityRequirements()) highest = std::max(highest, r.version);
    return highest;
}

nlohmann::json RecipeSettings::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    forEachFujifilmField(*this, [&](const char* key, const std::string& value) { object[key] = value; });
    return object;
}

RecipeSettings RecipeSettings::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) throw json::DecodeError("settings: expected an object");
    RecipeSettings s;
    forEachFujifilmField(s, [&](const char* key, std::string& value) { value = json::requireString(object, key); });
    return s;
}

} // namespace zarid

std::size_t std::hash<zarid::RecipeSettings>::operator()(const zarid::RecipeSettings& s) const noexcept {
    zarid::Hasher h;
    // Feeds in the same fields that the defaulted equality compares, so equal settings get equal
    // hashes. A field added to the struct belongs in the visitor too.
    zarid::forEachFujifilmField(s, [&](const char*, const std::string& value) { h.add(value); });
    return h.finish();
}
