#pragma once
// The library photo picker's rules as values: the extensions it offers for
// recipe photos, how taps change the pick order in its two modes, and its
// texts.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zarid::LibraryPhotoPicking {

// "jpg", "jpeg", "heic", "heif", "png".
const std::set<std::string, std::less<>>& recipePhotoExtensions();

struct SelectionMode {
    enum class Kind { multiNumbered, singleHighlight };
    Kind kind = Kind::multiNumbered;
    int maxSelection = 0;               // multiNumbered
    std::optional<std::string> current; // singleHighlight: the photo highlighted at first

    static SelectionMode multiNumbered(int max) { return {Kind::multiNumbered, max, std::nullopt}; }
    static SelectionMode singleHighlight(std::optional<std::string> current) {
        return {Kind::singleHighlight, 0, std::move(current)};
    }
};

// The pick order after a tap on `photo`: a picked photo is removed (those
// after it move up); another is added within the limit (single highlight:
// replaces the pick, or clears it when tapped again).
std::vector<std::string> togglePick(const std::vector<std::string>& order, const std::string& photo,
                                    const SelectionMode& mode);
// The photo's number in the pick order (1 based), nothing when not picked.
std::optional<std::size_t> pickNumber(const std::vector<std::string>& order, std::string_view photo);

struct SubmitProgress {
    int uploaded = 0;
    int total = 0;
};
// "Uploading 0/3…" while submitting, else the caller's label for the count.
std::string confirmButtonTitle(const std::optional<SubmitProgress>& progress, const std::string& label);
// "Select IMG_1.jpg", "Deselect IMG_1.jpg, position 2" (numbered mode only).
std::string pickAccessibilityLabel(std::string_view fileName, std::optional<std::size_t> number, const SelectionMode& mode);
// "Open folder Trips, 2 photos", "Open folder Trips".
std::string folderRowAccessibilityLabel(std::string_view name, std::optional<int> photoCount);

} // namespace zarid::LibraryPhotoPicking
