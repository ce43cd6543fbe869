/*
 * Identifies a camera body by trying the product id, then the device name, then the vendor id
 * alone. Both tables hold model ids, and a row counts only if CameraModel::find knows its id;
 * otherwise the search goes on. The name is upper-cased once before the scan, since the fragments
 * are compared byte by byte.
 */
#include "camera/USBVendorMap.hpp"

#include <array>

#include "camera/UnicodeText.hpp"

namespace zarid::USBVendorMap {

namespace {

// Order matters where a space follows the shorter name: "X-T30" also matches "X-T30 II", so the
// longer row has to come first.
constexpr std::array<NameFragment, 29> kFragments = {{
    {"X100VI", "fujifilm-x100vi"},   {"X100V", "fujifilm-x100v"},     {"X100F", "fujifilm-x100f"},
    {"X-T30 III", "fujifilm-x-t30iii"},
    {"X-T30 II", "fujifilm-x-t30ii"}, {"X-T30II", "fujifilm-x-t30ii"}, {"X-T30", "fujifilm-x-t30"},
    {"X-T50", "fujifilm-x-t50"},     {"X-T5", "fujifilm-x-t5"},       {"X-T4", "fujifilm-x-t4"},
    {"X-T3", "fujifilm-x-t3"},       {"X-T20", "fujifilm-x-t20"},     {"X-T2", "fujifilm-x-t2"},
    {"X-T1", "fujifilm-x-t1"},       {"X-H2S", "fujifilm-x-h2s"},     {"X-H2", "fujifilm-x-h2"},
    {"X-H1", "fujifilm-x-h1"},       {"X-S20", "fujifilm-x-s20"},     {"X-S10", "fujifilm-x-s10"},
    {"X-PRO3", "fujifilm-x-pro3"},   {"X-PRO2", "fujifilm-x-pro2"},   {"X-PRO1", "fujifilm-x-pro1"},
    {"X-M5", "fujifilm-x-m5"},       {"X-E5", "fujifilm-x-e5"},       {"X-E4", "fujifilm-x-e4"},
    {"X-E3", "fujifilm-x-e3"},       {"X-E2S", "fujifilm-x-e2s"},     {"X-E2", "fujifilm-x-e2"},
    {"X-E1", "fujifilm-x-e1"},
}};

struct ProductRow {
    std::uint16_t productID;
    std::string_view modelID;
};
constexpr std::array<ProductRow, 1> kProducts = {{{0x02D0, "fujifilm-x100vi"}}};

// The code point that starts at `offset`, or nothing at the end of the text.
std::optional<char32_t> codePointAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return std::nullopt;
    // Four bytes hold the longest UTF-8 sequence. They may also take in later characters, so just
    // the first code point of the result is used.
    const std::u16string units = unicode::toUtf16(text.substr(offset, 4));
    if (units.empty()) return std::nullopt;
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (units[0] >= 0xD800 && units[0] <= 0xDBFF && units.size() > 1)
        return static_cast<char32_t>(0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00));
    return static_cast<char32_t>(units[0]);
}

} // namespace

std::span<const NameFragment> nameFragments() { return kFragments; }

bool containsFragment(std::string_view upperName, std::string_view fragment) {
    // An empty fragment would otherwise be found at offset 0 of any name.
    if (fragment.empty()) return false;
    // A rejected hit does not end the search: in "X-T30 X-T3", the fragment "X-T3" fails before
    // the 0 and then matches at the end.
    for (std::size_t at = upperName.find(fragment); at != std::string_view::npos;
         at = upperName.find(fragment, at + 1)) {
        const auto next = codePointAt(upperName, at + fragment.size());
        if (!next || !unicode::isLetterOrDigit(*next)) return true;
    }
    return false;
}

MatchResult match(std::optional<std::uint16_t> vendorID, std::optional<std::uint16_t> productID,
                  const std::optional<std::string>& name) {
    // An absent vendor id compares unequal here, so product ids are looked up only under the
    // Fujifilm vendor id.
    if (vendorID == kFujifilmVendorID && productID) {
        for (const ProductRow& row : kProducts) {
            if (row.productID != *productID) continue;
            if (const CameraModel* model = CameraModel::find(row.modelID)) return Known{*model};
        }
    }
    // The name is tried whatever the vendor id was, so a device without one can still be
    // recognised. An absent name becomes empty and skips the scan.
    const std::string upper = unicode::upperCased(name.value_or(std::string()));
    if (!upper.empty()) {
        for (const NameFragment& row : kFragments) {
            if (!containsFragment(upper, row.fragment)) continue;
            if (const CameraModel* model = CameraModel::find(row.modelID)) return Known{*model};
        }
    }
    if (vendorID == kFujifilmVendorID) return UnknownFujifilm{name.value_or("Fujifilm camera")};
    return Unsupported{};
}

} // namespace zarid::USBVendorMap
