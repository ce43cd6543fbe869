/*
 * Composes the printed card texts from photo metadata and a recipe match. Missing fields are left
 * out together with their separators, and the brand word comes from brandPrefixFromMake()
 * throughout, so the texts agree on it. Single-line texts report "nothing to print" as an absent
 * value, the blocks as an empty list.
 */
#include "templates/TemplateTexts.hpp"

#include "templates/TextCase.hpp"

namespace zarid {

using textcase::trimmed;
using textcase::upperCased;

std::string webAddressWatermark() { return upperCased(kZaridWebAddress); }

std::optional<std::string> templateCameraName(const ImageMetadata& m) {
    std::string out;
    if (auto brand = TemplateRecipeMatch::brandPrefixFromMake(m.cameraMake); brand && !brand->empty()) out = *brand;
    if (m.cameraModel) {
        const std::string_view model = trimmed(*m.cameraModel);
        // A model of nothing but white space counts as missing, so no trailing space follows the
        // brand.
        if (!model.empty()) {
            if (!out.empty()) out += ' ';
            // The model keeps its own letter case; only the brand word is upper-cased here.
            out += model;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> templateExifLine(const std::optional<ImageMetadata>& metadata) {
    if (!metadata) return std::nullopt;
    std::vector<std::string> parts;
    // The name is already assembled and goes in as it is, since upper-casing it would alter the
    // model's spelling.
    if (auto name = templateCameraName(*metadata)) parts.push_back(*name);
    if (metadata->focalLength) parts.push_back(upperCased(*metadata->focalLength));
    if (metadata->aperture) parts.push_back(upperCased(*metadata->aperture));
    if (metadata->iso) parts.push_back(upperCased(*metadata->iso));
    if (metadata->shutterSpeed) parts.push_back(*metadata->shutterSpeed);
    if (parts.empty()) return std::nullopt;
    std::string line = parts.front();
    // Starting at the second part puts separators only between parts, so a lone part prints
    // without padding.
    for (std::size_t i = 1; i < parts.size(); ++i) line += "   " + parts[i];
    return line;
}

std::string templateMadeByLine(const TemplateRecipeMatch& match) {
    return upperCased(match.brandPrefix + " RECIPE MADE BY " + match.author);
}

std::vector<std::string> templateMadeByLines(const TemplateRecipeMatch& match) {
    // The brand is not upper-cased again: fromCandidates() already stores it in capitals.
    return {match.brandPrefix + " RECIPE MADE BY", upperCased(match.author)};
}

std::vector<std::string> templateCameraBlockLines(const std::optional<ImageMetadata>& metadata) {
    std::vector<std::string> lines;
    if (!metadata) return lines;
    if (auto brand = TemplateRecipeMatch::brandPrefixFromMake(metadata->cameraMake)) lines.push_back(*brand);
    if (metadata->cameraModel) lines.push_back(upperCased(trimmed(*metadata->cameraModel)));
    return lines;
}

std::vector<std::string> templateExposureBlockLines(const std::optional<ImageMetadata>& metadata) {
    std::vector<std::string> lines;
    if (!metadata) return lines;
    const auto& m = *metadata;
    // The two share one line when both exist, and either can stand alone; the double space appears
    // only between them.
    if (m.focalLength && m.aperture) lines.push_back(upperCased(*m.focalLength) + "  " + upperCased(*m.aperture));
    else if (m.focalLength) lines.push_back(upperCased(*m.focalLength));
    else if (m.aperture) lines.push_back(upperCased(*m.aperture));
    if (m.iso) lines.push_back(upperCased(*m.iso));
    // Upper-cased here, unlike in templateExifLine(), which keeps the shutter speed as recorded.
    if (m.shutterSpeed) lines.push_back(upperCased(*m.shutterSpeed));
    return lines;
}

} // namespace zarid
