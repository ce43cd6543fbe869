/*
 * Plain arithmetic, with no state kept between calls, that turns photo counts, aspect ratios and
 * widths into rows, cell sizes and index windows. Both layouts yield the same row type, a run of
 * listing positions, so rowOfPositions can turn either result back into a lookup from position to
 * row. For the standard grid the results build on one another: the column count goes into the cell
 * width, and both go into the inset, so the three calls need the same width and gap.
 */
#include "library/views/GalleryLayout.hpp"

#include <algorithm>
#include <cmath>

namespace zarid::gallery {

namespace {

template <class AspectAt, class IdAt>
std::vector<JustifiedRow> pack(std::size_t n, AspectAt aspectAt, IdAt idAt, double width, double target, double gap) {
    std::vector<JustifiedRow> rows;
    if (n == 0 || !(width > 0)) return rows;
    rows.reserve(n / 3 + 1);
    std::size_t first = 0;
    std::size_t count = 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (count == 0) first = i;
        ++count;
        sum += aspectAt(i);
        // With a sum of 0 the height is infinite: the row stays open.
        const double h = (width - static_cast<double>(count - 1) * gap) / sum;
        // Three photos of aspect 1.5 in width 606 with gap 3 give heights 404, 201 and 133.3, so a
        // target of 200 closes the row at the third. The sum test matters once the gaps exceed the
        // width: a negative width over a sum of 0 is minus infinity, which would pass the height
        // test.
        if (sum != 0 && target >= h) {
            rows.push_back(JustifiedRow{first, count, h, idAt(first)});
            count = 0;
            sum = 0;
        }
    }
    if (count > 0) rows.push_back(JustifiedRow{first, count, target, idAt(first)});
    return rows;
}

} // namespace

std::vector<JustifiedRow> packRows(const std::vector<PhotoItem>& items, double width, double targetHeight, double gap) {
    return pack(
        items.size(), [&](std::size_t i) { return items[i].aspectRatio; }, [&](std::size_t i) { return items[i].id; },
        width, targetHeight, gap);
}

std::vector<JustifiedRow> packAspects(const std::vector<double>& aspects, double width, double targetHeight, double gap) {
    return pack(
        aspects.size(), [&](std::size_t i) { return aspects[i]; }, [](std::size_t) { return std::string(); }, width,
        targetHeight, gap);
}

std::vector<JustifiedRow> packColumns(const std::vector<PhotoItem>& items, int columns) {
    const std::size_t n = items.size();
    const std::size_t perRow = static_cast<std::size_t>(std::max(columns, 1));
    std::vector<JustifiedRow> rows;
    rows.reserve(n / perRow + 1);
    // Ten photos in 4 columns give rows of 4, 4 and 2. The step is at least 1, without which this
    // loop would not end.
    for (std::size_t first = 0; first < n; first += perRow)
        rows.push_back(JustifiedRow{first, std::min(perRow, n - first), 0, items[first].id});
    return rows;
}

double clampZoom(double zoom) {
    // NaN has to be caught first, because std::clamp compares with it, finds neither bound crossed
    // and returns it.
    if (std::isnan(zoom)) return 1.0;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

double safeRowHeight(double height, double targetHeight) {
    return std::isfinite(height) && height > 0 ? height : targetHeight;
}

int standardColumnCount(double width, double zoom, double gap) {
    const double divisor = kStandardMinCell * clampZoom(zoom) + gap;
    if (!(divisor > 0) || !std::isfinite(width)) return 1;
    // One gap is added to the width because n columns have n - 1 gaps. Width 1000 at zoom 1 with
    // gap 11 gives 1011 / 131 = 7.7, so 7 columns.
    const double count = std::floor((width + gap) / divisor);
    if (!(count >= 1)) return 1;
    // The cap comes before the cast, as converting a double beyond the range of int is undefined.
    return count > 100000 ? 100000 : static_cast<int>(count);
}

double standardCellWidth(double width, int columns, double gap, double zoom) {
    if (columns < 1) columns = 1;
    const double shared = std::max(0.0, (width - static_cast<double>(columns - 1) * gap) / columns);
    // Width 230 has one column, whose share of 230 is cut to 180 at zoom 1; standardGridInset then
    // starts it at 25.
    return std::min(shared, kStandardMaxCell * clampZoom(zoom));
}

double standardGridInset(double width, int columns, double cell, double gap) {
    if (columns < 1) columns = 1;
    const double used = columns * cell + static_cast<double>(columns - 1) * gap;
    return std::max(0.0, (width - used) / 2);
}

Window standardBoostWindow(std::size_t i, std::size_t n) {
    const std::size_t begin = i > 10 ? i - 10 : 0;
    const std::size_t end = std::min(n, i + 40);
    // An index far past the end puts end before begin: i = 50 with n = 0 gives 40 and 0, which
    // becomes the empty window 40 to 40.
    return {begin, std::max(begin, end)};
}

Window justifiedBoostWindow(std::size_t r, std::size_t rows) {
    const std::size_t begin = r > 2 ? r - 2 : 0;
    const std::size_t end = std::min(rows, r + 8);
    return {begin, std::max(begin, end)};
}

ThumbnailTier tierFor(double displayScale, double displaySize) {
    return tierForCellPixels(displayScale * displaySize);
}

std::vector<std::size_t> rowOfPositions(const std::vector<JustifiedRow>& rows) {
    std::vector<std::size_t> out;
    if (!rows.empty()) out.reserve(rows.back().first + rows.back().count);
    // Rows of 3 and 2 photos give 0, 0, 0, 1, 1. This matches listing positions because the rows
    // follow one another from position 0 without a break.
    for (std::size_t r = 0; r < rows.size(); ++r) out.insert(out.end(), rows[r].count, r);
    return out;
}

} // namespace zarid::gallery
