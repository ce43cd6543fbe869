#pragma once
// The "matching" catalogue: weights, families and ordinal scales of the
// weighted photo-to-recipe matching and of recipe comparison.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "metadata/OrdinalScaleSpec.hpp"

namespace zarid {

struct MatchingSpec {
    struct Weights {
        std::map<std::string, double, std::less<>> fujifilm; // weight by setting key
        std::map<std::string, double, std::less<>> ricoh;
        bool operator==(const Weights&) const = default;
    };
    struct Families {
        std::map<std::string, std::string, std::less<>> fujifilm; // film simulation -> family
        std::map<std::string, std::string, std::less<>> ricoh;    // image control -> family
        bool operator==(const Families&) const = default;
    };

    std::int64_t version = 0;
    Weights weights;
    Families families;
    std::map<std::string, OrdinalScaleSpec, std::less<>> ordinals; // by scale name

    // A key missing from the catalogue weighs 0.
    double fujifilmWeight(std::string_view key) const;
    double ricohWeight(std::string_view key) const;
    // A missing scale acts as range 0 with no ranks.
    OrdinalScaleSpec ordinal(std::string_view name) const;
};

} // namespace zarid
