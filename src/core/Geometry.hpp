/*
 * Value types whose rectangles may have a negative width or height, reaching left or up from their
 * origin. The edge and extent methods of Rect even this out, while the raw `size` keeps its sign,
 * so code that wants a length or an edge goes through the methods.
 */
#pragma once
// Plain 2-D geometry in doubles, shared by the edit model, the views and the
// file formats (points as [x, y], rectangles as [[x, y], [w, h]]).
#include <algorithm>
#include <cmath>

namespace zarid {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    Point operator*(double s) const { return {x * s, y * s}; }
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    // Compares the stored fields: two rectangles covering the same area from opposite corners are
    // not equal.
    bool operator==(const Rect&) const = default;

    // With origin.x 10 and width -4, minX is 6, maxX 10, midX 8 and width() 4.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    // The low edges are inside and the high ones outside, so a point on the border of two
    // adjoining rectangles is in one only, and an empty rectangle contains nothing.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
};

// The JSON encoders throw on NaN and infinity; these tests find such values beforehand.
inline bool isFinite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline bool isFinite(Size s) { return std::isfinite(s.width) && std::isfinite(s.height); }
inline bool isFinite(const Rect& r) { return isFinite(r.origin) && isFinite(r.size); }

} // namespace zarid
