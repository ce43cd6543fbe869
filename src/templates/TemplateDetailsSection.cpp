/*
 * Turns maker-note settings into titled rows, divides them into two columns and estimates how tall
 * a column will be. columns() picks the builder by which settings the metadata holds, then cuts
 * the builder's list at a fixed section index. The order of sections in each builder therefore
 * decides what lands in which column, and the row counts drive columnHeight().
 */
#include "templates/TemplateDetailsSection.hpp"

#include <algorithm>

#include "core/SignedFormat.hpp"

namespace zarid {

namespace {

using Icon = TemplateDetailsIcon;

// An absent setting stays absent instead of turning into a zero, so a row can still tell "not
// recorded" from a recorded 0.
std::optional<std::string> signedText(const std::optional<std::int64_t>& v) {
    if (!v) return std::nullopt;
    return formatSignedInt(*v);
}

} // namespace

std::vector<TemplateDetailsSection> TemplateDetailsSection::fujifilm(const FujifilmSettings& s,
                                                                     const std::optional<std::string>& exposure) {
    // Each row is present even when its value is absent, so the row counts per section are fixed
    // at 4, 3, 6 and 1. Cut after two sections, both columns hold seven rows and come out equally
    // tall.
    return {
        {"FILM",
         {{"Film Simulation", Icon::asset("zicon-film"), s.filmSimulation},
          {"Grain Effect", Icon::asset("zicon-grain"), s.grainEffect},
          {"Color Chrome", Icon::asset("zicon-chrome"), s.colorChromeEffect},
          {"CC FX Blue", Icon::asset("zicon-ccfxblue"), s.colorChromeFXBlue}}},
        {"WHITE BALANCE",
         {{"White Balance", Icon::asset("zicon-wb"), s.whiteBalance},
          {"WB Shift", Icon::asset("zicon-wbshift"), s.whiteBalanceFineTune},
          {"Dynamic Range", Icon::asset("zicon-dr"), s.dynamicRange}}},
        {"TONE",
         {{"Highlight", Icon::asset("zicon-highlight"), s.highlightTone},
          {"Shadow", Icon::asset("zicon-shadow"), s.shadowTone},
          {"Color", Icon::asset("zicon-color"), s.color},
          {"Sharpness", Icon::asset("zicon-sharpness"), s.sharpness},
          {"Noise Reduction", Icon::asset("zicon-noise"), s.noiseReduction},
          {"Clarity", Icon::asset("zicon-clarity"), s.clarity}}},
        {"EXPOSURE", {{"Exposure Comp", Icon::asset("zicon-exposure"), exposure}}},
    };
}

// Rows are appended one by one because some depend on the photo, so the height of this list varies
// from photo to photo, unlike the Fujifilm one.
std::vector<TemplateDetailsSection> TemplateDetailsSection::ricoh(const RicohSettings& s) {
    TemplateDetailsSection control{"IMAGE CONTROL", {}};
    auto& r = control.rows;
    r.push_back({"Image Control", Icon::asset("zicon-film"), s.imageControl});
    // Saturation and hue leave no row behind when absent, as do filter effect and toning below;
    // the unconditional rows stay and carry an absent value.
    if (s.saturation) r.push_back({"Saturation", Icon::system("drop.halffull"), signedText(s.saturation)});
    if (s.hue) r.push_back({"Hue", Icon::system("circle.hexagongrid"), signedText(s.hue)});
    r.push_back({"Key", Icon::system("wand.and.stars"), signedText(s.key)});
    r.push_back({"Contrast", Icon::asset("zicon-chrome"), signedText(s.contrast)});
    r.push_back({"Highlight", Icon::asset("zicon-highlight"), signedText(s.contrastHighlight)});
    r.push_back({"Shadow", Icon::asset("zicon-shadow"), signedText(s.contrastShadow)});
    r.push_back({"Sharpness", Icon::asset("zicon-sharpness"), signedText(s.sharpness)});
    r.push_back({"Shading", Icon::system("circle.dashed"), signedText(s.shading)});
    r.push_back({"Clarity", Icon::asset("zicon-clarity"), signedText(s.clarity)});
    if (s.filterEffect) r.push_back({"Filter Effect", Icon::asset("zicon-clarity"), s.filterEffect});
    if (s.toning) r.push_back({"Toning", Icon::asset("zicon-color"), s.toning});
    r.push_back({"Grain Effect", Icon::asset("zicon-grain"), s.grainEffect});

    // Of these four rows only the shadow correction replaces an absent value, with "Off"; the
    // others pass the absence on.
    TemplateDetailsSection corrections{
        "CORRECTIONS",
        {{"Highlight Corr.", Icon::asset("zicon-highlight"), s.highlightCorrection},
         {"Shadow Corr.", Icon::asset("zicon-shadow"), s.shadowCorrection ? s.shadowCorrection : std::string("Off")},
         {"Peripheral Illum.", Icon::system("circle.dotted.and.circle"), s.peripheralIllumination},
         {"Noise Reduction", Icon::asset("zicon-noise"), s.noiseReduction}}};

    TemplateDetailsSection wb{"WHITE BALANCE", {}};
    wb.rows.push_back({"White Balance", Icon::asset("zicon-wb"), s.whiteBalance});
    // The Kelvin row appears only with a recorded temperature: 5200 prints as "5200K".
    if (s.whiteBalanceKelvin)
        wb.rows.push_back({"Kelvin", Icon::asset("zicon-wb"), std::to_string(*s.whiteBalanceKelvin) + "K"});
    wb.rows.push_back({"Shift A-B", Icon::asset("zicon-wbshift"), signedText(s.wbCompensationAB)});
    wb.rows.push_back({"Shift G-M", Icon::asset("zicon-wbshift"), signedText(s.wbCompensationGM)});
    return {std::move(control), std::move(corrections), std::move(wb)};
}

std::optional<TemplateDetailsSection::Columns> TemplateDetailsSection::columns(
    const std::optional<ImageMetadata>& metadata, const std::optional<std::string>& exposure) {
    if (!metadata) return std::nullopt;
    std::vector<TemplateDetailsSection> all;
    std::size_t split = 0;
    if (metadata->fujifilm) {
        all = fujifilm(*metadata->fujifilm, exposure);
        // Tied to the section order in fujifilm(): FILM and WHITE BALANCE go left, TONE and
        // EXPOSURE right. Reordering the builder moves sections between columns.
        split = 2;
    } else if (metadata->ricoh) {
        all = ricoh(*metadata->ricoh);
        split = 1;
    } else {
        return std::nullopt;
    }
    // Keeps the iterator arithmetic below inside the list should a builder ever return fewer
    // sections than the split.
    split = std::min(split, all.size());
    Columns c;
    c.first.assign(all.begin(), all.begin() + std::ptrdiff_t(split));
    c.second.assign(all.begin() + std::ptrdiff_t(split), all.end());
    return c;
}

double TemplateDetailsSection::columnHeight(const std::vector<TemplateDetailsSection>& sections) {
    // Needed before the last line: size() is unsigned, so size() - 1 would wrap to a huge count
    // for an empty list.
    if (sections.empty()) return 0;
    double total = 0;
    for (const auto& s : sections) {
        // Converted to double before subtracting, so a section without rows gives -1, which max()
        // lifts to 0 gaps. Four rows take 4 × 26.67 + 3 × 10 + 33.34 = 170.02.
        const double n = double(s.rows.size());
        total += n * kRowHeight + std::max(n - 1, 0.0) * kRowSpacing + kHeadingBlock;
    }
    // Spacing lies between sections only. Fujifilm's first column is 170.02 + 133.35 + 50 =
    // 353.37.
    return total + double(sections.size() - 1) * kSectionSpacing;
}

} // namespace zarid
