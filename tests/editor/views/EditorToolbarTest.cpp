// The editor's bottom-left toolbar with real clicks and typing: zoom steps
// and their limits, the typed percentage clamped to the label's range, the
// pan tool switch, and Filters lit by a library filter or the open popover;
// the canvas easing to a toolbar zoom while a wheel notch shows at once.
#include "editor/services/EditorSession.hpp"
#include "editor/views/EditorCanvasItem.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "support/QmlTestSupport.hpp"
#include "ui/Theme.hpp"

#include <QAccessible>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zarid;
using namespace zarid::test;

namespace {

struct ToolbarFixture {
    bool app = (ensureGuiApplication(), true);
    QmlHarness harness;
    EditorSession session;
    std::unique_ptr<QQuickItem> root;
    QQuickWindow* window = nullptr;

    explicit ToolbarFixture(bool reduceMotion = true) {
        test::setUpEditorModules(harness.engine());
        // The steps show at once unless a test watches the canvas ease.
        session.setReduceMotion(reduceMotion);
        session.startPhoto(EditState::forPhoto(6000, 4000));
        harness.engine().rootContext()->setContextProperty(QStringLiteral("editorSession"), &session);
        auto object = harness.createFromText(R"(
import QtQuick
import Zarid.Editor
Item {
    property alias toolbar: toolbar
    property alias library: library
    QtObject { id: library; property bool isFilterActive: false }
    EditorCanvasItem { objectName: "canvas"; anchors.fill: parent; session: editorSession }
    EditorBottomLeftToolbar {
        id: toolbar
        x: 20; y: 300
        session: editorSession
        library: library
        filterPopoverContent: Component { Rectangle { objectName: "filterContent"; implicitWidth: 120; implicitHeight: 80 } }
    }
})");
        root.reset(qobject_cast<QQuickItem*>(object.release()));
        EXPECT_TRUE(root);
        if (!root) return;
        root->setSize(QSizeF(400, 400));
        // The canvas fills the root; the toolbar lies over it.
        harness.render(root.get(), QSize(400, 400));
        window = root->window();
    }
    QQuickItem* item(const char* name) { return find(window->contentItem(), QString::fromLatin1(name)); }
    static QQuickItem* find(QQuickItem* under, const QString& name) {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = find(child, name)) return found;
        }
        return nullptr;
    }
    void click(const char* name) {
        QQuickItem* i = item(name);
        ASSERT_TRUE(i) << name;
        QTest::mouseClick(window, Qt::LeftButton, {}, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
        QCoreApplication::processEvents();
    }
    void typeZoom(const char* keys) {
        click("zoomLabel");
        for (const char* k = keys; *k; ++k) QTest::keyClick(window, *k);
        QTest::keyClick(window, Qt::Key_Return);
    }
    QString zoomText() { return item("zoomLabel")->property("text").toString(); }
    static QString description(QQuickItem* i) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(i);
        return a ? a->text(QAccessible::Description) : QString();
    }
};

} // namespace

TEST(EditorToolbar, ZoomStepsLimitsAndTypedPercentages) {
    ToolbarFixture f;
    ASSERT_TRUE(f.root);
    EXPECT_EQ(f.zoomText(), QStringLiteral("100%"));
    const double ins[] = {1.5, 2.25, 3.375, 5.0625, 7.59375, 10, 10};
    for (double z : ins) {
        f.click("zoomInButton");
        EXPECT_DOUBLE_EQ(f.session.viewZoom(), z);
    }
    EXPECT_FALSE(f.item("zoomInButton")->isEnabled());
    EXPECT_EQ(f.zoomText(), QStringLiteral("1000%"));

    f.typeZoom("100");
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 1);
    const double outs[] = {0.6667, 0.4444, 0.2963, 0.1975, 0.1317, 0.1, 0.1};
    for (double z : outs) {
        f.click("zoomOutButton");
        EXPECT_NEAR(f.session.viewZoom(), z, 5e-5);
    }
    EXPECT_FALSE(f.item("zoomOutButton")->isEnabled());
    EXPECT_TRUE(f.item("zoomInButton")->isEnabled());

    // Typing beyond the label's range clamps to it.
    const struct {
        const char* typed;
        double zoom;
        const char* shown;
    } typed[] = {{"5", 0.1, "10%"}, {"2000", 10, "1000%"}, {"150", 1.5, "150%"}};
    for (const auto& t : typed) {
        f.typeZoom(t.typed);
        EXPECT_DOUBLE_EQ(f.session.viewZoom(), t.zoom) << t.typed;
        EXPECT_EQ(f.zoomText(), QString::fromLatin1(t.shown)) << t.typed;
    }
    EXPECT_EQ(ToolbarFixture::description(f.item("zoomLabel")), QStringLiteral("150 percent"));
    // The zoom records no undo step.
    EXPECT_EQ(f.session.undoHistory()->undoCount(), 0);
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.harness.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(EditorToolbar, ZoomingOutToOneOrLessCentresThePhoto) {
    ToolbarFixture f;
    ASSERT_TRUE(f.root);
    f.typeZoom("120");
    f.session.applyPanDelta(50, 40, 1000, 800, 1000, 800);
    ASSERT_NE(f.session.viewPanX(), 0);
    f.click("zoomOutButton"); // 0.8
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 0.8);
    EXPECT_EQ(f.session.viewPanX(), 0);
    EXPECT_EQ(f.session.viewPanY(), 0);
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.harness.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(EditorToolbar, PanSwitchAndFilters) {
    ToolbarFixture f;
    ASSERT_TRUE(f.root);
    QQuickItem* pan = f.item("panButton");
    EXPECT_EQ(ToolbarFixture::description(pan), QStringLiteral("Off"));
    f.click("panButton");
    EXPECT_TRUE(f.session.isHandActive());
    EXPECT_TRUE(pan->property("isActive").toBool());
    EXPECT_EQ(ToolbarFixture::description(pan), QStringLiteral("On"));
    f.click("panButton");
    EXPECT_FALSE(f.session.isHandActive());

    QQuickItem* filters = f.item("filterButton");
    EXPECT_FALSE(filters->property("isActive").toBool());
    EXPECT_EQ(ToolbarFixture::description(filters), QStringLiteral("inactive"));
    QObject* library = f.root->property("library").value<QObject*>();
    library->setProperty("isFilterActive", true);
    EXPECT_TRUE(filters->property("isActive").toBool());
    EXPECT_EQ(ToolbarFixture::description(filters), QStringLiteral("active"));

    // Click opens the popover with the library's content; a second click closes it.
    f.click("filterButton");
    QQuickItem* toolbar = f.root->property("toolbar").value<QQuickItem*>();
    EXPECT_TRUE(toolbar->property("showFilterPopover").toBool());
    EXPECT_TRUE(QmlHarness::waitFor([&] { return f.item("filterContent") && f.item("filterContent")->isVisible(); }));
    EXPECT_TRUE(filters->property("isActive").toBool());
    f.click("filterButton");
    EXPECT_FALSE(toolbar->property("showFilterPopover").toBool());
    // A press elsewhere closes it too.
    f.click("filterButton");
    EXPECT_TRUE(toolbar->property("showFilterPopover").toBool());
    QTest::mouseClick(f.window, Qt::LeftButton, {}, QPoint(380, 20));
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !toolbar->property("showFilterPopover").toBool(); }));
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.harness.warnings().join(QLatin1Char('\n')).toStdString();
}

