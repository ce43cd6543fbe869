#pragma once
// The three thumbnail sizes, by their pixel size on the longest side.
#include <array>
#include <optional>
#include <string_view>

namespace zarid {

enum class ThumbnailTier { Small = 150, Medium = 300, Large = 600 };

// The tier's pixel size on the longest side (its raw value).
constexpr int pixelSize(ThumbnailTier tier) { return static_cast<int>(tier); }

// The tier of a raw value; any other value has no tier.
constexpr std::optional<ThumbnailTier> thumbnailTierFromPixels(double pixels)
{
    if (pixels == 150) return ThumbnailTier::Small;
    if (pixels == 300) return ThumbnailTier::Medium;
    if (pixels == 600) return ThumbnailTier::Large;
    return std::nullopt;
}

// Every lookup that visits several tiers walks them largest first.
inline constexpr std::array<ThumbnailTier, 3> kThumbnailTiersLargestFirst{
    ThumbnailTier::Large, ThumbnailTier::Medium, ThumbnailTier::Small};

// The disk file suffix of a tier: none for small, "-300" and "-600" above.
constexpr std::string_view tierFileSuffix(ThumbnailTier tier)
{
    switch (tier) {
    case ThumbnailTier::Small: return "";
    case ThumbnailTier::Medium: return "-300";
    case ThumbnailTier::Large: return "-600";
    }
    return "";
}

// The smallest tier whose pixel size covers a cell of `cellPixels`.
constexpr ThumbnailTier tierForCellPixels(double cellPixels)
{
    if (cellPixels <= 150) return ThumbnailTier::Small;
    if (cellPixels <= 300) return ThumbnailTier::Medium;
    return ThumbnailTier::Large;
}

} // namespace zarid
