// The heal brush's stroke: thinning, clone source, automatic commit and the
// gap filling of the source search.
#include <gtest/gtest.h>

#include "editor/HealStrokeBuilder.hpp"

using namespace zarid;
using Kind = HealStrokeBuilder::Commit::Kind;

// The builder keeps two paths: a dense one for display, with points at least 1 px apart, and a
// sparse one for the spots, spaced by half the radius. Each is thinned against its own last point,
// so one event can extend either without the other.
TEST(HealStrokeBuilder, ThinsBothPathsInSourcePixels) {
    HealStrokeBuilder b;
    b.begin(Point{100, 100}, false, 15, 0.8);
    b.extend(Point{100.9, 100});
    EXPECT_EQ(b.visualStrokePath().size(), 1u);
    EXPECT_EQ(b.strokePath().size(), 1u);
    b.extend(Point{101, 100}); // exactly 1 px from the last visual point
    EXPECT_EQ(b.visualStrokePath().size(), 2u);
    EXPECT_EQ(b.strokePath().size(), 1u);
    b.extend(Point{107.4, 100});
    EXPECT_EQ(b.strokePath().size(), 1u);
    // This point is 0.1 px from the last visual point, so it joins the spot path alone; that is
    // why the visual path still has three points below.
    b.extend(Point{107.5, 100}); // 7.5 px = half the radius from the last spot point
    EXPECT_EQ(b.strokePath().size(), 2u);
    b.extend(std::nullopt); // off the photo: skipped
    EXPECT_EQ(b.visualStrokePath().size(), 3u);
    EXPECT_TRUE(b.showsStrokeMask());
    EXPECT_FALSE(b.showsBrushRing());

    // end() hands over the stroke and clears the builder, so what is needed later has to come from
    // the returned commit.
    const auto commit = b.end();
    ASSERT_EQ(commit.kind, Kind::search);
    EXPECT_EQ(commit.job.path, (std::vector<Point>{{100, 100}, {107.5, 100}}));
    EXPECT_EQ(commit.job.radius, 15);
    EXPECT_EQ(commit.job.opacity, 0.8);
    EXPECT_FALSE(b.strokeActive());
    EXPECT_TRUE(b.visualStrokePath().empty());
    EXPECT_TRUE(b.showsBrushRing());
}

TEST(HealStrokeBuilder, AltClickThenClickClonesOneSpot) {
    HealStrokeBuilder b;
    b.begin(Point{500, 400}, true, 20, 1);
    // If the move counted, the source would end up at (600, 400).
    b.extend(Point{600, 400}); // an Alt stroke only sets its press point
    EXPECT_EQ(b.end().kind, Kind::nothing);
    ASSERT_TRUE(b.manualSource());
    EXPECT_EQ(*b.manualSource(), (Point{500, 400}));

    b.begin(Point{200, 100}, true, 20, 1); // a second Alt-click replaces it
    b.end();
    EXPECT_EQ(*b.manualSource(), (Point{200, 100}));

    b.begin(Point{50, 60}, false, 20, 0.5);
    const auto commit = b.end();
    ASSERT_EQ(commit.kind, Kind::spots);
    ASSERT_EQ(commit.spots.size(), 1u);
    EXPECT_EQ(commit.spots[0].center, (Point{50, 60}));
    EXPECT_EQ(commit.spots[0].sourceCenter, (Point{200, 100}));
    EXPECT_EQ(commit.spots[0].radius, 20);
    EXPECT_EQ(commit.spots[0].opacity, 0.5);
    // Ending the cloned stroke uses up the source, so the same click made again falls back to a
    // search.
    EXPECT_FALSE(b.manualSource()); // one stroke only

    b.begin(Point{50, 60}, false, 20, 0.5);
    EXPECT_EQ(b.end().kind, Kind::search);
}

