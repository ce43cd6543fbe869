#pragma once
// The in-camera settings a Fujifilm maker note records, as display texts.
// An absent field means the maker note did not yield that setting.
#include <optional>
#include <string>

namespace zarid {

struct FujifilmSettings {
    std::optional<std::string> filmSimulation;
    std::optional<std::string> dynamicRange;
    std::optional<std::string> grainEffect;
    std::optional<std::string> colorChromeEffect;
    std::optional<std::string> colorChromeFXBlue;
    std::optional<std::string> whiteBalance;
    std::optional<std::string> whiteBalanceFineTune;
    std::optional<std::string> highlightTone;
    std::optional<std::string> shadowTone;
    std::optional<std::string> color;
    std::optional<std::string> sharpness;
    std::optional<std::string> noiseReduction;
    std::optional<std::string> clarity;

    bool operator==(const FujifilmSettings&) const = default;
};

} // namespace zarid
