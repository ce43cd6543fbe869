// Theme tokens, their QML face, the shipped fonts and the icon table.
#include "ui/UiTestSupport.hpp"

#include "ui/IconProvider.hpp"
#include "ui/Theme.hpp"
#include "ui/UiSetup.hpp"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QQmlComponent>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

// The hex text carries no alpha, so each case states it separately. Tokens such as scrim and
// blackAlpha50 share the hex 000000 and differ only there.
TEST(Theme, TokensHaveTheirValues) {
    struct Case {
        const char* name;
        QColor value;
        const char* hex;
        double alpha;
    };
    const std::vector<Case> cases = {
        {"accent", Theme::accent(), "FF9F00", 1},
        {"background", Theme::background(), "191919", 1},
        {"textSecondary", Theme::textSecondary(), "888888", 1},
        {"selectionFill", Theme::selectionFill(), "3C2F1F", 1},
        {"buttonPrimaryFillPressed", Theme::buttonPrimaryFillPressed(), "724E17", 1},
        {"buttonSecondaryBorderHover", Theme::buttonSecondaryBorderHover(), "FFFFFF", 1},
        {"tabDetail", Theme::tabDetail(), "484848", 1},
        {"error", Theme::error(), "E85C5C", 1},
        {"scrim", Theme::scrim(), "000000", 0.45},
        {"blackAlpha50", Theme::blackAlpha50(), "000000", 0.5},
        {"onPhotoText", Theme::onPhotoText(), "FFFFFF", 0.8},
        {"whiteAlpha85", Theme::whiteAlpha85(), "FFFFFF", 0.85},
        {"whiteAlpha06", Theme::whiteAlpha06(), "FFFFFF", 0.06},
        {"clear", Theme::clear(), "000000", 0},
        {"gray1C1C1C", Theme::gray1C1C1C(), "1C1C1C", 1},
        {"grayF4F4F4", Theme::grayF4F4F4(), "F4F4F4", 1},
        {"gray232323Alpha55", Theme::gray232323Alpha55(), "232323", 0.55},
        {"amberGlow", Theme::amberGlow(), "FFC24D", 1},
        {"sliderThumbShadow", Theme::sliderThumbShadow(), "000000", 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // hexOf returns an optional. Comparing it directly makes an empty result fail the check
        // instead of being dereferenced.
        EXPECT_EQ(Theme::hexOf(c.value), QString::fromLatin1(c.hex));
        // QColor stores alpha as an integer, so a value such as 0.45 comes back slightly off.
        EXPECT_NEAR(c.value.alphaF(), c.alpha, 1e-3);
    }
    // Same value, separate tokens; references follow their source.
    EXPECT_EQ(Theme::textSecondary(), Theme::textInactive());
    EXPECT_EQ(Theme::sectionBorder(), Theme::border());
    EXPECT_EQ(Theme::comparisonBorder(), Theme::gray484848());
    // A gradient token is a pair of colours, top and bottom, and both ends are checked separately.
    EXPECT_EQ(Theme::amberGradient().top, QColor("#292217"));
    EXPECT_EQ(Theme::amberGradient().bottom, QColor("#574222"));
    EXPECT_NEAR(Theme::whiteSheenGradient().top.alphaF(), 0.22, 1e-3);
}

// Covers both directions and their edges: lower-case input, dropped alpha, other colour models, an
// invalid colour and unreadable text.
TEST(Theme, HexOfColours) {
    EXPECT_EQ(Theme::hexOf(Theme::colorFromHex(QStringLiteral("ff9f00"))), QStringLiteral("FF9F00"));
    // 0.5 × 255 = 127.5 becomes 128, which is 80 in hex; the alpha of 0.3 leaves no trace.
    EXPECT_EQ(Theme::hexOf(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f)), QStringLiteral("808080"));
    EXPECT_EQ(Theme::hexOf(QColor::fromHsvF(0, 1, 1)), QStringLiteral("FF0000")); // other specs convert
    EXPECT_EQ(Theme::hexOf(QColor()), std::nullopt);                            // invalid colour
    // Text that is not a hex colour gives white, so callers always receive a valid colour.
    EXPECT_EQ(Theme::colorFromHex(QStringLiteral("nope")), QColor(Qt::white));
}

// The durations are in milliseconds, as QML animations expect them. Both curves have to end at
// exactly 1, or an animated value would stop beside its target.
TEST(Theme, AnimationTokens) {
    const auto quick = Theme::quickEaseOut();
    EXPECT_EQ(quick.duration, 150);
    EXPECT_NEAR(quick.easing.valueForProgress(1.0), 1.0, 1e-9);
    EXPECT_GT(quick.easing.valueForProgress(0.5), 0.5); // ease-out: ahead of linear
    const auto spring = Theme::panelSpring();
    // The spring's duration is tested only as a range, since the shape of the curve matters more
    // than an exact figure.
    EXPECT_GT(spring.duration, 250);
    EXPECT_LT(spring.duration, 500);
    EXPECT_DOUBLE_EQ(spring.easing.valueForProgress(0.0), 0.0);
    EXPECT_DOUBLE_EQ(spring.easing.valueForProgress(1.0), 1.0);
    // A bounce of 0.15 overshoots a little on the way.
    double peak = 0;
    // Samples the curve at 101 points, both ends included. A peak above 1 proves the overshoot,
    // and the bound of 1.05 keeps it below 5%.
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, spring.easing.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.05);
}

