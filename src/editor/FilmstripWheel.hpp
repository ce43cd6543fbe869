#pragma once
// The filmstrip scrolls sideways only; a classic mouse wheel turns out
// vertical deltas. These rules turn such a wheel event over the strip into a
// horizontal scroll and leave every other event to the strip's own handling.
#include <optional>

#include "editor/ViewTransform.hpp"

namespace zarid::filmstrip {

// Points one line of a classic wheel (a notch, angle delta 120) scrolls.
inline constexpr double kPointsPerNotch = 40;

// The horizontal step of a purely vertical, unphased wheel event: precise
// deltas (pixel delta, or a touchpad without one: angle delta / 8) as they
// are, a classic notch as 40 points. None for a phased (touchpad or
// momentum) scroll, for any horizontal component and for no movement at all.
// Positive steps move towards the first photos.
std::optional<double> redirectStep(const WheelInput& input);

// The new scroll offset from the start of the strip (0 = first cell fully at
// the leading edge): offset − step, kept within [0, contentWidth − visibleWidth]
// and at 0 when the content is narrower than the strip.
double scrolledOffset(double offset, double step, double contentWidth, double visibleWidth);

} // namespace zarid::filmstrip
