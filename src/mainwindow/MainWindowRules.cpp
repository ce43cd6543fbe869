/*
 * Turns plain values into column widths, drag results, photo lists and a start mode, keeping
 * nothing between calls. A computed LibraryColumns carries both raw shares and drawn widths; the
 * drag functions read the raw shares and return fractions fit for the next compute call. The
 * remaining functions stand alone.
 */
#include "mainwindow/MainWindowRules.hpp"

#include <algorithm>

namespace zarid::mainwindow {

LibraryColumns LibraryColumns::compute(double width, bool showNavigator, bool showPreview, double navigatorFraction,
                                       double previewFraction) {
    LibraryColumns c;
    c.showsNavigator = showNavigator;
    c.showsPreview = showPreview;
    const int dividers = (showNavigator ? 1 : 0) + (showPreview ? 1 : 0);
    // With both side columns shown, width 1254 leaves 1254 - 54 = 1200; fractions 1/6 and 1/3 then
    // give 200 and 400, and the gallery gets 600.
    c.available = width - kDividerWidth * dividers;
    c.navigatorShare = showNavigator ? navigatorFraction * c.available : 0;
    c.previewShare = showPreview ? previewFraction * c.available : 0;
    const double galleryShare = c.available - c.navigatorShare - c.previewShare;
    c.navigator = showNavigator ? std::max(c.navigatorShare, kNavigatorMinimum) : 0;
    c.preview = showPreview ? std::max(c.previewShare, kPreviewMinimum) : 0;
    c.gallery = std::max(galleryShare, kGalleryMinimum);
    return c;
}

double LibraryColumns::navigatorFractionAfterDrag(double translation) const {
    if (!(available > 0)) return kNavigatorDefaultShare;
    // The minimum applies in points before the division and the cap after it, so the cap wins:
    // with 200 available, 120 / 200 = 0.6 becomes 0.4.
    return std::min(std::max(navigatorShare + translation, kNavigatorMinimum) / available, kNavigatorLargestShare);
}

double LibraryColumns::previewFractionAfterDrag(double translation) const {
    if (!(available > 0)) return kPreviewDefaultShare;
    // A positive translation shrinks the preview: share 400 of 1200 dragged by 100 gives 300 /
    // 1200 = 0.25.
    return std::min(std::max(previewShare - translation, kPreviewMinimum) / available, kPreviewLargestShare);
}

std::vector<std::filesystem::path> followingPhotoURLs(const std::vector<std::filesystem::path>& filtered,
                                                      const std::filesystem::path& open, std::size_t count) {
    std::vector<std::filesystem::path> out;
    const auto it = std::find(filtered.begin(), filtered.end(), open);
    if (it == filtered.end()) return out;
    const std::size_t n = filtered.size();
    const std::size_t at = static_cast<std::size_t>(it - filtered.begin());
    // Stopping at n - 1 steps keeps the walk from coming round to the open photo: four photos,
    // open at 2, give 3, 0, 1.
    for (std::size_t step = 1; step < n && out.size() < count; ++step) out.push_back(filtered[(at + step) % n]);
    return out;
}

ViewMode initialViewMode(const std::optional<std::string>& lastBrowseTab) {
    return lastBrowseTab && *lastBrowseTab == "library" ? ViewMode::library : ViewMode::recipes;
}

} // namespace zarid::mainwindow
