#pragma once
// The "fujifilm-ptp" catalogue: how recipe settings map to Fujifilm device
// properties over PTP.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarid {

struct FujifilmPTPSpec {
    // Device-property code of each camera setting, in the camera's order.
    struct PropertyCodes {
        std::uint16_t slotSelector = 0;
        std::uint16_t slotName = 0;
        std::uint16_t imageSize = 0;
        std::uint16_t imageQuality = 0;
        std::uint16_t dynamicRange = 0;
        std::uint16_t reservedD191 = 0;
        std::uint16_t filmSimulation = 0;
        std::uint16_t monoWC = 0;
        std::uint16_t monoMG = 0;
        std::uint16_t grainEffect = 0;
        std::uint16_t colorChrome = 0;
        std::uint16_t colorChromeFXBlue = 0;
        std::uint16_t smoothSkin = 0;
        std::uint16_t whiteBalanceMode = 0;
        std::uint16_t wbShiftRed = 0;
        std::uint16_t wbShiftBlue = 0;
        std::uint16_t wbColorTempK = 0;
        std::uint16_t highlightTone = 0;
        std::uint16_t shadowTone = 0;
        std::uint16_t color = 0;
        std::uint16_t sharpness = 0;
        std::uint16_t highISONR = 0;
        std::uint16_t clarity = 0;
        std::uint16_t longExposureNR = 0;
        std::uint16_t colorSpace = 0;
        std::uint16_t reservedD1A5 = 0;
        bool operator==(const PropertyCodes&) const = default;
    };

    struct FilmSimulation {
        std::string name;
        std::uint16_t wireValue = 0;
        bool isMonochrome = false;
        std::vector<std::string> aliases; // lower-case texts that name it
        bool operator==(const FilmSimulation&) const = default;
    };

    struct GrainEffect {
        std::string name;
        std::uint16_t wireValue = 0;
        std::string strength;            // "off" (any case) on the off entry
        std::optional<std::string> size; // "small" or "large"; absent on the off entry
        bool operator==(const GrainEffect&) const = default;
    };

    struct ThreeStepEffect {
        std::string name;
        std::uint16_t wireValue = 0;
        std::vector<std::string> aliases;
        bool operator==(const ThreeStepEffect&) const = default;
    };

    struct WhiteBalanceMode {
        std::string name;
        std::uint16_t wireValue = 0;
        std::vector<std::string> aliases; // lower case, also without spaces and hyphens
        bool operator==(const WhiteBalanceMode&) const = default;
    };

    std::int64_t version = 0;
    PropertyCodes propertyCodes;
    std::vector<FilmSimulation> filmSimulations;
    std::vector<GrainEffect> grainEffects;
    std::vector<ThreeStepEffect> threeStepEffects;
    std::vector<WhiteBalanceMode> whiteBalanceModes;
    std::map<std::string, std::uint16_t, std::less<>> highISONR; // step ("-4".."4") -> wire value
    std::int64_t slotNameMaxLength = 0;
};

} // namespace zarid
