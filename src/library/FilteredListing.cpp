/*
 * Decides whether a photo passes the filters and maps paths to positions in the full and filtered
 * lists. setImageURLs has to come first, then build, then indexFiltered with the items built;
 * filteredIndex goes from path to full position to filtered position.
 */
#include "library/FilteredListing.hpp"

namespace zarid {

bool FilterSettings::passes(const ImageRating& rating, bool hasPendingEdit) const {
    // With picks and rejects chosen the set is 5; an unflagged photo needs 2, and 5 & 2 is 0, so
    // it is hidden.
    if (!flags.isEmpty() && !flags.contains(FlagFilter::memberFor(rating.flag))) return false;
    if (minRating >= 1) {
        const auto s = rating.rating;
        // With a minimum of 3, lessOrEqual also lets a rating of 0 through.
        switch (comparison) {
        case RatingComparison::greaterOrEqual:
            if (!(s >= minRating)) return false;
            break;
        case RatingComparison::equal:
            if (s != minRating) return false;
            break;
        case RatingComparison::lessOrEqual:
            if (!(s <= minRating)) return false;
            break;
        }
    }
    if (pendingEdits && !hasPendingEdit) return false;
    return true;
}

void FilteredListing::setImageURLs(std::vector<std::filesystem::path> urls) {
    urls_ = std::move(urls);
    entries_.clear();
    entries_.reserve(urls_.size());
    unfilteredIndex_.clear();
    unfilteredIndex_.reserve(urls_.size());
    for (std::size_t i = 0; i < urls_.size(); ++i) {
        const auto& url = urls_[i];
        Entry e;
        e.name = url.filename().string();
        e.id = url.native();
        e.kind = mediaKindOf(url);
        unfilteredIndex_[e.id] = static_cast<std::int64_t>(i);
        entries_.push_back(std::move(e));
    }
}

void FilteredListing::indexFiltered(const std::vector<PhotoItem>& items) {
    // Everything starts hidden, so positions from an earlier filter do not survive.
    filteredPosition_.assign(urls_.size(), -1);
    for (std::size_t j = 0; j < items.size(); ++j) {
        const auto i = static_cast<std::size_t>(items[j].actualIndex);
        if (i < filteredPosition_.size()) filteredPosition_[i] = static_cast<std::int64_t>(j);
    }
}

std::optional<std::int64_t> FilteredListing::unfilteredIndex(const std::string& path) const {
    auto it = unfilteredIndex_.find(path);
    if (it == unfilteredIndex_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::int64_t> FilteredListing::filteredIndex(const std::string& path) const {
    const auto i = unfilteredIndex(path);
    // Before indexFiltered has run the table may be shorter than the listing; such a position
    // counts as hidden.
    if (!i || static_cast<std::size_t>(*i) >= filteredPosition_.size()) return std::nullopt;
    const auto j = filteredPosition_[static_cast<std::size_t>(*i)];
    if (j < 0) return std::nullopt;
    return j;
}

} // namespace zarid
