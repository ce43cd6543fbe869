#pragma once
// One entry of the library's filtered listing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "library/ImageRating.hpp"
#include "library/MediaKind.hpp"

namespace zarid {

struct PhotoItem {
    std::string id; // the file's path; the item's identity
    std::int64_t actualIndex = 0; // position in the unfiltered listing
    double aspectRatio = 1.5;     // display width / height; 1.5 when unknown
    ImageRating rating;
    std::optional<MediaKind> kind;
    bool hasPendingEdit = false;

    // The file. Kept as its path text: a listing of thousands of items is
    // rebuilt on every rating change, and a path object copies each of its
    // components.
    std::filesystem::path url() const { return id; }

    bool operator==(const PhotoItem&) const = default;
};

} // namespace zarid
