#pragma once
// The settings a photo would carry when it was taken with a recipe: each
// field the recipe sets, copied into the photo's maker-note settings.
#include "metadata/FujifilmSettings.hpp"
#include "metadata/RicohSettings.hpp"
#include "recipes/RecipeSettings.hpp"
#include "recipes/RicohRecipeSettings.hpp"

namespace zarid::test {

inline FujifilmSettings photoOf(const RecipeSettings& s) {
    FujifilmSettings p;
    p.filmSimulation = s.filmSimulation;
    p.dynamicRange = s.dynamicRange;
    p.grainEffect = s.grainEffect;
    p.colorChromeEffect = s.colorChromeEffect;
    p.colorChromeFXBlue = s.colorChromeFXBlue;
    p.whiteBalance = s.whiteBalance;
    p.highlightTone = s.highlight;
    p.shadowTone = s.shadow;
    p.color = s.color;
    p.sharpness = s.sharpness;
    p.noiseReduction = s.noiseReduction;
    p.clarity = s.clarity;
    return p;
}

// The same with the colour setting left unread, as for a photo whose maker
// note has none.
inline FujifilmSettings photoWithoutColorOf(const RecipeSettings& s) {
    FujifilmSettings p = photoOf(s);
    p.color.reset();
    return p;
}

inline RicohSettings ricohPhotoOf(const RicohRecipeSettings& s) {
    RicohSettings p;
    p.imageControl = s.imageControl;
    p.saturation = s.saturation;
    p.hue = s.hue;
    p.contrast = s.contrast;
    p.contrastHighlight = s.contrastHighlight;
    p.contrastShadow = s.contrastShadow;
    p.sharpness = s.sharpness;
    p.clarity = s.clarity;
    p.key = s.key;
    p.shading = s.shading;
    p.whiteBalance = s.whiteBalance;
    p.wbCompensationAB = s.wbCompensationAB;
    p.wbCompensationGM = s.wbCompensationGM;
    p.filterEffect = s.filterEffect;
    p.toning = s.toning;
    return p;
}

} // namespace zarid::test
