/*
 * Builds a recipe's photo list from two sources, its database rows and the objects in its storage
 * folder. listPhotos starts both reads and collects their answers in a shared Both; the second
 * answer to arrive, whichever it is, merges them through mergePhotoListing and resolves the
 * promise.
 */
#include "recipes/services/RecipePhotoService.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "backend/UrlParts.hpp"
#include "backend/services/FutureSupport.hpp"
#include "core/Log.hpp"
#include "recipes/services/StoreOutcome.hpp"

namespace zarid {
namespace {

constexpr const char* kRecipePhotoServiceCategory = "RecipePhotoService";

// Expects a name already folded to lower case, as the suffixes are; an unfolded "A.JPG" would not
// match.
bool looksLikePhoto(const std::string& lowerName) {
    return std::any_of(kPhotoFileSuffixes.begin(), kPhotoFileSuffixes.end(),
                       [&](const char* suffix) { return lowerName.ends_with(suffix); });
}

} // namespace

std::vector<RecipePhoto> mergePhotoListing(const Uuid& recipeID, const std::vector<RecipePhotoRow>& rows,
                                           const std::vector<std::string>& objectNames) {
    const std::string folder = recipeID.toLowerString();
    std::vector<RecipePhoto> photos;
    std::set<std::string> known;
    // Rows are taken as they stand, with no suffix check and no look at whether objectNames holds
    // the file.
    for (const auto& row : rows) {
        photos.push_back(RecipePhoto{folder + "/" + row.fileName, row.gear});
        known.insert(asciiLower(row.fileName));
    }
    std::vector<std::string> extra;
    for (const auto& name : objectNames) {
        const std::string folded = asciiLower(name);
        // With a row "A.JPG" and the objects "a.jpg", "b.png" and "notes.txt", only "b.png" is
        // extra: the first is known once folded, the last has no photo suffix.
        if (looksLikePhoto(folded) && !known.contains(folded)) extra.push_back(name);
    }
    // Sorts the original spellings byte by byte, so "B.png" comes before "a.png".
    std::sort(extra.begin(), extra.end());
    for (const auto& name : extra) photos.push_back(RecipePhoto::stored(folder, name));
    return photos;
}

QFuture<std::vector<RecipePhoto>> SupabaseRecipePhotoService::listPhotos(Uuid recipeID) {
    struct Both {
        std::mutex mutex;
        // One count per read. Each answer must call finishOne exactly once, on failure too, or the
        // promise stays open.
        int pending = 2;
        std::vector<RecipePhotoRow> rows;
        std::vector<std::string> names;
    };
    auto both = std::make_shared<Both>();
    auto promise = makePromise<std::vector<RecipePhoto>>();
    auto finishOne = [both, promise, recipeID] {
        std::lock_guard lock(both->mutex);
        if (--both->pending == 0) resolve(promise, mergePhotoListing(recipeID, both->rows, both->names));
    };
    // Both reads run at once; each failure is logged and counts as empty.
    store::onSettled(repository_->fetchPhotoRows(recipeID),
                     [both, finishOne, recipeID](store::Outcome<std::vector<RecipePhotoRow>> rows) {
                         if (rows.value) {
                             // This lock ends with its block, before finishOne takes the same
                             // mutex; std::mutex is not recursive, so holding it longer would
                             // deadlock.
                             std::lock_guard lock(both->mutex);
                             both->rows = std::move(*rows.value);
                         } else {
                             log::error(kRecipePhotoServiceCategory, "listRecipePhotoRows failed for " + recipeID.toString() + ": " +
                                                       rows.error);
                         }
                         finishOne();
                     });
    store::onSettled(repository_->listPhotoFiles(recipeID),
                     [both, finishOne, recipeID](store::Outcome<std::vector<std::string>> names) {
                         if (names.value) {
                             std::lock_guard lock(both->mutex);
                             both->names = std::move(*names.value);
                         } else {
                             log::error(kRecipePhotoServiceCategory, "listRecipePhotos failed for " + recipeID.toString() + ": " +
                                                       names.error);
                         }
                         finishOne();
                     });
    return promise->future();
}

} // namespace zarid
