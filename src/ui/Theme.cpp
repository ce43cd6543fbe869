/*
 * Builds the colours, fonts, gradients and animation curves that C++ and QML read through Theme.
 * Hex texts are parsed into two private palettes on first use; the colour getters pick an entry
 * from these, or derive a translucent variant, and keep a static copy of the result. Fonts all
 * pass through one size setter that decides between pixels and points. The panel animation pairs a
 * spring function with a duration worked out from the same two constants, so the two must change
 * together. The hex conversions and the font resizing run afresh on each call and cache nothing.
 */
#include "ui/Theme.hpp"

#include "ui/ColorHex.hpp"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cmath>
#include <numbers>

namespace zarid {

namespace {

// Only red, green and blue come from the text; alpha is fixed at 1, and withAlpha adds
// transparency afterwards.
QColor opaque(const char* hex) {
    const RgbComponents c = rgbFromHex(hex);
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), 1.0f);
}

// Works on its own copy, so deriving a translucent colour from a palette entry leaves the shared
// entry as it was.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor platformBlack() { return QColor::fromRgbF(0, 0, 0, 1); }
QColor platformWhite() { return QColor::fromRgbF(1, 1, 1, 1); }
QColor platformClear() { return QColor::fromRgbF(0, 0, 0, 0); }

// The private base palette, each colour parsed once.
struct BasePalette {
    // A field is named by its hex digits, with a c in front where the name would otherwise start
    // with a digit, which C++ forbids. Changing a value here changes every token that reads the
    // field.
    QColor ff9f00 = opaque("FF9F00");
    QColor c724e17 = opaque("724E17");
    QColor c3c2f1f = opaque("3C2F1F");
    QColor d5d5d5 = opaque("D5D5D5");
    QColor eeeeee = opaque("EEEEEE");
    QColor c888888 = opaque("888888");
    QColor c606060 = opaque("606060");
    QColor c484848 = opaque("484848");
    QColor c2f2f2f = opaque("2F2F2F");
    QColor c232323 = opaque("232323");
    QColor c191919 = opaque("191919");
    QColor c000000 = opaque("000000");
    QColor ffffff = opaque("FFFFFF");
    // These three start from plain channel values and not from the ffffff entry, so they stay
    // white even if that entry is edited.
    QColor white30 = withAlpha(platformWhite(), 0.3);
    QColor white50 = withAlpha(platformWhite(), 0.5);
    QColor white80 = withAlpha(platformWhite(), 0.8);
};

// The palette is built on the first call, not at program start, so callers in other files do not
// depend on the order in which globals are initialised. The reference stays valid until the
// program exits.
const BasePalette& b() {
    static const BasePalette palette;
    return palette;
}

// The named tokens that carry a hex value of their own.
struct OwnColors {
    QColor c1c1c1c = opaque("1C1C1C");
    QColor e85c5c = opaque("E85C5C");
    QColor c353535 = opaque("353535");
    QColor f4f4f4 = opaque("F4F4F4");
    QColor ffc24d = opaque("FFC24D");
};

const OwnColors& own() {
    static const OwnColors colors;
    return colors;
}

// Logical pixels as a font size; fractional sizes go through points at the
// logical 96 dpi that Qt maps them back from.
void setSize(QFont& font, double pixels) {
    // QFont takes pixel sizes as int only, so 16.67 would be cut to 16. It goes through points
    // instead: 16.67 * 72 / 96 = 12.5025 pt. A size of zero or less is refused by Qt with a
    // warning, and the font keeps the size it had.
    if (pixels == std::floor(pixels)) font.setPixelSize(int(pixels));
    else font.setPointSizeF(pixels * 72.0 / 96.0);
}

QFont face(const char* family, QFont::Weight weight, double pixels) {
    QFont font{QString::fromLatin1(family)};
    font.setWeight(weight);
    // The hint guides Qt's choice of a substitute when the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    setSize(font, pixels);
    return font;
}

QFont inter(bool semiBold, double pixels) {
    return face("Inter", semiBold ? QFont::DemiBold : QFont::Normal, pixels);
}

