#pragma once
// Titled lists of camera settings that cards print, built from a photo's
// Fujifilm or Ricoh maker-note settings. The builders decide content and
// order only; the details column draws them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "metadata/FujifilmSettings.hpp"
#include "metadata/ImageMetadata.hpp"
#include "metadata/RicohSettings.hpp"

namespace zarid {

// An application asset ("zicon-…") or a system symbol name; both resolve
// through the icon table.
struct TemplateDetailsIcon {
    enum class Kind { asset, system };
    Kind kind = Kind::asset;
    std::string name;

    static TemplateDetailsIcon asset(std::string name) { return {Kind::asset, std::move(name)}; }
    static TemplateDetailsIcon system(std::string name) { return {Kind::system, std::move(name)}; }
    bool operator==(const TemplateDetailsIcon&) const = default;
};

struct TemplateDetailsRow {
    std::string label;
    TemplateDetailsIcon icon;
    std::optional<std::string> value; // absent when the photo does not carry it
    bool operator==(const TemplateDetailsRow&) const = default;
};

struct TemplateDetailsSection {
    std::string label;
    std::vector<TemplateDetailsRow> rows;
    bool operator==(const TemplateDetailsSection&) const = default;

    using Columns = std::pair<std::vector<TemplateDetailsSection>, std::vector<TemplateDetailsSection>>;

    // FILM, WHITE BALANCE, TONE, EXPOSURE: always fourteen rows.
    static std::vector<TemplateDetailsSection> fujifilm(const FujifilmSettings& settings,
                                                        const std::optional<std::string>& exposure);
    // IMAGE CONTROL, CORRECTIONS, WHITE BALANCE; some rows only when present.
    static std::vector<TemplateDetailsSection> ricoh(const RicohSettings& settings);
    // Fujifilm split after two sections, Ricoh after one; Fujifilm wins.
    static std::optional<Columns> columns(const std::optional<ImageMetadata>& metadata,
                                          const std::optional<std::string>& exposure);
    // The expected height of a details column of these sections, from the
    // row counts alone (design points).
    static double columnHeight(const std::vector<TemplateDetailsSection>& sections);

    static constexpr double kRowHeight = 26.67;
    static constexpr double kRowSpacing = 10;
    static constexpr double kHeadingBlock = 33.34;
    static constexpr double kSectionSpacing = 50;
};

} // namespace zarid
