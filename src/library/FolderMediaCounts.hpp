#pragma once
// The media counts of one folder: files directly inside it whose extension
// is in the media table, and how many of them live only in the cloud.
#include <cstdint>

namespace zarid {

struct FolderMediaCounts {
    std::int64_t total = 0;
    std::int64_t cloudOnly = 0;
    bool operator==(const FolderMediaCounts&) const = default;
};

} // namespace zarid
