/*
 * Hands out queued work lane by lane, drawing on two turn lists guarded by one mutex. A lane with
 * work stands in exactly one list, chosen by its front piece; it leaves the list when that piece
 * is taken and rejoins at the back if more remains. stop() empties everything and wakes the
 * waiting takers, who then get nothing.
 */
#include "RealtimeWorkLanes.hpp"

namespace zarid {

void RealtimeWorkLanes::add(Lane lane, Work work, bool heavy) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    auto& pieces = lanes_[lane];
    if (pieces.empty()) (heavy ? heavyTurns_ : lightTurns_).push_back(lane);
    pieces.push_back({std::move(work), heavy});
    ready_.notify_one();
}

// The caller holds mutex_. The count of light pieces also grows while no heavy lane waits, so a
// heavy piece arriving after 64 of them goes next.
std::optional<RealtimeWorkLanes::Work> RealtimeWorkLanes::next() {
    if (stopped_ || (lightTurns_.empty() && heavyTurns_.empty())) return std::nullopt;
    bool heavy = !heavyTurns_.empty() && (lightTurns_.empty() || lightInARow_ >= kLightInARow);
    auto& turns = heavy ? heavyTurns_ : lightTurns_;
    lightInARow_ = heavy ? 0 : lightInARow_ + 1;
    Lane lane = turns.front();
    turns.pop_front();
    auto pieces = lanes_.find(lane);
    Work work = std::move(pieces->second.front().work);
    pieces->second.pop_front();
    // The lane's next piece waits for its turn behind the lanes waiting now
    // (the hub has one thread: it starts once this one has ended).
    if (pieces->second.empty()) lanes_.erase(pieces);
    else (pieces->second.front().heavy ? heavyTurns_ : lightTurns_).push_back(lane);
    return work;
}

std::optional<RealtimeWorkLanes::Work> RealtimeWorkLanes::take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return stopped_ || !lightTurns_.empty() || !heavyTurns_.empty(); });
    return next();
}

std::optional<RealtimeWorkLanes::Work> RealtimeWorkLanes::tryTake() {
    std::lock_guard lock(mutex_);
    return next();
}

void RealtimeWorkLanes::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    lanes_.clear();
    lightTurns_.clear();
    heavyTurns_.clear();
    ready_.notify_all();
}

} // namespace zarid
