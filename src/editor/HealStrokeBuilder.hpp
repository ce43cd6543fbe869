#pragma once
// The heal brush's stroke, without any UI toolkit: collects the painted
// points in source pixels (thinned), sets a clone source on an Alt press,
// and on release turns the stroke into heal spots, either cloned with one
// constant offset or from a background source search per segment.
//
// Pointer positions arrive already mapped to source pixels (nothing when the
// pointer is off the photo); mapping is the caller's, through CropDisplay.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.hpp"
#include "core/Uuid.hpp"
#include "edit/HealSpot.hpp"
#include "editor/FaceSkinMask.hpp"
#include "editor/HealStrokePartitioner.hpp"
#include "editor/Rgba8Image.hpp"

namespace zarid {

// Everything the source search of one stroke needs, copied at release.
struct HealSearchJob {
    std::vector<HealStrokePartitioner::Segment> segments;
    std::vector<Point> path;
    double radius = 0;
    double opacity = 1;
    Uuid strokeId;
};

class HealStrokeBuilder {
public:
    static constexpr double kVisualSpacing = 1;       // source pixels between mask points
    static constexpr double kSpotSpacingFactor = 0.5; // spot points every half radius
    static constexpr double kSegmentLengthFactor = 2; // one search per two radii

    // What a released stroke asks of its owner.
    struct Commit {
        enum class Kind {
            nothing, // an Alt press, or a stroke that never touched the photo
            spots,   // cloned: append `spots` (after one undo snapshot)
            search,  // automatic: run `job` in the background
        };
        Kind kind = Kind::nothing;
        std::vector<HealSpot> spots;
        HealSearchJob job;
    };

    // The press. `pixel` is the press point on the photo, or nothing off it
    // (the stroke is active yet empty, and the error is the caller's to log).
    // `option` is read here once for the whole stroke.
    void begin(std::optional<Point> pixel, bool option, double brushRadius, double opacity);
    // A move while the button is down; points off the photo are skipped.
    void extend(std::optional<Point> pixel);
    // The release: ends the stroke and says what to commit.
    Commit end();

    bool strokeActive() const { return strokeActive_; }
    bool strokeOptionMode() const { return strokeOptionMode_; }
    double strokeRadius() const { return strokeRadius_; }
    const std::optional<Point>& manualSource() const { return manualSource_; }
    const std::vector<Point>& strokePath() const { return strokePath_; }
    const std::vector<Point>& visualStrokePath() const { return visualStrokePath_; }
    // The stroke mask is drawn while an ordinary stroke has points.
    bool showsStrokeMask() const { return strokeActive_ && !strokeOptionMode_ && !visualStrokePath_.empty(); }
    // The brush ring hides while an ordinary stroke is painted.
    bool showsBrushRing() const { return !(strokeActive_ && !strokeOptionMode_); }

private:
    bool strokeActive_ = false;
    bool strokeOptionMode_ = false;
    double strokeRadius_ = 15;
    double strokeOpacity_ = 1;
    std::optional<Point> manualSource_;
    std::vector<Point> strokePath_;
    std::vector<Point> visualStrokePath_;
};

namespace HealSearch {

// The source offset of each segment: the best source patch for its
// reference point minus that point, or nothing when none was found. Any
// thread.
std::vector<std::optional<Point>> searchOffsets(const HealSearchJob& job, Rgba8View image,
                                                const FaceSkinMask* skinMask);
// Gap filling: a segment without an offset takes the one of the nearest
// earlier segment that has one; segments before the first success take the
// first success's. All nothing stays all nothing.
void fillGaps(std::vector<std::optional<Point>>& offsets);
// The spots of a searched stroke (offsets gap-filled first), or nothing when
// no segment found a source: the stroke is dropped.
std::optional<std::vector<HealSpot>> spotsFor(const HealSearchJob& job, std::vector<std::optional<Point>> offsets);

} // namespace HealSearch
} // namespace zarid
