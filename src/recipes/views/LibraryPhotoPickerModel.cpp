/*
 * Drives a photo picker made of a folder tree, the selected folder's photos and an ordered list of
 * picks that is handed to a callback. A folder change leads to loadSelectedFolder(), which lists
 * on a worker and applies the result only if no newer listing has begun. Picks are kept as URL
 * text, so the picking rules work on plain strings. progress_ is set from submit() until the
 * callback's future ends, after which closeRequested goes out.
 */
#include "recipes/views/LibraryPhotoPickerModel.hpp"

#include <QPointer>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include "library/services/LibrarySources.hpp"
#include "library/MediaKind.hpp"
#include "library/services/PhotoLibrary.hpp"
#include "library/views/FolderTreeModel.hpp"
#include "library/views/GalleryLayout.hpp"
#include "recipes/services/StoreOutcome.hpp"
#include "recipes/views/LibraryPhotoListing.hpp"

namespace zarid {

namespace {
// Picks are compared as text, so a photo is looked up in this encoded form: "a b.jpg" ends in
// "a%20b.jpg". urlOf() parses the text back.
std::string key(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }
QUrl urlOf(const std::string& text) { return QUrl(QString::fromStdString(text)); }
} // namespace

LibraryPhotoPickerModel::LibraryPhotoPickerModel(Config config, QUrl selectedFolder, Submit submit, QObject* parent)
    : QObject(parent), config_(std::move(config)), selectedFolder_(std::move(selectedFolder)), submit_(std::move(submit)) {
    // confirmTitle() calls the label function without a test, and an empty one would throw.
    if (!config_.confirmLabel) config_.confirmLabel = [](int) { return QStringLiteral("Use photo"); };
}

LibraryPhotoPickerModel::~LibraryPhotoPickerModel() {
    // The worker shares ownership of the flag, so it can still read it after the model is gone and
    // stops at its next check.
    if (listingCancelled_) *listingCancelled_ = true;
}

void LibraryPhotoPickerModel::setLibrary(PhotoLibrary* library, LibrarySources* sources) {
    library_ = library;
    sources_ = sources;
    if (!library_) return;
    tree_ = new FolderTreeModel(*library_, this);
    // Set once by hand, because the connection below reports later changes only.
    tree_->setSelection(selectedFolder_.toLocalFile().toStdString());
    connect(library_, &PhotoLibrary::sourcesChanged, this, &LibraryPhotoPickerModel::sourcesChanged);
    connect(this, &LibraryPhotoPickerModel::selectedFolderChanged, this,
            [this] { tree_->setSelection(selectedFolder_.toLocalFile().toStdString()); });
    // Announces the sources the library already had before the connection was made.
    emit sourcesChanged();
}

QObject* LibraryPhotoPickerModel::folderTree() const { return tree_; }

bool LibraryPhotoPickerModel::hasSources() const { return library_ && !library_->sources().empty(); }

void LibraryPhotoPickerModel::clickFolder(const QString& path) {
    // Clicking the folder that is already selected returns early from selectFolder() without a new
    // listing, so that click just opens or closes the folder.
    selectFolder(QUrl::fromLocalFile(path));
    if (!library_) return;
    const std::filesystem::path folder = path.toStdString();
    // Edited as a copy and handed back whole, so the change goes through the library's setter.
    PathSet expanded = library_->expandedFolders();
    if (expanded.contains(folder)) {
        expanded.erase(folder);
    } else {
        expanded.insert(folder);
        // Children are asked for when a folder opens; closing one needs none.
        if (sources_) sources_->loadChildrenIfNeeded(folder);
    }
    library_->setExpandedFolders(std::move(expanded));
}

void LibraryPhotoPickerModel::folderShown(const QString& path) {
    if (sources_) sources_->loadChildrenIfNeeded(path.toStdString());
}

QString LibraryPhotoPickerModel::folderAccessibilityLabel(const QString& name, int photoCount) const {
    // A count of zero or less is passed as no count at all.
    return QString::fromStdString(LibraryPhotoPicking::folderRowAccessibilityLabel(
        name.toStdString(), photoCount > 0 ? std::optional<int>(photoCount) : std::nullopt));
}

void LibraryPhotoPickerModel::appear() {
    if (!numbered() && config_.mode.current) {
        const QUrl current = urlOf(*config_.mode.current);
        // Taken over as it stands, so this text has to be in the form key() produces, or the photo
        // would not be recognised as picked in the grid.
        pickOrder_ = {*config_.mode.current};
        emit pickChanged();
        const QUrl folder = current.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
        if (folder != selectedFolder_) {
            // Set directly instead of through selectFolder(), which would start a listing of its
            // own before the one below.
            selectedFolder_ = folder;
            emit selectedFolderChanged();
        }
    }
    loadSelectedFolder();
}

void LibraryPhotoPickerModel::selectFolder(const QUrl& folder) {
    if (folder == selectedFolder_) return;
    // The flag is raised and the old photos dropped before the signals, so a handler that reads
    // areaState() gets "loading" and not "empty" or the previous grid.
    isLoadingFolder_ = true;
    selectedFolder_ = folder;
    folderImages_.clear();
    emit selectedFolderChanged();
    emit listingChanged();
    loadSelectedFolder();
}

void LibraryPhotoPickerModel::loadSelectedFolder() {
    // Each listing has a flag of its own, so raising the old one cannot stop the listing started
    // below.
    if (listingCancelled_) *listingCancelled_ = true;
    listingCancelled_.reset();
    const auto generation = ++listingGeneration_;
    // The generation has already moved on, so an earlier listing cannot land once no folder is
    // selected.
    if (selectedFolder_.isEmpty()) {
        isLoadingFolder_ = false;
        emit listingChanged();
        return;
    }
    isLoadingFolder_ = true;
    emit listingChanged();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    listingCancelled_ = cancelled;
    const std::filesystem::path folder = selectedFolder_.toLocalFile().toStdString();
    const QUrl listed = selectedFolder_;
    auto extensions = config_.allowedExtensions;
    // Captures copies and the shared flag but not the model, which may be destroyed while the
    // worker runs.
    auto future = QtConcurrent::run([folder, extensions, cancelled] {
        return LibraryPhotoPicking::listFolderPhotos(folder, extensions, [cancelled] { return cancelled->load(); });
    });
    store::whenDone(future, this, [this, generation, listed, cancelled](store::Outcome<std::vector<PhotoItem>> outcome) {
        // Applied only while its folder is still the one selected.
        if (cancelled->load() || generation != listingGeneration_ || listed != selectedFolder_) return;
        // An outcome without a value becomes an empty list, so the area shows "empty" and does not
        // stay at "loading".
        folderImages_ = outcome.value ? std::move(*outcome.value) : std::vector<PhotoItem>{};
        isLoadingFolder_ = false;
        emit listingChanged();
    });
}

QString LibraryPhotoPickerModel::areaState() const {
    // The order matters: the photo list is also empty without a folder and during a load, so
    // "empty" is decided last.
    if (selectedFolder_.isEmpty()) return QStringLiteral("pickFolder");
    if (isLoadingFolder_) return QStringLiteral("loading");
    return folderImages_.empty() ? QStringLiteral("empty") : QStringLiteral("grid");
}

QVariantList LibraryPhotoPickerModel::photoRows() const {
    QVariantList rows;
    rows.reserve(static_cast<qsizetype>(folderImages_.size()));
    for (const auto& item : folderImages_) {
        QVariantMap row;
        row[QStringLiteral("url")] = QUrl::fromLocalFile(QString::fromStdString(item.id));
        row[QStringLiteral("id")] = QString::fromStdString(item.id);
        row[QStringLiteral("aspectRatio")] = item.aspectRatio;
        row[QStringLiteral("kind")] = item.kind ? QString::fromLatin1(mediaKindName(*item.kind)) : QString();
        rows << row;
    }
    return rows;
}

QVariantList LibraryPhotoPickerModel::justifiedRows(double areaWidth) const {
    QVariantList rows;
    // A width of 1000 is packed as 960. An area narrower than 40, such as one not laid out yet,
    // gives 0 and not a negative width.
    for (const auto& row : gallery::packRows(folderImages_, std::max(0.0, areaWidth - 40), 160, 3)) {
        QVariantList indexes;
        // Positions in folderImages_, which photoRows() lists in the same order: first 4 with
        // count 3 gives 4, 5, 6.
        for (std::size_t i = row.first; i < row.first + row.count; ++i) indexes << static_cast<int>(i);
        QVariantMap r;
        r[QStringLiteral("id")] = QString::fromStdString(row.id);
        r[QStringLiteral("height")] = row.height;
        r[QStringLiteral("photos")] = indexes;
        rows << r;
    }
    return rows;
}

void LibraryPhotoPickerModel::togglePick(const QUrl& photo) {
    if (isSubmitting()) return;
    auto next = LibraryPhotoPicking::togglePick(pickOrder_, key(photo), config_.mode);
    // An order that comes back unchanged sends no signal, which spares QML a needless update.
    if (next == pickOrder_) return;
    pickOrder_ = std::move(next);
    emit pickChanged();
}

int LibraryPhotoPickerModel::pickNumber(const QUrl& photo) const {
    const auto n = LibraryPhotoPicking::pickNumber(pickOrder_, key(photo));
    // Zero tells QML that the photo has no number.
    return n ? static_cast<int>(*n) : 0;
}

QString LibraryPhotoPickerModel::pickAccessibilityLabel(const QUrl& photo) const {
    return QString::fromStdString(LibraryPhotoPicking::pickAccessibilityLabel(
        photo.fileName().toStdString(), LibraryPhotoPicking::pickNumber(pickOrder_, key(photo)), config_.mode));
}

QList<QUrl> LibraryPhotoPickerModel::pickOrderURLs() const {
    QList<QUrl> urls;
    for (const auto& p : pickOrder_) urls << urlOf(p);
    return urls;
}

QString LibraryPhotoPickerModel::confirmTitle() const {
    const auto label = config_.confirmLabel(static_cast<int>(pickOrder_.size())).toStdString();
    return QString::fromStdString(LibraryPhotoPicking::confirmButtonTitle(progress_, label));
}

void LibraryPhotoPickerModel::submit() {
    if (!canSubmit()) return;
    // Set before the callback is called, so whatever it triggers already finds the submission
    // under way; three picks start as 0 of 3.
    progress_ = LibraryPhotoPicking::SubmitProgress{0, static_cast<int>(pickOrder_.size())};
    emit pickChanged();
    std::vector<QUrl> urls;
    for (const auto& p : pickOrder_) urls.push_back(urlOf(p));
    QFuture<void> done = submit_ ? submit_(std::move(urls)) : QFuture<void>();
    // Progress is cleared before the close request, so a handler of that request finds the model
    // idle.
    const auto finish = [this] {
        progress_.reset();
        emit pickChanged();
        emit closeRequested();
    };
    // Without a callback there is no work to wait for, so the picker closes at once.
    if (!submit_) {
        finish();
        return;
    }
    store::whenDone(done, this, [finish](store::Outcome<void>) { finish(); });
}

void LibraryPhotoPickerModel::cancel() {
    // Ignored during a submission, which asks for the close itself when it ends.
    if (isSubmitting()) return;
    emit closeRequested();
}

} // namespace zarid
