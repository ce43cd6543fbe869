#pragma once
// The setting rows of the recipe editor as values: for each brand the
// sections and rows shown for the current fields (label, icon, control,
// options or range), and the fields they edit, reached by the field's name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recipes/views/RecipeEditorFields.hpp"

namespace zarid::RecipeEditor {

struct SettingRow {
    enum class Control { chip, stepper, optional };
    std::string section; // "Film", "White Balance", …
    std::string field;   // the edited field: "filmSimulation", "saturation", …
    std::string label;
    std::string icon;
    bool isSystemImage = false;
    Control control = Control::chip;
    std::vector<std::string> options; // chip
    double min = 0, max = 0, step = 1; // stepper, optional
    double minChipWidth = 36;
    bool kelvin = false; // shown with the Kelvin text
};

// Film, White Balance, Tone: every row, always.
std::vector<SettingRow> fujifilmRows();
// Image Control, Corrections, White Balance: the rows the fields show.
std::vector<SettingRow> ricohRows(const RicohEditorFields& fields);

// Fields by name; nothing for an unknown name or one of another kind.
std::optional<std::string> textField(const RecipeEditorForm& form, CameraBrand brand, std::string_view field);
bool setTextField(RecipeEditorForm& form, CameraBrand brand, std::string_view field, std::string value);
std::optional<double> numberField(const RecipeEditorForm& form, CameraBrand brand, std::string_view field);
bool setNumberField(RecipeEditorForm& form, CameraBrand brand, std::string_view field, double value);
// The flag of an optional value ("saturation", "hue").
std::optional<bool> optionalEnabled(const RecipeEditorForm& form, std::string_view field);
// Turning a value off also sets it to 0; turning it on keeps the number.
bool setOptionalEnabled(RecipeEditorForm& form, std::string_view field, bool enabled);

} // namespace zarid::RecipeEditor
