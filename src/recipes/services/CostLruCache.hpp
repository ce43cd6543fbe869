#pragma once
// A memory cache bounded by an entry count and a total cost: inserting past
// either limit drops the least recently used entries. Not thread-safe: its
// owner guards it. `onDrop` hears of every entry dropped to make room (not of
// removals the owner asks for).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace zarid {

template <typename Value>
class CostLruCache {
public:
    CostLruCache(std::size_t countLimit, std::int64_t costLimit) : countLimit_(countLimit), costLimit_(costLimit) {}

    std::function<void(const std::string& key)> onDrop;

    // The value, now the most recently used; none when absent.
    std::optional<Value> get(const std::string& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        entries_.splice(entries_.begin(), entries_, it->second);
        return it->second->value;
    }
    bool contains(const std::string& key) const { return index_.count(key) > 0; }

    // An entry costing more than the whole budget is not kept.
    void insert(const std::string& key, Value value, std::int64_t cost) {
        remove(key);
        if (cost > costLimit_ || countLimit_ == 0) return;
        entries_.push_front(Entry{key, std::move(value), cost});
        index_[key] = entries_.begin();
        cost_ += cost;
        while (!entries_.empty() && (cost_ > costLimit_ || entries_.size() > countLimit_)) {
            const std::string dropped = entries_.back().key;
            remove(dropped);
            if (onDrop) onDrop(dropped);
        }
    }
    void remove(const std::string& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return;
        cost_ -= it->second->cost;
        entries_.erase(it->second);
        index_.erase(it);
    }
    void clear() {
        entries_.clear();
        index_.clear();
        cost_ = 0;
    }

    std::size_t count() const { return entries_.size(); }
    std::int64_t cost() const { return cost_; }
    std::size_t countLimit() const { return countLimit_; }
    std::int64_t costLimit() const { return costLimit_; }

private:
    struct Entry {
        std::string key;
        Value value;
        std::int64_t cost = 0;
    };
    std::size_t countLimit_;
    std::int64_t costLimit_;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
    std::int64_t cost_ = 0;
};

} // namespace zarid
