/*
 * Turns a photo's recorded camera settings into ordered rows of headers and tiles.
 * fullSettingsGrid() picks the brand and calls its grid builder, which reads the brand's settings
 * plus the exposure bias from the general metadata. Small helpers decide what a missing value
 * does: tile() shows a placeholder, while addSignedTile() leaves the tile out. The builders keep
 * no state between calls, so equal input gives equal rows.
 */
#include "templates/FullSettingsGrid.hpp"

#include "core/SignedFormat.hpp"
#include "metadata/RicohOptions.hpp"

namespace zarid {

namespace {

using Icon = TemplateDetailsIcon;

FullSettingsGroupHeader header(std::string text) { return {std::move(text)}; }

// The tile is made whether or not there is a value, so a missing setting keeps its place in the
// row. `placeholder` lets a caller show "Off" in place of the dash.
FullSettingsTile tile(Icon icon, std::string label, const std::optional<std::string>& value,
                      const char* placeholder = kFullSettingsPlaceholder) {
    return {std::move(icon), std::move(label), value ? *value : std::string(placeholder)};
}

// A signed step's tile, only when the step is recorded.
void addSignedTile(FullSettingsRow& row, Icon icon, std::string label, const std::optional<std::int64_t>& step) {
    // The test is on presence, not on the number: a recorded 0 still gets its tile.
    if (step) row.elements.push_back(FullSettingsTile{std::move(icon), std::move(label), formatSignedInt(*step)});
}

// The photo's own exposure bias; "0 EV" counts as present.
const std::optional<std::string>& exposureBias(const std::optional<ImageMetadata>& metadata) {
    // A reference is returned, so the case without metadata needs an object that outlives the
    // call. Otherwise the result points into `metadata` and must not be kept longer than it.
    static const std::optional<std::string> none;
    return metadata ? metadata->exposureBias : none;
}

} // namespace

std::vector<FullSettingsRow> fujifilmSettingsGrid(const FujifilmSettings& s,
                                                  const std::optional<ImageMetadata>& metadata) {
    const auto& bias = exposureBias(metadata);
    // Each inner list is one row. Headers may stand in mid-row, with the tiles before them
    // carrying on from the row above, so moving an element can change the caption it follows.
    std::vector<FullSettingsRow> rows{
        {{header("FILM →"), tile(Icon::asset("zicon-film"), "Film Simulation", s.filmSimulation),
          tile(Icon::asset("zicon-grain"), "Grain Effect", s.grainEffect),
          tile(Icon::asset("zicon-chrome"), "Color Chrome", s.colorChromeEffect)}},
        {{tile(Icon::asset("zicon-ccfxblue"), "CC FX Blue", s.colorChromeFXBlue), header("/  WHITE BALANCE →"),
          tile(Icon::asset("zicon-wb"), "White Balance", s.whiteBalance),
          tile(Icon::asset("zicon-wbshift"), "WB Shift", s.whiteBalanceFineTune)}},
        {{tile(Icon::asset("zicon-dr"), "Dynamic Range", s.dynamicRange), header("/  TONE →"),
          tile(Icon::asset("zicon-highlight"), "Highlight", s.highlightTone),
          tile(Icon::asset("zicon-shadow"), "Shadow", s.shadowTone), tile(Icon::asset("zicon-color"), "Color", s.color)}},
        {{tile(Icon::asset("zicon-sharpness"), "Sharpness", s.sharpness),
          tile(Icon::asset("zicon-noise"), "Noise Reduction", s.noiseReduction),
          tile(Icon::asset("zicon-clarity"), "Clarity", s.clarity)}},
    };
    if (bias) {
        // The header closes the fourth row and its tile opens the fifth, both under one condition
        // so that neither appears alone. Index 3 relies on the table above: a row inserted there
        // would shift the header's place.
        rows[3].elements.push_back(header("/  EXPOSURE →"));
        rows.push_back({{tile(Icon::asset("zicon-exposure"), "Exposure Comp", bias)}});
    }
    return rows;
}

FullSettingsRow ricohImageControlRow(const RicohSettings& s) {
    FullSettingsRow row{{header("IMAGE CONTROL →"), tile(Icon::asset("zicon-film"), "Image Control", s.imageControl)}};
    addSignedTile(row, Icon::system("drop.halffull"), "Saturation", s.saturation);
    addSignedTile(row, Icon::system("circle.hexagongrid"), "Hue", s.hue);
    return row;
}

// The row comes back empty when none of the four steps is recorded.
FullSettingsRow ricohContrastRow(const RicohSettings& s) {
    FullSettingsRow row;
    addSignedTile(row, Icon::system("wand.and.stars"), "Key", s.key);
    addSignedTile(row, Icon::asset("zicon-chrome"), "Contrast", s.contrast);
    addSignedTile(row, Icon::asset("zicon-highlight"), "Highlight", s.contrastHighlight);
    addSignedTile(row, Icon::asset("zicon-shadow"), "Shadow", s.contrastShadow);
    return row;
}

FullSettingsRow ricohDetailRow(const RicohSettings& s) {
    FullSettingsRow row;
    addSignedTile(row, Icon::asset("zicon-sharpness"), "Sharpness", s.sharpness);
    addSignedTile(row, Icon::system("circle.dashed"), "Shading", s.shading);
    addSignedTile(row, Icon::asset("zicon-clarity"), "Clarity", s.clarity);
    // Added unconditionally, so this row holds at least one tile even when the three steps above
    // are absent.
    row.elements.push_back(tile(Icon::asset("zicon-grain"), "Grain Effect", s.grainEffect, "Off"));
    return row;
}

FullSettingsRow ricohCorrectionsRow(const RicohSettings& s) {
    // The two defaults differ: a missing highlight correction shows the dash, a missing shadow
    // correction shows "Off".
    return {{header("/  CORRECTIONS →"), tile(Icon::asset("zicon-highlight"), "Highlight Corr.", s.highlightCorrection),
             tile(Icon::asset("zicon-shadow"), "Shadow Corr.", s.shadowCorrection, "Off")}};
}

FullSettingsRow ricohIlluminationNoiseRow(const RicohSettings& s) {
    return {{tile(Icon::system("circle.dotted.and.circle"), "Peripheral Illum.", s.peripheralIllumination),
             tile(Icon::asset("zicon-noise"), "Noise Reduction", s.noiseReduction)}};
}

FullSettingsRow ricohWhiteBalanceRow(const RicohSettings& s) {
    FullSettingsRow row{{header("/  WHITE BALANCE →"), tile(Icon::asset("zicon-wb"), "White Balance", s.whiteBalance)}};
    // A recorded 5200 adds a tile reading "5200K" behind the white balance tile; without a value
    // the row ends after that tile.
    if (s.whiteBalanceKelvin)
        row.elements.push_back(
            FullSettingsTile{Icon::asset("zicon-wb"), "Kelvin", std::to_string(*s.whiteBalanceKelvin) + "K"});
    return row;
}

FullSettingsRow ricohShiftExposureRow(const RicohSettings& s, const std::optional<ImageMetadata>& metadata) {
    FullSettingsRow row;
    // A shift of 0 has no text and loses its tile like an absent one.
    if (s.wbCompensationGM)
        if (auto text = RicohOptions::gmCompensationText(*s.wbCompensationGM))
            row.elements.push_back(FullSettingsTile{Icon::asset("zicon-wbshift"), "Shift G-M", *text});
    if (s.wbCompensationAB)
        if (auto text = RicohOptions::abCompensationText(*s.wbCompensationAB))
            row.elements.push_back(FullSettingsTile{Icon::asset("zicon-wbshift"), "Shift A-B", *text});
    // Unlike in the Fujifilm grid, header and tile share a row here. With no shift text and no
    // bias the row stays empty.
    if (const auto& bias = exposureBias(metadata)) {
        row.elements.push_back(header("/  EXPOSURE →"));
        row.elements.push_back(FullSettingsTile{Icon::asset("zicon-exposure"), "Exposure Comp", *bias});
    }
    return row;
}

std::vector<FullSettingsRow> ricohSettingsGrid(const RicohSettings& s, const std::optional<ImageMetadata>& metadata) {
    // The order here is the order of the rows. Empty rows are kept, so each row has a fixed index,
    // such as 3 for the corrections.
    return {ricohImageControlRow(s),      ricohContrastRow(s),     ricohDetailRow(s),
            ricohCorrectionsRow(s),       ricohIlluminationNoiseRow(s), ricohWhiteBalanceRow(s),
            ricohShiftExposureRow(s, metadata)};
}

std::vector<FullSettingsRow> fullSettingsGrid(const std::optional<ImageMetadata>& metadata) {
    if (!metadata) return {};
    // The whole metadata goes along with the brand's settings because the exposure bias is read
    // from it. A photo with neither brand's settings ends at the empty result below.
    if (metadata->fujifilm) return fujifilmSettingsGrid(*metadata->fujifilm, metadata);
    if (metadata->ricoh) return ricohSettingsGrid(*metadata->ricoh, metadata);
    return {};
}

} // namespace zarid
