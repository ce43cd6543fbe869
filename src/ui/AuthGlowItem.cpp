/*
 * Renders one moment of the glow in software. The setters store the time and the parameters and
 * request a repaint; paint() then has renderFrame() compute a small image and stretches it over
 * the item. Mesh, clock and colours come from AuthGlow, and the mixing of two states happens here
 * per pixel. Nothing here advances the time, so the picture stands still until setTime() gets a
 * new value.
 */
#include "ui/AuthGlowItem.hpp"

#include "ui/AuthGlow.hpp"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zarid {

namespace {
// The glow has no detail finer than a fraction of the view: a coarse grid
// scaled up with smoothing looks the same and costs little per frame.
constexpr int kGridLongSide = 72;
} // namespace

AuthGlowItem::AuthGlowItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void AuthGlowItem::setTime(double t) {
    if (t == time_) return;
    time_ = t;
    emit timeChanged();
    update();
}

void AuthGlowItem::setDriftAmplitude(double v) {
    if (v == driftAmplitude_) return;
    driftAmplitude_ = v;
    emit parametersChanged();
    update();
}

void AuthGlowItem::setDriftPeriod(double v) {
    // Written as !(v > 0) so that NaN is refused along with zero and negative periods; the old
    // period then stays and no signal goes out.
    if (v == driftPeriod_ || !(v > 0)) return;
    driftPeriod_ = v;
    emit parametersChanged();
    update();
}

void AuthGlowItem::setStatePeriod(double v) {
    if (v == statePeriod_ || !(v > 0)) return;
    statePeriod_ = v;
    emit parametersChanged();
    update();
}

QImage AuthGlowItem::renderFrame(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    const auto mesh = AuthGlow::meshPoints(time_, float(driftAmplitude_), driftPeriod_);
    const auto clock = AuthGlow::stateClock(time_, statePeriod_);
    const auto& states = AuthGlow::colorStates();
    const float s = float(clock.blend);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The first and last rows land exactly on 0 and 1; a side of one pixel takes the middle,
        // which also avoids 0 / 0.
        const float fy = size.height() > 1 ? float(y) / float(size.height() - 1) : 0.5f;
        for (int x = 0; x < size.width(); ++x) {
            const float fx = size.width() > 1 ? float(x) / float(size.width() - 1) : 0.5f;
            const GlowColor a = AuthGlow::sample(mesh, states[size_t(clock.current)], fx, fy);
            // At blend 0 the second state cannot show, so its sampling is saved.
            const GlowColor b = s > 0 ? AuthGlow::sample(mesh, states[size_t(clock.next)], fx, fy) : a;
            auto mix = [s](float p, float q) { return int(std::lround(std::clamp(p + (q - p) * s, 0.0f, 1.0f) * 255)); };
            line[x] = qRgb(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue));
        }
    }
    return image;
}

void AuthGlowItem::paint(QPainter* painter) {
    const double w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    const double scale = kGridLongSide / std::max(w, h);
    // A 1440 × 900 view has scale 0.05 and gives a 72 × 45 grid; a very narrow view still gets two
    // cells across.
    const QSize grid(std::max(2, int(std::lround(w * scale))), std::max(2, int(std::lround(h * scale))));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, w, h), renderFrame(grid));
}

} // namespace zarid
