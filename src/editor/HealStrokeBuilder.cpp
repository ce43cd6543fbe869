/*
 * Turns pointer events into a Commit: begin resets both paths, extend thins incoming points into
 * them, and end either clones from the stored manual source or packs a search job. For a job,
 * searchOffsets runs first and its result goes to spotsFor, which fills the gaps and pairs offsets
 * with segments by index.
 */
#include "editor/HealStrokeBuilder.hpp"

#include <cmath>

#include "editor/HealEngine.hpp"

namespace zarid {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
} // namespace

void HealStrokeBuilder::begin(std::optional<Point> pixel, bool option, double brushRadius, double opacity) {
    strokeActive_ = true;
    strokeOptionMode_ = option;
    strokeRadius_ = brushRadius;
    strokeOpacity_ = opacity;
    strokePath_.clear();
    visualStrokePath_.clear();
    if (!pixel) return;
    if (option) {
        // Outlives this stroke: end() leaves it set after an option press, and the next ordinary
        // stroke that has points uses it up.
        manualSource_ = *pixel;
        return;
    }
    strokePath_.push_back(*pixel);
    visualStrokePath_.push_back(*pixel);
}

void HealStrokeBuilder::extend(std::optional<Point> pixel) {
    if (!strokeActive_ || strokeOptionMode_ || !pixel) return;
    if (visualStrokePath_.empty() || distance(visualStrokePath_.back(), *pixel) >= kVisualSpacing)
        visualStrokePath_.push_back(*pixel);
    // Measured from the last kept point, so slow small moves are not lost. With radius 15 a point
    // is kept from 7.5 pixels on; a fast move is not interpolated and can leave wider gaps.
    if (strokePath_.empty() || distance(strokePath_.back(), *pixel) >= strokeRadius_ * kSpotSpacingFactor)
        strokePath_.push_back(*pixel);
}

HealStrokeBuilder::Commit HealStrokeBuilder::end() {
    Commit commit;
    const bool option = strokeOptionMode_;
    std::vector<Point> path = std::move(strokePath_);
    strokePath_.clear();
    strokeActive_ = false;
    strokeOptionMode_ = false;
    visualStrokePath_.clear();
    if (option || path.empty()) return commit;

    const Uuid id = Uuid::random();
    if (manualSource_) {
        // Fixed by the first point. With the source at (100, 50) and a first point (80, 50) the
        // offset is (20, 0), so a later point (90, 60) copies from (110, 60).
        const Point offset = *manualSource_ - path.front();
        commit.kind = Commit::Kind::spots;
        commit.spots.reserve(path.size());
        for (const Point& c : path) commit.spots.push_back({c, strokeRadius_, c + offset, strokeOpacity_, id});
        manualSource_.reset();
        return commit;
    }
    commit.kind = Commit::Kind::search;
    // Has to run before the path is moved into the job, which would leave it nothing to cut.
    commit.job.segments = HealStrokePartitioner::partition(path, kSegmentLengthFactor * strokeRadius_);
    commit.job.path = std::move(path);
    commit.job.radius = strokeRadius_;
    commit.job.opacity = strokeOpacity_;
    commit.job.strokeId = id;
    return commit;
}

namespace HealSearch {

std::vector<std::optional<Point>> searchOffsets(const HealSearchJob& job, Rgba8View image,
                                                const FaceSkinMask* skinMask) {
    std::vector<std::optional<Point>> offsets;
    offsets.reserve(job.segments.size());
    for (const auto& segment : job.segments) {
        const std::optional<Point> found =
            HealEngine::findBestSourcePatch(image, skinMask, segment.referencePoint, job.radius);
        // A miss is stored too, since offsets and segments are matched by index later.
        offsets.push_back(found ? std::optional<Point>(*found - segment.referencePoint) : std::nullopt);
    }
    return offsets;
}

void fillGaps(std::vector<std::optional<Point>>& offsets) {
    if (offsets.size() < 2) return;
    for (std::size_t i = 1; i < offsets.size(); ++i)
        if (!offsets[i]) offsets[i] = offsets[i - 1];
    // Only leading gaps are left by now: {none, A, none, B} became {none, A, A, B}, and this pass
    // gives the first entry A. The size check above keeps size() - 1 from wrapping on an empty
    // list.
    for (std::size_t i = offsets.size() - 1; i >= 1; --i)
        if (!offsets[i - 1]) offsets[i - 1] = offsets[i];
}

std::optional<std::vector<HealSpot>> spotsFor(const HealSearchJob& job, std::vector<std::optional<Point>> offsets) {
    fillGaps(offsets);
    bool any = false;
    for (const auto& o : offsets) any = any || o.has_value();
    if (!any) return std::nullopt;
    std::vector<HealSpot> spots;
    for (std::size_t s = 0; s < job.segments.size() && s < offsets.size(); ++s) {
        if (!offsets[s]) continue;
        const auto& segment = job.segments[s];
        for (std::size_t i = segment.begin; i < segment.end && i < job.path.size(); ++i)
            spots.push_back({job.path[i], job.radius, job.path[i] + *offsets[s], job.opacity, job.strokeId});
    }
    return spots;
}

} // namespace HealSearch
} // namespace zarid
