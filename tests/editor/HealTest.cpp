// Heal spots and strokes: JSON form, stroke operations, stroke partitioning.
#include <gtest/gtest.h>

#include "core/Json.hpp"
#include "edit/HealState.hpp"
#include "editor/HealStrokePartitioner.hpp"

using namespace zarid;
using json::Json;

namespace {

// The x position tells the spots of a test apart, while the stroke id is passed in so that several
// spots can share it.
HealSpot spot(double x, Uuid stroke) { return HealSpot{{x, 10}, 5, {x + 20, 10}, 1, stroke}; }

} // namespace

TEST(HealSpotJson, RoundTripAndKeys) {
    const Uuid id = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const HealSpot s{{12.5, 30}, 8, {40, 30.25}, 0.75, id};
    const Json j = s.toJson();
    // The exact text is pinned: keys in alphabetical order, points as two-element arrays, whole
    // numbers without a decimal point.
    EXPECT_EQ(json::write(j), R"({"center":[12.5,30],"opacity":0.75,"radius":8,"sourceCenter":[40,30.25],"strokeId":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    EXPECT_EQ(HealSpot::fromJson(j), s);

    HealState state;
    state.spots = {s, spot(3, id)};
    EXPECT_EQ(HealState::fromJson(json::parse(json::write(state.toJson()))), state);
}

// A missing id and a null id are treated alike. The two spots are otherwise equal, so one shared
// default id would merge them into a single stroke and removeLastStroke would take both.
TEST(HealSpotJson, MissingStrokeIdGivesEachSpotItsOwnStroke) {
    const Json j = json::parse(R"({"spots":[
        {"center":[1,2],"radius":3,"sourceCenter":[4,5],"opacity":1},
        {"center":[1,2],"radius":3,"sourceCenter":[4,5],"opacity":1,"strokeId":null}]})");
    const HealState s = HealState::fromJson(j);
    ASSERT_EQ(s.spots.size(), 2u);
    EXPECT_NE(s.spots[0].strokeId, s.spots[1].strokeId);
    EXPECT_EQ(s.strokeCount(), 2u);
}

TEST(HealSpotJson, RefusedAndDroppedInputs) {
    EXPECT_THROW(HealState::fromJson(json::parse("{}")), json::DecodeError);
    for (const char* key : {"center", "radius", "sourceCenter", "opacity"}) {
        Json j = json::parse(R"({"center":[1,2],"radius":3,"sourceCenter":[4,5],"opacity":1})");
        j.erase(key);
        EXPECT_THROW(HealSpot::fromJson(j), json::DecodeError) << key;
        // A missing key fails the whole state, unlike the out-of-range numbers below, which cost
        // just the one spot.
        EXPECT_THROW(HealState::fromJson(Json{{"spots", Json::array({j})}}), json::DecodeError) << key;
    }
    // Out-of-range numbers: the single spot refuses, the state drops the spot.
    const char* absurd[] = {
        R"({"center":[1,2],"radius":1e12,"sourceCenter":[4,5],"opacity":1})",
        R"({"center":[1,2],"radius":-4,"sourceCenter":[4,5],"opacity":1})",
        R"({"center":[1e30,2],"radius":3,"sourceCenter":[4,5],"opacity":1})",
        R"({"center":[1,2],"radius":3,"sourceCenter":[4,-2e6],"opacity":1})",
    };
    const Json good = json::parse(R"({"center":[1,2],"radius":3,"sourceCenter":[4,5],"opacity":1})");
    for (const char* text : absurd) {
        EXPECT_THROW(HealSpot::fromJson(json::parse(text)), json::DecodeError) << text;
        const HealState s = HealState::fromJson(Json{{"spots", Json::array({good, json::parse(text)})}});
        // The good spot stands first in the list and must survive its bad neighbour.
        EXPECT_EQ(s.spots.size(), 1u) << text;
    }
    // Non-finite numbers cannot even be read.
    EXPECT_THROW(HealSpot::fromJson(json::parse(R"({"center":[1,2],"radius":1e999,"sourceCenter":[4,5],"opacity":1})")),
                 json::DecodeError);
}

TEST(HealSpot, ClampedToPhoto) {
    const HealSpot s{{-10, 5000}, 9000, {7000, -1}, 1, Uuid::random()};
    // Coordinates may lie on the far edge itself, 6000 and 4000, not one less. The radius is
    // limited by the longer side, 9000 to 6000.
    const HealSpot c = s.clampedToPhoto(6000, 4000);
    EXPECT_EQ(c.center, (Point{0, 4000}));
    EXPECT_EQ(c.sourceCenter, (Point{6000, 0}));
    EXPECT_EQ(c.radius, 6000);
    EXPECT_EQ(c.strokeId, s.strokeId);
    EXPECT_EQ(s.clampedToPhoto(0, 0), s); // size unknown: untouched
}

TEST(HealState, StrokeOperations) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    HealState s;
    EXPECT_EQ(s.strokeCount(), 0u);
    // Removing from an empty state must do nothing, since there is no last spot to read an id
    // from.
    s.removeLastStroke();
    EXPECT_TRUE(s.spots.empty());

    s.spots = {spot(1, a), spot(2, b), spot(3, a), spot(4, b)};
    EXPECT_EQ(s.strokeCount(), 2u);
    // The last spot names the stroke to remove, here b, and its spots go wherever they stand in
    // the list. Cutting off just the tail would leave spot 2 behind.
    s.removeLastStroke();
    EXPECT_EQ(s.spots, (std::vector<HealSpot>{spot(1, a), spot(3, a)}));
    s.removeLastStroke();
    EXPECT_TRUE(s.spots.empty());
}

TEST(HealStrokePartitioner, PartitionTable) {
    using HealStrokePartitioner::Segment;
    const auto line = [](int n, double step) {
        std::vector<Point> p;
        for (int i = 0; i < n; ++i) p.push_back({i * step, 0});
        return p;
    };
    struct Case {
        const char* name;
        std::vector<Point> points;
        double length;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
    };
    // Ranges are half-open. A segment closes when the next point would take it beyond the length,
    // and that point starts the new one. With steps of 10 and length 20, points 0, 10 and 20 fit
    // exactly and 30 opens the next segment; with 19.999 the point at 20 already does. A repeated
    // point adds no distance, so even length 0 keeps it.
    const Case cases[] = {
        {"empty path", {}, 20, {}},
        {"one point", {{5, 5}}, 20, {{0, 1}}},
        {"exactly at the threshold stays open", line(5, 10), 20, {{0, 3}, {3, 5}}},
        {"just past the threshold closes", line(5, 10), 19.999, {{0, 2}, {2, 4}, {4, 5}}},
        {"zero length closes at every step", line(4, 1), 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"repeated point stays in its segment", {{0, 0}, {0, 0}, {1, 0}}, 0, {{0, 2}, {2, 3}}},
        {"NaN length acts as the smallest", line(3, 1), NAN, {{0, 1}, {1, 2}, {2, 3}}},
        {"long threshold gives one segment", line(6, 3), 1000, {{0, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = HealStrokePartitioner::partition(c.points, c.length);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the same i.
        ASSERT_EQ(segments.size(), c.ranges.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].begin, c.ranges[i].first);
            EXPECT_EQ(segments[i].end, c.ranges[i].second);
            EXPECT_EQ(segments[i].referencePoint, c.points[segments[i].begin]);
        }
    }
}
