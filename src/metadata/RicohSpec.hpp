#pragma once
// The "ricoh" catalogue: the Ricoh image-control vocabulary.
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/FujifilmSpec.hpp" // CatalogueTextTable

namespace zarid {

struct RicohSpec {
    std::int64_t version = 0;
    CatalogueTextTable imageControl;      // image-control names by maker-note code
    std::vector<std::string> monotoneCodes; // codes of the monotone image controls
    std::vector<std::string> cinemaCodes;   // codes of the cinema image controls
};

} // namespace zarid
