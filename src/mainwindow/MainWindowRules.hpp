#pragma once
// The main window's pure rules: the library row's column widths and divider
// drags, the apply result text, the add-to-recipe texts, the photos that
// follow the open one in the template slots, and the mode shown at launch.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/handlers/DialogState.hpp"
#include "mainwindow/handlers/ViewMode.hpp"

namespace zarid::mainwindow {

// ---- Library row ----
struct LibraryColumns {
    static constexpr double kDividerWidth = 27;
    static constexpr double kNavigatorMinimum = 120;
    static constexpr double kNavigatorLargestShare = 0.4;
    static constexpr double kGalleryMinimum = 200;
    static constexpr double kPreviewMinimum = 200;
    static constexpr double kPreviewLargestShare = 0.6;
    static constexpr double kNavigatorDefaultShare = 1.0 / 6.0;
    static constexpr double kPreviewDefaultShare = 1.0 / 3.0;

    bool showsNavigator = true;
    bool showsPreview = true;
    double available = 0;      // A: the area less the shown dividers
    double navigatorShare = 0; // N before the minimum
    double previewShare = 0;   // P before the minimum
    double navigator = 0;      // drawn widths (minimums applied); 0 when hidden
    double gallery = 0;
    double preview = 0;

    static LibraryColumns compute(double width, bool showNavigator, bool showPreview, double navigatorFraction,
                                  double previewFraction);
    // New shares for a drag of `translation` points on the current layout.
    double navigatorFractionAfterDrag(double translation) const;
    double previewFractionAfterDrag(double translation) const;
};


// ---- Template slots ----
// The `count` photos after `open` in the filtered listing, wrapping, never
// the open photo itself; empty when the open photo is not listed.
std::vector<std::filesystem::path> followingPhotoURLs(const std::vector<std::filesystem::path>& filtered,
                                                      const std::filesystem::path& open, std::size_t count);

// ---- Launch ----
// "library" opens the library; anything else, nothing stored included, the recipes.
ViewMode initialViewMode(const std::optional<std::string>& lastBrowseTab);

} // namespace zarid::mainwindow
