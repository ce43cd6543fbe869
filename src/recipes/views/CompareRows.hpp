#pragma once
// The data side of the comparison table, without Qt: the fixed catalogue of
// 22 setting rows in four sections, each with a label and a value rule per
// brand; a row's label for the brands compared, one recipe's value text,
// which rows and sections show, and the flat list of section headers and
// setting rows (with ids and zebra indices) the table draws.
#include <set>
#include <string>
#include <vector>

#include "recipes/Recipe.hpp"

namespace zarid::compare {

struct Row {
    std::string icon;
    bool isSystemImage = false;
    std::optional<std::string> fujifilmLabel; // none: no Fujifilm setting
    std::optional<std::string> ricohLabel;    // none: no Ricoh setting
    std::string (*extractFujifilm)(const Recipe&) = nullptr;
    std::string (*extractRicoh)(const RicohRecipeSettings&) = nullptr;

    // "<Fujifilm label>|<Ricoh label>", each empty when none.
    std::string id() const;
};

struct Section {
    std::string title;
    std::vector<Row> rows;
};

// FILM (7), WHITE BALANCE (3), TONE (9), CORRECTIONS (3); built once.
const std::vector<Section>& catalogue();

// At most the first four recipes, in order.
std::vector<Recipe> comparedRecipes(const std::vector<Recipe>& basket);
// The recipes' camera brand texts.
std::set<std::string> brands(const std::vector<Recipe>& recipes);

// The value for one recipe (Ricoh settings when it has them, else the
// Fujifilm ones); "—" for an empty text or a row without that side.
std::string rowValue(const Row& row, const Recipe& recipe);
// The label for the brands compared; both brands with two different labels
// give "<Fujifilm> / <Ricoh>".
std::string rowLabel(const Row& row, const std::set<std::string>& brands);

// The section's rows that some recipe has a value for, in table order.
std::vector<const Row*> visibleRows(const Section& section, const std::vector<Recipe>& recipes);
// The sections with at least one visible row.
std::vector<const Section*> visibleSections(const std::vector<Recipe>& recipes);

struct FlatItem {
    enum class Kind { sectionHeader, settingRow };
    std::string id; // "header.<title>" or "row.<title>.<row id>"
    Kind kind = Kind::sectionHeader;
    std::string title;        // the section's title (both kinds)
    const Row* row = nullptr; // setting rows
    int zebraIndex = 0;       // setting rows, counted across sections
};
std::vector<FlatItem> flatItems(const std::vector<Recipe>& recipes);

} // namespace zarid::compare
