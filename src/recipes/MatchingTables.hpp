#pragma once
// The weights, families and ordinal scales of the matching catalogue, taken
// once into the form the scorers read. `shared()` is built from
// SpecData::matching() on first use (thread-safe) and never changes.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "metadata/MatchingSpec.hpp"

namespace zarid {

// Text-keyed tables that look up string views without copying them.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

struct MatchingTables {
    struct Scale {
        std::int64_t range = 0;
        TextMap<std::int64_t> ranks;
    };
    struct FujifilmWeights {
        double filmSimulation, whiteBalance, dynamicRange, highlightTone, shadowTone, color, clarity,
            colorChromeEffect, ccFXBlue, grainEffect, wbShift, sharpness, noiseReduction;
    };
    struct RicohWeights {
        double imageControl, whiteBalance, filterEffect, toning, saturation, contrast, hue, clarity,
            contrastHighlight, contrastShadow, key, wbShiftAB, wbShiftGM, sharpness, shading;
    };

    FujifilmWeights fujifilm{};
    RicohWeights ricoh{};
    TextMap<std::string> fujifilmFamilies;
    TextMap<std::string> ricohFamilies;
    Scale dynamicRangeScale; // "fujifilmDynamicRange"
    Scale grainScale;        // "fujifilmGrain"
    Scale chromeScale;       // "chromeStrength"

    explicit MatchingTables(const MatchingSpec& spec);
    static const MatchingTables& shared();
};

} // namespace zarid
