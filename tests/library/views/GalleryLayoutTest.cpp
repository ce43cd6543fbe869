// The gallery's geometry: row packing, column counts, priority windows, tiers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "library/views/GalleryLayout.hpp"

namespace zarid::gallery {
namespace {

// Pins down the numbers behind the gallery's two grids, the justified one with rows of varying
// height and the standard one with equal columns. The functions under test are called with plain
// values and share no state, so most checks are tables of inputs and expected results. Photos are
// built from a list of aspect ratios, with id and index taken from their position, which lets a
// test recognise a row by its first photo. Odd input such as zero widths, NaN or negative column
// counts has its own cases.
std::vector<PhotoItem> photos(const std::vector<double>& aspects) {
    std::vector<PhotoItem> out;
    for (std::size_t i = 0; i < aspects.size(); ++i) {
        PhotoItem p;
        p.id = "/p/" + std::to_string(i) + ".jpg";
        p.actualIndex = static_cast<std::int64_t>(i);
        p.aspectRatio = aspects[i];
        out.push_back(p);
    }
    return out;
}

// One packing problem and its expected rows. The counts and heights run in parallel, one entry for
// each row, so both lists need the same length.
struct PackCase {
    const char* name;
    std::vector<double> aspects;
    double width, target, gap;
    std::vector<std::size_t> counts; // photos per row
    std::vector<double> heights;
};

TEST(PackRows, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    (void)nan;
    // A row's height is the width less the gaps, divided by the sum of its aspects, and the row
    // closes once that is no more than the target. Three photos of 1.5 give (1000 - 6) / 4.5,
    // about 221, so the row stays open; the fourth gives (1000 - 9) / 6, about 165, and closes it.
    // A last row that never closes takes the target height. Aspect 0 adds nothing to the sum, so
    // such photos wait for the next wide one, yet their gaps still count.
    const std::vector<PackCase> cases = {
        {"four 3:2 fill one row", {1.5, 1.5, 1.5, 1.5}, 1000, 200, 3, {4}, {991.0 / 6}},
        {"a fifth alone keeps the target", {1.5, 1.5, 1.5, 1.5, 1.5}, 1000, 200, 3, {4, 1}, {991.0 / 6, 200}},
        {"a panorama closes its own row", {6}, 1000, 200, 3, {1}, {1000.0 / 6}},
        {"exactly the target closes", {2.5, 2.5}, 1003, 200, 3, {2}, {200}},
        {"a narrow last row keeps the target", {5, 0.5}, 1000, 200, 3, {1, 1}, {200, 200}},
        {"aspect 0 joins the next row", {0, 0, 6}, 1000, 200, 3, {3}, {(1000.0 - 6) / 6}},
        {"only zeros stay open", {0, 0}, 1000, 200, 3, {2}, {200}},
        {"empty", {}, 1000, 200, 3, {}, {}},
        {"zero width", {1.5}, 0, 200, 3, {}, {}},
        {"negative width", {1.5}, -10, 200, 3, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = packRows(photos(c.aspects), c.width, c.target, c.gap);
        ASSERT_EQ(rows.size(), c.counts.size());
        // Running start of the next row: rows must follow each other with no photo skipped or
        // repeated.
        std::size_t first = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].count, c.counts[r]);
            EXPECT_EQ(rows[r].first, first);
            EXPECT_NEAR(rows[r].height, c.heights[r], 1e-9);
            EXPECT_EQ(rows[r].id, "/p/" + std::to_string(first) + ".jpg");
            first += rows[r].count;
        }
    }
}

TEST(PackRows, ClosedRowsFillTheWidthAndRowOfPositionsMapsBack) {
    std::vector<double> aspects;
    // Aspects cycle from 0.6 to 2.4, so the rows differ in their number of photos.
    for (int i = 0; i < 500; ++i) aspects.push_back(0.6 + (i % 7) * 0.3);
    const auto items = photos(aspects);
    const auto rows = packRows(items, 1200, 200, 3);
    const auto rowOf = rowOfPositions(rows);
    ASSERT_EQ(rowOf.size(), items.size());
    // The last row is left out, since it may be open and then does not fill the width.
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        double w = 0;
        for (std::size_t i = rows[r].first; i < rows[r].first + rows[r].count; ++i) {
            w += rows[r].height * items[i].aspectRatio;
            EXPECT_EQ(rowOf[i], r);
        }
        // A row of n photos has n - 1 gaps.
        w += 3.0 * static_cast<double>(rows[r].count - 1);
        EXPECT_NEAR(w, 1200, 1e-6);
        EXPECT_LE(rows[r].height, 200);
    }
}

TEST(PackColumns, Table) {
    struct Case {
        const char* name;
        std::size_t photos;
        int columns;
        std::vector<std::size_t> counts;
    };
    // Photos are dealt out in order and the remainder forms the last row: 7 in 3 columns gives 3,
    // 3 and 1. A column count below one is raised to one.
    const std::vector<Case> cases = {
        {"full rows", 6, 3, {3, 3}},
        {"a short last row", 7, 3, {3, 3, 1}},
        {"fewer than a row", 2, 5, {2}},
        {"no columns count as one", 2, 0, {1, 1}},
        {"negative columns count as one", 1, -4, {1}},
        {"empty", 0, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = packColumns(photos(std::vector<double>(c.photos, 1.5)), c.columns);
        ASSERT_EQ(rows.size(), c.counts.size());
        std::size_t first = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].count, c.counts[r]);
            EXPECT_EQ(rows[r].first, first);
            EXPECT_EQ(rows[r].id, "/p/" + std::to_string(first) + ".jpg");
            first += rows[r].count;
        }
        // One entry for each photo, and none when there are no photos.
        EXPECT_EQ(rowOfPositions(rows).size(), c.photos);
    }
}

