#pragma once
// The geometry of the library gallery's two layouts, without Qt: the
// standard grid's adaptive column count, the justified layout's row packing,
// the thumbnail priority windows around cells that come into view, and the
// size tier a cell asks for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/PhotoItem.hpp"
#include "library/ThumbnailTier.hpp"

namespace zarid::gallery {

// One row of the justified layout: the listing positions of its photos (in
// order, at least one), its height in points and its identity, the first
// photo's id.
struct JustifiedRow {
    std::size_t first = 0; // listing position of the row's first photo
    std::size_t count = 0; // photos in the row
    double height = 0;
    std::string id;
    bool operator==(const JustifiedRow&) const = default;
};

// Packs the photos into rows: a row closes as soon as its height, with every
// photo keeping its aspect ratio and filling the width, is at most the
// target; the last open row keeps the target height. No rows for an empty
// list or a width that is not positive. Photos of aspect 0 add nothing and
// join the next row that closes.
std::vector<JustifiedRow> packRows(const std::vector<PhotoItem>& items, double width, double targetHeight, double gap);
// The same over bare aspect ratios; ids are left empty.
std::vector<JustifiedRow> packAspects(const std::vector<double>& aspects, double width, double targetHeight, double gap);

// The standard grid's rows: `columns` photos each (the last row may hold
// fewer), height 0 (the view sizes them); ids as packRows gives them. No rows
// for an empty list; fewer than one column counts as one.
std::vector<JustifiedRow> packColumns(const std::vector<PhotoItem>& items, int columns);

// The justified layout's constants.
inline constexpr double kJustifiedTargetHeight = 200; // times the zoom
inline constexpr double kJustifiedGap = 3;
// The standard grid's constants.
inline constexpr double kStandardMinCell = 120; // times the zoom
inline constexpr double kStandardMaxCell = 180; // times the zoom; also the cell's display size
inline constexpr double kStandardGap = 11;
inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 2.0;

// A stored or dragged zoom kept in 0.5 … 2.0; junk (NaN) reads as 1.
double clampZoom(double zoom);
// A row height that is finite and positive, else the target.
double safeRowHeight(double height, double targetHeight);

// Columns of the standard grid at width w: floor((w + g) / (120·s + g)), at least 1.
int standardColumnCount(double width, double zoom, double gap);
// The width of one standard cell when `columns` share the width with gaps,
// at most 180·zoom (one or two columns in a narrow column would pass it).
double standardCellWidth(double width, int columns, double gap, double zoom);
// Where the standard grid's first column starts: the columns of `cell` width
// are centred in the width.
double standardGridInset(double width, int columns, double cell, double gap);

// A half-open range of listing positions or rows.
struct Window {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin >= end; }
    bool operator==(const Window&) const = default;
};
// Around standard cell i of n: i − 10 … i + 39.
Window standardBoostWindow(std::size_t i, std::size_t n);
// Around justified row r of `rows`: r − 2 … r + 7.
Window justifiedBoostWindow(std::size_t r, std::size_t rows);

// The tier for a cell of `displaySize` points on a display of `scale`
// pixels per point: small up to 150 px, medium up to 300, large above (and
// for a size that is not a number).
ThumbnailTier tierFor(double displayScale, double displaySize);

// The row of each listing position (size = number of photos packed).
std::vector<std::size_t> rowOfPositions(const std::vector<JustifiedRow>& rows);

} // namespace zarid::gallery
