/*
 * Holds the decoded ricoh-menu.json as a plain record: SpecData fills it and RicohOptions queries
 * it. The vectors keep the order of the catalogue, while the sets serve membership tests and take
 * a string_view key without building a string.
 */
#pragma once
// The "ricoh-menu" catalogue: the Ricoh recipe editor's choices and the GR
// generation rules of Ricoh settings.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "metadata/FujifilmMenuSpec.hpp" // NumericRangeTable

namespace zarid {

using CatalogueTextSet = std::set<std::string, std::less<>>;

struct RicohMenuSpec {
    std::int64_t version = 0;
    std::vector<std::string> imageControls;
    // A control listed here makes RicohOptions::requiredGeneration return 2, whatever the other
    // settings are.
    CatalogueTextSet gen4OnlyImageControls;
    CatalogueTextSet monotoneImageControls;
    std::vector<std::string> whiteBalanceModes;
    CatalogueTextSet gen4OnlyWhiteBalanceModes;
    // Read by compatibilityLabel only; requiredGeneration ignores it.
    CatalogueTextSet gen3OnlyWhiteBalanceModes;
    std::string kelvinWhiteBalanceMode;
    std::vector<std::string> filterEffects;
    std::vector<std::string> bleachBypassToningOptions;
    std::vector<std::string> grainEffects;
    std::vector<std::string> grainSizes;
    std::vector<std::string> highlightCorrectionOptions;
    std::vector<std::string> shadowCorrectionOptions;
    std::vector<std::string> peripheralIlluminationOptions;
    std::vector<std::string> noiseReductionOptions;
    NumericRangeTable ranges;
};

} // namespace zarid
