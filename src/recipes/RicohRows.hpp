#pragma once
// The Ricoh rows that photo matching and recipe comparison share: label,
// weight and step, and the field read from either side. The field readers
// are generic, since the photo's RicohSettings and a recipe's
// RicohRecipeSettings name these fields alike.
#include "recipes/MatchingTables.hpp"

namespace zarid::ricohrows {

// Key through Clarity (rows 4 to 10), in order; step 8.
template <typename F>
void forEachPlainInteger(const MatchingTables::RicohWeights& w, F&& f) {
    f("Key", w.key, 8.0, [](const auto& s) { return s.key; });
    f("Contrast", w.contrast, 8.0, [](const auto& s) { return s.contrast; });
    f("Contrast Highlight", w.contrastHighlight, 8.0, [](const auto& s) { return s.contrastHighlight; });
    f("Contrast Shadow", w.contrastShadow, 8.0, [](const auto& s) { return s.contrastShadow; });
    f("Sharpness", w.sharpness, 8.0, [](const auto& s) { return s.sharpness; });
    f("Shading", w.shading, 8.0, [](const auto& s) { return s.shading; });
    f("Clarity", w.clarity, 8.0, [](const auto& s) { return s.clarity; });
}

// The two white-balance shift rows (14 and 15); step 28.
template <typename F>
void forEachWhiteBalanceShift(const MatchingTables::RicohWeights& w, F&& f) {
    f("WB Shift A-B", w.wbShiftAB, 28.0, [](const auto& s) { return s.wbCompensationAB; });
    f("WB Shift G-M", w.wbShiftGM, 28.0, [](const auto& s) { return s.wbCompensationGM; });
}

} // namespace zarid::ricohrows
