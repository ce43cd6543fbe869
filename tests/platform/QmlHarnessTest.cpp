/*
 * Checks the QML test harness itself, by rendering a component offscreen and by provoking a QML
 * warning that must fail a test, and then the log sink that passes the application's messages on
 * to Qt's logging categories.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QQuickItem>

#include "core/Log.hpp"
#include "platform/QtLogSink.hpp"
#include "support/QmlTestSupport.hpp"

using zarid::test::QmlHarness;

TEST(QmlHarness, LoadsAndRendersAComponentOffscreen) {
    QmlHarness h;
    auto object = h.createFromText("import QtQuick\nRectangle { width: 20; height: 10; color: \"#191919\" }");
    ASSERT_TRUE(object);
    auto* item = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(item);
    const QImage image = h.render(item, QSize(20, 10));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor("#191919"));
}

TEST(QmlHarness, AQmlWarningFailsTheTest) {
    // The harness is created and destroyed inside the statement, so a failure it reports at any
    // point of its life is caught here.
    EXPECT_NONFATAL_FAILURE(
        {
            QmlHarness h;
            auto object = h.createFromText("import QtQuick\nItem { width: undefinedName.width }");
        },
        "undefinedName");
}

TEST(QtLogSink, RoutesIntoZaridCategories) {
    zarid::test::ensureGuiApplication();
    zarid::platform::installQtLogSink();
    zarid::test::QtMessageCollector collector;
    zarid::log::warning("Gallery", "cell missing");
    // Done before the ASSERT, which can return early and would leave the Qt sink in place for
    // later tests.
    zarid::log::setSink(nullptr);
    ASSERT_EQ(collector.warnings().size(), 1);
    EXPECT_EQ(collector.warnings().front(), "cell missing");
    EXPECT_STREQ(zarid::platform::logCategory("Gallery").categoryName(), "com.zarid.Gallery");
}
