/*
 * Turns a string and a style into positioned glyph runs: it breaks the text into lines, decides
 * how many of them stay, then places each one. layoutCardText drives this. It picks a strategy by
 * mode, gets Line records from wrapLines or fitLines, settles the frame's size and lays each kept
 * line out again on its own to take its glyphs. Breaking, measuring and drawing all use one
 * reference device and unhinted fonts, so a line is drawn at the width it was measured with.
 */
#include "templates/engine/CardText.hpp"

#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zarid {

namespace {

constexpr double kUnbounded = 1e7;

// A 96-dpi device: one pixel of font size is one design point.
const QImage& referenceDevice() {
    // 3780 dots per metre × 0.0254 is 96.01, which Qt rounds to 96 dpi, so a 15-point font
    // measures 20 pixels. The static is built once, even when several threads make the first call
    // together.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return device;
}

struct Line {
    QString text;     // the line's text (for cut lines, with "…")
    int start = 0;    // where it starts in the whole text
    double width = 0; // natural width
};

// Splits `text` into the lines that a frame of `width` gives (no limit).
std::vector<Line> wrapLines(const QString& text, const QFont& font, double width, bool wrap) {
    std::vector<Line> lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    // Maps positions within a paragraph back to the whole text, which fitLines needs to find where
    // a cut begins. The + 1 below counts the newline that split() removed: in "ab\ncd" the second
    // paragraph starts at 3.
    int offset = 0;
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font, &referenceDevice());
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            if (wrap) line.setLineWidth(std::max(width, 1.0));
            any = true;
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
            lines.push_back({piece, offset + line.textStart(), 0});
        }
        layout.endLayout();
        // A paragraph that yields no line still takes one up, so blank lines keep their height and
        // the result is never empty. fitLines relies on that when it indexes the last line.
        if (!any) lines.push_back({QString(), offset, 0});
        offset += int(paragraph.size()) + 1;
    }
    // Measured once trailing spaces are gone, because centred and trailing lines are placed by
    // this width.
    for (auto& l : lines) l.width = cardTextWidth(l.text, font);
    return lines;
}

// Returns the flattened text as it is when it fits on one line, and otherwise finds the cut by
// binary search. When not even one character fits, the result is a bare "…", whatever its own
// width.
QString elided(const QString& rest, const QFont& font, double width) {
    QString flat = rest;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString ellipsis = QStringLiteral("…");
    if (cardTextWidth(flat, font) <= width) return flat;
    // The longest prefix (by characters) that fits with the ellipsis.
    int lo = 0, hi = int(flat.size());
    // `lo` is a length found to fit (or 0), `hi` the longest still possible. Rounding mid up keeps
    // the loop moving: lo 3 and hi 4 give 4, while rounding down would give 3 again and never end.
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        QString candidate = flat.left(mid);
        while (candidate.endsWith(QLatin1Char(' '))) candidate.chop(1);
        if (cardTextWidth(candidate + ellipsis, font) <= width) lo = mid;
        else hi = mid - 1;
    }
    QString kept = flat.left(lo);
    while (kept.endsWith(QLatin1Char(' '))) kept.chop(1);
    return kept + ellipsis;
}

struct Fitted {
    std::vector<Line> lines;
    bool truncated = false;
};

// The lines that fit `maxLines` (0: any number) and `maxHeight`, the last
// one cut when text is left.
Fitted fitLines(const QString& text, const QFont& font, double width, double maxHeight, int maxLines,
                double lineHeight) {
    std::vector<Line> all = wrapLines(text, font, width, true);
    std::size_t keep = all.size();
    // A height of 0 sets no limit; widthOnly passes that. The 1e-6 absorbs division error, so 72
    // over a line height of 24 gives 3 even if the quotient lands just below it. A frame lower
    // than one line still keeps one.
    if (maxHeight > 0) keep = std::min<std::size_t>(keep, std::max<std::size_t>(1, std::size_t(std::floor(maxHeight / lineHeight + 1e-6))));
    if (maxLines > 0) keep = std::min<std::size_t>(keep, std::size_t(maxLines));
    keep = std::max<std::size_t>(keep, 1);
    Fitted out;
    // A single line wider than the frame (one unbreakable word) is cut too.
    const bool overflow = keep < all.size() || all[keep - 1].width > width + 1e-6;
    all.resize(keep);
    if (overflow) {
        // The last kept line and everything after it, cut to the width.
        QString rest = text.mid(all.back().start);
        while (rest.startsWith(QLatin1Char(' ')) || rest.startsWith(QLatin1Char('\n'))) rest.remove(0, 1);
        all.back().text = elided(rest, font, width);
        all.back().width = cardTextWidth(all.back().text, font);
        out.truncated = true;
    }
    out.lines = std::move(all);
    return out;
}

} // namespace

QFont cardFont(const QFont& font) {
    QFont f = font;
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double cardLineHeight(const QFont& font, bool tight) {
    const QFontMetricsF m(cardFont(font), &referenceDevice());
    const double natural = m.ascent() + m.descent();
    return tight ? natural * 0.92 : std::max(natural, m.lineSpacing());
}

double cardTextWidth(const QString& text, const QFont& font) {
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, cardFont(font), &referenceDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    double w = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kUnbounded); // lays the line out
        w = std::max(w, line.naturalTextWidth());
    }
    layout.endLayout();
    return w;
}

