#pragma once
// Shared helpers of the UI kit's QML tests.
#include "support/QmlTestSupport.hpp"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>
#include <utility>
#include <vector>

namespace zarid::test {

// A harness whose engine knows the module Zarid.Ui.
class UiHarness : public QmlHarness {
public:
    UiHarness();
    // Creates inline QML (imports QtQuick and Zarid.Ui are added) as a visual item.
    std::unique_ptr<QQuickItem> item(const QByteArray& body, const QVariantMap& properties = {});
};

// The item named `name` below `root` in the visual tree (Repeater and Loader
// items are not QObject children of the item that shows them).
QQuickItem* findItem(QQuickItem* root, const char* name);
// An item's centre in window coordinates.
QPoint centreOf(QQuickItem* item);
// The colour at a logical point of a grab, whatever the device pixel ratio.
QColor pixelAt(const QImage& grab, const QQuickWindow* window, QPointF logical);

// What a screen reader is told is showing below `under`: every named object
// Qt does not report invisible, as Qt answers when asked afresh (from the
// window down), with its place on the screen.
std::vector<std::pair<QString, QRect>> accessibleShowing(QQuickItem* under);

// Whether two colours match within `tolerance` per channel (0…255).
bool near(QColor a, QColor b, int tolerance = 3);
std::string describe(QColor c);

} // namespace zarid::test
