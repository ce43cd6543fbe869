#pragma once
// The Ricoh settings of a recipe.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zarid {

struct RicohRecipeSettings {
    std::string imageControl;
    std::optional<std::int64_t> saturation; // only for image controls that have it
    std::optional<std::int64_t> hue;
    std::int64_t contrast = 0;
    std::int64_t contrastHighlight = 0;
    std::int64_t contrastShadow = 0;
    std::int64_t sharpness = 0;
    std::int64_t shading = 0;
    std::int64_t clarity = 0;
    std::int64_t key = 0;
    std::string whiteBalance;
    std::optional<std::int64_t> whiteBalanceKelvin;
    std::int64_t wbCompensationAB = 0; // positive towards blue
    std::int64_t wbCompensationGM = 0; // positive towards green
    std::optional<std::string> filterEffect;
    std::optional<std::string> toning; // strength, colour, cinema or bleach-bypass toning
    std::optional<std::string> grainEffect;
    std::optional<std::string> grainSize;
    std::optional<std::string> highlightCorrection;
    std::optional<std::string> shadowCorrection;
    std::optional<std::string> peripheralIllumination;
    std::optional<std::string> noiseReduction;

    bool operator==(const RicohRecipeSettings&) const = default;

    nlohmann::json toJson() const;
    static RicohRecipeSettings fromJson(const nlohmann::json& object); // throws json::DecodeError
};

} // namespace zarid

template <>
struct std::hash<zarid::RicohRecipeSettings> {
    std::size_t operator()(const zarid::RicohRecipeSettings& s) const noexcept;
};