CardTextBlock layoutCardText(const QString& source, const CardTextStyle& style, const QRectF& frame) {
    CardTextBlock block;
    block.frame = frame;
    block.color = style.color;
    // Done before any measuring, since upper-casing changes widths and can change the length ("ß"
    // becomes "SS"). Line::start counts in this string, not in `source`.
    const QString text = style.upperCase ? source.toUpper() : source;
    QFont font = cardFont(style.font);

    std::vector<Line> lines;
    const double width = frame.width();
    switch (style.mode) {
    case CardTextMode::idealSize:
        lines = wrapLines(text, font, 0, false);
        break;
    case CardTextMode::widthOnly:
        if (style.lineLimit > 0) {
            auto fitted = fitLines(text, font, width, 0, style.lineLimit, cardLineHeight(font, style.tightLeading));
            lines = std::move(fitted.lines);
            block.truncated = fitted.truncated;
        } else {
            lines = wrapLines(text, font, width, true);
        }
        break;
    case CardTextMode::shrinkToFit: {
        // pixelSize() is -1 for a font set in points, so that size is converted: 15 points are 20
        // pixels.
        const double base = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
        const double floor = std::clamp(style.minimumScale, 0.05, 1.0);
        // Goes down in steps of 0.01 and takes the first scale at which nothing is cut. std::max
        // puts the last step exactly on the floor, where the result is taken even if cut, so the
        // loop ends. A minimumScale of 1 makes a single pass.
        for (double scale = 1.0;; scale = std::max(floor, scale - 0.01)) {
            QFont f = font;
            // Set in points because setPixelSize takes whole pixels only: 20 pixels at 0.99 are
            // 19.8, or 14.85 points.
            f.setPointSizeF(base * scale * 72.0 / 96.0);
            auto fitted = fitLines(text, f, width, frame.height(), style.lineLimit,
                                   cardLineHeight(f, style.tightLeading));
            if (!fitted.truncated || scale <= floor) {
                font = f;
                lines = std::move(fitted.lines);
                block.truncated = fitted.truncated;
                block.fontScale = scale;
                break;
            }
        }
        break;
    }
    case CardTextMode::fixedFrame: {
        auto fitted = fitLines(text, font, width, frame.height(), style.lineLimit,
                               cardLineHeight(font, style.tightLeading));
        lines = std::move(fitted.lines);
        block.truncated = fitted.truncated;
        break;
    }
    }

    const double lineHeight = cardLineHeight(font, style.tightLeading);
    const QFontMetricsF metrics(font, &referenceDevice());
    double contentWidth = 0;
    for (const auto& l : lines) contentWidth = std::max(contentWidth, l.width);
    const double contentHeight = lineHeight * double(lines.size());
    block.contentSize = {contentWidth, contentHeight};
    block.lineCount = int(lines.size());
    if (style.mode == CardTextMode::idealSize) block.frame.setSize({contentWidth, contentHeight});
    else if (style.mode == CardTextMode::widthOnly) block.frame.setHeight(contentHeight);

    const double boxWidth = block.frame.width();
    double y = 0;
    // bottomAligned wins over centerVertically. y can be negative, as one line is kept even in a
    // lower frame: a 24-high line centred in 20 starts at -2.
    if (style.bottomAligned) y = block.frame.height() - contentHeight;
    else if (style.centerVertically) y = (block.frame.height() - contentHeight) / 2;
    // Baseline within a line: the natural ascent, with tight leading's
    // saving split above and below.
    const double ascentOffset = metrics.ascent() - (metrics.ascent() + metrics.descent() - lineHeight) / 2;
    for (const auto& l : lines) {
        double x = 0;
        if (style.align == CardTextAlign::center) x = (boxWidth - l.width) / 2;
        else if (style.align == CardTextAlign::trailing) x = boxWidth - l.width;
        if (!l.text.isEmpty()) {
            QTextLayout layout(l.text, font, &referenceDevice());
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setUseDesignMetrics(true);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            if (line.isValid()) {
                line.setLineWidth(kUnbounded);
                line.setPosition(QPointF(0, 0));
            }
            layout.endLayout();
            if (line.isValid()) {
                const double baseline = y + ascentOffset;
                for (QGlyphRun run : line.glyphRuns()) {
                    QList<QPointF> positions = run.positions();
                    // In the run, the baseline lies at line.ascent(), which can be larger when a
                    // fallback font supplies a glyph. Subtracting it keeps baselines evenly
                    // spaced, whichever fonts a line ends up using.
                    for (auto& p : positions) p += QPointF(x, baseline - line.ascent());
                    run.setPositions(positions);
                    block.runs.push_back(run);
                }
            }
        }
        y += lineHeight;
    }
    return block;
}

QRectF CardTextBlock::inkBounds() const {
    QRectF ink;
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        const auto glyphs = run.glyphIndexes();
        const auto positions = run.positions();
        for (int i = 0; i < glyphs.size(); ++i) {
            // A glyph's box is relative to its origin on the baseline. Boxes without area, such as
            // a space's, are left out so that they can't stretch the result.
            const QRectF box = raw.boundingRect(glyphs[i]).translated(positions[i]);
            if (!box.isEmpty()) ink = ink.united(box);
        }
    }
    return ink;
}

} // namespace zarid
