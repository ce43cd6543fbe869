/*
 * Pure decisions and texts for the gallery, worked out from values the caller passes in; the one
 * look at the outside world is the file status read for clipboard files. The functions are mostly
 * chains of tests in which the first match wins, so the order of the tests is part of the rule.
 * The recipe functions share the JPEG test and the metadata flag: recipeMenuNotice decides whether
 * a text replaces the rows, and recipeRow builds one row with its title, state and tooltip.
 */
#include "library/views/GalleryRules.hpp"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "library/LibraryFileOps.hpp"
#include "library/MediaKind.hpp"

namespace zarid::gallery {

GalleryState chooseState(bool isScanning, bool hasCurrentFolder, std::size_t imageCount, bool filterActive,
                         std::size_t filteredCount) {
    if (isScanning) return GalleryState::loading;
    // An empty listing is settled before the filter is looked at, so an empty folder with an
    // active filter reads as emptyFolder and not as noMatch.
    if (hasCurrentFolder && imageCount == 0) return GalleryState::emptyFolder;
    if (imageCount == 0) return GalleryState::noFolder;
    if (filterActive && filteredCount == 0) return GalleryState::noMatch;
    return GalleryState::photos;
}

std::string selectionCountText(const CountInputs& in) {
    // Position 4 among 120 filtered photos reads "5 / 120". A selected photo that the filter hides
    // has no position and falls through to the counts below.
    if (in.hasSelectedImage && in.multiSelectionCount < 2 && in.selectedFilteredPosition) {
        const std::size_t total = in.filterActive ? in.filteredCount : in.imageCount;
        return std::to_string(*in.selectedFilteredPosition + 1) + " / " + std::to_string(total);
    }
    if (in.multiSelectionCount >= 2) return std::to_string(in.multiSelectionCount) + " selected";
    if (in.filterActive) return std::to_string(in.filteredCount) + " / " + std::to_string(in.imageCount);
    return std::to_string(in.imageCount);
}

ClickAction singleClickAction(bool ctrl, bool shift) {
    if (ctrl) return ClickAction::toggle;
    if (shift) return ClickAction::range;
    return ClickAction::select;
}

bool isClipboardPhoto(const fs::path& file) {
    const std::string name = file.filename().string();
    // The name is empty for a path that ends in a slash.
    if (name.empty() || name.front() == '.') return false;
    if (LibraryFileOps::reservedNames().count(name)) return false;
    if (!mediaKindOf(file)) return false;
    // Anything but a regular file (a folder, a FIFO that would block a copy
    // forever, a socket or a device) is left out; a status that cannot be
    // read excludes nothing.
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes and a link to a folder does
    // not.
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    return true;
}

std::vector<fs::path> clipboardPhotos(const std::vector<fs::path>& files) {
    std::vector<fs::path> out;
    for (const auto& f : files)
        if (isClipboardPhoto(f)) out.push_back(f);
    return out;
}

std::string countedTitle(const std::string& single, const std::string& counted, std::size_t n) {
    if (n < 2) return single;
    std::string out = counted;
    const auto at = out.find("%lld");
    // The 4 is the length of the placeholder. Only its first occurrence is replaced, and a text
    // without one comes back unchanged.
    if (at != std::string::npos) out.replace(at, 4, std::to_string(n));
    return out;
}

std::vector<fs::path> sameLevelFolders(const std::optional<fs::path>& current, const std::vector<fs::path>& sources,
                                       const std::function<std::vector<fs::path>(const fs::path&)>& list) {
    if (!current) return {};
    const std::string parent = current->parent_path().string();
    bool inside = false;
    for (const auto& source : sources) {
        const std::string s = source.string();
        // The added slash makes the prefix end at a folder boundary: with the source /a/pics, the
        // parent /a/pics/x is inside and /a/pics2 is not. A current folder that is itself the
        // source has the parent /a, which does not match that source.
        if (parent == s || parent.rfind(s + "/", 0) == 0) {
            inside = true;
            break;
        }
    }
    if (!inside) return {};
    std::vector<fs::path> out;
    for (auto& folder : list(current->parent_path()))
        if (folder.string() != current->string()) out.push_back(std::move(folder));
    return out;
}

// Expects the extension in lower case and without a dot.
bool isJpegExtension(const std::string& ext) { return ext == "jpg" || ext == "jpeg"; }

std::optional<std::string> recipeMenuNotice(bool hasOwnRecipes, const std::optional<MatchContext>& context) {
    if (!hasOwnRecipes) return std::string("No recipes yet");
    // Without a context there is no single photo to judge, so the rows are listed. The extension
    // decides the text first: a file that is not a JPEG gets the JPEG notice even when its
    // metadata is missing too.
    if (context && (!isJpegExtension(context->ext) || !context->hasMetadata))
        return std::string(isJpegExtension(context->ext) ? "No camera settings in this photo" : "Recipes only accept JPEGs");
    return std::nullopt;
}

std::string brandDisplayName(const std::string& brand) {
    if (brand == "fujifilm") return "Fujifilm";
    if (brand == "ricoh") return "Ricoh";
    if (brand.empty()) return brand;
    std::string out = brand;
    // The cast to unsigned char is needed because toupper and tolower are undefined for negative
    // char values, which bytes outside ASCII can be. "SONY" becomes "Sony".
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    for (std::size_t i = 1; i < out.size(); ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

RecipeRow recipeRow(const Recipe& recipe, std::size_t targetCount, const std::optional<MatchContext>& context,
                    const std::optional<PhotoValidationFailure>& failure) {
    // A failure only counts where there was something to validate.
    const bool validated = context && context->hasMetadata;
    const std::optional<PhotoValidationFailure> f = validated ? failure : std::nullopt;
    // Counts the photos about to be added: 7 in the recipe and 3 targets make 10 and fit, while 8
    // and 3 make 11 and count as full.
    const bool full = static_cast<std::int64_t>(targetCount) + recipe.photoCount > kRecipePhotoLimit;
    RecipeRow row;
    // A full recipe can still be matched; it then shows the badge but is not enabled.
    row.matched = context && isJpegExtension(context->ext) && context->hasMetadata && !f;
    row.title = recipe.name + " (" + std::to_string(recipe.photoCount) + "/" + std::to_string(kRecipePhotoLimit) + ")";
    row.symbol = row.matched ? "checkmark.circle.fill" : "photo";
    row.enabled = !f && !full;
    // Being full takes precedence over a validation failure in the tooltip, though either one
    // disables the row.
    if (full) {
        row.help = "Full \xE2\x80\x94 " + std::to_string(recipe.photoCount) + " of " + std::to_string(kRecipePhotoLimit) + " photos";
    } else if (f) {
        switch (f->kind) {
        case PhotoValidationFailure::Kind::wrongBrand:
            row.help = "Photo is " + f->photoMake + ", recipe is for " + brandDisplayName(f->recipeBrand);
            break;
        case PhotoValidationFailure::Kind::settingsMismatch: {
            row.help = "Settings differ: ";
            // Lists at most two labels, so five mismatches read as two labels and "(+3 more)".
            for (std::size_t i = 0; i < f->mismatches.size() && i < 2; ++i) row.help += (i ? ", " : "") + f->mismatches[i].label;
            if (f->mismatches.size() > 2) row.help += " (+" + std::to_string(f->mismatches.size() - 2) + " more)";
            break;
        }
        case PhotoValidationFailure::Kind::unsupportedFormat: row.help = "Not a JPEG"; break;
        case PhotoValidationFailure::Kind::missingCameraMetadata: row.help = "No camera settings in this photo"; break;
        }
    }
    return row;
}

std::string deleteFolderSubtitle(const std::string& folderName, std::int64_t photoCount) {
    std::string count = photoCount == 0 ? "no photos" : photoCount == 1 ? "1 photo" : std::to_string(photoCount) + " photos";
    return folderName + " \xC2\xB7 " + count;
}

std::string formatTime(double seconds) {
    // Tested before the cast below, since converting NaN or an infinity to an integer is
    // undefined.
    if (!std::isfinite(seconds) || seconds < 0) return "00:00";
    const auto s = static_cast<long long>(seconds); // toward zero; -0 gives 0
    char buf[32];
    // Two digits are a minimum: 3725 seconds give "62:05", and 6000 give "100:00".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
    return buf;
}

} // namespace zarid::gallery
