#pragma once
// The rows of the full-settings cards (layouts 7, 8 and 9): every in-camera
// setting of the slot-1 photo as orange group headers and icon tiles, one
// table for Fujifilm settings and one for Ricoh settings. These builders
// decide content and order only; the card engine measures and draws them.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "metadata/FujifilmSettings.hpp"
#include "metadata/ImageMetadata.hpp"
#include "metadata/RicohSettings.hpp"
#include "templates/TemplateDetailsSection.hpp"

namespace zarid {

// An orange caption that opens a group ("FILM →", "/  TONE →").
struct FullSettingsGroupHeader {
    std::string text;
    bool operator==(const FullSettingsGroupHeader&) const = default;
};

// One setting: icon, label (drawn as written) and the value's text (the
// placeholder already substituted; the chip upper-cases it).
struct FullSettingsTile {
    TemplateDetailsIcon icon;
    std::string label;
    std::string value;
    bool operator==(const FullSettingsTile&) const = default;
};

using FullSettingsElement = std::variant<FullSettingsGroupHeader, FullSettingsTile>;

// One horizontal run of headers and tiles; an element left out by its
// condition is simply not in the list. A row may be empty.
struct FullSettingsRow {
    std::vector<FullSettingsElement> elements;
    bool operator==(const FullSettingsRow&) const = default;
};

inline constexpr char kFullSettingsPlaceholder[] = "—";

// Four rows, and a fifth (Exposure Comp) when the photo has an exposure bias.
std::vector<FullSettingsRow> fujifilmSettingsGrid(const FujifilmSettings& settings,
                                                  const std::optional<ImageMetadata>& metadata);

// Always seven rows; rows 2 and 7 may be empty.
std::vector<FullSettingsRow> ricohSettingsGrid(const RicohSettings& settings,
                                               const std::optional<ImageMetadata>& metadata);
FullSettingsRow ricohImageControlRow(const RicohSettings& settings);
FullSettingsRow ricohContrastRow(const RicohSettings& settings);
FullSettingsRow ricohDetailRow(const RicohSettings& settings);
FullSettingsRow ricohCorrectionsRow(const RicohSettings& settings);
FullSettingsRow ricohIlluminationNoiseRow(const RicohSettings& settings);
FullSettingsRow ricohWhiteBalanceRow(const RicohSettings& settings);
FullSettingsRow ricohShiftExposureRow(const RicohSettings& settings, const std::optional<ImageMetadata>& metadata);

// The brand switch: the Fujifilm grid when the photo's metadata holds
// Fujifilm settings (they win over Ricoh ones), else the Ricoh grid, else
// no rows.
std::vector<FullSettingsRow> fullSettingsGrid(const std::optional<ImageMetadata>& metadata);

} // namespace zarid
