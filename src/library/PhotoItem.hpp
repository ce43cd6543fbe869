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
    std::filesystem::path url;
    std::int64_t actualIndex = 0; // position in the unfiltered listing
    double aspectRatio = 1.5;     // display width / height; 1.5 when unknown
    ImageRating rating;
    std::optional<MediaKind> kind;
    bool hasPendingEdit = false;
    std::string id; // the file's path; the item's identity

    bool operator==(const PhotoItem&) const = default;
};

} // namespace zarid
