/*
 * Builds a prefill from the first settings block the metadata holds, checking Fujifilm before
 * Ricoh, and leaves the other brand's optional empty.
 */
#include "recipes/RecipePrefill.hpp"

namespace zarid {

std::optional<RecipePrefill> RecipePrefill::make(const ImageMetadata& metadata, const std::filesystem::path& photoURL) {
    if (metadata.fujifilm) return RecipePrefill{Uuid::random(), CameraBrand::fujifilm, metadata.fujifilm, std::nullopt, photoURL};
    if (metadata.ricoh) return RecipePrefill{Uuid::random(), CameraBrand::ricoh, std::nullopt, metadata.ricoh, photoURL};
    return std::nullopt;
}

} // namespace zarid
