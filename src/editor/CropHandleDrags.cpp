// Handle drags of the crop rectangle: corners and edges, with Option
// (symmetric about the start rectangle's centre) and Shift or aspectLocked
// (keep the aspect ratio).
#include <algorithm>

#include "edit/CropState.hpp"

namespace zarid {

namespace {

bool isLeft(CropCorner c) { return c == CropCorner::topLeft || c == CropCorner::bottomLeft; }
bool isTop(CropCorner c) { return c == CropCorner::topLeft || c == CropCorner::topRight; }

// One axis of a rectangle: position and length.
struct Span {
    double pos, len;
};

// Moves the near (left/top) or far (right/bottom) side of the start span
// `s` by `d`, inside [lo, hi] and not shorter than m. With `option` the
// opposite side moves by the same amount the other way; each side stops at
// the bound on its own.
Span moveSide(Span s, double d, bool nearSide, bool option, double lo, double hi, double m) {
    const double sMax = s.pos + s.len;
    Span r{s.pos, s.len};
    double e;
    if (nearSide) {
        r.pos = std::max(lo, std::min(s.pos + d, sMax - m));
        r.len = sMax - r.pos;
        e = s.pos - r.pos;
    } else {
        r.len = std::max(m, std::min(s.len + d, hi - s.pos));
        e = r.len - s.len;
    }
    if (!option) return r;
    r.pos = std::max(lo, s.pos - e);
    r.len = std::min(hi - r.pos, s.len + 2 * e);
    if (r.len < m) {
        // Pulled inward past the centre: keep the minimum side about the
        // start span's centre instead of a negative or tiny size.
        r.len = m;
        r.pos = std::max(lo, std::min(s.pos + s.len / 2 - m / 2, hi - m));
    }
    return r;
}

} // namespace

double CropState::dragRatio(const Rect& start) const {
    if (aspect.isFree()) return start.size.height > 0 ? start.size.width / start.size.height : 0;
    const Size max = maxCropSize();
    return max.height > 0 ? max.width / max.height : 0;
}

Rect CropState::constrainCornerAspect(Rect rect, CropCorner corner, const Rect& start, bool shift) const {
    if (!(shift || aspectLocked)) return rect;
    const double r = dragRatio(start);
    if (!(r > 0)) return rect;
    const Rect b = cropBound();
    const double m = kMinimumSideFraction * std::min(b.size.width, b.size.height);
    double w = rect.size.width, h = rect.size.height;
    if (w >= r * h) w = r * h;
    else h = w / r;
    if (m > w) {
        w = m;
        h = m / r;
    }
    if (m > h) {
        h = m;
        w = r * m;
    }
    if (w > b.size.width) {
        w = b.size.width;
        h = w / r;
    }
    if (h > b.size.height) {
        h = b.size.height;
        w = r * h;
    }
    double x = rect.origin.x, y = rect.origin.y;
    if (isLeft(corner)) x = start.origin.x + start.size.width - w;
    if (isTop(corner)) y = start.origin.y + start.size.height - h;
    x = std::max(b.minX(), std::min(x, b.maxX() - w));
    y = std::max(b.minY(), std::min(y, b.maxY() - h));
    return Rect{{x, y}, {w, h}};
}

void CropState::resizeFromCorner(CropCorner corner, const Rect& start, Point delta, bool shift, bool option) {
    const Rect b = cropBound();
    const double m = kMinimumSideFraction * std::min(b.size.width, b.size.height);
    const Span hs = moveSide({start.origin.x, start.size.width}, delta.x, isLeft(corner), option, b.minX(), b.maxX(), m);
    const Span vs = moveSide({start.origin.y, start.size.height}, delta.y, isTop(corner), option, b.minY(), b.maxY(), m);
    cropPixels = constrainCornerAspect(Rect{{hs.pos, vs.pos}, {hs.len, vs.len}}, corner, start, shift);
    imagePanOffset = clampPanOffset(imagePanOffset);
}

void CropState::resizeFromEdge(CropEdge edge, const Rect& start, Point delta, bool shift, bool option) {
    const Rect b = cropBound();
    const double m = kMinimumSideFraction * std::min(b.size.width, b.size.height);
    const bool horizontal = edge == CropEdge::left || edge == CropEdge::right;
    const double r = (shift || aspectLocked) ? dragRatio(start) : 0;
    Rect out = start;
    if (horizontal) {
        const Span hs = moveSide({start.origin.x, start.size.width}, delta.x, edge == CropEdge::left, option,
                                 b.minX(), b.maxX(), m);
        out.origin.x = hs.pos;
        out.size.width = hs.len;
        if (r > 0) {
            out.size.height = out.size.width / r;
            // The derived side stays inside the bound: shrink both sides
            // together, keeping the dragged edge's opposite side in place.
            if (out.origin.y + out.size.height > b.maxY()) {
                out.size.height = std::max(0.0, b.maxY() - out.origin.y);
                const double w = out.size.height * r;
                if (edge == CropEdge::left) out.origin.x += out.size.width - w;
                out.size.width = w;
            }
        }
    } else {
        const Span vs = moveSide({start.origin.y, start.size.height}, delta.y, edge == CropEdge::top, option,
                                 b.minY(), b.maxY(), m);
        out.origin.y = vs.pos;
        out.size.height = vs.len;
        if (r > 0) {
            out.size.width = r * out.size.height;
            if (out.origin.x + out.size.width > b.maxX()) {
                out.size.width = std::max(0.0, b.maxX() - out.origin.x);
                const double h = out.size.width / r;
                if (edge == CropEdge::top) out.origin.y += out.size.height - h;
                out.size.height = h;
            }
        }
    }
    cropPixels = out;
    imagePanOffset = clampPanOffset(imagePanOffset);
}

} // namespace zarid
