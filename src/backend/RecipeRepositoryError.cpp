/*
 * Builds the repository's failures, each with a case, a payload and a finished text, and
 * translates backend refusals into them. mapBackendRefusal considers only an http error with the
 * expected code, then looks for the single message prefix that belongs to the caller's step, so a
 * refusal of another kind gives nothing. The detail cut from the message becomes the payload.
 */
#include "backend/RecipeRepositoryError.hpp"

#include "backend/UrlParts.hpp"

namespace zarid {

RecipeRepositoryError RecipeRepositoryError::missingBrandSettings(CameraBrand brand) {
    return {Case::missingBrandSettings, std::string(rawValue(brand)),
            "Recipe is missing " + std::string(rawValue(brand)) + " settings."};
}

RecipeRepositoryError RecipeRepositoryError::unknownBrand(std::string brand) {
    // Built first, because the return moves brand into the payload and leaves nothing reliable to
    // read.
    std::string description = "Unknown camera brand: " + brand + ".";
    return {Case::unknownBrand, std::move(brand), std::move(description)};
}

RecipeRepositoryError RecipeRepositoryError::rateLimited(std::string action) {
    return {Case::rateLimited, std::move(action), "You're going a bit fast \xE2\x80\x94 give it a moment and try again."};
}

RecipeRepositoryError RecipeRepositoryError::nameTaken(std::string conflictAuthor) {
    return {Case::nameTaken, std::move(conflictAuthor),
            "Another recipe already uses this name. Please pick a different one."};
}

RecipeRepositoryError RecipeRepositoryError::duplicateSettings(std::string conflictAuthor) {
    // An empty author, as when nothing follows the colon in the refusal, selects the sentence
    // without a name.
    std::string description =
        conflictAuthor.empty()
            ? std::string("Another recipe already has this exact configuration. Adjust any setting before saving.")
            : conflictAuthor + " already has a recipe with this exact configuration. Adjust any setting before saving.";
    return {Case::duplicateSettings, std::move(conflictAuthor), std::move(description)};
}

RecipeRepositoryError RecipeRepositoryError::notAuthenticated() {
    return {Case::notAuthenticated, {}, "You need to be signed in."};
}

std::optional<RecipeRepositoryError> mapBackendRefusal(const BackendError& error, RefusalMapping step) {
    if (error.kind() != BackendError::Kind::http || !error.code() || *error.code() != "P0001") return std::nullopt;
    const std::string& message = error.message();
    // Cuts at the first colon, so later ones stay in the detail: "name_taken: a:b" gives "a:b".
    auto afterColon = [&message] {
        const auto colon = message.find(':');
        return trimWhitespace(colon == std::string::npos ? std::string_view() : std::string_view(message).substr(colon + 1));
    };
    switch (step) {
    case RefusalMapping::rateLimit: {
        if (message.rfind("rate_limit_exceeded:", 0) != 0) return std::nullopt;
        // The last non-empty piece of a split at the first " for ".
        const auto at = message.find(" for ");
        // With "rate_limit_exceeded: 5 for saving" the action is "saving". A message without " for
        // " is kept whole, prefix included, and one that ends in " for " yields the part before
        // it.
        std::string action;
        if (at == std::string::npos) {
            action = message;
        } else {
            const std::string before = message.substr(0, at);
            const std::string after = message.substr(at + 5);
            action = after.empty() ? before : after;
        }
        return RecipeRepositoryError::rateLimited(trimWhitespace(action));
    }
    case RefusalMapping::nameTaken:
        if (message.rfind("name_taken:", 0) != 0) return std::nullopt;
        return RecipeRepositoryError::nameTaken(afterColon());
    case RefusalMapping::duplicateSettings:
        if (message.rfind("duplicate_settings:", 0) != 0) return std::nullopt;
        return RecipeRepositoryError::duplicateSettings(afterColon());
    }
    return std::nullopt;
}

} // namespace zarid
