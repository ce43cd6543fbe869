#pragma once
// The full-settings grid as scene nodes: rows of orange group headers and
// tiles (icon, grey label, value chip), measured with the card text metrics.
//
// - A row is a run of its elements 20 apart, each centred vertically on the
//   row; a tile is its icon (26.667 square), label and chip 5 apart.
// - Headers and chips keep their natural size. When a row is wider than it
//   may be, the labels give way: the room left beside headers, icons and
//   chips is shared out (short labels keep their width, the long ones share
//   the rest), and each label shrinks down to 70 % and is then cut with "…".
// - The area stacks its rows leading-aligned, 22 apart; a row without
//   elements takes no place and adds no spacing.
#include <QPointF>
#include <QString>

#include <vector>

#include "templates/FullSettingsGrid.hpp"
#include "templates/TemplateTheme.hpp"
#include "templates/engine/CardScene.hpp"

namespace zarid::FullSettingsGridView {

inline constexpr double kIconBox = 26.667;
// A system symbol is drawn at the size of Inter-Regular 20, centred in the
// icon box; an asset icon fits the whole box.
inline constexpr double kSymbolSize = 20;
inline constexpr double kTileSpacing = 5;
inline constexpr double kElementSpacing = 20;
inline constexpr double kRowSpacing = 22;
inline constexpr double kChipPaddingX = 8.333;
inline constexpr double kChipPaddingY = 3.333;
inline constexpr double kChipRadius = 3.333;
inline constexpr double kChipOutline = 1.667;
inline constexpr double kLabelMinimumScale = 0.7;
inline constexpr double kAreaMaxWidth = 912;

// The value chip: `text` upper-cased in JetBrains Mono 16.67 on a white
// rounded box (white theme) or in an outlined one (dark, yellow), its
// top-left at the origin; the group's `rect` is the padded box.
CardNode valueChip(const QString& text, TemplateTheme theme);

// One row laid out within `maxWidth`, its top-left at the origin; the
// group's `rect` is the row's size.
CardNode row(const FullSettingsRow& row, TemplateTheme theme, double maxWidth = kAreaMaxWidth);

// The rows stacked 22 apart with the stack's top-left at `topLeft`; the
// group's `rect` is the stack's size (empty rows skipped).
CardNode area(const std::vector<FullSettingsRow>& rows, TemplateTheme theme, QPointF topLeft,
              double maxWidth = kAreaMaxWidth);

} // namespace zarid::FullSettingsGridView
