#pragma once
// Adding library photos to a recipe: the library's "Add to Recipe…" menu
// (the store's own recipes, each checked against the clicked photo by the
// photo validator), the upload of the chosen photos, and what the library
// shows after it: the success toast (gone after kSuccessToastDelay), the
// mismatch dialog's rows for the refused photos and the upload error.
// A newer request, or a mode change, overtakes a running one: only its
// success toast is dropped; what was refused or failed is still told, next
// to what a newer request told rather than in its place. GUI thread only.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/RecipePhotoValidator.hpp"
#include "library/services/DelayScheduler.hpp"
#include "library/views/GalleryItemActions.hpp"
#include "recipes/Recipe.hpp"
#include "recipes/services/RecipeStore.hpp"

namespace zarid {

// "Added to" for one photo, else "Added N photos to".
std::string addToRecipeSuccessPrefix(std::size_t uploaded);
// "Couldn't upload N photo(s): name: error; name: error".
std::string addToRecipeFailureMessage(const std::vector<std::pair<std::string, std::string>>& failures);

class LibraryPhotosToRecipe : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recipes view model")
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY changed)
    Q_PROPERTY(QString uploadError READ uploadError NOTIFY changed)
    Q_PROPERTY(int rejectionCount READ rejectionCount NOTIFY changed)
    // The refused photos as the mismatch dialog lists them ({url, fileName, reason}), and its title.
    Q_PROPERTY(QVariantList rejections READ rejectionRows NOTIFY changed)
    Q_PROPERTY(QString rejectionsTitle READ rejectionsTitle NOTIFY changed)

public:
    using UploadPhotos = std::function<QFuture<RecipeStore::PhotoUploadResult>(std::vector<QUrl>, Recipe)>;

    static constexpr std::chrono::milliseconds kSuccessToastDelay{2500};

    struct Services {
        RecipeStore* store = nullptr;
        UploadPhotos upload;                        // store->uploadPhotos when empty
        std::shared_ptr<DelayScheduler> scheduler;  // the toast's delay; Qt timers when null
        // The gallery cells' actions: their "Add to Recipe…" lists the store's
        // own recipes and its choice comes here. Not owned; it outlives this.
        GalleryItemActions* galleryActions = nullptr;
    };

    explicit LibraryPhotosToRecipe(Services services, QObject* parent = nullptr);
    ~LibraryPhotosToRecipe() override;

    // The menu's choice: the files go to the recipe of that id (own first, then published).
    Q_INVOKABLE void add(const QStringList& files, const QString& recipeID);
    void add(const std::vector<QUrl>& urls, const Recipe& recipe);

    QString successMessage() const { return successMessage_; }
    QString uploadError() const { return uploadError_; }
    int rejectionCount() const { return static_cast<int>(rejections_.size()); }
    const std::vector<RecipePhotoValidator::Rejection>& rejectionList() const { return rejections_; }
    QVariantList rejectionRows() const;
    QString rejectionsTitle() const;
    // The mismatch dialog or the upload error shows (they hold the window's keys).
    bool isPresented() const { return !rejections_.empty() || !uploadError_.isEmpty(); }
    Q_INVOKABLE void clearRejections();
    Q_INVOKABLE void clearUploadError();
    // The window changed mode: the running request and the toast end.
    void modeChanged();

signals:
    void changed();
    // isPresented changed.
    void presentationChanged();

private:
    void showSuccess(const std::string& prefix, const Recipe& recipe);
    void clearSuccessMessage();

    Services services_;
    std::shared_ptr<DelayScheduler> scheduler_;
    QPointer<GalleryItemActions> galleryActions_;
    std::uint64_t generation_ = 0;
    QString successMessage_;
    DelayScheduler::Token successDismissToken_ = 0;
    std::vector<RecipePhotoValidator::Rejection> rejections_;
    std::uint64_t rejectionsGeneration_ = 0; // the newest request among those listed
    QString uploadError_;
    std::vector<std::pair<std::string, std::string>> failures_; // file name, error
    std::uint64_t failuresGeneration_ = 0;
};

} // namespace zarid
