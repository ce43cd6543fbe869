/*
 * Sends chosen photos to a recipe's upload and turns the result into a success toast, a list of
 * refused photos and an error text. A choice in the gallery menu arrives as file paths and a
 * recipe id, is resolved to URLs and a recipe, and then takes the same path as a direct add().
 * Each request takes the next generation number, and when it finishes that number decides whether
 * its toast may show and whether its refusals and failures replace or join those listed. The
 * listed results stay until they are cleared or a request at least as new replaces them.
 */
#include "recipes/views/LibraryPhotosToRecipe.hpp"

#include <QFutureWatcher>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/Uuid.hpp"
#include "library/views/GalleryRules.hpp"
#include "recipes/views/PhotoMismatchTexts.hpp"

namespace zarid {

namespace {

// The photo validator's verdict as the gallery menu's recipe rows take it.
std::optional<gallery::PhotoValidationFailure> galleryValidation(const ImageMetadata& metadata, const Recipe& recipe) {
    const auto failure = RecipePhotoValidator::validate(metadata, recipe);
    // No value means the photo fits the recipe.
    if (!failure) return std::nullopt;
    using Case = RecipePhotoValidator::Failure::Case;
    using Kind = gallery::PhotoValidationFailure::Kind;
    // The switch has no default, so this start value is what a kind outside its cases would keep.
    Kind kind = Kind::missingCameraMetadata;
    switch (failure->kind) {
    case Case::wrongBrand: kind = Kind::wrongBrand; break;
    case Case::settingsMismatch: kind = Kind::settingsMismatch; break;
    case Case::unsupportedFormat: kind = Kind::unsupportedFormat; break;
    case Case::missingCameraMetadata: kind = Kind::missingCameraMetadata; break;
    }
    return gallery::PhotoValidationFailure{kind, failure->photoMake, failure->recipeBrand, failure->mismatches};
}

// A request's refusals or failures against those shown: a newer request's
// replace them, an older one's join them (an item whose key is listed
// already stays as it is), so an older request finishing last never hides
// what a newer one told.
template <class Item, class Key>
void takeResults(std::vector<Item>& shown, std::uint64_t& shownGeneration, const std::vector<Item>& results,
                 std::uint64_t generation, Key key) {
    // With results of request 3 shown, request 2 finishing late is joined to them, while request 4
    // replaces them. An empty list takes any request's results, and shownGeneration may then go
    // back to an older number.
    if (shown.empty() || generation >= shownGeneration) {
        shown = results;
        shownGeneration = generation;
        return;
    }
    for (const Item& item : results) {
        // `shown` grows during the loop, so a key that comes twice in `results` is also added once
        // here.
        const bool listed =
            std::any_of(shown.begin(), shown.end(), [&](const Item& s) { return key(s) == key(item); });
        if (!listed) shown.push_back(item);
    }
}

} // namespace

std::string addToRecipeSuccessPrefix(std::size_t uploaded) {
    if (uploaded == 1) return "Added to";
    return "Added " + std::to_string(uploaded) + " photos to";
}

std::string addToRecipeFailureMessage(const std::vector<std::pair<std::string, std::string>>& failures) {
    std::string entries;
    // Two failures read "Couldn't upload 2 photos: a.jpg: error; b.jpg: error"; the separator goes
    // before each entry but the first.
    for (std::size_t i = 0; i < failures.size(); ++i)
        entries += (i ? "; " : "") + failures[i].first + ": " + failures[i].second;
    return "Couldn't upload " + std::to_string(failures.size()) + " photo" + (failures.size() == 1 ? "" : "s") +
           ": " + entries;
}

LibraryPhotosToRecipe::LibraryPhotosToRecipe(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    scheduler_ = services_.scheduler ? services_.scheduler : std::make_shared<QtDelayScheduler>();
    if (!services_.upload && services_.store)
        services_.upload = [store = QPointer<RecipeStore>(services_.store)](std::vector<QUrl> files, Recipe r) {
            return store->uploadPhotos(std::move(files), std::move(r));
        };
    // The gallery menu's "Add to Recipe…": the own recipes of the store, each
    // checked against a single photo; the choice uploads through here.
    galleryActions_ = services_.galleryActions;
    if (GalleryItemActions* actions = galleryActions_) {
        QPointer<RecipeStore> store = services_.store;
        // The recipes are read from the store when the menu asks, so the list is current. The
        // QPointer turns null when the store is destroyed, and the menu then gets an empty list.
        actions->setRecipeSource(
            [store] { return store ? store->customRecipes() : std::vector<Recipe>{}; }, galleryValidation);
        connect(actions, &GalleryItemActions::addToRecipeRequested, this,
                qOverload<const QStringList&, const QString&>(&LibraryPhotosToRecipe::add));
    }
}

LibraryPhotosToRecipe::~LibraryPhotosToRecipe() {
    // Signed out: the gallery's menu lists no recipes.
    if (galleryActions_) galleryActions_->setRecipeSource({}, {});
    // The scheduled callback captures this object, so it must not fire after the destructor.
    if (successDismissToken_) scheduler_->cancel(successDismissToken_);
    // A running request reports to nobody.
    ++generation_;
}

void LibraryPhotosToRecipe::add(const QStringList& files, const QString& recipeID) {
    if (!services_.store) return;
    const auto id = Uuid::parse(recipeID.toStdString());
    if (!id) return;
    std::optional<Recipe> recipe;
    // The store's own recipes come first and the first match is kept, so an id found in both lists
    // gives the own recipe. The recipe is copied because the upload outlasts this call.
    for (const auto* list : {&services_.store->customRecipes(), &services_.store->publishedRecipes()})
        for (const Recipe& r : *list)
            if (!recipe && r.id == *id) recipe = r;
    if (!recipe) return;
    std::vector<QUrl> urls;
    for (const QString& f : files) urls.push_back(QUrl::fromLocalFile(f));
    add(urls, *recipe);
}

void LibraryPhotosToRecipe::add(const std::vector<QUrl>& urls, const Recipe& recipe) {
    if (!services_.upload) return;
    // Taking a new number is what makes a request still running stop being the current one.
    const std::uint64_t generation = ++generation_;
    // A child of this object: if the object goes first, the watcher goes with it and the handler
    // does not run.
    auto* watcher = new QFutureWatcher<RecipeStore::PhotoUploadResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, recipe] {
        // Deleted later because the watcher is still emitting the signal handled here.
        watcher->deleteLater();
        // A future that was cancelled or failed has no result to read, and result() would not
        // return normally on it. Such a request ends without a message.
        if (watcher->future().isCanceled() || watcher->future().resultCount() == 0) return;
        const auto result = watcher->future().result();
        // False once a later add() or modeChanged() has raised generation_. This holds back the
        // toast, while refusals and failures below are told either way.
        const bool current = generation == generation_;
        if (current && !result.storedNames.empty())
            showSuccess(addToRecipeSuccessPrefix(result.storedNames.size()), recipe);
        if (!result.refusals.empty()) {
            takeResults(rejections_, rejectionsGeneration_, result.refusals, generation,
                        [](const RecipePhotoValidator::Rejection& r) { return r.url; });
            emit changed();
            emit presentationChanged();
        }
        if (!result.failures.empty()) {
            std::vector<std::pair<std::string, std::string>> entries;
            for (const auto& f : result.failures)
                entries.emplace_back(
                    std::filesystem::path(QUrl(QString::fromStdString(f.url)).toLocalFile().toStdString())
                        .filename()
                        .string(),
                    f.error);
            takeResults(failures_, failuresGeneration_, entries, generation,
                        [](const std::pair<std::string, std::string>& f) { return f.first; });
            // Built anew from the merged list: one failure already shown and two joined from an
            // older request read "Couldn't upload 3 photos".
            uploadError_ = QString::fromStdString(addToRecipeFailureMessage(failures_));
            emit changed();
            emit presentationChanged();
        }
    });
    // Set after the connection, so that a future which is already finished still reaches the
    // handler.
    watcher->setFuture(services_.upload(urls, recipe));
}

