/*
 * Checks which camera generation a recipe's settings call for, and which settings are named as the
 * cause. A table of cases starts from one neutral recipe, applies a small change, and compares
 * both the requirement list and the overall level with the expected ones. The list follows the
 * order of the rules, not the order in which settings were changed. The level is the highest one
 * in that list, or XTransVersion::i when the list is empty.
 */
#include <gtest/gtest.h>

#include "recipes/RecipeSettings.hpp"

namespace zarid {
namespace {

// The neutral start for the cases: nothing in it may raise a requirement, because that would turn
// up in the lists of unrelated cases. The values are positional, so their order must follow the
// members of RecipeSettings.
RecipeSettings plain() {
    return {"Provia", "Off", "Off", "Off", "Auto", "R0 B0", "DR100", "+2", "-1", "0", "0", "0", "0"};
}

TEST(RecipeCompatibilityTest, RulesInOrder) {
    using V = XTransVersion;
    using Reqs = std::vector<CompatibilityRequirement>;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything and work on
        // the recipe handed in.
        void (*change)(RecipeSettings&);
        Reqs expected;
        V level;
    };
    const std::vector<Case> cases = {
        {"nothing newer", [](RecipeSettings&) {}, {}, V::i},
        {"Classic Chrome", [](RecipeSettings& s) { s.filmSimulation = "Classic Chrome"; }, {{"Film Simulation", V::ii}}, V::ii},
        {"Acros+R", [](RecipeSettings& s) { s.filmSimulation = "Acros+R"; }, {{"Film Simulation", V::iii}}, V::iii},
        {"Eterna Bleach Bypass", [](RecipeSettings& s) { s.filmSimulation = "Eterna Bleach Bypass"; }, {{"Film Simulation", V::iv}}, V::iv},
        {"Classic Neg.", [](RecipeSettings& s) { s.filmSimulation = "Classic Neg."; }, {{"Film Simulation", V::iv}}, V::iv},
        {"Nostalgic Neg.", [](RecipeSettings& s) { s.filmSimulation = "Nostalgic Neg."; }, {{"Film Simulation", V::v}}, V::v},
        {"acros lower case", [](RecipeSettings& s) { s.filmSimulation = "acros"; }, {}, V::i},
        {"grain without size", [](RecipeSettings& s) { s.grainEffect = "Weak"; }, {{"Grain Effect", V::iii}}, V::iii},
        {"grain with size", [](RecipeSettings& s) { s.grainEffect = "Strong/Large"; }, {{"Grain Effect", V::iv}}, V::iv},
        {"empty grain", [](RecipeSettings& s) { s.grainEffect = ""; }, {{"Grain Effect", V::iii}}, V::iii},
        {"color chrome", [](RecipeSettings& s) { s.colorChromeEffect = "Weak"; }, {{"Color Chrome", V::iv}}, V::iv},
        {"fx blue", [](RecipeSettings& s) { s.colorChromeFXBlue = ""; }, {{"CC FX Blue", V::iv}}, V::iv},
        {"clarity -2", [](RecipeSettings& s) { s.clarity = "-2"; }, {{"Clarity", V::v}}, V::v},
        {"clarity text", [](RecipeSettings& s) { s.clarity = "--"; }, {}, V::i},
        {"clarity with space", [](RecipeSettings& s) { s.clarity = " 2"; }, {}, V::i},
        {"DR-P", [](RecipeSettings& s) { s.dynamicRange = "DR-P Strong"; }, {{"Dynamic Range", V::iv}}, V::iv},
        {"DR400", [](RecipeSettings& s) { s.dynamicRange = "DR400"; }, {}, V::i},
        {"highlight +1.5", [](RecipeSettings& s) { s.highlight = "+1.5"; }, {{"Highlight", V::iv}}, V::iv},
        {"highlight -1", [](RecipeSettings& s) { s.highlight = "-1"; }, {}, V::i},
        {"highlight text", [](RecipeSettings& s) { s.highlight = "High"; }, {}, V::i},
        {"half steps elsewhere",
         [](RecipeSettings& s) {
             // Fractions count whatever the sign: 1.5 and -0.5 both need V::iv, while the whole
             // step -1 in the highlight case above needs nothing.
             s.shadow = "-0.5";
             s.color = "1.5";
             s.sharpness = "+0.5";
             s.noiseReduction = "-1.5";
         },
         {{"Shadow", V::iv}, {"Color", V::iv}, {"Sharpness", V::iv}, {"Noise Reduction", V::iv}},
         V::iv},
        {"Reala ACE with chrome, rule order",
         [](RecipeSettings& s) {
             // Chrome is set before the film, yet the film is expected first. The level is the
             // larger of v and iv, so v.
             s.colorChromeEffect = "Strong";
             s.filmSimulation = "Reala ACE";
         },
         {{"Film Simulation", V::v}, {"Color Chrome", V::iv}},
         V::v},
        {"old film, clarity",
         [](RecipeSettings& s) {
             s.filmSimulation = "Classic Chrome";
             s.clarity = "+3";
         },
         {{"Film Simulation", V::ii}, {"Clarity", V::v}},
         V::v},
    };
    for (const auto& c : cases) {
        // A fresh recipe per case keeps one case's change out of the next.
        RecipeSettings s = plain();
        c.change(s);
        EXPECT_EQ(s.compatibilityRequirements(), c.expected) << c.name;
        EXPECT_EQ(s.requiredCompatLevel(), c.level) << c.name;
    }
}

} // namespace
} // namespace zarid
