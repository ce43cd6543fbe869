#pragma once
// The library's one model object: source folders, the open folder's listing,
// the selection, the filters and the filtered listing that the gallery, the
// filmstrip and the preview show. Owns the folder's RatingStore and the
// EditClipboard. Main thread only; observed fields notify only when their
// value changes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>

#include "library/FilteredListing.hpp"
#include "library/FolderMediaCounts.hpp"
#include "library/FolderNode.hpp"
#include "library/PathSet.hpp"
#include "library/services/DelayScheduler.hpp"
#include "library/services/EditClipboard.hpp"
#include "library/services/FilteredPhotoModel.hpp"
#include "library/services/RatingStore.hpp"

namespace zarid {

class PhotoLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selectedIndex READ selectedIndexOrNone NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString selectedImagePath READ selectedImagePath NOTIFY selectedImageChanged)
    Q_PROPERTY(int imageCount READ imageCount NOTIFY imageURLsChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectedURLsChanged)
    Q_PROPERTY(QString currentFolderPath READ currentFolderPath NOTIFY currentFolderURLChanged)
    Q_PROPERTY(qint64 cloudOnlyCount READ cloudOnlyCount NOTIFY cloudOnlyCountChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(int filterFlags READ filterFlagsRaw WRITE setFilterFlagsRaw NOTIFY filterFlagsChanged)
    Q_PROPERTY(QString filterRatingComparison READ filterRatingComparisonText WRITE setFilterRatingComparisonText
                   NOTIFY filterRatingComparisonChanged)
    Q_PROPERTY(qint64 filterMinRating READ filterMinRating WRITE setFilterMinRating NOTIFY filterMinRatingChanged)
    Q_PROPERTY(bool filterPendingEdits READ filterPendingEdits WRITE setFilterPendingEdits NOTIFY filterPendingEditsChanged)
    Q_PROPERTY(bool isFilterActive READ isFilterActive NOTIFY filterActiveChanged)
    Q_PROPERTY(zarid::FilteredPhotoModel* filteredModel READ filteredModel CONSTANT)
    Q_PROPERTY(zarid::RatingStore* ratingStore READ ratingStore CONSTANT)
    Q_PROPERTY(zarid::EditClipboard* editClipboard READ editClipboard CONSTANT)

public:
    using Path = std::filesystem::path;
    // Moves a file to the user's Trash; false with a reason when refused.
    using Trasher = std::function<bool(const Path& file, std::string& error)>;
    // The default Trasher: QFile::moveToTrash.
    static bool moveToSystemTrash(const Path& file, std::string& error);
    // Display aspect ratio of a file, or none.
    using AspectReader = std::function<std::optional<double>(const Path& file)>;

    struct Options {
        std::shared_ptr<DelayScheduler> scheduler; // the rating store's debounce; Qt timers when null
        Trasher trash;                             // QFile::moveToTrash when null
        AspectReader aspectRatio;                  // ImageMetadata::aspectRatio when null
    };

    explicit PhotoLibrary(QObject* parent = nullptr);
    explicit PhotoLibrary(Options options, QObject* parent = nullptr);
    ~PhotoLibrary() override;

    // ---- State ----
    const std::vector<Path>& imageURLs() const { return listing_.imageURLs(); }
    // Rebuilds the filtered listing after every write, also an unchanged one.
    void setImageURLs(std::vector<Path> urls);
    std::optional<std::int64_t> selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::optional<std::int64_t> index);
    const std::vector<FolderNode>& sources() const { return sources_; }
    void setSources(std::vector<FolderNode> sources);
    const std::map<std::string, FolderMediaCounts>& mediaCounts() const { return mediaCounts_; }
    void setMediaCounts(const Path& folder, FolderMediaCounts counts);
    // Replaces the whole map (entries dropped or re-keyed); notifies when it changed.
    void setAllMediaCounts(std::map<std::string, FolderMediaCounts> counts);
    const std::optional<Path>& currentFolderURL() const { return currentFolder_; }
    void setCurrentFolderURL(std::optional<Path> folder);
    std::int64_t cloudOnlyCount() const { return cloudOnlyCount_; }
    void setCloudOnlyCount(std::int64_t count);
    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool scanning);
    const PathSet& expandedFolders() const { return expandedFolders_; }
    void setExpandedFolders(PathSet folders);
    const PathSet& loadingFolders() const { return loadingFolders_; }
    void setLoadingFolders(PathSet folders);
    const PathSet& selectedURLs() const { return selectedURLs_; }
    void setSelectedURLs(PathSet urls);

    // Bookkeeping, written without notification.
    AspectRatioCache& arCache() { return arCache_; }
    std::uint64_t& scanGeneration() { return scanGeneration_; }

    RatingStore* ratingStore() const { return ratingStore_; }
    // The store while it holds the open folder's sidecar; none without an
    // open folder (a closed folder's content stays in the store until the
    // next folder opens).
    RatingStore* openFolderStore() const {
        return currentFolder_ && ratingStore_->holdsFolder(*currentFolder_) ? ratingStore_ : nullptr;
    }
    EditClipboard* editClipboard() const { return editClipboard_; }
    FilteredPhotoModel* filteredModel() const { return model_; }

    // ---- Filters ----
    FlagFilter filterFlags() const { return filter_.flags; }
    void setFilterFlags(FlagFilter flags);
    RatingComparison filterRatingComparison() const { return filter_.comparison; }
    void setFilterRatingComparison(RatingComparison comparison);
    std::int64_t filterMinRating() const { return filter_.minRating; }
    void setFilterMinRating(std::int64_t rating);
    bool filterPendingEdits() const { return filter_.pendingEdits; }
    void setFilterPendingEdits(bool on);
    bool isFilterActive() const { return filter_.isActive(); }

    // ---- Filtered listing ----
    const std::vector<PhotoItem>& filteredItems() const { return filteredItems_; }
    // The URLs of filteredItems, in the same order (built when first read).
    const std::vector<Path>& filteredImageURLs() const;
    const std::unordered_map<std::string, std::int64_t>& unfilteredIndexMap() const { return listing_.unfilteredIndexMap(); }
    void rebuildFilteredItems();
    // How many rebuilds ran, for diagnostics and tests.
    std::uint64_t rebuildCount() const { return rebuildCount_; }

    std::optional<Path> selectedImageURL() const;
    // Re-reads the display aspect ratios of the files in the background, then
    // rebuilds; nothing changes when none answers.
    void refreshAspectRatios(std::vector<Path> urls);
    // Recounts each folder's media in the background into mediaCounts.
    void refreshMediaCounts(std::vector<Path> folders);

    // ---- Selection ----
    Q_INVOKABLE void selectImage(qint64 position);
    std::vector<Path> selectionTargets() const;
    Q_INVOKABLE void selectPrevious();
    Q_INVOKABLE void selectNext();
    Q_INVOKABLE void moveSelection(qint64 step);
    Q_INVOKABLE void clearSelection();
    std::optional<std::int64_t> neighbourIndex(const Path& file, std::int64_t direction) const;
    void toggleSelection(const Path& file);
    void selectRange(const Path& file);
    bool isSelected(const Path& file) const;
    std::optional<std::int64_t> unfilteredIndex(const Path& file) const;
    std::optional<std::int64_t> filteredIndex(const Path& file) const;
    // Moves the targets to the Trash; returns the files moved.
    std::vector<Path> deleteSelection();

    // Forgets the ratings, flags and pending edits of files of the open
    // folder and writes the sidecar at once.
    void dropSidecarEntries(const std::vector<Path>& files);

    // QML forms of the path-taking operations.
    Q_INVOKABLE void toggleSelection(const QString& path) { toggleSelection(Path(path.toStdString())); }
    Q_INVOKABLE void selectRange(const QString& path) { selectRange(Path(path.toStdString())); }
    Q_INVOKABLE bool isSelected(const QString& path) const { return isSelected(Path(path.toStdString())); }
    // The photo's row in the filtered listing, -1 when it is not listed.
    Q_INVOKABLE int filteredRow(const QString& path) const {
        const auto q = filteredIndex(Path(path.toStdString()));
        return q ? static_cast<int>(*q) : -1;
    }
    Q_INVOKABLE QStringList deleteSelectedPhotos();
    Q_INVOKABLE void copyEdits(const QString& path);
    Q_INVOKABLE int pasteEdits(); // onto the selection targets; returns the number pasted

    int selectedIndexOrNone() const { return selectedIndex_ ? static_cast<int>(*selectedIndex_) : -1; }
    QString selectedImagePath() const;
    int imageCount() const { return static_cast<int>(imageURLs().size()); }
    int selectionCount() const { return static_cast<int>(selectedURLs_.size()); }
    QString currentFolderPath() const;
    int filterFlagsRaw() const { return filter_.flags.rawValue; }
    void setFilterFlagsRaw(int raw) { setFilterFlags(FlagFilter(static_cast<std::uint8_t>(raw & 7))); }
    QString filterRatingComparisonText() const { return ratingComparisonText(filter_.comparison); }
    void setFilterRatingComparisonText(const QString& text);

