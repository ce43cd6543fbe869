#pragma once
// The library's filtered listing: which photos of the open folder pass the
// flag, star and pending-edit filters, with the index maps that views use
// instead of searching the lists. One pass over the listing with hash
// look-ups; the per-file name, kind and id are worked out once per listing.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/FlagFilter.hpp"
#include "library/ImageRating.hpp"
#include "library/MediaKind.hpp"
#include "library/PhotoItem.hpp"
#include "library/RatingComparison.hpp"

namespace zarid {

struct FilterSettings {
    FlagFilter flags;
    RatingComparison comparison = RatingComparison::greaterOrEqual;
    std::int64_t minRating = 0;
    bool pendingEdits = false;

    bool isActive() const { return !flags.isEmpty() || minRating >= 1 || pendingEdits; }
    // Whether a photo with this rating (and pending-edit presence) passes.
    bool passes(const ImageRating& rating, bool hasPendingEdit) const;

    bool operator==(const FilterSettings&) const = default;
};

using RatingMap = std::unordered_map<std::string, ImageRating>;
using AspectRatioCache = std::unordered_map<std::string, double>; // path → width / height

class FilteredListing {
public:
    static constexpr double kDefaultAspectRatio = 1.5;

    // The unfiltered listing; works out each file's name, kind and id and
    // the unfiltered index map (a URL listed twice keeps its later position).
    void setImageURLs(std::vector<std::filesystem::path> urls);
    const std::vector<std::filesystem::path>& imageURLs() const { return urls_; }

    // Builds the filtered items from the ratings and pending edits (both keyed
    // by file name) and the aspect-ratio cache. `PendingMap` is any map with
    // find/end keyed by file name.
    template <typename PendingMap>
    std::vector<PhotoItem> build(const RatingMap& ratings, const PendingMap& pending, const AspectRatioCache& ratios,
                                 const FilterSettings& filter) const {
        return buildWith(ratings, ratios, filter, [&](const std::string& name) { return pending.find(name) != pending.end(); });
    }

    // Records where each listed file stands in `items` (built from this
    // listing).
    void indexFiltered(const std::vector<PhotoItem>& items);

    // Position in the unfiltered listing (a URL listed twice: the later one).
    std::optional<std::int64_t> unfilteredIndex(const std::string& path) const;
    // Position in the filtered listing; none when hidden or not listed. Kept
    // per unfiltered position, so no second map of paths is built.
    std::optional<std::int64_t> filteredIndex(const std::string& path) const;
    const std::unordered_map<std::string, std::int64_t>& unfilteredIndexMap() const { return unfilteredIndex_; }

private:
    struct Entry {
        std::string name; // last path component
        std::string id;   // the path
        std::optional<MediaKind> kind;
    };

    template <typename HasPending>
    std::vector<PhotoItem> buildWith(const RatingMap& ratings, const AspectRatioCache& ratios, const FilterSettings& filter,
                                     HasPending hasPending) const {
        std::vector<PhotoItem> items;
        items.reserve(urls_.size());
        const bool active = filter.isActive();
        for (std::size_t i = 0; i < urls_.size(); ++i) {
            const Entry& e = entries_[i];
            ImageRating rating;
            if (auto it = ratings.find(e.name); it != ratings.end()) rating = it->second;
            const bool pending = hasPending(e.name);
            if (active && !filter.passes(rating, pending)) continue;
            PhotoItem item;
            item.actualIndex = static_cast<std::int64_t>(i);
            auto r = ratios.find(e.id);
            item.aspectRatio = r != ratios.end() ? r->second : kDefaultAspectRatio;
            item.rating = rating;
            item.kind = e.kind;
            item.hasPendingEdit = pending;
            item.id = e.id;
            items.push_back(std::move(item));
        }
        return items;
    }

    std::vector<std::filesystem::path> urls_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::int64_t> unfilteredIndex_;
    std::vector<std::int64_t> filteredPosition_; // by unfiltered position; -1 when hidden
};

} // namespace zarid
