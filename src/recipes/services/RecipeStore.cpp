/*
 * Keeps the published recipes, the user's own recipes and the favourites in memory, mirrors each
 * to a file and syncs them with the repository. The files fill the lists at construction, and
 * load() then replaces them with fetched ones. Favourite toggles and deletions change the lists
 * first and may be undone when the backend refuses, while saves wait for the backend. Answers can
 * arrive late or out of order, so accountGeneration_ tells which account a request belongs to and
 * serials order the refetches. Recipe lists are copied before a change while someone else still
 * holds them.
 */
#include "recipes/services/RecipeStore.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

#include "backend/services/FutureSupport.hpp"
#include "core/FileOps.hpp"
#include "core/Log.hpp"
#include "recipes/RecipeStoreFiles.hpp"
#include "recipes/services/RecipePhotoService.hpp"
#include "recipes/services/SerialFileWriter.hpp"
#include "recipes/services/StoreOutcome.hpp"

namespace zarid {
using store::Outcome;
using store::whenDone;
namespace {

constexpr const char* kRecipeStoreCategory = "RecipeStore";
constexpr const char* kSingleCategory = "RecipeStore.single";

std::optional<std::string> readWhole(const std::filesystem::path& file) {
    std::string bytes;
    // readFile gives a true value on failure, so a missing file, as on a first start, reads as
    // nullopt and is passed over without a log entry.
    if (fileops::readFile(file, bytes)) return std::nullopt;
    return bytes;
}

bool containsID(const std::vector<Recipe>& list, const Uuid& id) {
    return std::any_of(list.begin(), list.end(), [&](const Recipe& r) { return r.id == id; });
}

bool eraseID(std::vector<Recipe>& list, const Uuid& id) {
    return std::erase_if(list, [&](const Recipe& r) { return r.id == id; }) > 0;
}

// Text that is no UUID gives nullopt; the QString overloads then report "not a favourite" or do
// nothing.
std::optional<Uuid> parseID(const QString& text) { return Uuid::parse(text.toStdString()); }

} // namespace

std::filesystem::path RecipeStore::defaultFolder() {
    // GenericDataLocation carries no application name, hence the folder added below.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdString()) / "zarid";
}

RecipeStore::RecipeStore(std::shared_ptr<RecipeRepository> repository, Options options, QObject* parent)
    : QObject(parent),
      repository_(std::move(repository)),
      clock_(std::move(options.clock)),

      folder_(std::move(options.folder)),
      published_(std::make_shared<std::vector<Recipe>>()),
      custom_(std::make_shared<std::vector<Recipe>>()) {
    photoService_ = std::move(options.photoService);
    forgetCachedPhoto_ = std::move(options.forgetCachedPhoto);
    if (!photoService_) photoService_ = std::make_shared<SupabaseRecipePhotoService>(repository_);
    // Only the default folder is created here; a folder given in the options has to exist already.
    // A failure to create it is ignored and would show later as failed writes.
    if (folder_.empty()) {
        folder_ = defaultFolder();
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
    }
    publishedWriter_ = std::make_unique<SerialFileWriter>(
        folder_ / RecipeStoreFiles::kPublished,
        SerialFileWriter::Messages{kRecipeStoreCategory, "Failed to encode published recipes for cache",
                                   "Failed to write published recipes cache"});
    favouritesWriter_ = std::make_unique<SerialFileWriter>(
        folder_ / RecipeStoreFiles::kFavourites,
        SerialFileWriter::Messages{kRecipeStoreCategory, "Failed to encode favourites", "Failed to write favourites"});
    customWriter_ = std::make_unique<SerialFileWriter>(
        folder_ / RecipeStoreFiles::kCustom,
        SerialFileWriter::Messages{kRecipeStoreCategory, "Failed to encode custom recipes", "Failed to write custom recipes"});
    // Runs before any load, so the views have the lists of the last session while the first fetch
    // is under way or if it fails.
    readFiles();
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &RecipeStore::waitForWrites);
}

RecipeStore::~RecipeStore() {
    // Realtime stops before the wait, so that no further event can queue a write after the writers
    // have been found idle.
    stopRealtime();
    waitForWrites();
}

