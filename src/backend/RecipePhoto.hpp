#pragma once
// One stored recipe photo: its object path in the public bucket
// "recipe-photos" ("<recipe id, lower case>/<file name>") and the camera
// texts shown with it; its public addresses, full size or as a rendition of
// the backend's image service; and the digest text the photo cache names
// its files with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/RecipePhotoGear.hpp"

namespace zarid {

struct RecipePhoto {
    struct PixelSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool operator==(const PixelSize&) const = default;
    };

    std::string path;
    RecipePhotoGear gear;

    bool operator==(const RecipePhoto&) const = default;

    // Unresized: <base>/storage/v1/object/public/recipe-photos/<path>.
    // Otherwise <base>/storage/v1/render/image/public/recipe-photos/<path>
    // ?width=W&height=H&quality=72&resize=contain|cover. The path is
    // percent-encoded with the URL path characters ("/" stays). Nothing when
    // the text does not form an address.
    std::optional<std::string> url(std::string_view baseURL, std::int64_t width, std::int64_t height, bool unresized,
                                   bool contain) const;

    // The addresses the views ask the photo cache for: the full-size image,
    // then the "cover" renditions 640×960, 1600×1600, 1024×1536, 128×128 and
    // 128×192. Addresses that cannot be built are left out.
    std::vector<std::string> photoVariants(std::string_view baseURL) const;

    // A photo of a recipe by file name, without gear.
    static RecipePhoto stored(std::string_view recipeIDLower, std::string_view fileName);
};

// The sizes of photoVariants' renditions, in its order.
inline constexpr std::array<RecipePhoto::PixelSize, 5> kRecipePhotoRenditions = {
    RecipePhoto::PixelSize{640, 960}, RecipePhoto::PixelSize{1600, 1600}, RecipePhoto::PixelSize{1024, 1536},
    RecipePhoto::PixelSize{128, 128}, RecipePhoto::PixelSize{128, 192}};

// Each byte of a digest as two lower-case hexadecimal digits, in order.
std::vector<std::string> sha256HexBytes(std::span<const std::uint8_t> digest);

} // namespace zarid

template <>
struct std::hash<zarid::RecipePhoto> {
    std::size_t operator()(const zarid::RecipePhoto& p) const noexcept {
        const std::size_t h = std::hash<std::string>{}(p.path);
        return h ^ (std::hash<zarid::RecipePhotoGear>{}(p.gear) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    }
};

template <>
struct std::hash<zarid::RecipePhoto::PixelSize> {
    std::size_t operator()(const zarid::RecipePhoto::PixelSize& s) const noexcept {
        const std::size_t h = std::hash<std::int64_t>{}(s.width);
        return h ^ (std::hash<std::int64_t>{}(s.height) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    }
};
