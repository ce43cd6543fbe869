#pragma once
// Which camera body a USB device is: a body of the camera catalogue, a
// Fujifilm body the catalogue does not know, or a device Zarid does not
// support. Decided from the vendor id, the product id and the device's name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bodies/CameraModel.hpp"

namespace zarid::USBVendorMap {

inline constexpr std::uint16_t kFujifilmVendorID = 0x04CB;

struct Known {
    CameraModel model;
    bool operator==(const Known&) const = default;
};
struct UnknownFujifilm {
    std::string name;
    bool operator==(const UnknownFujifilm&) const = default;
};
struct Unsupported {
    bool operator==(const Unsupported&) const = default;
};
using MatchResult = std::variant<Known, UnknownFujifilm, Unsupported>;

struct NameFragment {
    std::string_view fragment; // upper case
    std::string_view modelID;
};

// The rows tried in order against the upper-cased device name; a longer
// fragment stands before any shorter one it contains.
std::span<const NameFragment> nameFragments();

// Whether `fragment` occurs in `upperName` ending at the end of the name or
// before a character that is neither a letter nor a digit.
bool containsFragment(std::string_view upperName, std::string_view fragment);

// Ids of 0 are passed as absent by the caller.
MatchResult match(std::optional<std::uint16_t> vendorID, std::optional<std::uint16_t> productID,
                  const std::optional<std::string>& name);

} // namespace zarid::USBVendorMap
