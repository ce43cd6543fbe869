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

private:
    void loadSelectedFolder();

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
