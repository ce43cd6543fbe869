#pragma once
// Lookups in the "fujifilm-ptp" catalogue by the texts a recipe carries, and
// the cleaned-up name written into a custom slot. Each takes the catalogue
// (the shipped one by default).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/FujifilmPTPSpec.hpp"

namespace zarid::FujifilmPTPProperties {

// The first entry one of whose aliases equals the lower-cased text (not trimmed).
std::optional<FujifilmPTPSpec::FilmSimulation> filmSimulation(std::string_view text, const FujifilmPTPSpec& spec);
std::optional<FujifilmPTPSpec::FilmSimulation> filmSimulation(std::string_view text);
std::optional<FujifilmPTPSpec::ThreeStepEffect> threeStepEffect(std::string_view text, const FujifilmPTPSpec& spec);
std::optional<FujifilmPTPSpec::ThreeStepEffect> threeStepEffect(std::string_view text);

// Compared lower-cased without spaces and hyphens.
std::optional<FujifilmPTPSpec::WhiteBalanceMode> whiteBalanceMode(std::string_view text, const FujifilmPTPSpec& spec);
std::optional<FujifilmPTPSpec::WhiteBalanceMode> whiteBalanceMode(std::string_view text);

// The mode with exactly this name; stops the program when the catalogue
// lacks it (a packaging fault).
const FujifilmPTPSpec::WhiteBalanceMode& whiteBalanceModeNamed(std::string_view name, const FujifilmPTPSpec& spec);
const FujifilmPTPSpec::WhiteBalanceMode& whiteBalanceModeNamed(std::string_view name);

// "off" in any case selects the off entry whatever the size; otherwise the
// size is large only when it reads "large", small in every other case.
std::optional<FujifilmPTPSpec::GrainEffect> grainEffect(std::string_view strength,
                                                         const std::optional<std::string>& size,
                                                         const FujifilmPTPSpec& spec);
std::optional<FujifilmPTPSpec::GrainEffect> grainEffect(std::string_view strength,
                                                         const std::optional<std::string>& size);

// The level whose wire value this is, when its key is a signed decimal.
std::optional<std::int64_t> noiseReductionLevel(std::uint16_t wireValue, const FujifilmPTPSpec& spec);
std::optional<std::int64_t> noiseReductionLevel(std::uint16_t wireValue);

// Trimmed, "RECIPE" when empty, upper-cased, then the longest run of whole
// characters whose UTF-16 length stays within `maxLength`.
std::string sanitizedSlotName(std::string_view text, std::int64_t maxLength);
std::string sanitizedSlotName(std::string_view text);

} // namespace zarid::FujifilmPTPProperties
