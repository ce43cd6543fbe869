#pragma once
// The recipe catalogue for the whole run: the community catalogue, the
// signed-in user's favourite ids and own recipes. Starts from the three
// cache files, loads from the backend, applies favourite changes and
// deletions at once and undoes them when the backend refuses, and keeps the
// files in step in the background. Lives on the GUI thread.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QUrl>

#include "backend/RealtimeMessage.hpp"
#include "backend/RecipePhoto.hpp"
#include "backend/RecipePhotoValidator.hpp"
#include "backend/services/AuthClient.hpp"
#include "backend/services/RecipeRepository.hpp"
#include "core/Date.hpp"
#include "recipes/RecipeListing.hpp"

namespace zarid {

class BackendClient;
class RealtimeChannel;
class SerialFileWriter;
class RecipePhotoService;

class RecipeStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's recipe store")
    Q_PROPERTY(LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadStateChanged)
    Q_PROPERTY(qint64 photoListVersion READ photoListVersion NOTIFY photoListVersionChanged)

public:
    enum class LoadState { idle, loading, loaded, failed };
    Q_ENUM(LoadState)

    using Clock = std::function<Date()>;

    struct Options {
        // Folder of the cache files; empty: $XDG_DATA_HOME/zarid (created).
        std::filesystem::path folder;
        Clock clock; // empty: the system clock
        // Photo lists; empty: one over the store's repository.
        std::shared_ptr<RecipePhotoService> photoService;
        // Drops one photo's images from the photo cache (uploads, deletions).
        std::function<void(const RecipePhoto&)> forgetCachedPhoto;
    };

    // A photo that could not be stored, with the error that stopped it.
    struct PhotoFailure {
        std::string url;
        std::string error;
        std::exception_ptr exception;
    };
    struct PhotoUploadResult {
        std::vector<std::string> storedNames;                   // in upload order
        std::vector<RecipePhotoValidator::Rejection> refusals; // in input order
        std::vector<PhotoFailure> failures;                     // in upload order
    };

    RecipeStore(std::shared_ptr<RecipeRepository> repository, Options options, QObject* parent = nullptr);
    ~RecipeStore() override; // waits for the queued file writes

    // The default folder of the cache files.
    static std::filesystem::path defaultFolder();

    const std::vector<Recipe>& publishedRecipes() const { return *published_; }
    const std::set<Uuid>& favouriteIDs() const { return favourites_; }
    const std::vector<Recipe>& customRecipes() const { return *custom_; }
    LoadState loadState() const { return loadState_; }
    QString loadError() const { return loadError_; }
    qint64 photoListVersion() const { return photoListVersion_; }
    std::optional<Date> lastLoadAt() const { return lastLoadAt_; }
    const std::filesystem::path& folder() const { return folder_; }
    RecipeRepository& repository() { return *repository_; }

    // ---- Loading ----
    // Replaces the three lists from the backend; never fails.
    QFuture<void> load();
    // Loads when nothing was loaded yet or the last load is `maxAge` seconds
    // old or older; does nothing while a load runs.
    QFuture<void> refreshIfStale(double maxAge);

    // ---- Favourites and own recipes ----
    Q_INVOKABLE bool isFavourite(const QString& recipeID) const;
    Q_INVOKABLE void toggleFavourite(const QString& recipeID);
    void toggleFavourite(Uuid id);
    void deleteCustom(const Recipe& recipe);
    // Ask the backend first; the store changes only after it accepted.
    QFuture<void> saveCustom(Recipe recipe);
    QFuture<void> saveCustomInPlace(Recipe recipe);

    // ---- Lists for the views ----
    std::vector<Recipe> communityRecipes() const { return *published_; }
    std::vector<Recipe> favouriteRecipes() const;
    // A tab's list (see the free browserRecipes), read in place: the selection
    // keeps the lists it was taken from, unchanged. While one is held, the
    // store's next change of such a list works on a copy of it, so hold it
    // while showing it, not across changes for nothing.
    RecipeSelection browserRecipes(RecipeTab tab, std::string_view searchText, bool bwOnly, RecipeSort sort) const;
    static std::vector<Recipe> sortRecipes(std::vector<Recipe> recipes, RecipeSort sort);

