#pragma once
// The heal spots of an edit, in painting order; the spots of one stroke are
// contiguous.
#include <cstddef>
#include <vector>

#include "core/Json.hpp"
#include "edit/HealSpot.hpp"

namespace zarid {

struct HealState {
    std::vector<HealSpot> spots;

    // Number of distinct stroke identifiers.
    std::size_t strokeCount() const;
    // Removes every spot of the last spot's stroke, wherever it stands.
    void removeLastStroke();
    // Every spot clamped with HealSpot::clampedToPhoto.
    void clampToPhoto(double width, double height);

    json::Json toJson() const;
    // {"spots": [...]}; the key is required. A spot with a missing key fails
    // the whole state; a spot whose numbers are out of range is dropped.
    static HealState fromJson(const json::Json& value);

    bool operator==(const HealState&) const = default;
};

} // namespace zarid
