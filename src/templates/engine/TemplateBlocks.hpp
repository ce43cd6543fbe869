#pragma once
// The shared pieces of cards, as scene nodes: the card fonts, the photo
// element, the wordmark, the post scaffold, the film-roll strip and the
// details column. Placement is in design points of the card's canvas.
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

#include "templates/TemplateDetailsSection.hpp"
#include "templates/TemplateRecipeMatch.hpp"
#include "templates/TemplateTheme.hpp"
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid::TemplateBlocks {

// The card fonts ("Inter-Regular", "Inter-SemiBold", "JetBrainsMono-Regular").
QFont interSemiBold38();
QFont interSemiBold28();
QFont interRegular20();
QFont jetBrainsMono17();

// A frame of `size` whose centre sits at `centre`.
QRectF centredAt(QPointF centre, QSizeF size);

// One text element: `text` laid out in `frame` with `style`, as a node.
CardNode textNode(const QString& text, const QRectF& frame, const CardTextStyle& style, const QString& role = {});
// The same turned −90° about its frame's centre (reads bottom to top).
CardNode turnedTextNode(const QString& text, const QRectF& frame, const CardTextStyle& style,
                        const QString& role = {});
// A single-line style: `font`, `color`, cut with "…" at the frame.
CardTextStyle lineStyle(const QFont& font, const QColor& color, CardTextAlign align = CardTextAlign::leading);

// A stack of lines without spacing, top-left at `topLeft`: each line at its
// natural width (`width` 0), or wrapped within `width` and aligned in it.
CardNode lineStack(const std::vector<std::string>& lines, QPointF topLeft, const QColor& color, const QString& role,
                   double width = 0, CardTextAlign align = CardTextAlign::leading);

// The recipe's name (Inter-SemiBold 38) and its one-line made-by line
// (JetBrainsMono 17, capitals), each cut with "…" at its frame.
CardNode recipeNameLine(const TemplateRecipeMatch& match, const QRectF& frame, const QColor& color);
CardNode madeByLine(const TemplateRecipeMatch& match, const QRectF& frame, const QColor& color);

// The two watermark lines at y: "MADE WITH ZARID APP" (206 × 22, leading)
// with its left edge at `madeWithX`, the web address (342 × 22, trailing)
// with its left edge at `webX`.
void addWatermarks(std::vector<CardNode>& nodes, double y, double madeWithX, double webX, const QColor& color);

// A match's description trimmed of white space and line breaks at both
// ends; empty when there is none.
QString trimmedDescription(const TemplateRecipeMatch& match);
inline constexpr char kRecipeDescriptionCaption[] = "RECIPE DESCRIPTION";
// A description's text style: Inter-Regular 20 in #888888, in `mode`.
CardTextStyle descriptionStyle(CardTextMode mode);

// The wordmark "zlogo-wordmark" fitted into `frame` in `color`.
CardNode logo(const QRectF& frame, const QColor& color);

// The post scaffold: theme background, the photo in 792 × 1185 at (144, 50)
// and the turned wordmark (also the whole of Layout 10).
CardScene scaffold(const CardInputs& inputs);

// The story scaffold: theme background, the photo in 984 × 1472 centred at
// (540, 960) and the wordmark at the top right (the story card of the
// templates without a story design of their own).
CardScene storyScaffold(const CardInputs& inputs);
// The story photo box and wordmark that Stories 1 and 2 share with it.
inline constexpr QPointF kStoryWordmarkCentre{782.5, 33.5};

// The film-roll strip of the caption, a 342.973 × 270 box whose top-left
// sits at `topLeft`, scaled by `scale` about that corner.
CardNode filmRoll(const TemplateRecipeMatch& match, QPointF topLeft, double scale = 1);
inline constexpr double kFilmRollWidth = 342.973;
inline constexpr double kFilmRollHeight = 270;

// The wordmark turned −90° with its frame's centre at `centre` (485 × 67).
CardNode turnedLogo(QPointF centre, const QColor& color);

// The theme background over the whole canvas.
CardNode background(const QSizeF& canvas, const QColor& color);

// A details column (385 wide, height following its content) with its
// top-left at `topLeft`; `height` receives the laid-out height.
CardNode detailsColumn(const std::vector<TemplateDetailsSection>& sections, TemplateTheme theme, QPointF topLeft,
                       double* height = nullptr);
inline constexpr double kDetailsColumnWidth = 385;

// A settings panel of the story cards: `panel` filled with `fill`, the two
// columns side by side 87 apart, 44 in from the panel's left edge, the pair
// centred vertically in the panel.
void addSettingsPanel(std::vector<CardNode>& nodes, const TemplateDetailsSection::Columns& columns,
                      TemplateTheme theme, const QRectF& panel, const QColor& fill);

// A card of `canvas` size holding only the theme background.
CardScene blankCard(QSizeF canvas, const QColor& background);

// The dark accent block behind part of the photo (black, #EEEEEE on dark,
// black on yellow), named `role`: Stories 3 and 4 and Layout 6.
CardNode accentBlock(const QRectF& frame, TemplateTheme theme, const QString& role);

// The blocks Stories 3 and 4 share. The settings panel in its themed fill
// (#232323, white on dark), when the photo has settings columns.
void addStorySettingsPanel(std::vector<CardNode>& nodes,
                           const std::optional<TemplateDetailsSection::Columns>& columns, TemplateTheme theme,
                           const QRectF& panel);
// The colour of the "RECIPE DESCRIPTION" caption.
QColor storyCaptionColor(TemplateTheme theme);
// The recipe's name with its top-left at `topLeft` and its made-by line
// 54 below it.
void addStoryTitle(std::vector<CardNode>& nodes, const TemplateRecipeMatch& match, QPointF topLeft,
                   const QColor& color);
// The watermarks at `watermarkY` and the wordmark at the top right.
void addStoryFoot(std::vector<CardNode>& nodes, double watermarkY, const QColor& textColor, const QColor& logoTint);

// The blocks Layouts 2 to 4 share. A photo element named `role`.
CardNode namedPhoto(const QRectF& frame, const CardImage& image, const QString& role);
// The made-by lines wrapped within 268, top-left at `topLeft`.
CardNode creditStack(const TemplateRecipeMatch& match, QPointF topLeft, const QColor& color,
                     CardTextAlign align = CardTextAlign::leading);
// One JetBrainsMono 17 line of `size` turned −90° about `centre`.
CardNode turnedMonoLine(const QString& text, QPointF centre, QSizeF size, const QColor& color, CardTextAlign align,
                        const QString& role);

} // namespace zarid::TemplateBlocks
