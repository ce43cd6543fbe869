// Any bytes as one of the recipe store's three files: decoding either refuses
// with DecodeError or gives values that write back and read again unchanged
// (what the store reads at start it can write at the next change).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/Json.hpp"
#include "recipes/RecipeStoreFiles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarid;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto recipes = RecipeStoreFiles::decodeRecipes(bytes);
        if (RecipeStoreFiles::decodeRecipes(RecipeStoreFiles::encodeRecipes(recipes)) != recipes) std::abort();
    } catch (const json::DecodeError&) {
    }
    try {
        const auto ids = RecipeStoreFiles::decodeFavourites(bytes);
        if (RecipeStoreFiles::decodeFavourites(RecipeStoreFiles::encodeFavourites(ids)) != ids) std::abort();
    } catch (const json::DecodeError&) {
    }
    return 0;
}