void RecipeStore::waitForWrites() {
    publishedWriter_->waitForIdle();
    favouritesWriter_->waitForIdle();
    customWriter_->waitForIdle();
}

// A clock from the options replaces the system time, which makes the age test in refreshIfStale
// controllable.
Date RecipeStore::now() const { return clock_ ? clock_() : Date::now(); }

// ---- Files ----

void RecipeStore::readFiles() {
    if (const auto bytes = readWhole(folder_ / RecipeStoreFiles::kPublished)) {
        try {
            *published_ = RecipeStoreFiles::decodeRecipes(*bytes);
        } catch (const std::exception&) {
            // A catalogue that does not decode starts empty until a load.
        }
    }
    if (const auto bytes = readWhole(folder_ / RecipeStoreFiles::kFavourites)) {
        try {
            // The assignment happens only once decoding has returned, so a file that throws leaves
            // the set as it was, empty at this point.
            favourites_ = RecipeStoreFiles::decodeFavourites(*bytes);
        } catch (const std::exception&) {
            log::error(kRecipeStoreCategory, std::string("Failed to decode favourites from ") + RecipeStoreFiles::kFavourites);
        }
    }
    if (const auto bytes = readWhole(folder_ / RecipeStoreFiles::kCustom)) {
        try {
            *custom_ = RecipeStoreFiles::decodeRecipes(*bytes);
        } catch (const std::exception&) {
            log::error(kRecipeStoreCategory, std::string("Failed to decode custom recipes from ") + RecipeStoreFiles::kCustom);
        }
    }
}

void RecipeStore::persistPublished() {
    // Shares the list instead of copying it. The snapshot raises the use count, which makes
    // mutablePublished copy before the next change, so the writer encodes the list as it was at
    // this call.
    std::shared_ptr<const std::vector<Recipe>> snapshot = published_;
    publishedWriter_->submit([snapshot] { return RecipeStoreFiles::encodeRecipes(*snapshot); });
}

void RecipeStore::persistFavourites() {
    // The favourites are a plain set that is edited in place, so the writer needs a real copy.
    auto snapshot = std::make_shared<const std::set<Uuid>>(favourites_);
    favouritesWriter_->submit([snapshot] { return RecipeStoreFiles::encodeFavourites(*snapshot); });
}

void RecipeStore::persistCustom() {
    std::shared_ptr<const std::vector<Recipe>> snapshot = custom_;
    customWriter_->submit([snapshot] { return RecipeStoreFiles::encodeRecipes(*snapshot); });
}

// ---- Observed state ----

void RecipeStore::setLoadState(LoadState state, QString error) {
    // State and error are both stored before the signal, so a slot that reads them gets a matching
    // pair.
    loadState_ = state;
    loadError_ = std::move(error);
    emit loadStateChanged();
}

void RecipeStore::setPublished(std::vector<Recipe> list) {
    // An equal list raises no signal, which spares the views a rebuild after a load that brought
    // nothing new.
    if (list == *published_) return;
    // Puts a new vector in place rather than assigning into the old one, which a queued write or a
    // RecipeSelection may still be reading.
    published_ = std::make_shared<std::vector<Recipe>>(std::move(list));
    emit publishedRecipesChanged();
}

void RecipeStore::setFavourites(std::set<Uuid> ids) {
    if (ids == favourites_) return;
    favourites_ = std::move(ids);
    emit favouriteIDsChanged();
}

void RecipeStore::setCustom(std::vector<Recipe> list) {
    if (list == *custom_) return;
    custom_ = std::make_shared<std::vector<Recipe>>(std::move(list));
    emit customRecipesChanged();
}

// A list still held by a queued write is copied before it changes.
std::vector<Recipe>& RecipeStore::mutablePublished() {
    // A use count of 1 means the store is the sole holder and may edit in place. The returned
    // reference points into the current vector, so use it before anything replaces the list.
    if (published_.use_count() > 1) published_ = std::make_shared<std::vector<Recipe>>(*published_);
    return *published_;
}

std::vector<Recipe>& RecipeStore::mutableCustom() {
    if (custom_.use_count() > 1) custom_ = std::make_shared<std::vector<Recipe>>(*custom_);
    return *custom_;
}

// ---- Loading ----

