/*
 * Turns a MatchingSpec into weight structs and text-keyed maps. The constructor pulls each weight,
 * family map and scale out by key, and `shared()` does this once per process for the scorers.
 */
#include "recipes/MatchingTables.hpp"

#include "metadata/SpecData.hpp"

namespace zarid {

namespace {

// If a text were listed twice, its first rank would stay, because `emplace` leaves an existing
// entry alone.
MatchingTables::Scale scaleOf(const MatchingSpec& spec, std::string_view name) {
    const OrdinalScaleSpec s = spec.ordinal(name);
    MatchingTables::Scale out;
    out.range = s.range;
    for (const auto& [text, rank] : s.ranks) out.ranks.emplace(text, rank);
    return out;
}

template <typename Map>
TextMap<std::string> copyOf(const Map& map) {
    return TextMap<std::string>(map.begin(), map.end());
}

} // namespace

MatchingTables::MatchingTables(const MatchingSpec& spec) {
    auto f = [&](std::string_view key) { return spec.fujifilmWeight(key); };
    // Initialisation is by position: the keys must follow the member order of FujifilmWeights. The
    // members are all doubles, so two swapped keys would still compile and silently exchange their
    // weights.
    fujifilm = {f("filmSimulation"), f("whiteBalance"), f("dynamicRange"), f("highlightTone"), f("shadowTone"),
                f("color"), f("clarity"), f("colorChromeEffect"), f("ccFXBlue"), f("grainEffect"),
                f("wbShift"), f("sharpness"), f("noiseReduction")};
    auto r = [&](std::string_view key) { return spec.ricohWeight(key); };
    ricoh = {r("imageControl"), r("whiteBalance"), r("filterEffect"), r("toning"), r("saturation"),
             r("contrast"), r("hue"), r("clarity"), r("contrastHighlight"), r("contrastShadow"),
             r("key"), r("wbShiftAB"), r("wbShiftGM"), r("sharpness"), r("shading")};
    fujifilmFamilies = copyOf(spec.families.fujifilm);
    ricohFamilies = copyOf(spec.families.ricoh);
    dynamicRangeScale = scaleOf(spec, "fujifilmDynamicRange");
    grainScale = scaleOf(spec, "fujifilmGrain");
    chromeScale = scaleOf(spec, "chromeStrength");
}

const MatchingTables& MatchingTables::shared() {
    // If the construction throws, the static stays uninitialised and the next call tries again.
    static const MatchingTables tables(SpecData::matching());
    return tables;
}

} // namespace zarid
