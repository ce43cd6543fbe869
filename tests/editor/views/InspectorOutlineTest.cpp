// The inspector outline's path for the editor screen's values, its painted
// item, and the panel enumeration as QML sees it.
#include "editor/services/EditorSession.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "editor/views/InspectorOutline.hpp"
#include "support/QmlModules.hpp"
#include "support/QmlTestSupport.hpp"

#include <QQuickItem>
#include <cmath>
#include <gtest/gtest.h>

using namespace zarid;
using namespace zarid::test;

namespace {

// The path's corners and line ends, in order (curves flattened).
QPolygonF outlinePolygon(const QPainterPath& path) {
    const auto polygons = path.toSubpathPolygons();
    return polygons.size() == 1 ? polygons.front() : QPolygonF();
}

// Index of the vertex at `p`, -1 when none.
qsizetype vertexAt(const QPolygonF& polygon, QPointF p) {
    for (qsizetype i = 0; i < polygon.size(); ++i)
        if (std::hypot(polygon[i].x() - p.x(), polygon[i].y() - p.y()) < 1e-6) return i;
    return -1;
}

} // namespace

TEST(InspectorOutline, FirstTabBulgeAndCorners) {
    const InspectorUnionShape shape = InspectorUnionShape::forActivePanel(InspectorPanel::info);
    const QPainterPath path = inspectorUnionPath(shape, 420);
    const QPolygonF polygon = outlinePolygon(path);
    ASSERT_FALSE(polygon.isEmpty());

    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 326, 420));
    // Along the outline: the end of the top-right arc at y 14, then the
    // bulge's sharp inner corner at y 15, its rounded outer corners, and the
    // sharp inner corner at the bottom (55).
    const QPointF along[] = {{0, 14}, {14, 0}, {266, 0}, {280, 14}, {280, 15}, {310, 15},
                             {326, 31}, {326, 39}, {310, 55}, {280, 55}, {280, 406}, {266, 420},
                             {14, 420}, {0, 406}};
    qsizetype last = -1;
    for (QPointF p : along) {
        const qsizetype at = vertexAt(polygon, p);
        EXPECT_GT(at, last) << p.x() << "," << p.y();
        last = at;
    }
    EXPECT_TRUE(path.contains(QPointF(300, 35)));   // inside the bulge
    EXPECT_FALSE(path.contains(QPointF(300, 60)));  // beside the panel, below the bulge
    EXPECT_FALSE(path.contains(QPointF(300, 10)));  // above the bulge
    EXPECT_TRUE(path.contains(QPointF(140, 200)));
    EXPECT_FALSE(path.contains(QPointF(1, 1)));     // outside the rounded corner
}

TEST(InspectorOutline, OnlyTheHeightOfTheOfferedSpaceCountsAndNothingIsClamped) {
    // The last tab (centre 364) in a space lower than 398: the right edge
    // goes from the bulge's bottom (384) back up to H - 14.
    const InspectorUnionShape shape = InspectorUnionShape::forActivePanel(InspectorPanel::templates);
    EXPECT_DOUBLE_EQ(shape.tabCenterY, 364);
    const QPolygonF polygon = outlinePolygon(inspectorUnionPath(shape, 390));
    const qsizetype bulgeBottom = vertexAt(polygon, {280, 384});
    const qsizetype cornerStart = vertexAt(polygon, {280, 376});
    ASSERT_GE(bulgeBottom, 0);
    EXPECT_EQ(cornerStart, bulgeBottom + 1);
}

TEST(InspectorOutline, TabCentresForEveryPanelAndTheEnumeration) {
    const double centres[] = {35, 82, 129, 176, 223, 270, 317, 364};
    const QVariantList order = InspectorPanelCatalog::tabOrder();
    ASSERT_EQ(order.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(InspectorOutlineItem::tabCenterYFor(order[i].toInt()), centres[i]) << i;
    EXPECT_EQ(order[1].toInt(), InspectorPanelEnum::Recipes);
    EXPECT_DOUBLE_EQ(InspectorOutlineItem::tabCenterYFor(42), 35); // no such panel
    EXPECT_EQ(InspectorPanelCatalog::title(InspectorPanelEnum::Heal), QStringLiteral("Heal"));
    EXPECT_EQ(InspectorPanelCatalog::icon(InspectorPanelEnum::Heal), QStringLiteral("zicon-patch"));
    EXPECT_EQ(InspectorPanelCatalog::fromStoredValue(QStringLiteral("crop")), InspectorPanelEnum::Crop);
    EXPECT_EQ(InspectorPanelCatalog::fromStoredValue(QStringLiteral("Crop")), InspectorPanelEnum::Info);
    EXPECT_EQ(InspectorPanelCatalog::rawValue(InspectorPanelEnum::Templates), QStringLiteral("templates"));
    EXPECT_TRUE(InspectorPanelCatalog::title(-1).isEmpty());
}

TEST(InspectorOutline, PaintedItemFillsStrokesAndLeavesTheRestClear) {
    ensureGuiApplication();
    QmlHarness harness;
    test::setUpEditorModules(harness.engine());
    EditorSession session;
    session.setActivePanel(InspectorPanel::light);
    auto object = harness.createFromText(R"(
        import QtQuick
        import Zarid.Editor
        Item {
            property var session
            InspectorOutlineItem {
                objectName: "outline"
                width: 326 + 2 * margin; height: 420 + 2 * margin
                tabCenterY: tabCenterYFor(session.activePanel)
            }
            property bool lightIsThird: session.activePanel === InspectorPanel.Light
            function showHeal() { session.activePanel = InspectorPanel.Heal }
        })",
                                         {{QStringLiteral("session"), QVariant::fromValue(&session)}});
    auto* root = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->property("lightIsThird").toBool());
    QMetaObject::invokeMethod(root, "showHeal");
    EXPECT_EQ(session.activePanel(), InspectorPanel::heal);

    auto* outline = root->findChild<QQuickItem*>(QStringLiteral("outline"));
    ASSERT_TRUE(outline);
    EXPECT_DOUBLE_EQ(outline->property("tabCenterY").toDouble(), 270);
    const QImage shot = harness.render(root, QSize(340, 430));
    // The grab is in device pixels; probe by points.
    const double dpr = double(shot.width()) / 340;
    auto at = [&](double x, double y) { return QColor(shot.pixel(int(x * dpr), int(y * dpr))).name(); };
    // Inside the panel: the fill; the bulge around the Heal tab (y 250 ... 290,
    // shifted by the half-point margin); nothing beside the panel elsewhere.
    EXPECT_EQ(at(100, 100), QStringLiteral("#232323"));
    EXPECT_EQ(at(305, 270), QStringLiteral("#232323"));
    EXPECT_NE(at(305, 100), QStringLiteral("#232323"));
    // The stroke along the panel's left edge.
    EXPECT_EQ(at(0.25, 200), QStringLiteral("#2f2f2f"));
}