void RecipeStore::applyInFlight(std::set<Uuid>* favourites, std::vector<Recipe>* published,
                                std::vector<Recipe>* custom) const {
    // Replays local changes the backend may not have seen when it answered, so that a load does
    // not make them flicker back. The queue runs oldest first and the last change wins: with A
    // fetched as a favourite and "remove A, add A" queued, A stays. Null lists are skipped.
    if (favourites) {
        for (const auto& [id, queue] : favouriteSyncs_)
            for (const auto& sync : queue) {
                if (sync.account != accountGeneration_) continue;
                if (sync.inserted)
                    favourites->insert(id);
                else
                    favourites->erase(id);
            }
    }
    // A recipe whose delete is still unanswered may be in the fetched list; it is taken out until
    // the backend has decided.
    for (const auto& [id, deletion] : pendingDeletions_) {
        if (deletion.account != accountGeneration_) continue;
        if (published) eraseID(*published, id);
        if (custom) eraseID(*custom, id);
    }
}

void RecipeStore::dropPhotoLists() {
    photoCache_.clear();
    photoFetchTasks_.clear();
    // The version rises even when the recipes are unchanged, because photo lists can change on
    // their own and views need a reason to ask again.
    ++photoListVersion_;
    emit photoListVersionChanged();
}

QFuture<void> RecipeStore::load() {
    setLoadState(LoadState::loading);
    auto promise = makePromise<void>();
    // Remembered at the start, since a sign-out or a change of user can happen between the three
    // fetches that follow one another.
    const auto account = accountGeneration_;
    whenDone(repository_->fetchPublishedRecipes(), this, [this, promise, account](Outcome<std::vector<Recipe>> published) {
        // A failed catalogue ends the load here and leaves the lists and lastLoadAt_ alone. The
        // promise is still resolved, not rejected, so callers learn of the failure from
        // loadState_.
        if (!published.value) {
            setLoadState(LoadState::failed, QString::fromStdString(published.error));
            log::error(kRecipeStoreCategory, "RecipeStore.load() failed: " + log::priv(published.error));
            resolve(promise);
            return;
        }
        // In-flight deletions must be applied before the list is stored; the catalogue is shared
        // by all accounts and is therefore kept without an account check.
        applyInFlight(nullptr, &*published.value, nullptr);
        setPublished(std::move(*published.value));
        dropPhotoLists();
        persistPublished();
        whenDone(repository_->fetchFavoriteIDs(), this, [this, promise, account](Outcome<std::set<Uuid>> favourites) {
            // A load begun for another account (or before a sign-out) stores
            // nothing of that account's own lists.
            if (favourites.value && account == accountGeneration_) {
                applyInFlight(&*favourites.value, nullptr, nullptr);
                setFavourites(std::move(*favourites.value));
                persistFavourites();
            }
            whenDone(repository_->fetchMyRecipes(), this, [this, promise, account](Outcome<std::vector<Recipe>> mine) {
                if (mine.value && account == accountGeneration_) {
                    applyInFlight(nullptr, nullptr, &*mine.value);
                    setCustom(std::move(*mine.value));
                    persistCustom();
                }
                // Reached even if the favourites or own recipes could not be fetched: the
                // catalogue alone decides whether a load counts as done.
                lastLoadAt_ = now();
                setLoadState(LoadState::loaded);
                resolve(promise);
            });
        });
    });
    return promise->future();
}

QFuture<void> RecipeStore::refreshIfStale(double maxAge) {
    // The future returned here is finished at once and does not wait for the load that is running.
    if (loadState_ == LoadState::loading) return readyFuture();
    // With maxAge 300, a load 120 ago is fresh and nothing happens, while one exactly 300 ago
    // loads again. Without an earlier successful load it goes straight to load().
    if (lastLoadAt_ && maxAge > now() - *lastLoadAt_) return readyFuture();
    return load();
}

// ---- Favourites ----

bool RecipeStore::isFavourite(const QString& recipeID) const {
    const auto id = parseID(recipeID);
    return id && favourites_.contains(*id);
}

void RecipeStore::toggleFavourite(const QString& recipeID) {
    if (const auto id = parseID(recipeID)) toggleFavourite(*id);
}

