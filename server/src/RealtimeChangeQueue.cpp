/*
 * Holds the queue that hands row changes to checking threads, and the accounts kept of the change
 * log's size. In the queue an entry sits both in its account's lane, which decides whose turn it
 * is, and in its row's list, which decides commit order. Taking a change pops it from the lane but
 * leaves it at the front of its row until done(), so done() must follow for each change taken. One
 * mutex guards that state. ChangeLogBooks takes no lock, so its calls must not overlap; it gathers
 * keys that may have turned until marks() reports them.
 */
#include "RealtimeChangeQueue.hpp"

#include <algorithm>
#include <utility>

namespace zarid {

// Key into rows_. A change whose row is unknown gets a key from its id, so it neither joins nor
// waits for another. done() works the key out again, so table, key and id must come back
// unaltered.
std::string RealtimeChangeQueue::rowOf(const Change& change) {
    if (change.table.empty() || change.key.empty()) return "#" + std::to_string(change.id); // a row of its own
    return change.table + "\n" + change.key;
}

bool RealtimeChangeQueue::add(Change change) {
    std::lock_guard lock(mutex_);
    // Once stopped, a change is dropped but not reported as refused.
    if (stopped_) return true;
    if (change.ids.empty()) change.ids.push_back(change.id);
    const std::size_t count = change.ids.size();
    auto held = waitingByAccount_.find(change.account);
    std::size_t holds = held == waitingByAccount_.end() ? 0 : held->second;
    if (holds + count > maxPerAccount_) return false;
    // With the default bounds, once 100,000 wait, an account may still add while it would hold at
    // most 1,000, until 125,000 wait in all.
    if (waiting_ + count > maxWaiting_ && (holds + count > maxWaiting_ / 100 || waiting_ + count > maxWaiting_ + maxWaiting_ / 4))
        return false;
    if (held == waitingByAccount_.end()) held = waitingByAccount_.emplace(change.account, 0).first;
    // Counted before the join below, as joined ids count too: done() takes off the whole ids list.
    held->second += count;
    waiting_ += count;
    auto rowAt = rows_.try_emplace(rowOf(change)).first;
    auto& row = rowAt->second;
    if (!row.empty()) {
        // Checked with the change of its row still waiting in its lane, as its own record.
        Entry& last = *row.back();
        // A taken entry has already been copied out to its checker, so an id joined to it now
        // would never be checked. Only the row's last entry is tried, which keeps commit order.
        if (!last.taken && last.change.account == change.account && last.change.ids.size() + change.ids.size() <= kMaxJoined) {
            last.change.ids.insert(last.change.ids.end(), change.ids.begin(), change.ids.end());
            return true;
        }
    }
    if (change.queued == Clock::time_point{}) change.queued = Clock::now();
    // The iterator stays valid because a map's iterators survive other inserts and erases, and a
    // row is erased only once its list is empty.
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
        // A lane idle for long starts at the clock, so it saves up no credit. With the clock at
        // 10, lanes that used 14 and 3 start at 14 and 10; the second goes first, and a check of 4
        // changes moves its share to 14.
        std::uint64_t start = std::max(clock_, lane.used);
        if (chosen && (start > chosenStart || (start == chosenStart && lane.servedAt >= chosen->servedAt))) continue;
        const auto& entry = lane.waiting.front();
        // Passes over the whole lane, not just this change, since a lane's changes keep their
        // order; a lane with a later turn may fit instead.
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
    // Copied before the pop, which destroys the pointer that `entry` refers to.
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
        // The first change is taken whatever its size; otherwise one standing for more than
        // `mostIds` changes would never be checked.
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
    std::size_t ids = change.ids.empty() ? std::size_t(1) : change.ids.size();
    waiting_ -= std::min(waiting_, ids);
    if (auto held = waitingByAccount_.find(change.account); held != waitingByAccount_.end() && (held->second -= std::min(held->second, ids)) == 0)
        waitingByAccount_.erase(held);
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
            // Kept only while ahead of the clock, so an account cannot shed its used share by
            // letting its lane run empty.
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
    // The sweep walks the whole map, so it waits until enough has gathered: with 10 lanes, more
    // than 84 entries.
    if (usedBefore_.size() <= 2 * lanes_.size() + 64) return;
    std::erase_if(usedBefore_, [&](const auto& item) { return item.second.used <= clock_; });
}

// What is queued stays where it is and still counts, but is no longer handed out; done() still
// works for changes already taken.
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

void ChangeLogBooks::setCaps(long long maxBytes, long long maxPerAccount) {
    maxBytes_ = maxBytes;
    maxPerAccount_ = maxPerAccount;
    // Set afresh from the new bound, without the three-quarters margin that noteWhole() applies.
    wholeReached_ = total_ + dead_ >= maxBytes_;
    for (const auto& [account, bytes] : byAccount_) toMark_.insert(account);
    // A full account may hold nothing any more and so be missing from byAccount_; it must still be
    // told that it is free.
    for (const auto& key : full_) toMark_.insert(key);
    toMark_.insert(kAll);
    due_ = true;
}

void ChangeLogBooks::add(long long id, const std::string& account, long long bytes, Clock::time_point at) {
    if (bytes <= 0) return;
    entries_.push_back({id, account, bytes, at});
    total_ += bytes;
    byAccount_[account] += bytes;
    note(account);
}

void ChangeLogBooks::trim(Clock::time_point before, long long belowId) {
    // Stops at the first entry that must stay, even if later ones would qualify. The bytes move
    // from total_ to dead_, so the whole is unchanged while the account's own share falls at once.
    while (!entries_.empty() && entries_.front().at < before && (belowId == 0 || entries_.front().id < belowId)) {
        const Entry& entry = entries_.front();
        total_ -= entry.bytes;
        dead_ += entry.bytes;
        auto held = byAccount_.find(entry.account);
        if (held != byAccount_.end() && (held->second -= entry.bytes) <= 0) byAccount_.erase(held);
        note(entry.account);
        entries_.pop_front();
    }
}

void ChangeLogBooks::vacuumed(long long bytes) {
    dead_ -= std::min(dead_, bytes);
    noteWhole();
}

void ChangeLogBooks::note(const std::string& account) {
    toMark_.insert(account);
    due_ = due_ || turn(account) != 0;
    noteWhole();
}

void ChangeLogBooks::noteWhole() {
    long long held = total_ + dead_;
    // Two thresholds keep the state from flapping: with a bound of 512 MiB it is reached at 512
    // and left only at 384 or less.
    bool reached = wholeReached_ ? held > maxBytes_ / 4 * 3 : held >= maxBytes_;
    if (reached != wholeReached_) {
        wholeReached_ = reached;
        for (const auto& [account, bytes] : byAccount_) toMark_.insert(account);
        for (const auto& key : full_) toMark_.insert(key);
        due_ = true;
    }
    toMark_.insert(kAll);
    due_ = due_ || turn(kAll) != 0;
}

long long ChangeLogBooks::bytes(const std::string& account) const {
    auto held = byAccount_.find(account);
    return held == byAccount_.end() ? 0 : held->second;
}

int ChangeLogBooks::turn(const std::string& key) const {
    bool full = full_.count(key) > 0;
    if (key == kAll) {
        long long held = total_ + dead_;
        if (!full && held >= maxBytes_ + maxBytes_ / 4) return 1;
        if (full && held <= maxBytes_ / 4 * 3) return -1;
        return 0;
    }
    long long held = bytes(key);
    long long large = maxBytes_ / 64; // an account holding more, while the whole is at its bound, is full
    // With the default caps an account is full at 64 MiB, or at 8 MiB while the whole is at its
    // bound. It is free again at 48 MiB, or at 6 MiB while the whole is still there.
    if (!full && (held >= maxPerAccount_ || (wholeReached_ && held >= large))) return 1;
    if (full && held <= maxPerAccount_ / 4 * 3 && (!wholeReached_ || held <= large / 4 * 3)) return -1;
    return 0;
}

ChangeLogBooks::Marks ChangeLogBooks::marks() {
    Marks marks;
    due_ = false;
    // Emptying the set loses nothing: turn() compares with full_, so a key that went over and came
    // back between two calls is not reported.
    for (const auto& key : std::exchange(toMark_, {})) {
        int now = turn(key);
        if (now > 0) {
            full_.insert(key);
            marks.full.push_back(key);
        } else if (now < 0) {
            full_.erase(key);
            marks.free.push_back(key);
        }
    }
    return marks;
}

} // namespace zarid
