// The recipe store's photo lists, uploads and deletions.
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

#include "backend/UrlParts.hpp"
#include "backend/services/FutureSupport.hpp"
#include "backend/services/RecipePhotoEncoder.hpp"
#include "core/Log.hpp"
#include "metadata/ImageMetadata.hpp"
#include "recipes/services/RecipePhotoService.hpp"
#include "recipes/services/RecipeStore.hpp"
#include "recipes/services/StoreOutcome.hpp"

namespace zarid {
namespace {

// Answers photo list requests from memory or the backend, takes picked files through checking,
// encoding and storing, and deletes stored photos. Pool threads only check and encode files,
// working on copies. The continuations that touch the store are bound to it through
// store::whenDone. An upload run passes from uploadPhotos to uploadNext and attachPhoto, which
// calls uploadNext again until no accepted photo is left. Uploads and deletions end in
// forgetStoredPhoto, so the next photos call fetches a fresh list.
constexpr const char* kRecipeStorePhotosCategory = "RecipeStore";

RecipePhotoGear gearOf(const ImageMetadata& m) {
    return RecipePhotoGear{m.cameraMake, m.cameraModel, m.lensModel, m.focalLength, m.aperture, m.shutterSpeed, m.iso};
}

// The encoder's answer, carried as a value (no exception crosses the pool).
struct Encoded {
    // Empty means the photo failed: uploadNext tests this field, and takes the two below as the
    // reason.
    QByteArray jpeg;
    std::string error;
    std::exception_ptr exception;
};

} // namespace

// The state of one uploadPhotos call. Each continuation holds it by shared_ptr, so it lives until
// the last step has resolved the promise.
struct RecipeStore::UploadRun {
    Recipe recipe;
    std::vector<AcceptedPhoto> accepted;
    // Index of the photo to take next; uploadNext raises it before the work starts, so a failed
    // photo is not tried again.
    std::size_t next = 0;
    PhotoUploadResult result;
    SharedPromise<PhotoUploadResult> promise;
};

// ---- Lists ----

QFuture<std::vector<RecipePhoto>> RecipeStore::photos(const Recipe& recipe) {
    const Uuid id = recipe.id;
    if (const auto it = photoCache_.find(id); it != photoCache_.end()) return readyFuture(it->second);
    auto promise = makePromise<std::vector<RecipePhoto>>();
    if (const auto it = photoFetchTasks_.find(id); it != photoFetchTasks_.end()) {
        it->second.waiters->push_back(promise);
        return promise->future();
    }
    // Tells this fetch from a later one for the same recipe, which the recipe id alone could not
    // do.
    const Uuid fetchID = Uuid::random();
    // Shared between the map entry and the continuation: invalidatePhotos may erase the entry, yet
    // the callers who joined must still be answered.
    auto waiters = std::make_shared<std::vector<SharedPromise<std::vector<RecipePhoto>>>>();
    waiters->push_back(promise);
    photoFetchTasks_[id] = PhotoFetch{fetchID, waiters};
    store::whenDone(photoService_->listPhotos(id), this,
                    [this, id, fetchID, waiters](store::Outcome<std::vector<RecipePhoto>> listed) {
                        // A failed fetch is answered as an empty list, so callers see no error.
                        std::vector<RecipePhoto> list = listed.value ? std::move(*listed.value) : std::vector<RecipePhoto>{};
                        // Stored only while this fetch is still the recipe's current one.
                        const auto it = photoFetchTasks_.find(id);
                        // Example: fetch A runs, invalidatePhotos erases its entry, and a new call
                        // starts fetch B. When A ends, the ids differ, so A neither fills the
                        // cache with its older list nor erases B's entry.
                        if (it != photoFetchTasks_.end() && it->second.fetchID == fetchID) {
                            // An empty list is not kept, so a failed fetch or a recipe without
                            // photos is asked for again on the next call.
                            if (!list.empty()) photoCache_[id] = list;
                            photoFetchTasks_.erase(it);
                        }
                        // Every caller that joined, also after an invalidation.
                        for (const auto& waiter : *waiters) resolve(waiter, list);
                    });
    return promise->future();
}

// Both maps are cleared before the signal, so a view that calls photos in response starts a new
// fetch instead of getting the old list or joining the old request.
void RecipeStore::invalidatePhotos(Uuid id) {
    photoCache_.erase(id);
    photoFetchTasks_.erase(id);
    ++photoListVersion_;
    emit photoListVersionChanged();
}

void RecipeStore::forgetStoredPhoto(Uuid id, const std::string& fileName) {
    invalidatePhotos(id);
    if (forgetCachedPhoto_) forgetCachedPhoto_(RecipePhoto::stored(id.toLowerString(), fileName));
}

// ---- Uploads ----

QFuture<RecipeStore::PhotoUploadResult> RecipeStore::uploadPhotos(std::vector<QUrl> files, Recipe recipe) {
    auto run = std::make_shared<UploadRun>();
    run->recipe = recipe;
    run->promise = makePromise<PhotoUploadResult>();
    // Validation reads every file off the GUI thread, in the order given.
    auto validated = QtConcurrent::run([files, recipe] {
        std::pair<std::vector<AcceptedPhoto>, std::vector<RecipePhotoValidator::Rejection>> out;
        using Failure = RecipePhotoValidator::Failure;
        for (const QUrl& url : files) {
            const std::string text = url.toString().toStdString();
            // A URL that is not a local file becomes an empty path, has no suffix, and is refused
            // below as an unsupported format without being read.
            const std::filesystem::path file = url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
            const std::string suffix = asciiLower(file.extension().string());
            // The suffix was lowered first, so "IMG.JPG" passes; a PNG is refused here before its
            // metadata is read.
            if (suffix != ".jpg" && suffix != ".jpeg") {
                out.second.push_back({text, Failure{Failure::Case::unsupportedFormat, {}, {}, {}}});
                continue;
            }
            const auto metadata = ImageMetadata::read(file);
            if (!metadata) {
                out.second.push_back({text, Failure{Failure::Case::missingCameraMetadata, {}, {}, {}}});
                continue;
            }
            if (auto failure = RecipePhotoValidator::validate(*metadata, recipe)) {
                out.second.push_back({text, std::move(*failure)});
                continue;
            }
            out.first.push_back(AcceptedPhoto{text, file, gearOf(*metadata)});
        }
        return out;
    });
    store::whenDone(validated, this, [this, run](auto outcome) {
        // Without a value the accepted list stays empty, and uploadNext resolves the run at once.
        if (outcome.value) {
            run->accepted = std::move(outcome.value->first);
            run->result.refusals = std::move(outcome.value->second);
        }
        uploadNext(run);
    });
    return run->promise->future();
}

// One photo at a time: encode, then attach; a failure is listed and the next goes on.
void RecipeStore::uploadNext(std::shared_ptr<UploadRun> run) {
    if (run->next >= run->accepted.size()) {
        resolve(run->promise, std::move(run->result));
        return;
    }
    // A copy, because the continuation needs the photo after this call has returned.
    const AcceptedPhoto photo = run->accepted[run->next++];
    auto encoded = QtConcurrent::run([file = photo.file] {
        Encoded out;
        try {
            out.jpeg = RecipePhotoEncoder::encodeFile(file);
        } catch (const std::exception& e) {
            out.exception = std::current_exception();
            out.error = e.what();
        }
        return out;
    });
    store::whenDone(encoded, this, [this, run, photo](store::Outcome<Encoded> outcome) {
        if (!outcome.value || outcome.value->jpeg.isEmpty()) {
            const std::string error = outcome.value ? outcome.value->error : outcome.error;
            run->result.failures.push_back({photo.url, error, outcome.value ? outcome.value->exception : outcome.exception});
            uploadNext(run);
            return;
        }
        attachPhoto(run, photo, std::move(outcome.value->jpeg));
    });
}

// Works in three steps: read the rows for a position, upload the file, insert the row. Each way
// out calls uploadNext once; a second call would run two photos side by side, and none would leave
// the promise unanswered.
void RecipeStore::attachPhoto(std::shared_ptr<UploadRun> run, const AcceptedPhoto& photo, QByteArray jpeg) {
    const Uuid id = run->recipe.id;
    auto fail = [this, run, photo](const std::string& error, std::exception_ptr exception) {
        run->result.failures.push_back({photo.url, error, exception});
        uploadNext(run);
    };
    store::whenDone(repository_->fetchPhotoRows(id), this, [this, run, photo, jpeg, id, fail](auto rows) {
        // Without the rows the position is unknown: the photo fails rather
        // than taking a position that may already be used.
        if (!rows.value) return fail(rows.error, rows.exception);
        std::int64_t position = 0;
        // One past the highest order in use: rows at 0, 1 and 4 give 5, and no rows give 0. Gaps
        // are not filled. Since photos run one at a time, the next one already sees this row.
        for (const auto& row : *rows.value) position = std::max(position, row.displayOrder + 1);
        const std::string fileName = Uuid::random().toLowerString() + ".jpg";
        // The file goes up before its row, so a failed upload leaves no row naming a missing file.
        store::whenDone(repository_->uploadPhoto(id, fileName, jpeg), this,
                        [this, run, photo, id, fileName, position, fail](store::Outcome<void> uploaded) {
            if (!uploaded.ok) return fail(uploaded.error, uploaded.exception);
            store::whenDone(repository_->insertPhotoRow(id, fileName, position, photo.gear), this,
                            [this, run, id, fileName, fail](store::Outcome<void> inserted) {
                // Runs whether or not the insert succeeded.
                forgetStoredPhoto(id, fileName);
                if (!inserted.ok) {
                    log::error(kRecipeStorePhotosCategory, "recipe_photos row insert failed for " + id.toString() + "/" + fileName +
                                              ": " + inserted.error);
                    // A file without its row is no stored photo: take it away again.
                    repository_->removePhotoFile(id, fileName);
                    return fail(inserted.error, inserted.exception);
                }
                run->result.storedNames.push_back(fileName);
                auto& custom = mutableCustom();
                const auto it = std::find_if(custom.begin(), custom.end(), [&](const Recipe& r) { return r.id == id; });
                // Only a recipe among the user's own has its count raised here; for others the
                // upload still counts as stored.
                if (it != custom.end()) {
                    ++it->photoCount;
                    emit customRecipesChanged();
                }
                uploadNext(run);
            });
        });
    });
}

// ---- Deletion and the editor's listing ----

QFuture<void> RecipeStore::deletePhoto(Uuid id, std::string fileName) {
    auto promise = makePromise<void>();
    store::whenDone(repository_->deletePhotoRow(id, fileName), this, [this, promise, id, fileName](store::Outcome<void> row) {
        // A failed row deletion does not stop the chain; the file is still removed.
        if (!row.ok)
            log::error(kRecipeStorePhotosCategory, "recipe_photos row delete failed for " + id.toString() + "/" + fileName + ": " + row.error);
        store::whenDone(repository_->removePhotoFile(id, fileName), this,
                        [this, promise, id, fileName](store::Outcome<void> removed) {
            if (!removed.ok) {
                // An outcome may carry only a text; it is then wrapped, so the future always fails
                // with an exception.
                reject(promise, removed.exception ? removed.exception
                                                  : std::make_exception_ptr(std::runtime_error(removed.error)));
                return;
            }
            forgetStoredPhoto(id, fileName);
            resolve(promise);
        });
    });
    return promise->future();
}

QFuture<std::vector<std::string>> RecipeStore::unlinkedPhotoFiles(Uuid id) {
    struct Both {
        // One for each request; whichever ends last builds the answer, so their order does not
        // matter.
        int pending = 2;
        std::vector<RecipePhotoRow> rows;
        std::vector<std::string> names;
    };
    auto both = std::make_shared<Both>();
    auto promise = makePromise<std::vector<std::string>>();
    auto finishOne = [both, promise] {
        if (--both->pending > 0) return;
        std::vector<std::string> out;
        std::set<std::string> known;
        for (const auto& row : both->rows) {
            out.push_back(row.fileName);
            // Names are compared in lower case but returned as stored: a row "A.jpg" covers a file
            // "a.JPG".
            known.insert(asciiLower(row.fileName));
        }
        std::vector<std::string> unlinked;
        for (const auto& name : both->names)
            if (!known.contains(asciiLower(name))) unlinked.push_back(name);
        // Example: rows b.jpg, a.jpg and files d.jpg, a.jpg, c.jpg give b.jpg, a.jpg, c.jpg,
        // d.jpg. Only the files without a row are sorted.
        std::sort(unlinked.begin(), unlinked.end());
        out.insert(out.end(), unlinked.begin(), unlinked.end());
        resolve(promise, std::move(out));
    };
    // Both requests at once, on the GUI thread; a failure counts as empty.
    store::whenDone(repository_->fetchPhotoRows(id), this, [both, finishOne](auto rows) {
        // If the rows could not be read, nothing is known as linked and every stored file is
        // listed.
        if (rows.value) both->rows = std::move(*rows.value);
        finishOne();
    });
    store::whenDone(repository_->listPhotoFiles(id), this, [both, finishOne](auto names) {
        if (names.value) both->names = std::move(*names.value);
        finishOne();
    });
    return promise->future();
}

} // namespace zarid