// A click on Zoom in stores 1.5 at once (read-out, accessibility value) while
// the canvas draws the old zoom and then eases to the new one; a wheel notch
// on the canvas shows at once. The ease's length is the theme's.
TEST(EditorToolbar, CanvasEasesToAToolbarZoomAndAWheelNotchShowsAtOnce) {
    ToolbarFixture f(false);
    ASSERT_TRUE(f.root);
    EXPECT_EQ(EditorSession::kViewEaseMs, Theme::quickEaseOut().duration);
    for (double t : {0.1, 0.3, 0.5, 0.8})
        EXPECT_NEAR(EditorSession::viewEaseCurve().valueForProgress(t), Theme::quickEaseOut().easing.valueForProgress(t), 1e-6);
    auto* canvas = qobject_cast<EditorCanvasItem*>(f.item("canvas"));
    ASSERT_TRUE(canvas);
    std::vector<double> drawn;
    QObject::connect(&f.session, &EditorSession::displayedViewChanged, [&] { drawn.push_back(canvas->zoom()); });

    // The press and release are delivered at once; no frame has passed yet.
    QQuickItem* zoomIn = f.item("zoomInButton");
    QTest::mouseClick(f.window, Qt::LeftButton, {}, zoomIn->mapToScene(QPointF(zoomIn->width() / 2, zoomIn->height() / 2)).toPoint());
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 1.5);
    EXPECT_EQ(f.zoomText(), QStringLiteral("150%"));
    EXPECT_EQ(ToolbarFixture::description(f.item("zoomLabel")), QStringLiteral("150 percent"));
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1);
    EXPECT_TRUE(f.session.isViewEasing());
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !f.session.isViewEasing(); }, 10000));
    EXPECT_DOUBLE_EQ(canvas->zoom(), 1.5);
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
    EXPECT_DOUBLE_EQ(drawn.back(), 1.5);

    // Typing a percentage eases the same way.
    f.typeZoom("300");
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 3);
    EXPECT_TRUE(QmlHarness::waitFor([&] { return !f.session.isViewEasing(); }, 10000));
    EXPECT_DOUBLE_EQ(canvas->zoom(), 3);

    // A wheel notch over the canvas: drawn at once, also in the middle of an ease.
    const auto wheel = [&] {
        const QPointF p(300, 100);
        QWheelEvent e(p, f.window->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.window, &e);
    };
    wheel();
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 3.03);
    EXPECT_DOUBLE_EQ(canvas->zoom(), 3.03);
    EXPECT_FALSE(f.session.isViewEasing());
    QTest::mouseClick(f.window, Qt::LeftButton, {}, zoomIn->mapToScene(QPointF(zoomIn->width() / 2, zoomIn->height() / 2)).toPoint());
    // The ease has begun; on a loaded machine its first step may already
    // have come while the click was delivered.
    EXPECT_GE(canvas->zoom(), 3.03);
    EXPECT_LT(canvas->zoom(), 3.03 * 1.5);
    wheel();
    EXPECT_DOUBLE_EQ(f.session.viewZoom(), 3.03 * 1.5 + 0.03);
    EXPECT_DOUBLE_EQ(canvas->zoom(), f.session.viewZoom());
    EXPECT_FALSE(f.session.isViewEasing());
    EXPECT_TRUE(f.harness.warnings().isEmpty()) << f.harness.warnings().join(QLatin1Char('\n')).toStdString();
}
