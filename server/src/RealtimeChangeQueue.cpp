#include "RealtimeChangeQueue.hpp"

#include <algorithm>

namespace zarid {

std::string RealtimeChangeQueue::rowOf(const Change& change) {
    if (change.table.empty() || change.key.empty()) return "#" + std::to_string(change.id); // a row of its own
    return change.table + "\n" + change.key;
}

void RealtimeChangeQueue::add(Change change) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    auto& row = rows_[rowOf(change)];
    if (!row.empty() && change.type == "UPDATE") {
        Entry& last = *row.back();
        if (!last.taken && last.change.account == change.account && (last.change.type == "INSERT" || last.change.type == "UPDATE")) {
            last.change.id = change.id; // checked once, as the row stands then
            return;
        }
    }
    if (change.queued == Clock::time_point{}) change.queued = Clock::now();
    auto entry = std::make_shared<Entry>(Entry{std::move(change), false});
    row.push_back(entry);
    lanes_[entry->change.account].waiting.push_back(entry);
    ready_.notify_one();
}

std::optional<RealtimeChangeQueue::Change> RealtimeChangeQueue::next() {
    if (lanes_.empty()) return std::nullopt;
    // The lanes in turn, from the one after the lane served last.
    auto start = served_ ? lanes_.upper_bound(lastLane_) : lanes_.begin();
    auto it = start == lanes_.end() ? lanes_.begin() : start;
    for (std::size_t seen = 0; seen < lanes_.size(); ++seen, it = std::next(it) == lanes_.end() ? lanes_.begin() : std::next(it)) {
        Lane& lane = it->second;
        if (lane.busy || lane.waiting.empty()) continue;
        const auto& entry = lane.waiting.front();
        // An earlier change of its row is still waiting or being checked.
        if (rows_[rowOf(entry->change)].front() != entry) continue;
        entry->taken = true;
        lane.busy = true;
        Change change = entry->change;
        lane.waiting.pop_front();
        lastLane_ = it->first;
        served_ = true;
        return change;
    }
    return std::nullopt;
}

std::optional<RealtimeChangeQueue::Change> RealtimeChangeQueue::tryTake() {
    std::lock_guard lock(mutex_);
    return stopped_ ? std::nullopt : next();
}

std::optional<RealtimeChangeQueue::Change> RealtimeChangeQueue::take() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        if (auto change = next()) return change;
        ready_.wait(lock);
    }
    return std::nullopt;
}

void RealtimeChangeQueue::done(const Change& change) {
    std::lock_guard lock(mutex_);
    // Taken from the front of its row, which only grows at the back.
    auto row = rows_.find(rowOf(change));
    if (row != rows_.end() && !row->second.empty() && row->second.front()->taken) {
        row->second.pop_front();
        if (row->second.empty()) rows_.erase(row);
    }
    auto lane = lanes_.find(change.account);
    if (lane != lanes_.end()) {
        lane->second.busy = false;
        if (lane->second.waiting.empty()) lanes_.erase(lane);
    }
    // The lane, and maybe another lane's change of the same row, may go on.
    ready_.notify_all();
}

void RealtimeChangeQueue::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    ready_.notify_all();
}

long long RealtimeChangeQueue::oldestId() const {
    std::lock_guard lock(mutex_);
    long long oldest = 0;
    for (const auto& [key, row] : rows_)
        for (const auto& entry : row) oldest = oldest == 0 ? entry->change.id : std::min(oldest, entry->change.id);
    return oldest;
}

} // namespace zarid
