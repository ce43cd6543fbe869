/*
 * Builds the path of a panel with a tab bulging from its right edge, paints it, and answers QML's
 * questions about the panels. The item's setters change its shape or style and emit a signal,
 * which schedules the repaint that builds the path anew. The catalog functions keep no state and
 * convert between QML's ints and the panels.
 */
#include "editor/views/InspectorOutline.hpp"

#include <QPainter>
#include "editor/InspectorLogic.hpp"
#include <QPen>
#include <cmath>

namespace zarid {

namespace {

// An arc through increasing angles measured from +x towards +y (the y axis
// grows downwards), as Qt's counter-clockwise degrees.
void arc(QPainterPath& path, double cx, double cy, double radius, double fromDeg, double toDeg) {
    // Qt counts angles counter-clockwise, so start and sweep both change sign: 180 to 270 becomes
    // -180 with a sweep of -90, from the leftmost point to the topmost. arcTo also draws a line
    // from the current point to the arc's start.
    path.arcTo(QRectF(cx - radius, cy - radius, 2 * radius, 2 * radius), -fromDeg, -(toDeg - fromDeg));
}

QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace

// Runs clockwise from the left edge, just below the top-left corner. With panelWidth 300, tabWidth
// 50, tabCenterY 100 and tabHeight 40, the bulge spans y 80 to 120 and reaches x 350.
QPainterPath inspectorUnionPath(const InspectorUnionShape& s, double height) {
    const double r = s.cornerRadius;
    const double t = s.tabCornerRadius;
    const double W = s.panelWidth;
    const double R = s.panelWidth + s.tabWidth;
    const double top = s.tabCenterY - s.tabHeight / 2;
    const double bottom = s.tabCenterY + s.tabHeight / 2;
    const double H = height;

    QPainterPath p;
    p.moveTo(0, r);
    arc(p, r, r, r, 180, 270);
    p.lineTo(W - r, 0);
    arc(p, W - r, r, r, 270, 360);
    // The joints with the panel stay square; only the bulge's outer corners are rounded.
    p.lineTo(W, top);
    p.lineTo(R - t, top);
    arc(p, R - t, top + t, t, 270, 360);
    p.lineTo(R, bottom - t);
    arc(p, R - t, bottom - t, t, 0, 90);
    p.lineTo(W, bottom);
    p.lineTo(W, H - r);
    arc(p, W - r, H - r, r, 0, 90);
    p.lineTo(r, H);
    arc(p, r, H - r, r, 90, 180);
    p.lineTo(0, r);
    p.closeSubpath();
    return p;
}

InspectorOutlineItem::InspectorOutlineItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // These two connections ask for the repaint, so a setter only has to emit its signal.
    connect(this, &InspectorOutlineItem::shapeChanged, this, [this] { update(); });
    connect(this, &InspectorOutlineItem::styleChanged, this, [this] { update(); });
}

void InspectorOutlineItem::setField(double& field, double v) {
    if (field == v) return;
    field = v;
    emit shapeChanged();
}

void InspectorOutlineItem::setFillColor(const QColor& c) {
    if (c == fill_) return;
    fill_ = c;
    emit styleChanged();
}

void InspectorOutlineItem::setStrokeColor(const QColor& c) {
    if (c == stroke_) return;
    stroke_ = c;
    emit styleChanged();
}

void InspectorOutlineItem::setStrokeWidth(double w) {
    // A rejected width leaves the old one in place without a signal; 0 is accepted and means no
    // stroke. The width also decides margin, which shares this signal.
    if (!std::isfinite(w) || w < 0 || w == strokeWidth_) return;
    strokeWidth_ = w;
    emit styleChanged();
}

// An item 401 high with a stroke width of 1 has a margin of 0.5 and an outline height of 400.
double InspectorOutlineItem::outlineHeight() const { return height() - 2 * margin(); }

double InspectorOutlineItem::tabCenterYFor(int panel) {
    return InspectorUnionShape::forActivePanel(InspectorPanelEnum::fromEnum(panel)).tabCenterY;
}

void InspectorOutlineItem::paint(QPainter* painter) {
    const QPainterPath path = inspectorUnionPath(shape_, outlineHeight());
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(margin(), margin());
    painter->fillPath(path, fill_);
    // The guard matters because Qt draws a pen of width 0 as a one-pixel line.
    if (strokeWidth_ > 0) painter->strokePath(path, QPen(stroke_, strokeWidth_));
}

QVariantList InspectorPanelCatalog::tabOrder() {
    QVariantList list;
    for (InspectorPanel p : InspectorPanels::tabOrder) list.append(int(InspectorPanelEnum::toEnum(p)));
    return list;
}

QString InspectorPanelCatalog::title(int panel) {
    const auto p = InspectorPanelEnum::fromEnum(panel);
    return p ? text(InspectorPanels::title(*p)) : QString();
}

QString InspectorPanelCatalog::icon(int panel) {
    const auto p = InspectorPanelEnum::fromEnum(panel);
    return p ? text(InspectorPanels::icon(*p)) : QString();
}

QString InspectorPanelCatalog::rawValue(int panel) {
    const auto p = InspectorPanelEnum::fromEnum(panel);
    return p ? text(InspectorPanels::rawValue(*p)) : QString();
}

QString InspectorPanelCatalog::panelTitle(int panel) {
    const auto p = InspectorPanelEnum::fromEnum(panel);
    if (!p) return {};
    // Empty as well for a known panel that has no header.
    const auto title = InspectorLogic::panelTitle(*p);
    return title ? text(*title) : QString();
}

QString InspectorPanelCatalog::footer(int panel) {
    const auto p = InspectorPanelEnum::fromEnum(panel);
    // A number that names no panel is handled like a panel without a footer.
    switch (p ? InspectorLogic::footer(*p) : InspectorFooter::none) {
    case InspectorFooter::undoReset: return QStringLiteral("undoReset");
    case InspectorFooter::exportTemplate: return QStringLiteral("exportTemplate");
    case InspectorFooter::exportBordered: return QStringLiteral("exportBordered");
    case InspectorFooter::none: break;
    }
    return QStringLiteral("none");
}

int InspectorPanelCatalog::fromStoredValue(const QString& t) {
    const QByteArray utf8 = t.toUtf8();
    // The named byte array keeps the bytes alive while the call reads them by pointer and length.
    return InspectorPanelEnum::toEnum(InspectorPanels::fromStoredValue({utf8.constData(), size_t(utf8.size())}));
}

} // namespace zarid
