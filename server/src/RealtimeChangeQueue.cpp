#include "RealtimeChangeQueue.hpp"

#include <algorithm>

namespace zarid {

std::string RealtimeChangeQueue::rowOf(const Change& change) {
    if (change.table.empty() || change.key.empty()) return "#" + std::to_string(change.id); // a row of its own
    return change.table + "\n" + change.key;
}

bool RealtimeChangeQueue::add(Change change) {
    std::lock_guard lock(mutex_);
    if (stopped_) return true;
    if (change.ids.empty()) change.ids.push_back(change.id);
    if (waiting_ + change.ids.size() > maxWaiting_) return false;
    waiting_ += change.ids.size();
    auto rowAt = rows_.try_emplace(rowOf(change)).first;
    auto& row = rowAt->second;
    if (!row.empty()) {
        // Checked with the change of its row still waiting in its lane, as its own record.
        Entry& last = *row.back();
        if (!last.taken && last.change.account == change.account && last.change.ids.size() + change.ids.size() <= kMaxJoined) {
            last.change.ids.insert(last.change.ids.end(), change.ids.begin(), change.ids.end());
            return true;
        }
    }
    if (change.queued == Clock::time_point{}) change.queued = Clock::now();
    auto entry = std::make_shared<Entry>(Entry{std::move(change), false, rowAt});
    row.push_back(entry);
    auto [lane, made] = lanes_.try_emplace(entry->change.account);
    if (made) {
        auto before = usedBefore_.find(entry->change.account);
        if (before != usedBefore_.end()) {
            lane->second.used = before->second.used;
            lane->second.servedAt = before->second.servedAt;
            usedBefore_.erase(before);
        }
    }
    lane->second.waiting.push_back(entry);
    ready_.notify_one();
    return true;
}

std::optional<RealtimeChangeQueue::Change> RealtimeChangeQueue::next(std::size_t mostIds) {
    // Of the lanes whose next change may be checked now, the one whose turn
    // starts first (then the one served longest ago).
    Lane* chosen = nullptr;
    std::uint64_t chosenStart = 0;
    for (auto& [account, lane] : lanes_) {
        if (lane.busy || lane.waiting.empty()) continue;
        std::uint64_t start = std::max(clock_, lane.used);
        if (chosen && (start > chosenStart || (start == chosenStart && lane.servedAt >= chosen->servedAt))) continue;
        const auto& entry = lane.waiting.front();
        if (entry->change.ids.size() > mostIds) continue;
        // An earlier change of its row is still waiting or being checked.
        if (entry->row->second.front() != entry) continue;
        chosen = &lane;
        chosenStart = start;
    }
    if (!chosen) return std::nullopt;
    const auto& entry = chosen->waiting.front();
    entry->taken = true;
    chosen->busy = true;
    chosen->servedAt = ++served_;
    clock_ = chosenStart;
    chosen->used = chosenStart + entry->change.ids.size();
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

std::vector<RealtimeChangeQueue::Change> RealtimeChangeQueue::takeSome(std::size_t most, std::size_t mostIds) {
    std::vector<Change> taken;
    std::unique_lock lock(mutex_);
    while (!stopped_ && taken.empty()) {
        if (auto change = next()) taken.push_back(std::move(*change));
        else ready_.wait(lock);
    }
    std::size_t ids = taken.empty() ? 0 : taken.front().ids.size();
    while (!stopped_ && taken.size() < most && ids < mostIds) {
        auto change = next(mostIds - ids);
        if (!change) break;
        ids += change->ids.size();
        taken.push_back(std::move(*change));
    }
    return taken;
}

void RealtimeChangeQueue::done(const Change& change) {
    std::lock_guard lock(mutex_);
    waiting_ -= std::min(waiting_, change.ids.empty() ? std::size_t(1) : change.ids.size());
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
            if (lane->second.used > clock_) usedBefore_[lane->first] = {lane->second.used, lane->second.servedAt};
            lanes_.erase(lane);
            forgetOldTurns();
        }
    }
    // The lane, and maybe another lane's change of the same row, may go on.
    ready_.notify_all();
}

// A lane gone whose share used the clock has caught up with comes back as
// a lane never served: it need not be kept.
void RealtimeChangeQueue::forgetOldTurns() {
    if (usedBefore_.size() <= 2 * lanes_.size() + 64) return;
    std::erase_if(usedBefore_, [&](const auto& item) { return item.second.used <= clock_; });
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

std::size_t RealtimeChangeQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

} // namespace zarid