    // ---- Single recipes ----
    // Fetches one recipe again and merges it; never fails, logs.
    QFuture<void> refetchRecipe(Uuid id);
    // Removes one recipe id from all three lists (a deletion seen elsewhere).
    void removeRecipeLocally(Uuid id);
    // A favourite added or removed on another device.
    void applyRemoteFavourite(Uuid id, bool added);

    // ---- Photo lists ----
    // The recipe's photos; one fetch per recipe at a time, shared by every
    // caller; non-empty lists are kept until invalidated. Never fails.
    QFuture<std::vector<RecipePhoto>> photos(const Recipe& recipe);
    // Drops the recipe's photo list (a running fetch is no longer stored) and
    // raises photoListVersion.
    void invalidatePhotos(Uuid id);
    bool hasCachedPhotos(Uuid id) const { return photoCache_.contains(id); }
    // Validates, encodes and stores photo files for a recipe, one at a time.
    // Only the encoder's output is uploaded, never the file itself. Never fails.
    QFuture<PhotoUploadResult> uploadPhotos(std::vector<QUrl> files, Recipe recipe);
    // Deletes a photo's row (a failure is logged) and its file (a failure is
    // the result).
    QFuture<void> deletePhoto(Uuid id, std::string fileName);
    // The rows' file names in display order, then stored files without a row.
    QFuture<std::vector<std::string>> unlinkedPhotoFiles(Uuid id);

    // ---- Account ----
    // A user signed in: work begun for another user is no longer applied.
    void signedIn(Uuid user);
    // The user signed out: the favourites and own recipes and their files
    // are emptied (the catalogue stays); work begun before is not applied.
    void signedOut();

    // ---- Realtime ----
    // Follows the client's authentication events from now on: the lists
    // follow the account, and while someone is signed in the changes of
    // their own recipes and favourites made elsewhere are applied. Calling it
    // again does nothing.
    void startRealtimeListener(BackendClient& client);
    // Opens the channels "recipes:<id>" and "favorites:<id>"; channels open
    // for another user are closed first.
    QFuture<void> startRealtime(Uuid userID);
    // Ends consumption and removes both channels; the lists stay.
    QFuture<void> stopRealtime();
    // One change of the user's recipes / favourites; resolve when applied
    // (a refetch included).
    QFuture<void> handleRecipeChange(const PostgresChange& change);
    QFuture<void> handleFavoriteChange(const PostgresChange& change);
    // The UUID held as text in one column of a change row, or nothing.
    static std::optional<Uuid> uuidFromRecord(std::string_view key, const nlohmann::json& row);
    std::optional<Uuid> realtimeUser() const { return realtimeUser_; }
    bool hasRealtimeChannels() const { return recipesChannel_.channel || favoritesChannel_.channel; }

    // Blocks until every queued file write has ended (quit, tests).
    void waitForWrites();

signals:
    void publishedRecipesChanged();
    void favouriteIDsChanged();
    void customRecipesChanged();
    void loadStateChanged();
    void photoListVersionChanged();
    // The channels joined again after a drop and a load was started.
    void realtimeRejoinLoadStarted();

private:
    struct FavouriteSync {
        std::uint64_t serial;
        Uuid id;
        bool inserted;
        std::uint64_t account;
        std::uint64_t remoteStamp; // remote changes of this favourite seen when it was made
    };
    struct PendingDeletion {
        Recipe recipe;
        bool wasPublished;
        std::uint64_t account;
    };

    // One channel and the changes waiting for its handler, applied one at a time.
    struct ChangeConsumer {
        RealtimeChannel* channel = nullptr;
        std::deque<PostgresChange> waiting;
        bool busy = false;
    };

    // A future takes one continuation only, so every caller of a running
    // fetch waits on a promise of its own, answered when the fetch ends.
    struct PhotoFetch {
        Uuid fetchID;
        std::shared_ptr<std::vector<std::shared_ptr<QPromise<std::vector<RecipePhoto>>>>> waiters;
    };
    struct AcceptedPhoto {
        std::string url;
        std::filesystem::path file;
        RecipePhotoGear gear;
    };
    struct UploadRun;