void LibraryPhotosToRecipe::showSuccess(const std::string& prefix, const Recipe& recipe) {
    successMessage_ = QString::fromStdString(prefix + " " + recipe.name);
    emit changed();
    // A toast shown while another is up gets its full delay; the earlier timer would otherwise
    // clear the new message too soon.
    if (successDismissToken_) scheduler_->cancel(successDismissToken_);
    successDismissToken_ = scheduler_->schedule(kSuccessToastDelay, [this] {
        // This timer has fired, so its token is dropped and no later call tries to cancel it.
        successDismissToken_ = 0;
        clearSuccessMessage();
    });
}

void LibraryPhotosToRecipe::clearSuccessMessage() {
    if (successMessage_.isEmpty()) return;
    successMessage_.clear();
    emit changed();
}

void LibraryPhotosToRecipe::modeChanged() {
    // The running upload goes on, but its result is no longer current and brings up no toast in
    // the new mode.
    ++generation_;
    if (successDismissToken_) {
        scheduler_->cancel(successDismissToken_);
        successDismissToken_ = 0;
    }
    clearSuccessMessage();
}

QVariantList LibraryPhotosToRecipe::rejectionRows() const { return PhotoMismatchTexts::rows(rejections_); }

QString LibraryPhotosToRecipe::rejectionsTitle() const {
    return QString::fromStdString(PhotoMismatchTexts::title(rejections_.size()));
}

void LibraryPhotosToRecipe::clearRejections() {
    if (rejections_.empty()) return;
    // rejectionsGeneration_ may stay as it is, since takeResults() does not compare it while the
    // list is empty.
    rejections_.clear();
    emit changed();
    emit presentationChanged();
}

void LibraryPhotosToRecipe::clearUploadError() {
    if (uploadError_.isEmpty()) return;
    uploadError_.clear();
    // The entries go with the text; otherwise a late older request would join them and bring
    // dismissed failures back into the message.
    failures_.clear();
    emit changed();
    emit presentationChanged();
}

} // namespace zarid
