#pragma once
// The decisions of the library gallery that need no Qt: which state fills
// the gallery, the selection count on its toolbar, how a click acts, the
// titles and rows of a cell's context menu, which clipboard files count as
// photos, and the small texts of the folder dialogs and the video player.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recipes/Recipe.hpp"
#include "recipes/SettingMismatch.hpp"

namespace zarid::gallery {

namespace fs = std::filesystem;

// ---- Gallery shell ----

enum class GalleryState { loading, emptyFolder, noFolder, noMatch, photos };

GalleryState chooseState(bool isScanning, bool hasCurrentFolder, std::size_t imageCount, bool filterActive,
                         std::size_t filteredCount);

// The toolbar's count: "p / n", "n selected", "f / n" or "n".
struct CountInputs {
    std::optional<std::size_t> selectedFilteredPosition; // the selected photo's place among the filtered ones
    bool hasSelectedImage = false;
    std::size_t multiSelectionCount = 0;
    bool filterActive = false;
    std::size_t filteredCount = 0;
    std::size_t imageCount = 0;
};
std::string selectionCountText(const CountInputs& in);

// ---- Clicks ----

enum class ClickAction { toggle, range, select };
// Ctrl wins over Shift; both as held when the click happened.
ClickAction singleClickAction(bool ctrl, bool shift);

// ---- Clipboard ----

// Whether a file named on the clipboard is a library photo or video: a
// regular file (not a folder, FIFO, socket or device; an unreadable status
// does not exclude it), not hidden, not a reserved name, with a media
// extension (any letter case).
bool isClipboardPhoto(const fs::path& file);
// The clipboard's local files that pass, in order.
std::vector<fs::path> clipboardPhotos(const std::vector<fs::path>& files);

// ---- Context menu ----

// "Copy" below 2, else "Copy 3 Items" style: the count replaces "%lld".
std::string countedTitle(const std::string& single, const std::string& counted, std::size_t n);

// Folders one level up: the siblings of the current folder inside the
// source that holds it; none at a source root or outside every source.
// `list` gives a folder's subfolders (in their order).
std::vector<fs::path> sameLevelFolders(const std::optional<fs::path>& current, const std::vector<fs::path>& sources,
                                       const std::function<std::vector<fs::path>(const fs::path&)>& list);

// Why a photo cannot join a recipe, as the photo validator reports it.
struct PhotoValidationFailure {
    enum class Kind { wrongBrand, settingsMismatch, unsupportedFormat, missingCameraMetadata };
    Kind kind = Kind::missingCameraMetadata;
    std::string photoMake;   // wrongBrand
    std::string recipeBrand; // wrongBrand
    std::vector<SettingMismatch> mismatches; // settingsMismatch
};

inline constexpr std::int64_t kRecipePhotoLimit = 10;

// What the menu knows of its single target when there is one that is local.
struct MatchContext {
    std::string ext;        // lowercased
    bool hasMetadata = false;
};
bool isJpegExtension(const std::string& lowercasedExt);

// The notice that replaces the recipe rows, or none when rows are listed.
std::optional<std::string> recipeMenuNotice(bool hasOwnRecipes, const std::optional<MatchContext>& context);

struct RecipeRow {
    std::string title;   // without the badge
    bool matched = false; // shows the " MATCH " badge and the check symbol
    std::string symbol;
    bool enabled = true;
    std::string help;    // tooltip; empty for none
    bool operator==(const RecipeRow&) const = default;
};
RecipeRow recipeRow(const Recipe& recipe, std::size_t targetCount, const std::optional<MatchContext>& context,
                    const std::optional<PhotoValidationFailure>& failure);
// "Fujifilm", "Ricoh", or the text capitalised.
std::string brandDisplayName(const std::string& brand);

// ---- Folder dialogs and video ----

// "Trips · no photos", "Trips · 1 photo", "Trips · 12 photos".
std::string deleteFolderSubtitle(const std::string& folderName, std::int64_t photoCount);
// "mm:ss" with minutes not folded into hours; "00:00" for NaN, infinities
// and negatives.
std::string formatTime(double seconds);

} // namespace zarid::gallery
