#include "ui/UiTestSupport.hpp"

#include "ui/UiSetup.hpp"

#include <cstdlib>

namespace zarid::test {

namespace {
// Two device pixels per point for every test of this program, set before the
// application object exists, so strokes centred on an outline cover whole pixels.
const bool scaleFactorSet = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();
} // namespace

UiHarness::UiHarness() { ui::setUpEngine(engine()); }

std::unique_ptr<QQuickItem> UiHarness::item(const QByteArray& body, const QVariantMap& properties) {
    auto object = createFromText("import QtQuick\nimport Zarid.Ui\n" + body, properties);
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) return nullptr;
    object.release();
    return std::unique_ptr<QQuickItem>(item);
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(QColor c) { return c.name(QColor::HexArgb).toStdString(); }

} // namespace zarid::test
