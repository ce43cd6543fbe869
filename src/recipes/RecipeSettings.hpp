#pragma once
// The Fujifilm settings of a recipe as camera-menu texts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bodies/XTransVersion.hpp"
#include "recipes/CompatibilityRequirement.hpp"

namespace zarid {

struct RecipeSettings {
    std::string filmSimulation;
    std::string grainEffect;       // "Off", a strength, or strength "/" size
    std::string colorChromeEffect;
    std::string colorChromeFXBlue;
    std::string whiteBalance;
    std::string whiteBalanceShift; // "R<signed> B<signed>", "R0 B0" for none
    std::string dynamicRange;      // "Auto" for the automatic mode
    std::string highlight;         // signed numbers as texts; "--" when missing
    std::string shadow;
    std::string color;
    std::string sharpness;
    std::string noiseReduction;
    std::string clarity;

    bool operator==(const RecipeSettings&) const = default;

    // The value every Ricoh recipe carries in its Fujifilm settings.
    static const RecipeSettings& ricohPlaceholder();

    // The settings that need a newer sensor generation, in rule order, with
    // at most one entry per rule.
    std::vector<CompatibilityRequirement> compatibilityRequirements() const;
    // The highest requirement, or i without any.
    XTransVersion requiredCompatLevel() const;

    nlohmann::json toJson() const;
    static RecipeSettings fromJson(const nlohmann::json& object); // throws json::DecodeError
};

// The sensor generation a film simulation needs, by its menu name ("Classic
// Chrome", "Acros+R", ...); none for those every generation has.
std::optional<XTransVersion> filmSimulationRequirement(std::string_view name);

} // namespace zarid

template <>
struct std::hash<zarid::RecipeSettings> {
    std::size_t operator()(const zarid::RecipeSettings& s) const noexcept;
};
