#include "ui/UiTestSupport.hpp"

#include "ui/UiSetup.hpp"

#include <cstdlib>

namespace zarid::test {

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
