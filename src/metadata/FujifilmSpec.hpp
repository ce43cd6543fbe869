#pragma once
// The "fujifilm" catalogue: display texts of Fujifilm maker-note codes. Every
// table maps a code written as decimal text ("256") to the text shown for it.
#include <cstdint>
#include <map>
#include <string>

namespace zarid {

using CatalogueTextTable = std::map<std::string, std::string, std::less<>>;

struct FujifilmSpec {
    std::int64_t version = 0;
    CatalogueTextTable filmSimulations;   // tag 0x1401
    CatalogueTextTable bwFilmSimulations; // monochrome codes of tag 0x1003
    CatalogueTextTable dynamicRange;      // tag 0x1402
    CatalogueTextTable whiteBalance;      // tag 0x1002
    CatalogueTextTable grainStrength;     // tag 0x1047 (signed keys)
    CatalogueTextTable grainSize;         // tag 0x104C
    CatalogueTextTable chrome;            // tags 0x1048 and 0x104E (signed keys)
    CatalogueTextTable saturationColor;   // tag 0x1003
    CatalogueTextTable sharpness;         // tag 0x1001
    CatalogueTextTable noiseReduction;    // tag 0x100E
};

} // namespace zarid
