/*
 * Holds the slot count of each template and picks the photos that follow the open one.
 */
#include "templates/TemplateSlots.hpp"

#include <algorithm>
#include <array>

namespace zarid {

int templateSlotCount(TemplateID id, TemplateSize size) {
    // Must come before the table lookup, whose ten entries stop at layout10.
    if (id == TemplateID::layout11 || id == TemplateID::layout12) return 4;
    if (size == TemplateSize::story) return 1;
    static constexpr std::array<int, 10> post = {1, 2, 2, 4, 1, 1, 1, 2, 3, 1};
    return post[std::size_t(id)];
}

std::vector<std::filesystem::path> followingPhotos(const std::vector<std::filesystem::path>& listing,
                                                   const std::filesystem::path& photo, int count) {
    const auto n = std::int64_t(listing.size());
    if (n < 2 || count <= 0) return {};
    const auto it = std::find(listing.begin(), listing.end(), photo);
    if (it == listing.end()) return {};
    const std::int64_t i = it - listing.begin();
    // Capping at n - 1 stops the walk before it returns to the photo itself.
    const std::int64_t m = std::min<std::int64_t>(n - 1, count);
    std::vector<std::filesystem::path> out;
    // With five photos, the open one at index 3 and count 3, this picks indices 4, 0 and 1.
    for (std::int64_t k = 1; k <= m; ++k) out.push_back(listing[std::size_t((i + k) % n)]);
    return out;
}

} // namespace zarid