signals:
    void imageURLsChanged();
    void selectedIndexChanged();
    void selectedImageChanged(); // the index or the listing under it changed
    void sourcesChanged();
    void mediaCountsChanged();
    void currentFolderURLChanged();
    void cloudOnlyCountChanged();
    void isScanningChanged();
    void expandedFoldersChanged();
    void loadingFoldersChanged();
    void selectedURLsChanged();
    void filterFlagsChanged();
    void filterRatingComparisonChanged();
    void filterMinRatingChanged();
    void filterPendingEditsChanged();
    void filterActiveChanged();
    void filteredItemsChanged();
    void filteredImageURLsChanged();

private:
    void assignImageURLs(std::vector<Path> urls); // without rebuilding
    bool isSelectedId(const std::string& id) const;
    // Tells the filtered model which rows may have flipped their selection.
    void refreshSelectionRows(const std::vector<std::string>& ids);
    std::optional<std::string> selectedImageId() const;
    void setFilter(const FilterSettings& next, bool rebuild);

    Options options_;
    FilteredListing listing_;
    std::optional<std::int64_t> selectedIndex_;
    std::vector<FolderNode> sources_;
    std::map<std::string, FolderMediaCounts> mediaCounts_;
    std::optional<Path> currentFolder_;
    std::int64_t cloudOnlyCount_ = 0;
    bool isScanning_ = false;
    PathSet expandedFolders_;
    PathSet loadingFolders_;
    PathSet selectedURLs_;
    AspectRatioCache arCache_;
    std::uint64_t scanGeneration_ = 0;
    FilterSettings filter_;
    std::vector<PhotoItem> filteredItems_;
    mutable std::vector<Path> filteredURLs_;
    mutable bool filteredURLsValid_ = true;
    std::uint64_t rebuildCount_ = 0;

    RatingStore* ratingStore_ = nullptr;
    EditClipboard* editClipboard_ = nullptr;
    FilteredPhotoModel* model_ = nullptr;
};

} // namespace zarid