void RecipeStore::toggleFavourite(Uuid id) {
    // The change shows and is written to file at once; the backend is told afterwards. The old
    // membership decides the direction, so the queued entry carries !had.
    const bool had = favourites_.contains(id);
    if (had)
        favourites_.erase(id);
    else
        favourites_.insert(id);
    emit favouriteIDsChanged();
    persistFavourites();
    auto& queue = favouriteSyncs_[id];
    // The entry notes the account and the remote stamp of this moment, and sendNextFavourite
    // compares both if the request fails. An entry stays at the front of its queue while its
    // request is out, so a size of 1 means nothing else is being sent.
    queue.push_back(FavouriteSync{nextSerial_++, id, !had, accountGeneration_, remoteFavouriteStamps_[id]});
    // Changes of one favourite reach the backend one after another.
    if (queue.size() == 1) sendNextFavourite(id);
}

void RecipeStore::sendNextFavourite(Uuid id) {
    auto it = favouriteSyncs_.find(id);
    // Changes made for an account that has gone are not sent.
    while (it != favouriteSyncs_.end() && !it->second.empty() && it->second.front().account != accountGeneration_)
        it->second.pop_front();
    // An emptied queue is removed from the map, which ends the chain for this favourite; the next
    // toggle starts a new one.
    if (it == favouriteSyncs_.end() || it->second.empty()) {
        if (it != favouriteSyncs_.end()) favouriteSyncs_.erase(it);
        return;
    }
    // Copied, because the queue can change before the answer arrives. The entry itself is not
    // popped yet, which keeps a toggle made meanwhile from being sent in parallel and lets
    // applyInFlight still see it.
    const FavouriteSync sync = it->second.front();
    auto request = sync.inserted ? repository_->addFavorite(id) : repository_->removeFavorite(id);
    whenDone(request, this, [this, sync](Outcome<void> outcome) {
        auto it = favouriteSyncs_.find(sync.id);
        // Looked up again and compared by serial, so that an answer removes only its own entry and
        // never a later change.
        if (it != favouriteSyncs_.end() && !it->second.empty() && it->second.front().serial == sync.serial)
            it->second.pop_front();
        const bool laterChangeQueued = it != favouriteSyncs_.end() && !it->second.empty();
        if (outcome.ok) {
            refetchRecipe(sync.id);
        } else {
            // The undo never overrides newer knowledge: a later change of the
            // same favourite, a change seen from elsewhere or another account.
            const bool undo = !laterChangeQueued && sync.account == accountGeneration_ &&
                              remoteFavouriteStamps_[sync.id] == sync.remoteStamp;
            // If an add fails while a remove of the same favourite is queued, nothing is undone,
            // since the list already shows the remove.
            if (undo) {
                if (sync.inserted)
                    favourites_.erase(sync.id);
                else
                    favourites_.insert(sync.id);
                emit favouriteIDsChanged();
                persistFavourites();
            }
            log::error(kRecipeStoreCategory, "toggleFavourite sync for " + log::priv(sync.id.toString()) +
                                      " failed, rolled back: " + log::priv(outcome.error));
        }
        // Runs after success and failure alike; without it, one refused change would block those
        // queued behind it.
        sendNextFavourite(sync.id);
    });
}

void RecipeStore::applyRemoteFavourite(Uuid id, bool added) {
    // Raised even if the set already agrees, because an event from elsewhere is newer knowledge
    // and must stop a failing local toggle from being undone over it.
    ++remoteFavouriteStamps_[id];
    if (added) {
        if (favourites_.insert(id).second) emit favouriteIDsChanged();
        persistFavourites();
    } else if (favourites_.erase(id) > 0) {
        emit favouriteIDsChanged();
        persistFavourites();
    }
}

// ---- Own recipes ----