TEST(RowHeight, NotFiniteOrNotPositiveGetsTheTarget) {
    EXPECT_EQ(safeRowHeight(150, 200), 150);
    EXPECT_EQ(safeRowHeight(std::numeric_limits<double>::infinity(), 200), 200);
    EXPECT_EQ(safeRowHeight(std::numeric_limits<double>::quiet_NaN(), 200), 200);
    EXPECT_EQ(safeRowHeight(0, 200), 200);
    EXPECT_EQ(safeRowHeight(-3, 200), 200);
    // A width of a few points packs a negative height; the model shows the target.
    const auto rows = packRows(photos({0, 1.5}), 2, 200, 3);
    ASSERT_FALSE(rows.empty());
    // The photo with aspect 0 keeps the row open, then the second adds a gap wider than the space:
    // (2 - 3) / 1.5 is about -0.67. That is below the target, so the row closes with it.
    EXPECT_LT(rows.front().height, 0);
    EXPECT_EQ(safeRowHeight(rows.front().height, 200), 200);
}

TEST(Zoom, ClampedAndJunkReadsAsOne) {
    EXPECT_EQ(clampZoom(0.1), 0.5);
    EXPECT_EQ(clampZoom(7), 2.0);
    EXPECT_EQ(clampZoom(1.25), 1.25);
    // Infinities clamp to the nearer end of 0.5 to 2, but NaN has no nearer end and becomes the
    // neutral zoom 1.
    EXPECT_EQ(clampZoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ(clampZoom(-std::numeric_limits<double>::infinity()), 0.5);
}

TEST(StandardColumns, Table) {
    struct Case { double width, zoom; int columns; };
    // The results agree with (width + 11) / (120 * zoom + 11) rounded down, and at least one
    // column: 1011 / 131 is 7.7, so 7, and at zoom 0.5 it is 1011 / 71, so 14. A NaN zoom counts
    // as 1.
    const std::vector<Case> cases = {{700, 1, 5}, {100, 1, 1}, {0, 1, 1}, {-50, 1, 1}, {711, 1, 5}, {1000, 0.5, 14},
                                     {1000, 2, 4}, {1000, std::numeric_limits<double>::quiet_NaN(), 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " @ " + std::to_string(c.zoom));
        EXPECT_EQ(standardColumnCount(c.width, c.zoom, 11), c.columns);
    }
}

// Columns share the width up to 180·zoom each; a narrower grid is centred.
TEST(StandardColumns, CellWidthStopsAt180TimesTheZoomAndTheColumnsAreCentred) {
    struct Case { double width, zoom; double cell, inset; };
    const std::vector<Case> cases = {
        {700, 1, (700 - 44) / 5.0, 0},        // five columns share the width
        {250, 1, 180, 35},                    // one column: 250 wide without the cap
        {380, 1, 180, 4.5},                   // two columns of 184.5 capped
        {100, 1, 100, 0},                     // one column narrower than the cap
        {120, 0.5, 90, 15},                   // one column at zoom 0.5
        {480, 2, 360, 60},                    // one column at zoom 2
        {0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " @ " + std::to_string(c.zoom));
        // The three calls build on each other: the column count sets the cell width, and both set
        // the inset.
        const int columns = standardColumnCount(c.width, c.zoom, 11);
        const double cell = standardCellWidth(c.width, columns, 11, c.zoom);
        EXPECT_NEAR(cell, c.cell, 1e-9);
        // The inset is half of what the cells and gaps leave over. At width 380 two cells of 180
        // and one gap of 11 leave 9 points, so 4.5 on either side.
        EXPECT_NEAR(standardGridInset(c.width, columns, cell, 11), c.inset, 1e-9);
    }
}

TEST(BoostWindows, AroundCellsAndRows) {
    // The window reaches 10 cells back and 40 ahead, cut off at 0 and at the item count: cell 3
    // gives 0 to 43.
    EXPECT_EQ(standardBoostWindow(3, 1000), (Window{0, 43}));
    EXPECT_EQ(standardBoostWindow(100, 120), (Window{90, 120}));
    EXPECT_EQ(standardBoostWindow(0, 0), (Window{0, 0}));
    // The position lies beyond the 3 items. An empty window is accepted, and so is one that ends
    // within them.
    EXPECT_TRUE(standardBoostWindow(5, 3).empty() || standardBoostWindow(5, 3).end <= 3);
    // Rows reach 2 back and 8 ahead, with the same cut at both ends.
    EXPECT_EQ(justifiedBoostWindow(0, 100), (Window{0, 8}));
    EXPECT_EQ(justifiedBoostWindow(50, 100), (Window{48, 58}));
    EXPECT_EQ(justifiedBoostWindow(99, 100), (Window{97, 100}));
}

TEST(Tiers, ByDevicePixels) {
    struct Case { double scale, size; ThumbnailTier tier; };
    // Scale times size decides: 150 pixels is Small, 180 and 300 are Medium, 301 and 360 are
    // Large. NaN ends up as Large.
    const std::vector<Case> cases = {
        {2, 180, ThumbnailTier::Large}, {2, 90, ThumbnailTier::Medium}, {2, 75, ThumbnailTier::Small},
        {1, 180, ThumbnailTier::Medium}, {1, 300, ThumbnailTier::Medium}, {1, 301, ThumbnailTier::Large},
        {1, std::numeric_limits<double>::quiet_NaN(), ThumbnailTier::Large},
    };
    for (const auto& c : cases) EXPECT_EQ(tierFor(c.scale, c.size), c.tier) << c.scale << " x " << c.size;
}

} // namespace
} // namespace zarid::gallery
