#pragma once
// Text on cards, laid out once in design points and drawn under any scale.
// Layout runs QTextLayout with hinting off on a 96-dpi reference device, so a
// font of N pixels is N design points tall and glyph positions are the same
// at every scale: wraps, cuts and measured widths agree between a 200-pixel
// tile and the 2160-pixel export.
//
// Modes:
// - fixedFrame: the lines that fit the frame's height (at least one, at most
//   `lineLimit` when set); when text is left over, the last line is cut with "…".
// - widthOnly: wraps at the frame's width and grows downwards (no cut unless
//   `lineLimit` is set).
// - idealSize: one line per paragraph, never wrapped or cut; the block takes
//   its natural size.
// - shrinkToFit: like fixedFrame, but first shrinks the font (down to
//   `minimumScale`) until everything fits; then cuts.
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>

namespace zarid {

enum class CardTextMode { fixedFrame, widthOnly, idealSize, shrinkToFit };
enum class CardTextAlign { leading, center, trailing };

struct CardTextStyle {
    QFont font;            // pixel size = design points
    QColor color = Qt::black;
    CardTextMode mode = CardTextMode::fixedFrame;
    CardTextAlign align = CardTextAlign::leading;
    int lineLimit = 0;     // 0: no limit
    bool upperCase = false;
    bool tightLeading = false;
    double minimumScale = 1; // shrinkToFit's floor
    // Vertical placement inside a taller frame: centred (true) or at the top;
    // `bottomAligned` puts the last line on the frame's bottom edge instead.
    bool centerVertically = true;
    bool bottomAligned = false;
};

// A laid-out text block. Glyph positions are relative to `frame`'s top-left.
struct CardTextBlock {
    QRectF frame;                // where the block is placed (design points)
    QList<QGlyphRun> runs;
    QColor color;
    QSizeF contentSize;          // lines' natural width (widest) × their height
    int lineCount = 0;
    bool truncated = false;      // a cut with "…" happened
    double fontScale = 1;        // < 1 when shrinkToFit shrank the font
    // The ink box of the glyphs (relative to frame's top-left).
    QRectF inkBounds() const;
};

// Lays `text` out in `frame` (for widthOnly the frame's height is replaced by
// the content's; for idealSize its size). Any thread.
CardTextBlock layoutCardText(const QString& text, const CardTextStyle& style, const QRectF& frame);

// The uncut single-line width of `text` in `font`, in design points.
double cardTextWidth(const QString& text, const QFont& font);

// The font with hinting off, as every card text uses.
QFont cardFont(const QFont& font);

// The natural line height of a font (tight: without extra leading, 92 %).
double cardLineHeight(const QFont& font, bool tight);

} // namespace zarid