TEST(HealStrokeBuilder, ClonedStrokeKeepsOneOffsetAndOneId) {
    HealStrokeBuilder b;
    b.begin(Point{0, 0}, true, 10, 1);
    b.end();
    // The press point fixes the offset for the whole stroke: (0, 0) - (100, 100) = (-100, -100).
    // The last spot at (120, 100) therefore copies from (20, 0), and the source travels along with
    // the brush. The shared stroke id lets an undo take the three spots together.
    b.begin(Point{100, 100}, false, 10, 1);
    b.extend(Point{110, 100});
    b.extend(Point{120, 100});
    const auto commit = b.end();
    ASSERT_EQ(commit.spots.size(), 3u);
    for (const HealSpot& s : commit.spots) {
        EXPECT_EQ(s.sourceCenter - s.center, (Point{-100, -100}));
        EXPECT_EQ(s.strokeId, commit.spots[0].strokeId);
    }
}

TEST(HealStrokeBuilder, StrokeOffThePhotoCommitsNothing) {
    HealStrokeBuilder b;
    b.begin(std::nullopt, false, 15, 1);
    // A press off the photo still starts a stroke, though it has no points yet; otherwise later
    // moves onto the photo would be lost.
    EXPECT_TRUE(b.strokeActive());
    b.extend(std::nullopt);
    EXPECT_EQ(b.end().kind, Kind::nothing);
    // An Alt press off the photo sets no clone source.
    b.begin(std::nullopt, true, 15, 1);
    b.end();
    EXPECT_FALSE(b.manualSource());
    // A stroke that starts off the photo starts its paths at the first point on it.
    b.begin(std::nullopt, false, 15, 1);
    b.extend(Point{10, 10});
    EXPECT_EQ(b.strokePath().size(), 1u);
    EXPECT_EQ(b.end().kind, Kind::search);
}

// A gap takes the value before it, as in A, gap, B giving A, A, B. Gaps at the start have nothing
// before them and take the first value found. If nothing was found, the list stays empty-handed
// and the caller has to deal with it.
TEST(HealSearch, GapFilling) {
    const Point A{5, 5}, B{-7, 3};
    using V = std::vector<std::optional<Point>>;
    const struct {
        V in, out;
    } cases[] = {
        {{std::nullopt, A, std::nullopt}, {A, A, A}},
        {{A, std::nullopt, B}, {A, A, B}},
        {{std::nullopt, std::nullopt, B, std::nullopt}, {B, B, B, B}},
        {{std::nullopt, std::nullopt, std::nullopt}, {std::nullopt, std::nullopt, std::nullopt}},
        {{std::nullopt}, {std::nullopt}},
    };
    for (const auto& c : cases) {
        V v = c.in;
        HealSearch::fillGaps(v);
        EXPECT_EQ(v, c.out);
    }
}

TEST(HealSearch, SpotsPerSegmentAndDroppedStroke) {
    HealSearchJob job;
    job.path = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    // Segments are half-open index ranges into the path, each with its reference point: 0 and 1,
    // then 2 and 3, then 4.
    job.segments = {{0, 2, {0, 0}}, {2, 4, {20, 0}}, {4, 5, {40, 0}}};
    job.radius = 10;
    job.opacity = 0.7;
    // The results are offsets, one per segment, not positions. The middle segment found nothing
    // and inherits (1, 1), so its point (30, 0) copies from (31, 1); the last point uses (2, 2)
    // and copies from (42, 2).
    const auto spots = HealSearch::spotsFor(job, {Point{1, 1}, std::nullopt, Point{2, 2}});
    ASSERT_TRUE(spots);
    ASSERT_EQ(spots->size(), 5u);
    EXPECT_EQ((*spots)[3].sourceCenter, (Point{31, 1}));
    EXPECT_EQ((*spots)[4].sourceCenter, (Point{42, 2}));
    EXPECT_EQ((*spots)[4].opacity, 0.7);
    // When no segment found a source, the whole stroke is dropped instead of giving spots without
    // one.
    EXPECT_FALSE(HealSearch::spotsFor(job, {std::nullopt, std::nullopt, std::nullopt}));
}

TEST(HealSearch, ClickWithoutMovementSearchesOnce) {
    HealStrokeBuilder b;
    b.begin(Point{300, 200}, false, 15, 1);
    const auto commit = b.end();
    ASSERT_EQ(commit.kind, Kind::search);
    ASSERT_EQ(commit.job.segments.size(), 1u);
    EXPECT_EQ(commit.job.segments[0].referencePoint, (Point{300, 200}));
}