    Date now() const;
    void uploadNext(std::shared_ptr<UploadRun> run);
    void attachPhoto(std::shared_ptr<UploadRun> run, const AcceptedPhoto& photo, QByteArray jpeg);
    void forgetStoredPhoto(Uuid id, const std::string& fileName);
    void enqueueAuthEvent(AuthChangeEvent event, std::optional<AuthSession> session);
    void processNextAuthEvent();
    QFuture<void> handleAuthEvent(AuthChangeEvent event, const std::optional<AuthSession>& session);
    RealtimeChannel* openChannel(ChangeConsumer& consumer, const QString& table, Uuid userID, std::uint64_t generation);
    void consumeNext(ChangeConsumer& consumer, bool recipes, std::uint64_t generation);
    bool namesAnotherUser(const nlohmann::json& row) const;
    void onRealtimeRejoined();
    void readFiles();
    void setLoadState(LoadState state, QString error = {});
    void setPublished(std::vector<Recipe> list);
    void setFavourites(std::set<Uuid> ids);
    void setCustom(std::vector<Recipe> list);
    std::vector<Recipe>& mutablePublished();
    std::vector<Recipe>& mutableCustom();
    void persistPublished();
    void persistFavourites();
    void persistCustom();
    void dropPhotoLists();
    void sendNextFavourite(Uuid id);
    void finishFavourite(const FavouriteSync& sync, const std::exception* failure);
    void applyInFlight(std::set<Uuid>* favourites, std::vector<Recipe>* published, std::vector<Recipe>* custom) const;
    void upsert(const Recipe& recipe);
    // Asks the backend to store an own recipe, then appends it (or, in place,
    // replaces the one held) and fetches it again.
    QFuture<void> save(Recipe recipe, bool inPlace);

    std::shared_ptr<RecipeRepository> repository_;
    Clock clock_;
    std::filesystem::path folder_;
    std::shared_ptr<std::vector<Recipe>> published_;
    std::set<Uuid> favourites_;
    std::shared_ptr<std::vector<Recipe>> custom_;
    LoadState loadState_ = LoadState::idle;
    QString loadError_;
    qint64 photoListVersion_ = 0;
    std::optional<Date> lastLoadAt_;

    std::unique_ptr<SerialFileWriter> publishedWriter_;
    std::unique_ptr<SerialFileWriter> favouritesWriter_;
    std::unique_ptr<SerialFileWriter> customWriter_;

    // The account the lists belong to; a change ends what was begun before.
    std::optional<Uuid> account_;
    std::uint64_t accountGeneration_ = 0;

    // Favourite changes not yet answered, per recipe in the order made; only
    // the first of each recipe is at the backend.
    std::map<Uuid, std::deque<FavouriteSync>> favouriteSyncs_;
    std::uint64_t nextSerial_ = 1;
    std::map<Uuid, std::uint64_t> remoteFavouriteStamps_;
    // Deletions not yet answered, by recipe id.
    std::map<Uuid, PendingDeletion> pendingDeletions_;
    // Refetches: the serial of the last applied result per recipe.
    std::map<Uuid, std::uint64_t> appliedRefetch_;

    std::shared_ptr<RecipePhotoService> photoService_;
    std::function<void(const RecipePhoto&)> forgetCachedPhoto_;
    std::map<Uuid, std::vector<RecipePhoto>> photoCache_;
    std::map<Uuid, PhotoFetch> photoFetchTasks_;

    // Realtime: the client followed, the authentication events in order,
    // the two channels and the user they were opened for. The generation
    // ends the consumption of channels that were closed.
    QPointer<BackendClient> realtimeClient_;
    std::deque<std::pair<AuthChangeEvent, std::optional<AuthSession>>> authEvents_;
    bool authBusy_ = false;
    std::optional<Uuid> realtimeUser_;
    std::uint64_t realtimeGeneration_ = 0;
    ChangeConsumer recipesChannel_;
    ChangeConsumer favoritesChannel_;
    bool reloadOnRejoin_ = false;
};

} // namespace zarid
