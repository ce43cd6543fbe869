/*
 * Manages the list of heal spots, in which spots sharing a strokeId form one stroke. Counting and
 * removal work on whole strokes, while clamping and JSON work spot by spot.
 */
#include "edit/HealState.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/Log.hpp"

namespace zarid {

std::size_t HealState::strokeCount() const {
    std::unordered_set<Uuid> ids;
    for (const auto& s : spots) ids.insert(s.strokeId);
    return ids.size();
}

void HealState::removeLastStroke() {
    if (spots.empty()) return;
    // Copied rather than referenced, because erase_if moves and destroys elements while the
    // comparison still needs the identifier.
    const Uuid last = spots.back().strokeId;
    // Matching spots go wherever they stand in the list, not just at its end.
    std::erase_if(spots, [&](const HealSpot& s) { return s.strokeId == last; });
}

void HealState::clampToPhoto(double width, double height) {
    // Spots are moved and never removed, so the stroke count stays the same.
    for (auto& s : spots) s = s.clampedToPhoto(width, height);
}

json::Json HealState::toJson() const {
    json::Json list = json::Json::array();
    for (const auto& s : spots) list.push_back(s.toJson());
    return json::Json{{"spots", std::move(list)}};
}

HealState HealState::fromJson(const json::Json& value) {
    if (!value.is_object()) throw json::DecodeError("Expected an object for HealState");
    HealState state;
    std::size_t dropped = 0;
    for (const auto& item : json::requireArray(value, "spots")) {
        // Missing keys and wrong types fail the whole state; only the range
        // check refuses a single spot.
        const HealSpot spot = HealSpot::decodeUnchecked(item);
        // Three spots, one with a radius of 70000, load as two and log one warning.
        if (!spot.isWithinBounds()) {
            ++dropped;
            continue;
        }
        state.spots.push_back(spot);
    }
    if (dropped > 0) log::warning("HealState", "Dropped " + std::to_string(dropped) + " heal spot(s) out of range");
    return state;
}

} // namespace zarid
