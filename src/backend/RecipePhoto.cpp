/*
 * Builds the public addresses of a stored photo from its object path, and the hexadecimal texts of
 * a digest. photoVariants gets its addresses from url, so both follow the same encoding and the
 * same final check.
 */
#include "backend/RecipePhoto.hpp"

#include "backend/UrlParts.hpp"

namespace zarid {

std::optional<std::string> RecipePhoto::url(std::string_view baseURL, std::int64_t width, std::int64_t height,
                                             bool unresized, bool contain) const {
    // Trailing slashes are removed because the paths added below begin with one.
    std::string text(baseURL);
    while (!text.empty() && text.back() == '/') text.pop_back();
    const std::string encoded = percentEncodePath(path);
    if (unresized) {
        text += "/storage/v1/object/public/recipe-photos/" + encoded;
    } else {
        text += "/storage/v1/render/image/public/recipe-photos/" + encoded + "?width=" + std::to_string(width) +
                "&height=" + std::to_string(height) + "&quality=72&resize=" + (contain ? "contain" : "cover");
    }
    if (!parseUrl(text)) return std::nullopt;
    return text;
}

std::vector<std::string> RecipePhoto::photoVariants(std::string_view baseURL) const {
    std::vector<std::string> addresses;
    // Width and height are not read for the unresized form, so zeros do here.
    if (auto full = url(baseURL, 0, 0, true, false)) addresses.push_back(std::move(*full));
    for (const auto& size : kRecipePhotoRenditions)
        if (auto rendition = url(baseURL, size.width, size.height, false, false))
            addresses.push_back(std::move(*rendition));
    return addresses;
}

// The id is used as given, so the caller must pass it in lower case already.
RecipePhoto RecipePhoto::stored(std::string_view recipeIDLower, std::string_view fileName) {
    return RecipePhoto{std::string(recipeIDLower) + "/" + std::string(fileName), RecipePhotoGear::empty()};
}

std::vector<std::string> sha256HexBytes(std::span<const std::uint8_t> digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<std::string> texts;
    texts.reserve(digest.size());
    // The high half comes first: 0xa7 gives digits 10 and 7, so "a7", and 0x05 keeps its zero as
    // "05".
    for (const auto byte : digest) texts.push_back({digits[byte >> 4], digits[byte & 0x0f]});
    return texts;
}

} // namespace zarid
