#pragma once
// The library photo picker sheet's state: the selected folder's photos,
// listed on a worker and applied only while that folder is still selected;
// the pick order in numbered or single-highlight mode; the submission, which
// hands the picks in order to the caller's asynchronous submit and closes
// when it ends.
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/PhotoItem.hpp"
#include "recipes/views/LibraryPhotoPicking.hpp"

namespace zarid {

class FolderTreeModel;
class LibrarySources;
class PhotoLibrary;

class LibraryPhotoPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sheet's caller")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool numbered READ numbered CONSTANT)
    Q_PROPERTY(QUrl selectedFolder READ selectedFolder NOTIFY selectedFolderChanged)
    Q_PROPERTY(bool isLoadingFolder READ isLoadingFolder NOTIFY listingChanged)
    Q_PROPERTY(QString areaState READ areaState NOTIFY listingChanged)
    Q_PROPERTY(QVariantList photos READ photoRows NOTIFY listingChanged)
    Q_PROPERTY(QList<QUrl> pickOrder READ pickOrderURLs NOTIFY pickChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY pickChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY pickChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY pickChanged)
    Q_PROPERTY(QObject* folderTree READ folderTree CONSTANT)
    Q_PROPERTY(bool hasSources READ hasSources NOTIFY sourcesChanged)

public:
    struct Config {
        QString title;
        std::function<QString(int)> confirmLabel;
        std::set<std::string, std::less<>> allowedExtensions = LibraryPhotoPicking::recipePhotoExtensions();
        LibraryPhotoPicking::SelectionMode mode;
    };
    using Submit = std::function<QFuture<void>(std::vector<QUrl>)>;

    LibraryPhotoPickerModel(Config config, QUrl selectedFolder, Submit submit, QObject* parent = nullptr);
    ~LibraryPhotoPickerModel() override;

    // The library whose source folders are shown; `sources` lists
    // subfolders (none: rows never ask). Expansion is the library's own, so
    // it is shared with the library's sidebar.
    void setLibrary(PhotoLibrary* library, LibrarySources* sources);
    QObject* folderTree() const;
    bool hasSources() const;
    // A folder row's click: selects the folder, then opens or closes it.
    Q_INVOKABLE void clickFolder(const QString& path);
    // A folder row came on screen: its subfolders are asked for.
    Q_INVOKABLE void folderShown(const QString& path);
    Q_INVOKABLE QString folderAccessibilityLabel(const QString& name, int photoCount) const;

    QString title() const { return config_.title; }
    bool numbered() const { return config_.mode.kind == LibraryPhotoPicking::SelectionMode::Kind::multiNumbered; }

    // ---- Folder ----
    QUrl selectedFolder() const { return selectedFolder_; }
    // A folder row's click: another folder is listed; the shown one is not reloaded.
    Q_INVOKABLE void selectFolder(const QUrl& folder);
    // The sheet came on screen: seeds the single highlight, lists the folder.
    Q_INVOKABLE void appear();
    bool isLoadingFolder() const { return isLoadingFolder_; }
    // "pickFolder", "loading", "grid" or "empty".
    QString areaState() const;
    const std::vector<PhotoItem>& folderImages() const { return folderImages_; }
    QVariantList photoRows() const;
    // The photos packed into justified rows for the area's width (less 40):
    // target height 160, gap 3; each row { id, height, photos: [index, …] }.
    Q_INVOKABLE QVariantList justifiedRows(double areaWidth) const;

    // ---- Picks ----
    Q_INVOKABLE void togglePick(const QUrl& photo);
    Q_INVOKABLE int pickNumber(const QUrl& photo) const; // 0 when not picked
    Q_INVOKABLE QString pickAccessibilityLabel(const QUrl& photo) const;
    QList<QUrl> pickOrderURLs() const;
    bool isSubmitting() const { return progress_.has_value(); }
    bool canSubmit() const { return !pickOrder_.empty() && !isSubmitting(); }
    QString confirmTitle() const;
    Q_INVOKABLE void submit();
    // Cancel: closes unless a submission runs.
    Q_INVOKABLE void cancel();

signals:
    void selectedFolderChanged();
    void listingChanged();
    void pickChanged();
    void closeRequested();
    void sourcesChanged();

private:
    void loadSelectedFolder();

    PhotoLibrary* library_ = nullptr;
    LibrarySources* sources_ = nullptr;
    FolderTreeModel* tree_ = nullptr;
    Config config_;
    QUrl selectedFolder_;
    Submit submit_;
    std::vector<PhotoItem> folderImages_;
    bool isLoadingFolder_ = true;
    std::vector<std::string> pickOrder_; // file URL texts
    std::optional<LibraryPhotoPicking::SubmitProgress> progress_;
    std::shared_ptr<std::atomic<bool>> listingCancelled_;
    std::uint64_t listingGeneration_ = 0;
};

} // namespace zarid