TEST(Theme, FontsResolveToTheShippedFaces) {
    // The order is fixed: Qt's font database needs a running GUI application, and the faces have
    // to be registered before any font is resolved.
    ensureGuiApplication();
    ui::registerFonts();
    for (const char* file : {"Inter-Regular.otf", "Inter-SemiBold.otf", "JetBrainsMono-Regular.ttf"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/Zarid/Ui/fonts/") + QString::fromLatin1(file))) << file;

    // QFontInfo reports the font Qt really picked, while QFont would only repeat the request. A
    // face that failed to load would show up here as a substitute family.
    const QFontInfo regular(Theme::interRegular12());
    EXPECT_EQ(regular.family(), QStringLiteral("Inter"));
    EXPECT_EQ(regular.weight(), 400);
    EXPECT_EQ(regular.pixelSize(), 12);
    const QFontInfo semiBold(Theme::interSemiBold28());
    EXPECT_EQ(semiBold.family(), QStringLiteral("Inter"));
    EXPECT_EQ(semiBold.weight(), 600);
    EXPECT_EQ(semiBold.pixelSize(), 28);
    const QFontInfo mono(Theme::jetBrainsMono10());
    EXPECT_EQ(mono.family(), QStringLiteral("JetBrains Mono"));
    EXPECT_TRUE(mono.fixedPitch());
    EXPECT_EQ(mono.pixelSize(), 10);
    // Pixel sizes are whole numbers in QFont, so this size has to be set in points: 16.67 × 72 /
    // 96 = 12.5025. The check converts it back at 96 dots per inch.
    EXPECT_NEAR(Theme::jetBrainsMono16point67().pointSizeF() * 96.0 / 72.0, 16.67, 1e-9);
    EXPECT_EQ(Theme::badgeFont(), Theme::jetBrainsMono9());
    EXPECT_TRUE(Theme::systemBold8().bold());
}

// Reads the tokens through QML bindings, so it fails if a token is not exposed or does not convert
// to the declared property type.
TEST(Theme, QmlSeesTheTokens) {
    UiHarness harness;
    auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Ui
QtObject {
    property color accent: Theme.accent
    property string hex: Theme.toHex(Theme.fromHex("#ff9f00"))
    property string family: Theme.interRegular12.family
    property int springDuration: Theme.panelSpring.duration
    property color gradientTop: Theme.amberGradient.top
    property var anim: NumberAnimation { duration: Theme.quickEaseOut.duration; easing: Theme.quickEaseOut.easing }
    property url terms: UiKit.termsURL
})");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->property("accent").value<QColor>(), QColor("#FF9F00"));
    // The input has a leading # and lower-case digits; the way back gives the bare upper-case
    // form.
    EXPECT_EQ(object->property("hex").toString(), QStringLiteral("FF9F00"));
    EXPECT_EQ(object->property("family").toString(), QStringLiteral("Inter"));
    // Compared with the C++ token and not with a number, so both sides stay in step when the
    // spring is retuned.
    EXPECT_EQ(object->property("springDuration").toInt(), Theme::panelSpring().duration);
    EXPECT_EQ(object->property("gradientTop").value<QColor>(), QColor("#292217"));
    const QUrl terms = object->property("terms").toUrl();
    // Only the scheme and the path are fixed here; the host may change without touching this test.
    EXPECT_EQ(terms.scheme(), QStringLiteral("https"));
    EXPECT_EQ(terms.path(), QStringLiteral("/terms/"));
}

// Checks the table in both directions: each entry has a file that draws something, and each SVG in
// the resources has an entry.
TEST(Theme, IconTableNamesExistingFiles) {
    ensureGuiApplication();
    const auto& table = ui::IconProvider::table();
    for (const char* name : {"zicon-close", "zicon-dropdown", "zicon-pending-overlay", "wifi.slash"})
        EXPECT_TRUE(table.contains(QString::fromLatin1(name))) << name;
    for (auto it = table.begin(); it != table.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/Zarid/Ui/icons/") + it.value()));
        // Tinted: the drawn pixels take the colour.
        const QImage image = ui::IconProvider::render(it.key(), QColor("#FF9F00"), QSize(32, 32));
        ASSERT_FALSE(image.isNull());
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only fully opaque pixels are compared. Along smoothed edges the alpha is
                // partial, and rounding there can shift the colour a little.
                if (c.alpha() == 255) {
                    ++opaque;
                    EXPECT_EQ(c.rgb(), QColor("#FF9F00").rgb());
                }
            }
        // Without this an icon that draws nothing would pass, because the loop above would have
        // had no pixel to compare.
        EXPECT_GT(opaque, 0);
    }
    // An unknown name gives a null image, which a caller can tell from an icon that was drawn.
    EXPECT_TRUE(ui::IconProvider::render(QStringLiteral("no.such.symbol"), Qt::white, QSize(16, 16)).isNull());
    // Every shipped SVG is in the table.
    const QStringList files = QDir(QStringLiteral(":/Zarid/Ui/icons")).entryList({QStringLiteral("*.svg")});
    for (const auto& f : files) EXPECT_TRUE(table.values().contains(f)) << f.toStdString();
}
