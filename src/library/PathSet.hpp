#pragma once
// A set of file paths that remembers insertion order, for the library's
// multi-selection and folder sets: membership by hash, iteration in the order
// members were added.
#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace zarid {

class PathSet {
public:
    PathSet() = default;
    PathSet(std::initializer_list<std::filesystem::path> paths) {
        for (const auto& p : paths) insert(p);
    }

    bool contains(const std::filesystem::path& p) const { return index_.count(p.native()) > 0; }
    bool contains(const std::string& native) const { return index_.count(native) > 0; }
    // True when it was not a member yet.
    bool insert(const std::filesystem::path& p) {
        if (!index_.insert(p.native()).second) return false;
        order_.push_back(p);
        return true;
    }
    bool erase(const std::filesystem::path& p) {
        if (index_.erase(p.native()) == 0) return false;
        order_.erase(std::find(order_.begin(), order_.end(), p));
        return true;
    }
    void clear() {
        index_.clear();
        order_.clear();
    }
    bool empty() const { return order_.empty(); }
    std::size_t size() const { return order_.size(); }
    const std::vector<std::filesystem::path>& members() const { return order_; }

    // Equal as sets, whatever the order.
    bool operator==(const PathSet& o) const { return index_ == o.index_; }

private:
    std::unordered_set<std::string> index_;
    std::vector<std::filesystem::path> order_;
};

} // namespace zarid
