/*
 * Reduces a vertical wheel delta to one signed step, then subtracts that step from the offset and
 * clamps the result.
 */
#include "editor/FilmstripWheel.hpp"

#include <algorithm>
#include <cmath>

namespace zarid::filmstrip {

std::optional<double> redirectStep(const WheelInput& in) {
    if (in.hasScrollPhase) return std::nullopt;
    if (in.angleDelta.x != 0 || in.pixelDelta.x != 0) return std::nullopt;
    const bool precise = in.pixelDelta.y != 0 || in.fromTouchpad;
    // A touchpad angle delta of 120 gives 15 points, a wheel notch of 120 gives 40.
    const double step = in.pixelDelta.y != 0 ? in.pixelDelta.y
                        : precise            ? in.angleDelta.y / 8
                                             : in.angleDelta.y / 120 * kPointsPerNotch;
    if (step == 0 || !std::isfinite(step)) return std::nullopt;
    return step;
}

double scrolledOffset(double offset, double step, double contentWidth, double visibleWidth) {
    const double limit = std::max(0.0, contentWidth - visibleWidth);
    // Offset 10 with step 40 gives -30, which is held at 0.
    return std::min(std::max(0.0, offset - step), limit);
}

} // namespace zarid::filmstrip
