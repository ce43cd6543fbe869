// The standard button rendered offscreen at scale 2 and probed at a few
// pixels in every style, size and state, plus its metrics.
#include "ui/UiTestSupport.hpp"

#include "ui/UiSetup.hpp"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zarid::test;

namespace {

struct Palette {
    QColor fill, fillPressed, border, borderHover, borderPressed;
};

// In both palettes the pressed fill equals the resting border, and the hover and pressed borders
// are equal, so the pressed state differs from the hovered one only in its fill.
const Palette kPrimary{QColor("#3C2F1F"), QColor("#724E17"), QColor("#724E17"), QColor("#FF9F00"), QColor("#FF9F00")};
const Palette kSecondary{QColor("#2F2F2F"), QColor("#606060"), QColor("#606060"), QColor("#FFFFFF"), QColor("#FFFFFF")};
const QColor kBackground("#000000");
const QColor kRing("#888888");

// `top` at `opacity` over `under`.
QColor over(QColor top, double opacity, QColor under) {
    // Plain source-over mixing per channel. The primary fill #3C2F1F at 0.4 over black gives red
    // 60 × 0.4 = 24.
    auto mix = [&](double t, double u) { return float(t * opacity + u * (1 - opacity)); };
    return QColor::fromRgbF(mix(top.redF(), under.redF()), mix(top.greenF(), under.greenF()),
                            mix(top.blueF(), under.blueF()));
}

// The button sits at (20, 20) directly inside the root, which leaves room for the ring around it
// and lets probe() use its x and y as window positions. Tests reach it through the root's "button"
// alias.
std::unique_ptr<QQuickItem> makeScene(UiHarness& harness, const QString& style, const QString& size, bool disabled) {
    const QByteArray qml = QStringLiteral(R"(
Rectangle {
    width: 300; height: 100; color: "black"
    property alias button: b
    ZaridButton { id: b; x: 20; y: 20; title: "Save"; style: "%1"; size: "%2"; isDisabled: %3 }
})").arg(style, size, disabled ? QStringLiteral("true") : QStringLiteral("false")).toUtf8();
    return harness.item(qml);
}

// Three colours read along one row at the button's mid-height. Expected values are written as
// brace lists, so the field order matters.
struct Probe {
    QColor fill, borderInner, ringOuter;
};

// Points are turned into device pixels with the ratio of the grabbed image to the window. At scale
// 2 a button at x 20 has its outline at pixel 40: the fill is read at 48, the border at 40 and the
// ring at 38. The border covers pixels 39 and 40, so 38 shows the background until the ring is
// drawn.
Probe probe(QQuickItem* button) {
    const QImage image = button->window()->grabWindow();
    const double dpr = double(image.width()) / button->window()->width();
    const int y = int((button->y() + button->height() / 2) * dpr);
    const int left = int(button->x() * dpr);
    return {image.pixelColor(int((button->x() + 4) * dpr), y), image.pixelColor(left, y), image.pixelColor(left - 2, y)};
}

// Waits for the colour animations to settle on the expected probe.
::testing::AssertionResult settlesTo(QQuickItem* button, const Probe& expected) {
    // Kept outside the lambda so that a timeout can report the last colours seen. Each poll grabs
    // a new frame.
    Probe got;
    const bool ok = QmlHarness::waitFor(
        [&] {
            got = probe(button);
            return near(got.fill, expected.fill) && near(got.borderInner, expected.borderInner) &&
                   near(got.ringOuter, expected.ringOuter);
        },
        1500);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fill " << describe(got.fill) << " (want " << describe(expected.fill)
                                         << "), border " << describe(got.borderInner) << " (want "
                                         << describe(expected.borderInner) << "), ring " << describe(got.ringOuter)
                                         << " (want " << describe(expected.ringOuter) << ")";
}

} // namespace

// Probes are in device pixels: the kit's tests run at two device pixels per
// point (UiTestSupport), so the 1-point border centred on the outline covers
// whole pixels on both sides of it.
class ButtonRender : public ::testing::Test {};

// The states run in order on one button, and each size gets a new harness so that no hover, press
// or focus carries over to the next.
TEST_F(ButtonRender, EveryStyleSizeAndState) {
    const double heights[] = {24, 32, 38, 40};
    const char* sizes[] = {"sm", "md", "lg", "xl"};
    for (const char* style : {"primary", "secondary"}) {
        const Palette& p = QString::fromLatin1(style) == QLatin1String("primary") ? kPrimary : kSecondary;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(std::string(style) + " " + sizes[s]);
            UiHarness harness;
            auto scene = makeScene(harness, QString::fromLatin1(style), QString::fromLatin1(sizes[s]), false);
            ASSERT_NE(scene, nullptr);
            harness.render(scene.get(), QSize(300, 100));
            auto* button = scene->property("button").value<QQuickItem*>();
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->height(), heights[s]);
            // The horizontal padding on each side. A titled button must be wider than both sides
            // together, because the text adds to them.
            const double padding = s == 0 ? 10 : 20;
            EXPECT_GT(button->width(), 2 * padding);
            QQuickWindow* window = button->window();
            ASSERT_NE(window, nullptr);
            const QPoint centre = centreOf(button);

            // Rest.
            EXPECT_TRUE(settlesTo(button, {p.fill, p.border, kBackground})) << "rest";
            // Hovered: only the border changes.
            QTest::mouseMove(window, centre);
            EXPECT_TRUE(settlesTo(button, {p.fill, p.borderHover, kBackground})) << "hovered";
            // Pressed: fill and border; the hover border is not shown.
            QTest::mousePress(window, Qt::LeftButton, {}, centre);
            EXPECT_TRUE(settlesTo(button, {p.fillPressed, p.borderPressed, kBackground})) << "pressed";
            // Releasing brings the resting fill back before the focus check. The pointer then
            // moves to y 95, below even the tallest button, which ends at 20 + 40 = 60.
            QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
            QTest::mouseMove(window, QPoint(290, 95));
            // Focused: the 2-point ring overhangs the outline by 1 point.
            button->forceActiveFocus();
            EXPECT_TRUE(button->hasActiveFocus());
            // The ring spans one point on each side of the outline, pixels 38 to 41, so it hides
            // the border and both outer probes read the ring colour.
            EXPECT_TRUE(settlesTo(button, {p.fill, kRing, kRing})) << "focused";
        }
    }
}

