#pragma once
// Turns a recipe's Fujifilm settings into the device-property writes that
// store it in one custom slot, and judges what the camera reads back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera/PTPContainer.hpp"
#include "metadata/FujifilmPTPSpec.hpp"
#include "recipes/RecipeSettings.hpp"

namespace zarid::FujifilmRecipeWriter {

// A setting that is not written, or that the camera stored differently.
struct Warning {
    std::string label;
    std::string reason;
    bool operator==(const Warning&) const = default;
};

// The connected body, as far as the values it takes depend on it: its
// compatibility level (the sensor generation, 1 to 5), absent for a Fujifilm
// body the camera catalogue does not know, which is held to the catalogues'
// steps alone.
struct Body {
    std::optional<std::int64_t> compatLevel;
};

// The typed camera values of a recipe; an absent field is not written.
struct Parsed {
    std::optional<FujifilmPTPSpec::FilmSimulation> filmSimulation;
    std::optional<std::uint16_t> dynamicRange; // 100, 200 or 400
    std::optional<FujifilmPTPSpec::GrainEffect> grain;
    std::optional<FujifilmPTPSpec::ThreeStepEffect> colorChrome;
    std::optional<FujifilmPTPSpec::ThreeStepEffect> ccFXBlue;
    std::optional<FujifilmPTPSpec::WhiteBalanceMode> wbMode;
    std::optional<std::uint16_t> wbKelvin; // only with the "Color Temperature" mode
    std::optional<std::int16_t> wbShiftRed;
    std::optional<std::int16_t> wbShiftBlue;
    std::optional<std::int16_t> highlight; // tone values in tenths
    std::optional<std::int16_t> shadow;
    std::optional<std::int16_t> color;
    std::optional<std::int16_t> sharpness;
    std::optional<std::uint16_t> noiseReduction; // wire value
    std::optional<std::int16_t> clarity;
    std::vector<Warning> warnings;
    // Values the body does not take: between its steps, or a setting of a
    // newer generation. A camera refuses such a value only when it comes to
    // it, so while any is listed nothing of the recipe may be written.
    std::vector<Warning> refusals;
    bool operator==(const Parsed&) const = default;
};

struct WriteStep {
    enum class ValueKind { uint16, int16, toneX10, noiseReduction, ptpString };
    std::uint16_t propertyCode = 0;
    Bytes payload;
    std::string label;
    ValueKind kind = ValueKind::uint16;
    bool operator==(const WriteStep&) const = default;
};

// Never fails: every field that cannot be used stays unset, most with a
// warning; every value the body does not take is also listed in `refusals`.
// Without a body the catalogues' steps alone are checked.
Parsed parseRecipe(const RecipeSettings& settings, const Body& body, const FujifilmPTPSpec& spec);
Parsed parseRecipe(const RecipeSettings& settings, const Body& body);
Parsed parseRecipe(const RecipeSettings& settings, const FujifilmPTPSpec& spec);
Parsed parseRecipe(const RecipeSettings& settings);

// Why an upload with these refusals is not started: one sentence per refused
// setting, named as the dialog names it, then "Nothing was written to the camera."
std::string refusalReason(const std::vector<Warning>& refusals);

// "Slot" and "Name" always; the settings only with a film simulation.
std::vector<WriteStep> makeWriteSteps(const Parsed& parsed, int slot, std::string_view slotName,
                                      const FujifilmPTPSpec& spec);
std::vector<WriteStep> makeWriteSteps(const Parsed& parsed, int slot, std::string_view slotName);

// Nothing when the first payload-length bytes of the read-back equal the payload.
std::optional<Warning> verifyReadBack(const WriteStep& step, ByteView readBack, const FujifilmPTPSpec& spec);
std::optional<Warning> verifyReadBack(const WriteStep& step, ByteView readBack);

std::string describeValue(ByteView bytes, WriteStep::ValueKind kind, const FujifilmPTPSpec& spec);
std::string describeValue(ByteView bytes, WriteStep::ValueKind kind);

} // namespace zarid::FujifilmRecipeWriter
