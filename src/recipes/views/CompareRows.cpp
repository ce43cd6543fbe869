/*
 * Holds the comparison table as data and evaluates it against a list of recipes. flatItems asks
 * visibleSections and visibleRows what to show; both rely on hasValue, which calls rowValue, which
 * runs the row's extractor for the recipe's side. An extractor reports a missing setting as an
 * empty text, rowValue turns that into the dash, and hasValue looks for the dash to hide rows. The
 * results point into the static catalogue and do not copy its rows.
 */
#include "recipes/views/CompareRows.hpp"

#include "core/SignedFormat.hpp"
#include "metadata/RicohOptions.hpp"
#include "recipes/views/RecipeDetailTexts.hpp"

namespace zarid::compare {

namespace {

// Doubles as the marker for no value: hasValue compares against it, so an extractor returning this
// text itself would count as empty.
const std::string kEmDash = "\u2014";

// Keeps an absent number apart from zero: none becomes an empty text and later the dash, while 0
// is passed to formatSignedInt like any other number.
std::string signedOrEmpty(const std::optional<std::int64_t>& v) { return v ? formatSignedInt(*v) : std::string(); }

using Fuji = std::string (*)(const Recipe&);
using Ricoh = std::string (*)(const RicohRecipeSettings&);

// The braces fill Row by position, so the order here must follow the field order in Row. The
// extractors are plain function pointers, which is why the catalogue's lambdas capture nothing.
Row both(const char* icon, const char* fuji, Fuji f, const char* ricoh, Ricoh r, bool system = false) {
    return {icon, system, std::string(fuji), std::string(ricoh), f, r};
}
// A missing side has both its label and its extractor unset; rowLabel tests the first and rowValue
// the second, so they must agree.
Row fujiOnly(const char* icon, const char* fuji, Fuji f) { return {icon, false, std::string(fuji), std::nullopt, f, nullptr}; }
Row ricohOnly(const char* icon, const char* ricoh, Ricoh r, bool system = false) {
    return {icon, system, std::nullopt, std::string(ricoh), nullptr, r};
}

// The order here is the order on screen. The fallback inside an extractor decides whether a row
// can hide: a Ricoh recipe without a shadow correction yields "Off", which is a value and keeps
// CORRECTIONS visible, while a missing filter effect yields an empty text and does not count.
std::vector<Section> buildCatalogue() {
    return {
        {"FILM",
         {
             both("zicon-film", "Film Simulation", [](const Recipe& x) { return x.settings.filmSimulation; },
                  "Image Control", [](const RicohRecipeSettings& r) { return r.imageControl; }),
             both("zicon-grain", "Grain Effect", [](const Recipe& x) { return x.settings.grainEffect; }, "Grain Effect",
                  [](const RicohRecipeSettings& r) { return detailrows::ricohGrainText(r); }),
             fujiOnly("zicon-chrome", "Color Chrome", [](const Recipe& x) { return x.settings.colorChromeEffect; }),
             fujiOnly("zicon-ccfxblue", "CC FX Blue", [](const Recipe& x) { return x.settings.colorChromeFXBlue; }),
             ricohOnly("circle.hexagongrid", "Hue", [](const RicohRecipeSettings& r) { return signedOrEmpty(r.hue); },
                       true),
             ricohOnly("zicon-clarity", "Filter Effect",
                       [](const RicohRecipeSettings& r) { return r.filterEffect.value_or(""); }),
             ricohOnly("zicon-color", "Toning", [](const RicohRecipeSettings& r) { return r.toning.value_or(""); }),
         }},
        {"WHITE BALANCE",
         {
             both("zicon-wb", "White Balance", [](const Recipe& x) { return x.settings.whiteBalance; }, "White Balance",
                  [](const RicohRecipeSettings& r) { return r.whiteBalance; }),
             both("zicon-wbshift", "WB Shift", [](const Recipe& x) { return x.settings.whiteBalanceShift; }, "WB Shift",
                  [](const RicohRecipeSettings& r) {
                      return RicohOptions::wbCompensationText(r.wbCompensationAB, r.wbCompensationGM);
                  }),
             fujiOnly("zicon-dr", "Dynamic Range", [](const Recipe& x) { return x.settings.dynamicRange; }),
         }},
        {"TONE",
         {
             both("zicon-highlight", "Highlight", [](const Recipe& x) { return x.settings.highlight; }, "Highlight",
                  [](const RicohRecipeSettings& r) { return formatSignedInt(r.contrastHighlight); }),
             both("zicon-shadow", "Shadow", [](const Recipe& x) { return x.settings.shadow; }, "Shadow",
                  [](const RicohRecipeSettings& r) { return formatSignedInt(r.contrastShadow); }),
             both("zicon-color", "Color", [](const Recipe& x) { return x.settings.color; }, "Saturation",
                  [](const RicohRecipeSettings& r) { return signedOrEmpty(r.saturation); }),
             ricohOnly("zicon-chrome", "Contrast",
                       [](const RicohRecipeSettings& r) { return formatSignedInt(r.contrast); }),
             both("zicon-sharpness", "Sharpness", [](const Recipe& x) { return x.settings.sharpness; }, "Sharpness",
                  [](const RicohRecipeSettings& r) { return formatSignedInt(r.sharpness); }),
             both("zicon-noise", "Noise Reduction", [](const Recipe& x) { return x.settings.noiseReduction; },
                  "Noise Reduction", [](const RicohRecipeSettings& r) { return r.noiseReduction.value_or(""); }),
             both("zicon-clarity", "Clarity", [](const Recipe& x) { return x.settings.clarity; }, "Clarity",
                  [](const RicohRecipeSettings& r) { return formatSignedInt(r.clarity); }),
             ricohOnly("circle.dashed", "Shading",
                       [](const RicohRecipeSettings& r) { return formatSignedInt(r.shading); }, true),
             ricohOnly("wand.and.stars", "Key", [](const RicohRecipeSettings& r) { return formatSignedInt(r.key); },
                       true),
         }},
        {"CORRECTIONS",
         {
             ricohOnly("zicon-highlight", "Highlight Corr.",
                       [](const RicohRecipeSettings& r) { return r.highlightCorrection.value_or(""); }),
             ricohOnly("zicon-shadow", "Shadow Corr.",
                       [](const RicohRecipeSettings& r) { return r.shadowCorrection.value_or("Off"); }),
             ricohOnly("circle.dotted.and.circle", "Peripheral Illum.",
                       [](const RicohRecipeSettings& r) { return r.peripheralIllumination.value_or(""); }, true),
         }},
    };
}

// One recipe with a value is enough. An empty list gives false, so no row or section shows.
bool hasValue(const Row& row, const std::vector<Recipe>& recipes) {
    for (const Recipe& r : recipes)
        if (rowValue(row, r) != kEmDash) return true;
    return false;
}

} // namespace

// The separator stays even when one side is missing, so "Color Chrome|" and "|Hue" show which side
// they belong to; a row with two labels gives "Color|Saturation".
std::string Row::id() const { return fujifilmLabel.value_or("") + "|" + ricohLabel.value_or(""); }

const std::vector<Section>& catalogue() {
    // Built on the first call and kept until the program ends, which keeps the Row and Section
    // pointers handed out below valid.
    static const std::vector<Section> sections = buildCatalogue();
    return sections;
}

std::vector<Recipe> comparedRecipes(const std::vector<Recipe>& basket) {
    // Six recipes give n = 4 and two give n = 2, so the end iterator never passes the basket's
    // end.
    const std::size_t n = std::min<std::size_t>(basket.size(), 4);
    return {basket.begin(), basket.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::set<std::string> brands(const std::vector<Recipe>& recipes) {
    std::set<std::string> out;
    for (const Recipe& r : recipes) out.insert(r.cameraBrand);
    return out;
}

std::string rowValue(const Row& row, const Recipe& recipe) {
    std::string text;
    // The presence of Ricoh settings picks the side, not the cameraBrand text. A row without an
    // extractor for that side leaves the text empty: Hue for a Fujifilm recipe gives the dash.
    if (!recipe.ricoh) {
        if (row.extractFujifilm) text = row.extractFujifilm(recipe);
    } else if (row.extractRicoh) {
        text = row.extractRicoh(*recipe.ricoh);
    }
    return text.empty() ? kEmDash : text;
}

// With one brand compared, its own label wins and the other side's label fills in when it has
// none. A set without "ricoh", including an empty one, takes the Fujifilm label first. With both
// brands, equal labels are shown once, as in "Grain Effect", and different ones are joined, as in
// "Color / Saturation".
std::string rowLabel(const Row& row, const std::set<std::string>& brands) {
    const bool f = brands.contains("fujifilm");
    const bool r = brands.contains("ricoh");
    if (r && !f) return row.ricohLabel.value_or(row.fujifilmLabel.value_or(""));
    if (!r) return row.fujifilmLabel.value_or(row.ricohLabel.value_or(""));
    if (row.fujifilmLabel && row.ricohLabel)
        return *row.fujifilmLabel == *row.ricohLabel ? *row.fujifilmLabel : *row.fujifilmLabel + " / " + *row.ricohLabel;
    return row.fujifilmLabel.value_or(row.ricohLabel.value_or(""));
}

// The pointers refer to rows inside the given section, so it must outlive the result.
std::vector<const Row*> visibleRows(const Section& section, const std::vector<Recipe>& recipes) {
    std::vector<const Row*> rows;
    for (const Row& row : section.rows)
        if (hasValue(row, recipes)) rows.push_back(&row);
    return rows;
}

std::vector<const Section*> visibleSections(const std::vector<Recipe>& recipes) {
    std::vector<const Section*> out;
    for (const Section& section : catalogue())
        for (const Row& row : section.rows)
            if (hasValue(row, recipes)) {
                out.push_back(&section);
                // Leaves the row loop after the first hit; without it a section with three filled
                // rows would be listed three times.
                break;
            }
    return out;
}

std::vector<FlatItem> flatItems(const std::vector<Recipe>& recipes) {
    std::vector<FlatItem> items;
    // Runs on across sections and skips headers, which carry 0. If FILM shows four rows they get 0
    // to 3, and the first row of the next section gets 4. Sections and rows are chosen by the same
    // test, so a header always has at least one row under it.
    int zebra = 0;
    for (const Section* section : visibleSections(recipes)) {
        items.push_back({"header." + section->title, FlatItem::Kind::sectionHeader, section->title, nullptr, 0});
        for (const Row* row : visibleRows(*section, recipes))
            items.push_back({"row." + section->title + "." + row->id(), FlatItem::Kind::settingRow, section->title, row,
                             zebra++});
    }
    return items;
}

} // namespace zarid::compare