void RecipeStore::deleteCustom(const Recipe& recipe) {
    const Uuid id = recipe.id;
    // Looked up before any removal, since it decides whether a failed delete puts the recipe back
    // into the catalogue too.
    const bool wasPublished = containsID(*published_, id);
    if (containsID(*custom_, id)) eraseID(mutableCustom(), id);
    emit customRecipesChanged();
    persistCustom();
    if (wasPublished) {
        eraseID(mutablePublished(), id);
        emit publishedRecipesChanged();
        persistPublished();
    }
    // Recorded before the request goes out, so that a load answered in between does not bring the
    // recipe back.
    pendingDeletions_[id] = PendingDeletion{recipe, wasPublished, accountGeneration_};
    const auto account = accountGeneration_;
    // The recipe's photos leave the photo cache before the delete is sent.
    const auto cached = photoCache_.find(id);
    // Copied out ahead of invalidatePhotos, so the loop below does not depend on the cache entry
    // still being there.
    const std::vector<RecipePhoto> photos = cached == photoCache_.end() ? std::vector<RecipePhoto>{} : cached->second;
    invalidatePhotos(id);
    if (forgetCachedPhoto_)
        for (const auto& photo : photos) forgetCachedPhoto_(photo);
    whenDone(repository_->deleteRecipe(id, std::nullopt), this, [this, recipe, wasPublished, account](Outcome<void> outcome) {
        // Taken off first in either case; from here on applyInFlight no longer hides the recipe
        // from fetched lists.
        pendingDeletions_.erase(recipe.id);
        if (outcome.ok) return;
        if (account == accountGeneration_) {
            // Back only into lists that do not hold it again by now.
            if (!containsID(*custom_, recipe.id)) {
                // The former position is not kept: a refused delete returns the recipe at the end
                // of the own list and, below, at the front of the catalogue.
                mutableCustom().push_back(recipe);
                emit customRecipesChanged();
                persistCustom();
            }
            if (wasPublished && !containsID(*published_, recipe.id)) {
                auto& published = mutablePublished();
                published.insert(published.begin(), recipe);
                emit publishedRecipesChanged();
                persistPublished();
            }
        }
        log::error(kRecipeStoreCategory, "deleteCustom(" + log::priv(recipe.id.toString()) +
                                  ") remote sync failed, rolled back: " + log::priv(outcome.error));
    });
}

QFuture<void> RecipeStore::saveCustom(Recipe recipe) { return save(std::move(recipe), false); }

QFuture<void> RecipeStore::saveCustomInPlace(Recipe recipe) { return save(std::move(recipe), true); }

// Nothing changes locally until the backend has accepted the recipe. A refusal rejects the future;
// after a success it resolves once the refetch has settled, even if that refetch failed.
QFuture<void> RecipeStore::save(Recipe recipe, bool inPlace) {
    auto promise = makePromise<void>();
    const auto account = accountGeneration_;
    auto request = repository_->upsertCustomRecipe(recipe);
    whenDone(request, this, [this, promise, recipe, inPlace, account](Outcome<void> outcome) {
        if (!outcome.ok) {
            reject(promise, outcome.exception ? outcome.exception
                                              : std::make_exception_ptr(std::runtime_error(outcome.error)));
            return;
        }
        // After a change of account the save has still succeeded, but the recipe must not enter
        // the new user's own list.
        if (account == accountGeneration_) {
            const auto sameID = [&](const Recipe& r) { return r.id == recipe.id; };
            const auto held = std::find_if(custom_->begin(), custom_->end(), sameID);
            // A new recipe is appended once; an edit replaces the one held in place.
            if (held == custom_->end() || inPlace) {
                auto& custom = mutableCustom();
                // Searched a second time because mutableCustom may have put a copy in place, in
                // which case held points into the old vector.
                const auto it = std::find_if(custom.begin(), custom.end(), sameID);
                if (it != custom.end())
                    *it = recipe;
                else
                    custom.push_back(recipe);
                emit customRecipesChanged();
                persistCustom();
            }
        }
        whenDone(refetchRecipe(recipe.id), this, [promise](Outcome<void>) { resolve(promise); });
    });
    return promise->future();
}

// ---- Lists for the views ----

std::vector<Recipe> RecipeStore::favouriteRecipes() const {
    return zarid::favouriteRecipes(RecipeLists{*published_, favourites_, *custom_});
}

RecipeSelection RecipeStore::browserRecipes(RecipeTab tab, std::string_view searchText, bool bwOnly,
                                            RecipeSort sort) const {
    // The selection refers to recipes inside the lists instead of copying them, so it also holds
    // the vectors those references point into. Being held, they are copied by mutablePublished and
    // mutableCustom before a change. A tab other than the two tested here keeps both.
    std::vector<std::shared_ptr<const std::vector<Recipe>>> owners;
    if (tab != RecipeTab::myRecipes) owners.push_back(published_);
    if (tab != RecipeTab::community) owners.push_back(custom_);
    return RecipeSelection(
        zarid::browserRecipeRefs(RecipeLists{*published_, favourites_, *custom_}, tab, searchText, bwOnly, sort),
        std::move(owners));
}

