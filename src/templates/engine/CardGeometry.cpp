/*
 * Works out which image fills each photo cell and where settings panels start and end on a card.
 * The panel functions share one chain: settingsColumns() builds the two columns, tallerColumn()
 * measures them, and each layout adds its own fixed allowance. Photos without Fujifilm or Ricoh
 * settings have no columns, and each layout then falls back to its panel-less form.
 */
#include "templates/engine/CardGeometry.hpp"

#include <algorithm>

namespace zarid::CardGeometry {

namespace {

const CardImage& orElse(const CardImage& own, const CardImage& before) { return own.isNull() ? before : own; }

} // namespace

std::array<CardImage, 4> cellImages(const CardImage& photo, const CardImage& slot2, const CardImage& slot3,
                                    const CardImage& slot4) {
    std::array<CardImage, 4> cells;
    cells[0] = photo;
    // Each empty slot takes the cell before it, already filled in, so gaps cascade. With only slot
    // 3 set, the cells show photo, photo, slot 3, slot 3. The assignments must stay in this order.
    cells[1] = orElse(slot2, cells[0]);
    cells[2] = orElse(slot3, cells[1]);
    cells[3] = orElse(slot4, cells[2]);
    return cells;
}

std::array<CardImage, 3> threePhotoImages(const CardImage& photo, const CardImage& slot2, const CardImage& slot3) {
    std::array<CardImage, 3> photos;
    photos[0] = photo;
    photos[1] = orElse(slot2, photos[0]);
    photos[2] = orElse(slot3, photos[1]);
    return photos;
}

std::optional<TemplateDetailsSection::Columns> settingsColumns(const std::optional<ImageMetadata>& metadata) {
    if (!metadata) return std::nullopt;
    // The exposure bias reaches only the Fujifilm builder; the Ricoh list has no row for it.
    return TemplateDetailsSection::columns(metadata, metadata->exposureBias);
}

double tallerColumn(const TemplateDetailsSection::Columns& columns) {
    return std::max(TemplateDetailsSection::columnHeight(columns.first),
                    TemplateDetailsSection::columnHeight(columns.second));
}

std::optional<SettingsBox> settingsBox(const std::optional<ImageMetadata>& metadata) {
    auto columns = settingsColumns(metadata);
    if (!columns) return std::nullopt;
    SettingsBox box;
    // Measured before the columns are moved into the box. For Fujifilm the box is 353.37 + 41 + 60
    // = 454.37 high.
    box.height = tallerColumn(*columns) + 41 + 60;
    // The bottom edge is fixed, so a longer list pushes the top upwards, and photoBottom() follows
    // it.
    box.top = kSettingsBoxBottom - box.height;
    box.columns = std::move(*columns);
    return box;
}

double photoBottom(const std::optional<SettingsBox>& box) { return box ? box->top : kSettingsBoxBottom; }

double tallStorySplit(const std::optional<TemplateDetailsSection::Columns>& columns) {
    if (!columns) return kTallStoryPanelBottom;
    // The split rises as the columns grow; without columns it rests on the panel bottom itself.
    return kTallStoryPanelBottom - (tallerColumn(*columns) + 96);
}

WideStoryLayout wideStoryLayout(const std::optional<TemplateDetailsSection::Columns>& columns) {
    WideStoryLayout layout;
    // Returns the defaults of WideStoryLayout untouched when there is no panel to place.
    if (!columns) return layout;
    layout.columnHeight = tallerColumn(*columns);
    layout.panelBottom = kWideStoryPanelTop + *layout.columnHeight + 96;
    // The watermark sits 40 below the panel but never above 1715: a panel ending at 1600 gives
    // 1715, one ending at 1700 gives 1740.
    layout.watermarkY = std::max(*layout.panelBottom + 40, 1715.0);
    return layout;
}

} // namespace zarid::CardGeometry