QFont mono(double pixels) {
    QFont font = face("JetBrains Mono", QFont::Normal, pixels);
    // Must come after face(), which has already set the sans-serif hint; a substitute font should
    // keep fixed-width digits and letters.
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont systemBold(double pixels) {
    // A default QFont takes the application's default font, so the family is whatever is set when
    // the first caller asks for the token.
    QFont font;
    font.setWeight(QFont::Bold);
    setSize(font, pixels);
    return font;
}

// A damped spring from 0 to 1 of perceptual duration `duration` (seconds)
// and bounce `bounce`: stiffness (2π/d)², damping ratio 1 − bounce.
constexpr double kSpringDuration = 0.25;
// Must stay above 0 and below 1. At 0 the damping ratio is 1, the damped frequency becomes 0 and
// springPosition divides by it; at 1 there is no damping and the settling time divides by zero.
constexpr double kSpringBounce = 0.15;

// Closed-form step response of an underdamped spring that starts at rest at 0. It may run past 1:
// with the present constants it peaks about 0.6 % above the target after roughly 0.24 s, then
// falls back.
double springPosition(double seconds) {
    const double omega = 2.0 * std::numbers::pi / kSpringDuration;
    const double zeta = 1.0 - kSpringBounce;
    // The frequency of the actual swing, slower than omega because of the damping: about 25.13 *
    // 0.527 = 13.24 rad/s.
    const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    // The sine term makes the starting speed zero; without it the motion would begin with a jerk.
    return 1.0 - decay * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
}

// The time after which the spring stays within 0.1 % of its target.
double springSettleSeconds() {
    const double zeta = 1.0 - kSpringBounce;
    const double omega = 2.0 * std::numbers::pi / kSpringDuration;
    // The swing is bounded by exp(-zeta * omega * t) / sqrt(1 - zeta²). Setting that to 1/1000 and
    // solving for t gives ln(1898) / 21.36, about 0.353 s.
    return std::log(1000.0 / std::sqrt(1.0 - zeta * zeta)) / (zeta * omega);
}

// Adapts the spring to the 0 to 1 progress that QEasingCurve passes in, by stretching progress
// over the settling time. Progress 0.5 means about 0.177 s, where the spring has already reached
// about 0.989.
qreal springEasing(qreal progress) {
    // The spring is still up to 0.1 % off at the settling time, so the end is pinned to land
    // exactly on the target.
    if (progress >= 1.0) return 1.0;
    return springPosition(progress * springSettleSeconds());
}

// Makes a one-segment curve from the implicit start (0, 0) to (1, 1), with x as time and y as
// progress. Keep x1 and x2 within 0 to 1, or time would run backwards along the curve.
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {}

// From here on each getter fills its static at the first call and returns a copy. A getter may
// build on another one, but two must never refer to each other, since re-entering a static that is
// still being initialised is undefined behaviour.
QColor Theme::amber() { static const QColor v = b().ff9f00; return v; }
QColor Theme::amberDim() { static const QColor v = b().c724e17; return v; }
QColor Theme::grayD5D5D5() { static const QColor v = b().d5d5d5; return v; }
QColor Theme::grayEEEEEE() { static const QColor v = b().eeeeee; return v; }
QColor Theme::gray888888() { static const QColor v = b().c888888; return v; }
QColor Theme::gray606060() { static const QColor v = b().c606060; return v; }
QColor Theme::gray484848() { static const QColor v = b().c484848; return v; }
QColor Theme::gray2F2F2F() { static const QColor v = b().c2f2f2f; return v; }
QColor Theme::gray232323() { static const QColor v = b().c232323; return v; }
QColor Theme::gray191919() { static const QColor v = b().c191919; return v; }
QColor Theme::black() { static const QColor v = b().c000000; return v; }
QColor Theme::white() { static const QColor v = b().ffffff; return v; }
QColor Theme::background() { static const QColor v = b().c191919; return v; }
QColor Theme::accent() { static const QColor v = b().ff9f00; return v; }
QColor Theme::textPrimary() { static const QColor v = b().ffffff; return v; }
QColor Theme::textSecondary() { static const QColor v = b().c888888; return v; }
QColor Theme::textInactive() { static const QColor v = b().c888888; return v; }
QColor Theme::whiteAlpha50() { static const QColor v = b().white50; return v; }
QColor Theme::border() { static const QColor v = b().c2f2f2f; return v; }
// Reads the border token rather than the palette, so it follows any change made to border.
QColor Theme::sectionBorder() { static const QColor v = border(); return v; }
QColor Theme::chipFill() { static const QColor v = b().c232323; return v; }
QColor Theme::chipBorder() { static const QColor v = b().c2f2f2f; return v; }
QColor Theme::selectionFill() { static const QColor v = b().c3c2f1f; return v; }
QColor Theme::selectionBorder() { static const QColor v = b().c724e17; return v; }
QColor Theme::buttonPrimaryFill() { static const QColor v = b().c3c2f1f; return v; }
QColor Theme::buttonPrimaryFillPressed() { static const QColor v = b().c724e17; return v; }
QColor Theme::buttonPrimaryBorder() { static const QColor v = b().c724e17; return v; }
QColor Theme::buttonPrimaryBorderHover() { static const QColor v = b().ff9f00; return v; }
QColor Theme::buttonPrimaryBorderPressed() { static const QColor v = b().ff9f00; return v; }
QColor Theme::buttonPrimaryText() { static const QColor v = b().ff9f00; return v; }
QColor Theme::buttonSecondaryFill() { static const QColor v = b().c2f2f2f; return v; }
QColor Theme::buttonSecondaryFillPressed() { static const QColor v = b().c606060; return v; }
QColor Theme::buttonSecondaryBorder() { static const QColor v = b().c606060; return v; }
QColor Theme::buttonSecondaryBorderHover() { static const QColor v = b().ffffff; return v; }
QColor Theme::buttonSecondaryBorderPressed() { static const QColor v = b().ffffff; return v; }
QColor Theme::buttonSecondaryText() { static const QColor v = b().ffffff; return v; }
QColor Theme::tabSelectedFill() { static const QColor v = b().c3c2f1f; return v; }
QColor Theme::tabSelectedBorder() { static const QColor v = b().c724e17; return v; }
QColor Theme::tabSelectedText() { static const QColor v = b().ff9f00; return v; }
QColor Theme::tabSelectedDetail() { static const QColor v = b().ff9f00; return v; }
QColor Theme::tabFill() { static const QColor v = b().c232323; return v; }
QColor Theme::tabBorder() { static const QColor v = b().c232323; return v; }
QColor Theme::tabText() { static const QColor v = b().c888888; return v; }
QColor Theme::tabDetail() { static const QColor v = b().c484848; return v; }
QColor Theme::error() { static const QColor v = own().e85c5c; return v; }
// Black at 45 % leaves 55 % of what lies beneath: a white pixel of 255 shows as about 140.
QColor Theme::scrim() { static const QColor v = withAlpha(b().c000000, 0.45); return v; }
QColor Theme::blackAlpha50() { static const QColor v = withAlpha(b().c000000, 0.5); return v; }
QColor Theme::blackAlpha55() { static const QColor v = withAlpha(b().c000000, 0.55); return v; }
QColor Theme::blackAlpha60() { static const QColor v = withAlpha(b().c000000, 0.6); return v; }
QColor Theme::onPhotoScrim() { static const QColor v = withAlpha(platformBlack(), 0.4); return v; }
QColor Theme::onPhotoText() { static const QColor v = b().white80; return v; }
QColor Theme::onPhotoTextSecondary() { static const QColor v = b().white50; return v; }
// This one and whiteAlpha20 derive from the white token, while whiteAlpha30 shares the palette's
// white30 entry with healSpotOutline and cropGridLine.
QColor Theme::whiteAlpha85() { static const QColor v = withAlpha(white(), 0.85); return v; }
QColor Theme::whiteAlpha20() { static const QColor v = withAlpha(white(), 0.2); return v; }
QColor Theme::whiteAlpha30() { static const QColor v = b().white30; return v; }
QColor Theme::cardGradientEnd() { static const QColor v = b().c191919; return v; }
QColor Theme::clear() { static const QColor v = platformClear(); return v; }
QColor Theme::whiteAlpha06() { static const QColor v = withAlpha(b().ffffff, 0.06); return v; }
QColor Theme::whiteAlpha10() { static const QColor v = withAlpha(b().ffffff, 0.1); return v; }
QColor Theme::whiteAlpha15() { static const QColor v = withAlpha(b().ffffff, 0.15); return v; }
QColor Theme::whiteAlpha40() { static const QColor v = withAlpha(b().ffffff, 0.4); return v; }
QColor Theme::whiteAlpha70() { static const QColor v = withAlpha(b().ffffff, 0.7); return v; }
QColor Theme::whiteAlpha80() { static const QColor v = withAlpha(b().ffffff, 0.8); return v; }
QColor Theme::whiteAlpha90() { static const QColor v = withAlpha(b().ffffff, 0.9); return v; }
QColor Theme::healSpotOutline() { static const QColor v = b().white30; return v; }
QColor Theme::cropFrameStroke() { static const QColor v = b().ffffff; return v; }
QColor Theme::cropGridLine() { static const QColor v = b().white30; return v; }
QColor Theme::photoTileForeground() { static const QColor v = b().ffffff; return v; }
// Follows the gray484848 token, not the palette entry directly.
QColor Theme::comparisonBorder() { static const QColor v = gray484848(); return v; }
QColor Theme::gray1C1C1C() { static const QColor v = own().c1c1c1c; return v; }
QColor Theme::gray353535() { static const QColor v = own().c353535; return v; }
QColor Theme::grayF4F4F4() { static const QColor v = own().f4f4f4; return v; }
QColor Theme::sliderThumbShadow() { static const QColor v = withAlpha(platformBlack(), 0.5); return v; }
QColor Theme::gray232323Alpha55() { static const QColor v = withAlpha(b().c232323, 0.55); return v; }
QColor Theme::authCardShadow() { static const QColor v = withAlpha(platformBlack(), 0.55); return v; }
QColor Theme::amberGlow() { static const QColor v = own().ffc24d; return v; }
// The font tokens need a QGuiApplication to exist before their first use, so do not call them from
// global initialisers.
QFont Theme::interRegular12() { static const QFont v = inter(false, 12); return v; }
QFont Theme::interRegular10() { static const QFont v = inter(false, 10); return v; }
QFont Theme::interRegular15() { static const QFont v = inter(false, 15); return v; }
QFont Theme::interRegular18() { static const QFont v = inter(false, 18); return v; }
QFont Theme::interRegular20() { static const QFont v = inter(false, 20); return v; }
QFont Theme::interRegular22() { static const QFont v = inter(false, 22); return v; }
QFont Theme::interSemiBold28() { static const QFont v = inter(true, 28); return v; }
QFont Theme::interSemiBold38() { static const QFont v = inter(true, 38); return v; }
QFont Theme::jetBrainsMono7() { static const QFont v = mono(7); return v; }
QFont Theme::jetBrainsMono9() { static const QFont v = mono(9); return v; }
// An alias: resizing the 9 px mono token resizes badges as well.
QFont Theme::badgeFont() { static const QFont v = jetBrainsMono9(); return v; }
QFont Theme::jetBrainsMono10() { static const QFont v = mono(10); return v; }
QFont Theme::jetBrainsMono12() { static const QFont v = mono(12); return v; }
// The one token with a fractional size, so setSize stores it in points and its pixelSize() reads
// -1.
QFont Theme::jetBrainsMono16point67() { static const QFont v = mono(16.67); return v; }
QFont Theme::jetBrainsMono17() { static const QFont v = mono(17); return v; }
QFont Theme::systemBold8() { static const QFont v = systemBold(8); return v; }
GradientToken Theme::whiteSheenGradient() {
    // Braces fill the struct in declaration order, top first: the sheen fades downwards from 22 %
    // to 3 % white.
    static const GradientToken v{withAlpha(white(), 0.22), withAlpha(white(), 0.03)};
    return v;
}

GradientToken Theme::amberGradient() {
    static const GradientToken v{opaque("292217"), opaque("574222")};
    return v;
}

AnimationToken Theme::panelSpring() {
    static const AnimationToken v = [] {
        QEasingCurve curve;
        // The curve stores a bare function pointer, so the easing function cannot capture anything
        // and takes its parameters from the file's constants.
        curve.setCustomType(springEasing);
        // Must use the same settling time that springEasing scales by, or the spring would play
        // too fast or too slow. With the present constants this gives 353 ms.
        return AnimationToken{int(std::lround(springSettleSeconds() * 1000.0)), curve};
    }();
    return v;
}

AnimationToken Theme::quickEaseOut() {
    static const AnimationToken v{150, easeOutCurve()};
    return v;
}

QEasingCurve Theme::easeOutCurve() {
    // Sets off at full speed and brakes towards the end: half the way is covered after about 34 %
    // of the time.
    static const QEasingCurve v = cubic(0.0, 0.0, 0.58, 1.0);
    return v;
}

QEasingCurve Theme::easeInOutCurve() {
    // The control points mirror each other, so the curve is at exactly half progress at half time.
    static const QEasingCurve v = cubic(0.42, 0.0, 0.58, 1.0);
    return v;
}

// Asked afresh on each call and not kept in a static, unlike the tokens, as the answer depends on
// how Qt Quick is set up.
bool Theme::effectsAvailable() {
    // The software adaptation is a scene-graph backend, not an RHI API, so ask both.
    return QQuickWindow::sceneGraphBackend() != QLatin1String("software") &&
           QQuickWindow::graphicsApi() != QSGRendererInterface::Software;
}

QColor Theme::colorFromHex(const QString& text) {
    const RgbComponents c = rgbFromHex(text.toStdString());
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), 1.0f);
}

// Alpha is dropped, so a translucent colour gives the same text as its opaque form.
std::optional<QString> Theme::hexOf(const QColor& color) {
    std::optional<std::string> hex;
    if (color.isValid()) {
        // Colours held in another model such as HSV are converted first, so that the channels read
        // below are red, green and blue.
        const QColor rgb = color.toRgb();
        // The namespace is spelled out because a plain toHex here would find the member
        // Theme::toHex and hide the free function.
        hex = zarid::toHex(RgbComponents{rgb.redF(), rgb.greenF(), rgb.blueF()});
    } else {
        // An invalid QColor reads as 0 in its colour channels and would pass for black, so NaN is
        // handed over instead.
        hex = zarid::toHex(RgbComponents{NAN, NAN, NAN}); // logs the failure
    }
    if (!hex) return std::nullopt;
    return QString::fromStdString(*hex);
}

QFont Theme::resized(const QFont& font, double pixelSize) const {
    QFont copy = font;
    setSize(copy, pixelSize);
    return copy;
}

} // namespace zarid
