/*
 * Converts slider values to pixel positions and pointer movement back to values. Positions go
 * through the fraction of the range and the width the thumb can travel; a drag scales the
 * displacement, adds the start value, snaps and then clamps. The drag session keeps the value and
 * pointer position of the press until release and measures each movement from there, so rounding
 * does not build up along the drag.
 */
#include "ui/SliderArithmetic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zarid {

SliderArithmetic::SliderArithmetic(double lower, double upper, double step)
    : lower_(lower), upper_(upper), step_(step) {}

double SliderArithmetic::fraction(double value) const {
    const double s = span();
    // Written as a negation so that a NaN span ends here too, along with zero and reversed ranges.
    if (!(s > 0)) return 0.5;
    const double f = (value - lower_) / s;
    // Clamping would let NaN through, as its comparisons with NaN are false.
    if (std::isnan(f)) return 0.0;
    return std::clamp(f, 0.0, 1.0);
}

double SliderArithmetic::thumbCenter(double value, double width) const {
    return fraction(value) * usableWidth(width) + kThumbSize / 2;
}

double SliderArithmetic::fillOrigin(double width) const {
    const double s = span();
    // The lower bound is negative, so subtracting moves right: for -100 to 300 at width 214, the
    // origin is 7 + 0.25 * 200 = 57, exactly where the thumb sits for 0.
    if (lower_ < 0 && upper_ > 0 && s > 0) return kThumbSize / 2 - (lower_ / s) * usableWidth(width);
    return 0.0;
}

std::optional<SliderArithmetic::Segment> SliderArithmetic::fill(double value, double width) const {
    const double cx = thumbCenter(value, width);
    const double x0 = fillOrigin(width);
    const double fw = std::abs(cx - x0);
    if (!(fw > 0.5)) return std::nullopt;
    return Segment{std::min(cx, x0) + fw / 2, fw};
}

double SliderArithmetic::clamp(double value) const {
    return std::min(std::max(value, lower_), upper_);
}

double SliderArithmetic::snap(double value) const {
    if (!(step_ > 0)) return value;
    return std::round(value / step_) * step_;
}

std::optional<double> SliderArithmetic::dragValue(double startValue, double dx, double width, bool fine) const {
    const double u = usableWidth(width);
    if (u <= 0) return std::nullopt;
    const double factor = fine ? kFineFactor : 1.0;
    // With range -100 to 100, width 214, step 5 and start 10, a fine drag of 50 adds 12.5; 22.5
    // then snaps to 25.
    return clamp(snap(dx / u * factor * span() + startValue));
}

std::optional<double> SliderArithmetic::resetTarget(std::optional<double> resetValue, double current) const {
    double target = clamp(resetValue.value_or((lower_ + upper_) * 0.5));
    // Snapping can leave the range, hence the second clamp: in 0 to 5 with step 3, a reset value
    // of 5 snaps to 6 and returns to 5.
    if (step_ > 0) target = clamp(snap(target));
    if (target == current) return std::nullopt;
    return target;
}

double SliderArithmetic::accessibilityIncrement() const {
    // A continuous slider moves by a hundredth of its range, but at least 0.01: 0 to 200 gives 2.
    return step_ > 0 ? step_ : std::max(0.01, span() / 100);
}

double SliderArithmetic::incremented(double value) const {
    return std::min(value + accessibilityIncrement(), upper_);
}

double SliderArithmetic::decremented(double value) const {
    return std::max(value - accessibilityIncrement(), lower_);
}

std::string SliderArithmetic::valueText(double value) const {
    const double s = span();
    if (s > 0) {
        double p = (value - lower_) / s * 100;
        if (std::isnan(p)) p = 0;
        p = std::round(std::clamp(p, 0.0, 100.0));
        return std::to_string(static_cast<int>(p)) + "%";
    }
    // A value that is not a number reads as 0; one beyond the 64-bit range
    // reads as the nearest 64-bit integer.
    if (std::isnan(value)) return "0";
    const double rounded = std::round(value);
    constexpr double kMax = 9223372036854775807.0; // rounds to 2^63 as a double
    if (rounded >= kMax) return std::to_string(std::numeric_limits<std::int64_t>::max());
    if (rounded <= -kMax) return std::to_string(std::numeric_limits<std::int64_t>::min());
    return std::to_string(static_cast<std::int64_t>(rounded));
}

std::optional<SliderDragSession::Move> SliderDragSession::move(const SliderArithmetic& slider, double pressX, double x,
                                                               double width, double currentValue, bool fine) {
    // The same test as in dragValue, so the value dereferenced below is present. It comes before
    // the session starts, so an ignored movement begins no edit.
    if (SliderArithmetic::usableWidth(width) <= 0) return std::nullopt;
    bool began = false;
    if (!active_) {
        active_ = true;
        startValue_ = currentValue;
        startX_ = pressX;
        began = true;
    }
    const auto value = slider.dragValue(startValue_, x - startX_, width, fine);
    return Move{*value, began};
}

bool SliderDragSession::release() {
    const bool wasActive = active_;
    active_ = false;
    return wasActive;
}

} // namespace zarid