TEST_F(ButtonRender, DisabledDrawsAtFortyPercent) {
    for (const char* style : {"primary", "secondary"}) {
        SCOPED_TRACE(style);
        const Palette& p = QString::fromLatin1(style) == QLatin1String("primary") ? kPrimary : kSecondary;
        UiHarness harness;
        auto scene = makeScene(harness, QString::fromLatin1(style), QStringLiteral("md"), true);
        harness.render(scene.get(), QSize(300, 100));
        auto* button = scene->property("button").value<QQuickItem*>();
        EXPECT_DOUBLE_EQ(button->opacity(), 0.4);
        // Each layer is drawn at 0.4: the fill over black, the border over the fill.
        const QColor fill = over(p.fill, 0.4, kBackground);
        // The border pixel lies inside the outline, so the fill is under it. For primary, red is
        // 114 × 0.4 + 24 × 0.6 = 60.
        EXPECT_TRUE(settlesTo(button, {fill, over(p.border, 0.4, fill), kBackground}));
        // It ignores clicks.
        QSignalSpy clicks(button, SIGNAL(clicked()));
        const QPoint centre = centreOf(button);
        QTest::mouseClick(button->window(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(clicks.count(), 0);
    }
}

// Only the parent item is disabled here, not the button itself, so the opacity has to follow the
// enabled state inherited from the parent. It is read straight after creation, with no wait for an
// animation.
TEST_F(ButtonRender, InsideADisabledContainerDrawsAtFortyPercent) {
    UiHarness harness;
    auto scene = harness.item(R"(
Rectangle {
    width: 200; height: 60; color: "black"
    property alias button: b
    Item { enabled: false; anchors.fill: parent; ZaridButton { id: b; title: "Save" } }
})");
    auto* button = scene->property("button").value<QQuickItem*>();
    EXPECT_DOUBLE_EQ(button->opacity(), 0.4);
}

TEST_F(ButtonRender, IconOnlyAndEmptyButtonsAreSized) {
    const double heights[] = {24, 32, 38, 40};
    const char* sizes[] = {"sm", "md", "lg", "xl"};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(sizes[s]);
        UiHarness harness;
        const QByteArray qml = QStringLiteral(R"(
import QtQuick.Layouts
RowLayout {
    width: 400
    property alias icon: icon
    property alias empty: empty
    ZaridButton { id: icon; systemImage: "wifi.slash"; image: "zicon-close"; accessibilityLabel: "Offline"; size: "%1"; fullWidth: true }
    ZaridButton { id: empty; accessibilityLabel: "Nothing"; size: "%1" }
    Item { Layout.fillWidth: true }
})").arg(QString::fromLatin1(sizes[s])).toUtf8();
        auto scene = harness.item(qml);
        ASSERT_NE(scene, nullptr);
        harness.render(scene.get(), QSize(400, 60));
        auto* icon = scene->property("icon").value<QQuickItem*>();
        auto* empty = scene->property("empty").value<QQuickItem*>();
        // An icon-only button stays square even with fullWidth set in a row 400 wide.
        EXPECT_EQ(icon->width(), heights[s]);
        EXPECT_EQ(icon->height(), heights[s]);
        EXPECT_EQ(icon->property("iconName").toString(), QStringLiteral("wifi.slash")); // the symbol wins
        EXPECT_EQ(empty->height(), heights[s]);
        // With neither title nor icon only the padding is left: 2 × 10 for sm and 2 × 20 for the
        // other sizes.
        EXPECT_EQ(empty->width(), s == 0 ? 20 : 40);
    }
}

TEST_F(ButtonRender, BlankTitleWithoutLabelIsRefused) {
    // This one is meant to complain, so it runs without the harness, which
    // fails on any warning.
    ensureGuiApplication();
    QQmlEngine engine;
    zarid::ui::setUpEngine(engine);
    // Set up before the component is created, so that warnings raised during creation are
    // collected.
    QtMessageCollector collector;
    QQmlComponent component(&engine);
    component.setData("import Zarid.Ui\nZaridButton { title: \"  \" }", QUrl(QStringLiteral("qrc:/zarid-test/Blank.qml")));
    std::unique_ptr<QObject> object(component.create());
    // Being refused means a warning, not a failed creation: the object must still exist.
    ASSERT_NE(object, nullptr);
    bool refused = false;
    for (const auto& w : collector.warnings()) refused = refused || w.contains(QLatin1String("non-blank title"));
    EXPECT_TRUE(refused);
}

TEST_F(ButtonRender, AssetIconIsSixteenHighWithItsAspectRatio) {
    UiHarness harness;
    auto root = harness.item(R"(
Item {
    width: 200; height: 60
    property alias wide: wide
    ZaridButton { id: wide; image: "zicon-dropdown"; title: "More" }
})");
    ASSERT_NE(root, nullptr);
    harness.render(root.get(), QSize(200, 60));
    auto* button = root->property("wide").value<QQuickItem*>();
    QQuickItem* icon = nullptr;
    // A std::function, because the lambda has to call itself by name. It walks the whole item tree
    // and does not stop at a match, so the last one found is kept.
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        for (auto* c : item->childItems()) {
            // QML adds a generated suffix to the class names of types defined in QML, so only the
            // start of the name is compared.
            if (QString::fromLatin1(c->metaObject()->className()).startsWith(QLatin1String("ZaridIcon"))) icon = c;
            find(c);
        }
    };
    find(button);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->height(), 16);
    // 16 × 8 / 5 = 25.6, which becomes a whole 26.
    EXPECT_EQ(icon->width(), 26); // the 8 × 5 artwork at 16 high
}
