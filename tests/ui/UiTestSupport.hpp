#pragma once
// Shared helpers of the UI kit's QML tests.
#include "support/QmlTestSupport.hpp"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <memory>

namespace zarid::test {

// A harness whose engine knows the module Zarid.Ui.
class UiHarness : public QmlHarness {
public:
    UiHarness();
    // Creates inline QML (imports QtQuick and Zarid.Ui are added) as a visual item.
    std::unique_ptr<QQuickItem> item(const QByteArray& body, const QVariantMap& properties = {});
};

// Whether two colours match within `tolerance` per channel (0…255).
bool near(QColor a, QColor b, int tolerance = 3);
std::string describe(QColor c);

} // namespace zarid::test
