/*
 * Decides how a tap changes the picked photos and words the picker's labels. The functions keep no
 * picker state: the caller passes the present order or progress in and stores what comes back.
 */
#include "recipes/views/LibraryPhotoPicking.hpp"

#include <algorithm>

namespace zarid::LibraryPhotoPicking {

const std::set<std::string, std::less<>>& recipePhotoExtensions() {
    static const std::set<std::string, std::less<>> extensions = {"jpg", "jpeg", "heic", "heif", "png"};
    return extensions;
}

// Works on a copy, so `order` itself stays as it was. In numbered mode, tapping "b" in {a, b, c}
// gives {a, c}, and c's number drops from 3 to 2.
std::vector<std::string> togglePick(const std::vector<std::string>& order, const std::string& photo,
                                    const SelectionMode& mode) {
    if (mode.kind == SelectionMode::Kind::singleHighlight) {
        if (!order.empty() && order.front() == photo) return {};
        return {photo};
    }
    auto next = order;
    const auto at = std::find(next.begin(), next.end(), photo);
    if (at != next.end()) {
        next.erase(at);
        return next;
    }
    // At the limit the tap changes nothing: with maxSelection 2 and two picks, a third photo gives
    // the same order back. A limit of 0 or below admits no photo.
    if (mode.maxSelection >= 0 && static_cast<int>(next.size()) < mode.maxSelection) next.push_back(photo);
    return next;
}

std::optional<std::size_t> pickNumber(const std::vector<std::string>& order, std::string_view photo) {
    const auto at = std::find(order.begin(), order.end(), photo);
    if (at == order.end()) return std::nullopt;
    // The number comes from the position, so none is stored that a removal would have to correct.
    return static_cast<std::size_t>(at - order.begin()) + 1;
}

std::string confirmButtonTitle(const std::optional<SubmitProgress>& progress, const std::string& label) {
    if (!progress) return label;
    return "Uploading " + std::to_string(progress->uploaded) + "/" + std::to_string(progress->total) + "\u2026";
}

std::string pickAccessibilityLabel(std::string_view fileName, std::optional<std::size_t> number, const SelectionMode& mode) {
    std::string label = (number ? "Deselect " : "Select ") + std::string(fileName);
    if (number && mode.kind == SelectionMode::Kind::multiNumbered) label += ", position " + std::to_string(*number);
    return label;
}

std::string folderRowAccessibilityLabel(std::string_view name, std::optional<int> photoCount) {
    std::string label = "Open folder " + std::string(name);
    if (photoCount && *photoCount > 0) label += ", " + std::to_string(*photoCount) + " photo" + (*photoCount == 1 ? "" : "s");
    return label;
}

} // namespace zarid::LibraryPhotoPicking
