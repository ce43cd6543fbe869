/*
 * Looks up catalogue entries without adding missing ones; since the maps compare with
 * `std::less<>`, a string view is searched for directly, without building a string first. Ordinal
 * scales are returned as copies.
 */
#include "metadata/MatchingSpec.hpp"

namespace zarid {

namespace {
double lookup(const std::map<std::string, double, std::less<>>& table, std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? 0.0 : it->second;
}
} // namespace

double MatchingSpec::fujifilmWeight(std::string_view key) const { return lookup(weights.fujifilm, key); }
double MatchingSpec::ricohWeight(std::string_view key) const { return lookup(weights.ricoh, key); }

OrdinalScaleSpec MatchingSpec::ordinal(std::string_view name) const {
    auto it = ordinals.find(name);
    return it == ordinals.end() ? OrdinalScaleSpec{} : it->second;
}

} // namespace zarid
