/*
 * Walks a scene's nodes in order and draws each with a QPainter, recursing into groups with their
 * transform added. Photos and illustrations go through one helper that asks the cache for an image
 * of the node's device size. Plain fills and images share the same edge rounding while the axes
 * are kept, which is what makes them meet without gaps. Each drawing step puts the painter's state
 * back, so nodes don't affect the ones after them.
 */
#include "templates/engine/CardPainter.hpp"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

#include "ui/IconProvider.hpp"

namespace zarid::CardPainter {

namespace {

// True for pure scaling and moving with positive factors. Rotation, shear or mirroring fails the
// test, since a node's rectangle would then no longer map to an upright, unflipped block of device
// pixels.
bool isAxisAligned(const QTransform& t) {
    return std::abs(t.m12()) < 1e-9 && std::abs(t.m21()) < 1e-9 && t.m11() > 0 && t.m22() > 0 &&
           t.type() <= QTransform::TxScale;
}

// Device-pixel edges of a rectangle under an axis-aligned transform.
QRect deviceRect(const QTransform& t, const QRectF& r) {
    const QRectF d = t.mapRect(r);
    // Rounds edges rather than position and size, so neighbours that share an edge still share it
    // afterwards: spans 0 to 10.4 and 10.4 to 20 become 0 to 10 and 10 to 20. The two-point QRect
    // includes its last pixel, hence the minus 1 below.
    const int x0 = int(std::lround(d.left())), y0 = int(std::lround(d.top()));
    const int x1 = int(std::lround(d.right())), y1 = int(std::lround(d.bottom()));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// How many device pixels one design point spans under `t` (uniform scale).
double deviceScale(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

// The largest rectangle of the given aspect centred in the frame: a 100 × 50 frame with aspect 1
// gives 50 × 50 starting at x 25. An aspect that is zero, negative or NaN returns the frame
// unchanged.
QRectF fitted(const QRectF& frame, double aspect) {
    if (!(aspect > 0)) return frame;
    double w = frame.width(), h = frame.height();
    if (w / h > aspect) w = h * aspect;
    else h = w / aspect;
    return {frame.center().x() - w / 2, frame.center().y() - h / 2, w, h};
}

// Draws the image `pixelsFor` gives for the node's device size into its
// rect: at whole device pixels when the transform keeps axes, else
// smoothly transformed.
template <typename PixelsFor>
void drawImageNode(QPainter& p, const CardNode& n, PixelsFor pixelsFor) {
    if (n.image.isNull() || n.rect.isEmpty()) return;
    const QTransform t = p.transform();
    p.save();
    if (isAxisAligned(t)) {
        const QRect d = deviceRect(t, n.rect);
        if (!d.isEmpty()) {
            // The rectangle is already in device pixels, so the transform must go or it would be
            // applied twice; the restore at the end brings it back.
            p.resetTransform();
            p.drawImage(d.topLeft(), pixelsFor(d.size()));
        }
    } else {
        // Under a turn the node has no whole-pixel rectangle, so the image is sized by the area
        // scale: a node 100 points wide at scale 2, turned by 10 degrees, has determinant 4 and
        // asks for 200 pixels. The painter then does the turning.
        const double s = deviceScale(t);
        const QSize px(std::max(1, int(std::lround(n.rect.width() * s))),
                       std::max(1, int(std::lround(n.rect.height() * s))));
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(n.rect, pixelsFor(px));
    }
    p.restore();
}

void drawPhoto(QPainter& p, const CardNode& n, CardPhotoCache& cache) {
    const double aspect = n.rect.width() / n.rect.height();
    drawImageNode(p, n, [&](QSize px) { return cache.photo(n.image, aspect, px); });
}

void drawIllustration(QPainter& p, const CardNode& n, CardPhotoCache& cache) {
    drawImageNode(p, n, [&](QSize px) { return cache.illustration(n.image, px); });
}

// Renders the icon at the pixel size it will cover, at least 1 × 1, so that drawing it into its
// frame needs little or no resampling.
QImage assetImage(const CardNode& n, const QRectF& art, const QTransform& t, const QColor& color) {
    const double s = deviceScale(t);
    const QSize px(std::max(1, int(std::lround(art.width() * s))), std::max(1, int(std::lround(art.height() * s))));
    return ui::IconProvider::render(n.assetName, color, px);
}

void drawAsset(QPainter& p, const CardNode& n) {
    const QRectF art = fitted(n.rect, ui::IconProvider::aspectRatio(n.assetName));
    if (art.isEmpty()) return;
    if (n.kind == CardNode::Kind::asset) {
        const QImage img = assetImage(n, art, p.transform(), n.color);
        if (img.isNull()) return;
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(art, img);
        p.restore();
        return;
    }
    // Only the mask's alpha is used below, so its colour doesn't matter.
    QImage mask = assetImage(n, art, p.transform(), Qt::white);
    if (mask.isNull()) return;
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        // The gradient runs top to bottom of the frame, the mask centred in it.
        QPainter g(&tinted);
        // Mask pixels per design point, used to express the frame's edges in mask coordinates.
        // With a frame 100 high, artwork 50 high centred in it and a 100-pixel mask, k is 2 and
        // the gradient runs from -50 to 150, so the artwork shows just the middle half of the
        // colour range.
        const double k = mask.height() / art.height();
        QLinearGradient gradient(0, (n.rect.top() - art.top()) * k, 0, (n.rect.bottom() - art.top()) * k);
        gradient.setColorAt(0, n.color);
        gradient.setColorAt(1, n.color2);
        g.fillRect(tinted.rect(), gradient);
        // Keeps the gradient in proportion to the mask's alpha and clears it elsewhere, so it has
        // to come after the gradient fill.
        g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        g.drawImage(0, 0, mask);
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(art, tinted);
    p.restore();
}

void drawText(QPainter& p, const CardNode& n) {
    p.save();
    p.setPen(n.textBlock.color);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Glyph positions are relative to the block's frame, so every run is drawn from the same
    // origin.
    const QPointF origin = n.textBlock.frame.topLeft();
    for (const QGlyphRun& run : n.textBlock.runs) p.drawGlyphRun(origin, run);
    p.restore();
}

void drawStroke(QPainter& p, const CardNode& n) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(n.color, n.lineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width to keep the line inside
    // the rectangle: a width of 2 on a box 100 wide runs from 1 to 99 and inks 0 to 100. The
    // corner radius shrinks by the same half, so the outer corner keeps the node's radius.
    const double half = n.lineWidth / 2;
    const QRectF r = n.rect.adjusted(half, half, -half, -half);
    if (n.radius > 0) p.drawRoundedRect(r, std::max(0.0, n.radius - half), std::max(0.0, n.radius - half));
    else p.drawRect(r);
    p.restore();
}

void paintNodes(QPainter& p, const std::vector<CardNode>& nodes, CardPhotoCache& cache) {
    for (const CardNode& n : nodes) {
        // Skipping a group here skips its children too.
        if (n.opacity <= 0) continue;
        const double previous = p.opacity();
        // Opacity multiplies down the tree: a child at 0.5 in a group at 0.5 is drawn at 0.25. It
        // applies to each child separately, so overlapping children of a translucent group show
        // through one another.
        if (n.opacity < 1) p.setOpacity(previous * n.opacity);
        switch (n.kind) {
        case CardNode::Kind::fill:
            if (n.radius > 0) {
                // Rounded boxes (chips) are drawn antialiased where they are.
                p.save();
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(Qt::NoPen);
                p.setBrush(n.color);
                p.drawRoundedRect(n.rect, n.radius, n.radius);
                p.restore();
            } else if (isAxisAligned(p.transform())) {
                // Whole device pixels, so fills meet photos edge to edge.
                const QRect d = deviceRect(p.transform(), n.rect);
                p.save();
                p.resetTransform();
                p.fillRect(d, n.color);
                p.restore();
            } else {
                p.fillRect(n.rect, n.color);
            }
            break;
        case CardNode::Kind::photo: drawPhoto(p, n, cache); break;
        case CardNode::Kind::illustration: drawIllustration(p, n, cache); break;
        case CardNode::Kind::asset:
        case CardNode::Kind::gradientAsset: drawAsset(p, n); break;
        case CardNode::Kind::text: drawText(p, n); break;
        case CardNode::Kind::stroke: drawStroke(p, n); break;
        case CardNode::Kind::group:
            p.save();
            // The second argument combines with the current transform instead of replacing it, so
            // nested groups and the card's scale add up.
            p.setTransform(n.transform, true);
            paintNodes(p, n.children, cache);
            p.restore();
            break;
        }
        p.setOpacity(previous);
    }
}

} // namespace

// The scale is added to whatever transform the painter already has, so a caller can move or turn
// the whole card first.
void paint(QPainter& painter, const CardScene& scene, double scale, CardPhotoCache& cache) {
    painter.save();
    painter.scale(scale, scale);
    paintNodes(painter, scene.nodes, cache);
    painter.restore();
}

// The size is rounded to whole pixels, so a canvas of 1080 × 1920 at 0.5 gives 540 × 960. A size
// that rounds to zero on either side gives a null image.
QImage render(const CardScene& scene, double scale, CardPhotoCache& cache) {
    const QSize size(int(std::lround(scene.canvas.width() * scale)), int(std::lround(scene.canvas.height() * scale)));
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    // Cards paint their own background; white shows where a scene has none.
    const bool covered = !scene.nodes.empty() && scene.nodes.front().kind == CardNode::Kind::fill &&
                         scene.nodes.front().opacity >= 1 && scene.nodes.front().color.alpha() == 255 &&
                         scene.nodes.front().rect.contains(QRectF(QPointF(0, 0), scene.canvas));
    // A new QImage holds undefined pixels, so the white must go down before anything is painted.
    if (!covered) image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, scene, scale, cache);
    // Ends painting before the image is handed out, as a painter must not stay active on an image
    // that leaves the function.
    painter.end();
    return image;
}

} // namespace zarid::CardPainter
