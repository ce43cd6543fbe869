/*
 * Computes the crop tool's guides and corner marks as plain segments. guideLines picks a guide by
 * type and passes the rectangle on unchanged. No state is kept and the rectangle is not checked,
 * so an empty one gives guides of zero length, not an empty list.
 */
#include "editor/CropOverlays.hpp"

namespace zarid::CropOverlays {

namespace {

struct Edges {
    double x0, y0, x1, y1, w, h;
};

// Nothing is normalised: a negative width puts x1 to the left of x0.
Edges edgesOf(const Rect& r) {
    return {r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height, r.size.width,
            r.size.height};
}

std::vector<LineSegment> crossLines(const Rect& rect, std::initializer_list<double> fractions) {
    const Edges e = edgesOf(rect);
    std::vector<LineSegment> lines;
    for (double f : fractions) {
        const double x = e.x0 + e.w * f;
        const double y = e.y0 + e.h * f;
        lines.push_back({{x, e.y0}, {x, e.y1}});
        lines.push_back({{e.x0, y}, {e.x1, y}});
    }
    return lines;
}

} // namespace

std::vector<LineSegment> thirdsLines(const Rect& rect) {
    const Edges e = edgesOf(rect);
    std::vector<LineSegment> lines;
    for (int i = 1; i <= 2; ++i) {
        const double x = e.x0 + e.w / 3 * i;
        const double y = e.y0 + e.h / 3 * i;
        lines.push_back({{x, e.y0}, {x, e.y1}});
        lines.push_back({{e.x0, y}, {e.x1, y}});
    }
    return lines;
}

std::vector<LineSegment> goldenRatioLines(const Rect& rect) { return crossLines(rect, {kGoldenSmall, kGoldenLarge}); }

std::vector<LineSegment> diagonalLines(const Rect& rect) {
    const Edges e = edgesOf(rect);
    return {{{e.x0, e.y0}, {e.x1, e.y1}}, {{e.x1, e.y0}, {e.x0, e.y1}}};
}

std::vector<LineSegment> guideLines(GridType type, const Rect& rect) {
    switch (type) {
    case GridType::thirds:
        return thirdsLines(rect);
    case GridType::goldenRatio:
        return goldenRatioLines(rect);
    case GridType::diagonal:
        return diagonalLines(rect);
    case GridType::none:
        break;
    }
    // GridType::none ends here with an empty list, so there is nothing to stroke.
    return {};
}

// Arms at the right and bottom subtract `len` to point inwards. On a side shorter than twice `len`
// they overlap: 30 points with arms of 20 share the middle 10.
std::vector<LineSegment> cornerHandleLines(const Rect& rect, double len) {
    const Edges e = edgesOf(rect);
    return {
        {{e.x0, e.y0}, {e.x0 + len, e.y0}}, {{e.x0, e.y0}, {e.x0, e.y0 + len}},
        {{e.x1, e.y0}, {e.x1 - len, e.y0}}, {{e.x1, e.y0}, {e.x1, e.y0 + len}},
        {{e.x0, e.y1}, {e.x0 + len, e.y1}}, {{e.x0, e.y1}, {e.x0, e.y1 - len}},
        {{e.x1, e.y1}, {e.x1 - len, e.y1}}, {{e.x1, e.y1}, {e.x1, e.y1 - len}},
    };
}

} // namespace zarid::CropOverlays