std::vector<Recipe> RecipeStore::sortRecipes(std::vector<Recipe> recipes, RecipeSort sort) {
    return zarid::sortRecipes(std::move(recipes), sort);
}

// ---- Single recipes ----

QFuture<void> RecipeStore::refetchRecipe(Uuid id) {
    auto promise = makePromise<void>();
    // Taken when the request is made, not when it is answered, so serials give the order of
    // asking.
    const auto serial = nextSerial_++;
    whenDone(repository_->fetchRecipe(id), this, [this, promise, id, serial](Outcome<std::optional<Recipe>> outcome) {
        if (!outcome.value) {
            log::error(kSingleCategory, "refetchRecipe(" + id.toString() + ") failed: " + outcome.error);
        } else if (!*outcome.value) {
            // No recipe in the answer is not treated as a deletion; the local lists stay as they
            // are.
            log::info(kSingleCategory, "refetchRecipe(" + id.toString() + ") returned nil; skipping upsert");
        } else if (auto& applied = appliedRefetch_[id]; applied > serial) {
            // An answer to an older request than one already applied.
        } else {
            applied = serial;
            upsert(**outcome.value);
        }
        // Resolves on every path, failures included, so save() and other waiting callers are not
        // left hanging.
        resolve(promise);
    });
    return promise->future();
}

void RecipeStore::upsert(const Recipe& recipe) {
    const bool inCustom = containsID(*custom_, recipe.id);
    const bool inPublished = containsID(*published_, recipe.id);
    // A recipe in neither list is let in only when published; others, such as a stranger's draft,
    // are ignored.
    if (!inCustom && !inPublished && recipe.visibility != "published") return;
    std::vector<Recipe> none;
    auto& custom = inCustom ? mutableCustom() : none;
    std::vector<Recipe> publishedNone;
    auto& published = (inPublished || recipe.visibility == "published") ? mutablePublished() : publishedNone;
    const auto changed = upsertRecipe(custom, published, recipe);
    if (changed.customChanged) {
        emit customRecipesChanged();
        persistCustom();
    }
    if (changed.publishedChanged) {
        emit publishedRecipesChanged();
        persistPublished();
    }
}

void RecipeStore::removeRecipeLocally(Uuid id) {
    // A refetch asked before the deletion would bring the recipe back when
    // it answers: the deletion counts as a newer answer than any of them.
    appliedRefetch_[id] = nextSerial_;
    if (containsID(*custom_, id)) {
        eraseID(mutableCustom(), id);
        emit customRecipesChanged();
        persistCustom();
    }
    if (containsID(*published_, id)) {
        eraseID(mutablePublished(), id);
        emit publishedRecipesChanged();
        persistPublished();
    }
    if (favourites_.erase(id) > 0) {
        emit favouriteIDsChanged();
        persistFavourites();
    }
}


// ---- Account ----

void RecipeStore::signedIn(Uuid user) {
    // Signing in again as the same user keeps the generation, so requests under way stay valid. A
    // first sign-in does not raise it either, and after a sign-out it has already moved on.
    if (account_ && *account_ != user) ++accountGeneration_;
    account_ = user;
}

void RecipeStore::signedOut() {
    // Raised before anything is cleared, so that answers still to come for the old account count
    // as foreign. Queued favourite changes are not removed here; sendNextFavourite discards them
    // by their generation.
    ++accountGeneration_;
    account_.reset();
    pendingDeletions_.clear();
    if (!favourites_.empty()) {
        favourites_.clear();
        emit favouriteIDsChanged();
    }
    // Written even if the set was already empty, so that the file cannot bring the old account's
    // favourites back at the next start.
    persistFavourites();
    if (!custom_->empty()) {
        // A new vector instead of clear(), which would empty the list under a queued write or a
        // selection that shares it. The published catalogue belongs to no account and stays.
        custom_ = std::make_shared<std::vector<Recipe>>();
        emit customRecipesChanged();
    }
    persistCustom();
}

} // namespace zarid
