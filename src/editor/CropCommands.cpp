/*
 * Changes a crop state in place for turns and aspect changes, and formats and rounds straighten
 * angles. A change sets the new turn or aspect first and then refits the crop rectangle from the
 * updated state. The orientation swap runs its checks and then goes through changeAspect.
 */
#include "editor/CropCommands.hpp"

#include <cmath>
#include <charconv>

#include "editor/AspectPresetGroups.hpp"

namespace zarid::CropCommands {

bool rotateQuarter(CropState& crop, bool clockwise) {
    // Adding 3 is one turn back: 0 becomes 3. The extra + 4 and % 4 bring negative values into 0
    // to 3, so -2 turned clockwise gives 3.
    const std::int64_t r = ((crop.rotation90 + (clockwise ? 1 : 3)) % 4 + 4) % 4;
    if (r == crop.rotation90) return false;
    crop.rotation90 = r;
    crop.cropPixels = crop.cropBound();
    crop.imagePanOffset = {0, 0};
    return true;
}

bool changeAspect(CropState& crop, const AspectRatio& aspect) {
    if (aspect == crop.aspect) return false;
    crop.aspect = aspect;
    crop.cropPixels = crop.cropBound();
    // Clamped after the refit, so that the pan is checked against the new crop.
    crop.imagePanOffset = crop.clampPanOffset(crop.imagePanOffset);
    return true;
}

bool isLandscape(const AspectRatio& aspect) { return aspect.isFixed() && aspect.height < aspect.width; }

bool hasOrientationChoice(const AspectRatio& aspect) { return aspect.isFixed() && aspect.width != aspect.height; }

bool canSwapOrientation(const AspectRatio& aspect) {
    return aspect.isFixed() && AspectPresetGroups::contains(AspectRatio::makeFixed(aspect.height, aspect.width));
}

bool swapOrientation(CropState& crop, bool wantLandscape) {
    const AspectRatio& a = crop.aspect;
    if (!hasOrientationChoice(a)) return false;
    if (isLandscape(a) == wantLandscape) return false;
    if (!canSwapOrientation(a)) return false;
    // The swapped ratio is a new value, so overwriting crop.aspect, which a refers to, does not
    // disturb it.
    return changeAspect(crop, AspectRatio::makeFixed(a.height, a.width));
}

std::string straightenReadout(double degrees) {
    // to_chars ignores the process locale: the read-out always uses a point.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 1).ptr;
    std::string out(text, end);
    // The sign is judged from the text, so zero gets a plus.
    if (out.empty() || out[0] != '-') out.insert(out.begin(), '+');
    return out + "\u00B0";
}

double snappedStraighten(double degrees) { return std::abs(degrees) < kSnapToLevelDegrees ? 0.0 : degrees; }

// 1.25 becomes 12.5, rounds to 13 and gives 1.3; -1.25 gives -1.3.
double roundedToTenth(double degrees) { return std::round(degrees * 10) / 10; }

} // namespace zarid::CropCommands
