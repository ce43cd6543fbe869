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
    auto [lane, made] = lanes_.try_emplace(entry->change.account);
    if (made) {
        auto before = servedBefore_.find(entry->change.account);
        if (before != servedBefore_.end()) {
            lane->second.servedAt = before->second;
            servedBefore_.erase(before);
        }
    }
    lane->second.waiting.push_back(entry);
    ready_.notify_one();
}

std::optional<RealtimeChangeQueue::Change> RealtimeChangeQueue::next() {
    // Of the lanes whose next change may be checked now, the one served longest ago.
    Lane* chosen = nullptr;
    for (auto& [account, lane] : lanes_) {
        if (lane.busy || lane.waiting.empty() || (chosen && lane.servedAt >= chosen->servedAt)) continue;
        const auto& entry = lane.waiting.front();
        // An earlier change of its row is still waiting or being checked.
        if (rows_[rowOf(entry->change)].front() != entry) continue;
        chosen = &lane;
    }
    if (!chosen) return std::nullopt;
    const auto& entry = chosen->waiting.front();
    entry->taken = true;
    chosen->busy = true;
    chosen->servedAt = ++served_;
    Change change = entry->change;
    chosen->waiting.pop_front();
    return change;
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

std::vector<RealtimeChangeQueue::Change> RealtimeChangeQueue::takeSome(std::size_t most) {
    std::vector<Change> taken;
    std::unique_lock lock(mutex_);
    while (!stopped_ && taken.empty()) {
        if (auto change = next()) taken.push_back(std::move(*change));
        else ready_.wait(lock);
    }
    while (!stopped_ && taken.size() < most) {
        auto change = next();
        if (!change) break;
        taken.push_back(std::move(*change));
    }
    return taken;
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
        if (lane->second.waiting.empty()) {
            servedBefore_[lane->first] = lane->second.servedAt;
            lanes_.erase(lane);
            forgetOldTurns();
        }
    }
    // The lane, and maybe another lane's change of the same row, may go on.
    ready_.notify_all();
}

// A lane gone before every lane there is was served last comes before all
// of them when it comes back, as a lane never served: it need not be kept.
void RealtimeChangeQueue::forgetOldTurns() {
    if (servedBefore_.size() <= 2 * lanes_.size() + 64) return;
    std::uint64_t oldest = served_;
    for (const auto& [account, lane] : lanes_) oldest = std::min(oldest, lane.servedAt);
    std::erase_if(servedBefore_, [&](const auto& item) { return item.second < oldest; });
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
