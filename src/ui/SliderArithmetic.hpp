#pragma once
// The arithmetic of the single-track slider: geometry of thumb and fill,
// relative dragging with fine adjustment, step snapping counted from zero,
// the double-click reset and the accessibility steps and value text.
// Lengths are logical pixels; values are in the owner's units.
#include <optional>
#include <string>

namespace zarid {

class SliderArithmetic {
public:
    static constexpr double kThumbSize = 14.0;
    static constexpr double kTrackHeight = 1.0;
    // Share of the pointer's displacement applied while the fine-adjust key is held.
    static constexpr double kFineFactor = 0.25;

    // A horizontal capsule given by its centre and width.
    struct Segment {
        double centerX = 0;
        double width = 0;
    };

    SliderArithmetic(double lower, double upper, double step);

    double lower() const { return lower_; }
    double upper() const { return upper_; }
    double step() const { return step_; }
    double span() const { return upper_ - lower_; }

    // Width the thumb's centre can travel: width minus the thumb.
    static double usableWidth(double width) { return width - kThumbSize; }
    // Position of the value along the range, 0…1 (0.5 when the span is not positive).
    double fraction(double value) const;
    double thumbCenter(double value, double width) const;
    // Where the accent fill starts: the position of 0 when the range spans
    // zero, else the slider's left edge.
    double fillOrigin(double width) const;
    // The fill between origin and thumb, or nothing when it is 0.5 wide or less.
    std::optional<Segment> fill(double value, double width) const;

    // Raised to the lower bound, then lowered to the upper one.
    double clamp(double value) const;
    // The nearest whole multiple of the step (halves away from zero); the
    // value itself when the slider is continuous.
    double snap(double value) const;

    // The value for a drag that has moved the pointer by `dx` since the press
    // that found `startValue`: snapped, then clamped. Nothing when the slider
    // is not wider than its thumb.
    std::optional<double> dragValue(double startValue, double dx, double width, bool fine) const;
    // The value a double click restores, or nothing when the value is there already.
    std::optional<double> resetTarget(std::optional<double> resetValue, double current) const;

    double accessibilityIncrement() const;
    double incremented(double value) const;
    double decremented(double value) const;
    // "25%" a quarter of the way along; the rounded value itself when the span is not positive.
    std::string valueText(double value) const;

private:
    double lower_;
    double upper_;
    double step_;
};

// One drag of the thumb: starts at the first movement, remembers the value and
// the pointer position of the press, and ends at the release.
class SliderDragSession {
public:
    struct Move {
        double value = 0;
        bool began = false; // this movement started the session: report an edit begin first
    };

    bool isActive() const { return active_; }
    // A pointer movement (the press itself counts as the first one). Nothing
    // when the movement is ignored (slider not wider than the thumb).
    std::optional<Move> move(const SliderArithmetic& slider, double pressX, double x, double width,
                             double currentValue, bool fine);
    // The release; true when a session was running, so its end is reported.
    bool release();

private:
    bool active_ = false;
    double startValue_ = 0;
    double startX_ = 0;
};

} // namespace zarid
