#pragma once
// Geometry that cards derive from their inputs before anything is drawn:
// which photo fills which frame of the multi-photo cards, and where the
// settings boxes and panels sit for a photo's maker-note settings. Pure
// functions, tested without painting; lengths keep their fractions.
#include <array>
#include <optional>

#include "metadata/ImageMetadata.hpp"
#include "templates/TemplateDetailsSection.hpp"
#include "templates/engine/CardImage.hpp"

namespace zarid::CardGeometry {

// The four cells of a 2 × 2 grid in cell order (top left, top right, bottom
// left, bottom right): the photo first, then each slot's own image or, when
// the slot is empty, the image of the cell before it.
std::array<CardImage, 4> cellImages(const CardImage& photo, const CardImage& slot2, const CardImage& slot3,
                                    const CardImage& slot4);

// The large, upper small and lower small photos of the three-photo
// full-settings card: the photo, slot 2 or the photo, slot 3 or the second.
std::array<CardImage, 3> threePhotoImages(const CardImage& photo, const CardImage& slot2, const CardImage& slot3);

// The settings columns of a photo (its own exposure bias in the exposure
// row); nothing without Fujifilm or Ricoh settings.
std::optional<TemplateDetailsSection::Columns> settingsColumns(const std::optional<ImageMetadata>& metadata);

// The taller of the two columns' estimated heights.
double tallerColumn(const TemplateDetailsSection::Columns& columns);

// The settings box under the photo of the single-photo settings card: it
// ends at y 1251 and grows upwards over the photo by the taller column
// plus 41 above and 60 below.
struct SettingsBox {
    double top = 0;
    double height = 0;
    TemplateDetailsSection::Columns columns;
};
inline constexpr double kSettingsBoxBottom = 1251;
std::optional<SettingsBox> settingsBox(const std::optional<ImageMetadata>& metadata);
// The photo's bottom edge above the box (1251 without a box).
double photoBottom(const std::optional<SettingsBox>& box);

// The story card with the tall photo: the y where its settings panel
// begins, 1740 − (taller column + 96), or 1740 without settings.
inline constexpr double kTallStoryPanelBottom = 1740;
double tallStorySplit(const std::optional<TemplateDetailsSection::Columns>& columns);

// The story card with the wide photo: the settings panel from y 1219 down to
// B = 1219 + H + 96 (H the taller column), and the watermark line's y W,
// 40 below the panel but never above 1715.
struct WideStoryLayout {
    std::optional<double> columnHeight; // H
    std::optional<double> panelBottom;  // B
    double watermarkY = 1715;           // W
};
inline constexpr double kWideStoryPanelTop = 1219;
WideStoryLayout wideStoryLayout(const std::optional<TemplateDetailsSection::Columns>& columns);

} // namespace zarid::CardGeometry
