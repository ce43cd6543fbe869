#pragma once
// The texts cards print beside their photos: the EXIF line, the camera name,
// the recipe credits, the watermarks and Layout 2's camera and exposure
// blocks. Pure functions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/ImageMetadata.hpp"
#include "templates/TemplateRecipeMatch.hpp"

namespace zarid {

// The product's web address, the one constant every card, the export's TIFF
// Software tag and the watermark use.
inline constexpr std::string_view kZaridWebAddress = "zarid.app";
inline constexpr std::string_view kMadeWithWatermark = "MADE WITH ZARID APP";
// The web address in capitals.
std::string webAddressWatermark();

// Brand word and trimmed model joined by one space; nothing when both are empty.
std::optional<std::string> templateCameraName(const ImageMetadata& metadata);
// Camera name, focal length, aperture, ISO (upper-cased) and shutter speed
// (unchanged), the present ones joined by three spaces.
std::optional<std::string> templateExifLine(const std::optional<ImageMetadata>& metadata);
// "<BRAND> RECIPE MADE BY <AUTHOR>", the whole upper-cased.
std::string templateMadeByLine(const TemplateRecipeMatch& match);
// "<brand> RECIPE MADE BY" and the author upper-cased.
std::vector<std::string> templateMadeByLines(const TemplateRecipeMatch& match);

// Layout 2's camera block: the make's first word and the model, upper-cased;
// empty when neither exists.
std::vector<std::string> templateCameraBlockLines(const std::optional<ImageMetadata>& metadata);
// Layout 2's exposure block: focal length and aperture, ISO, shutter speed,
// upper-cased; empty when none exists.
std::vector<std::string> templateExposureBlockLines(const std::optional<ImageMetadata>& metadata);

} // namespace zarid
