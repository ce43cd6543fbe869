#pragma once
// One Fujifilm recipe setting that needs a newer sensor generation.
#include <string>

#include "bodies/XTransVersion.hpp"

namespace zarid {

struct CompatibilityRequirement {
    std::string label; // "Film Simulation", "Grain Effect", ...
    XTransVersion version = XTransVersion::i;
    bool operator==(const CompatibilityRequirement&) const = default;
};

} // namespace zarid
