#pragma once
// The crop aspect: free, the photo's own, or a fixed width:height.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Json.hpp"

namespace zarid {

struct AspectRatio {
    enum class Kind { free, original, fixed };

    Kind kind = Kind::original;
    std::int64_t width = 0;  // fixed only
    std::int64_t height = 0; // fixed only

    static AspectRatio makeFree() { return {Kind::free, 0, 0}; }
    static AspectRatio makeOriginal() { return {Kind::original, 0, 0}; }
    static AspectRatio makeFixed(std::int64_t w, std::int64_t h) { return {Kind::fixed, w, h}; }

    bool isFree() const { return kind == Kind::free; }
    bool isOriginal() const { return kind == Kind::original; }
    bool isFixed() const { return kind == Kind::fixed; }

    // A fixed aspect whose two sides are both positive; a fixed aspect with a
    // zero or negative side has no usable ratio.
    bool isUsableFixed() const { return kind == Kind::fixed && width > 0 && height > 0; }

    // "Free", "Original" or "3:2".
    std::string label() const;

    // {"free":{}}, {"original":{}}, {"fixed":{"_0":3,"_1":2}}.
    json::Json toJson() const;
    static AspectRatio fromJson(const json::Json& value);

    bool operator==(const AspectRatio& o) const {
        if (kind != o.kind) return false;
        return kind != Kind::fixed || (width == o.width && height == o.height);
    }
};

} // namespace zarid

template <>
struct std::hash<zarid::AspectRatio> {
    size_t operator()(const zarid::AspectRatio& a) const noexcept {
        size_t h = std::hash<int>()(static_cast<int>(a.kind));
        if (a.kind == zarid::AspectRatio::Kind::fixed) {
            h = h * 1000003u ^ std::hash<std::int64_t>()(a.width);
            h = h * 1000003u ^ std::hash<std::int64_t>()(a.height);
        }
        return h;
    }
};
