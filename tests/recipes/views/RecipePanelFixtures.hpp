#pragma once
// A Fujifilm recipe and photo settings far from it (no match reaches 55 %),
// for the recipes panel's tests.
#include "metadata/FujifilmSettings.hpp"
#include "recipes/Recipe.hpp"

namespace zarid::test {

inline Recipe proviaRecipe(const std::string& name) {
    Recipe r;
    r.id = Uuid::random();
    r.name = name;
    r.cameraBrand = "fujifilm";
    r.settings = {"Provia", "Off", "Off", "Off", "Auto", "R0 B0", "DR100", "+1", "-1", "0", "0", "0", "0"};
    return r;
}

// Film simulation, tones, range, grain, chrome and white balance all away
// from proviaRecipe's.
inline void moveAway(FujifilmSettings& p) {
    p.filmSimulation = "Acros";
    p.highlightTone = "+4";
    p.shadowTone = "+4";
    p.dynamicRange = "DR400";
    p.grainEffect = "Strong/Large";
    p.colorChromeEffect = "Strong";
    p.whiteBalance = "Daylight";
}

} // namespace zarid::test
