/*
 * Builds lists of made-up Fujifilm recipes for the benchmarks that include it. The catalogue
 * function owns one generator with a fixed seed and passes it by reference to the picking helper
 * for each setting, so with the same standard library two calls with the same count give the same
 * names and settings. The ids come from elsewhere and are not tied to that seed.
 */
#pragma once
// A generated catalogue of Fujifilm recipes for the matching benchmarks.
#include <cstddef>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "recipes/Recipe.hpp"

namespace zarid::bench {

// The list must hold at least one option, because size() - 1 would wrap round on an empty one. The
// returned pointer stays valid after the list is gone, since the options are string literals.
inline const char* pick(std::mt19937& rng, std::initializer_list<const char*> options) {
    std::uniform_int_distribution<std::size_t> d(0, options.size() - 1);
    return options.begin()[d(rng)];
}

inline std::vector<Recipe> catalogue(std::size_t count) {
    std::mt19937 rng(42);
    std::vector<Recipe> recipes;
    recipes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Recipe r;
        r.id = Uuid::random();
        r.name = "Recipe " + std::to_string(i);
        r.author = "Bench";
        r.cameraBrand = "fujifilm";
        r.visibility = "published";
        // A braced list is evaluated from left to right, so the thirteen draws happen in a fixed
        // order. Adding or moving an entry changes the draws after it, and with them the recipes
        // that follow.
        r.settings = {pick(rng, {"Provia", "Velvia", "Classic Chrome", "Classic Neg.", "Eterna Bleach Bypass",
                                 "Nostalgic Neg.", "Reala ACE", "Acros+R", "Pro Neg. Hi"}),
                      pick(rng, {"Off", "Weak/Small", "Weak/Large", "Strong/Small", "Strong/Large"}),
                      pick(rng, {"Off", "Weak", "Strong"}),
                      pick(rng, {"Off", "Weak", "Strong"}),
                      pick(rng, {"Auto", "Daylight", "Shade", "5200K", "Fluorescent 1"}),
                      pick(rng, {"R0 B0", "R+2 B-4", "R-1 B+3"}),
                      pick(rng, {"DR100", "DR200", "DR400", "Auto"}),
                      pick(rng, {"-2", "-1", "0", "+1", "+1.5", "+2"}),
                      pick(rng, {"-2", "-1", "0", "+0.5", "+1", "+3"}),
                      pick(rng, {"-2", "0", "+2", "+4"}),
                      pick(rng, {"-2", "0", "+2"}),
                      pick(rng, {"-4", "-2", "0"}),
                      pick(rng, {"-3", "0", "+2"})};
        recipes.push_back(std::move(r));
    }
    return recipes;
}

} // namespace zarid::bench
