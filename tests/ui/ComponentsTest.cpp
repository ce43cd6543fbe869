// Every component of the kit loads without a QML warning.
#include "ui/UiTestSupport.hpp"

#include <QDir>
#include <gtest/gtest.h>

using namespace zarid::test;

TEST(UiComponents, EveryComponentLoadsWithoutWarnings) {
    const QDir dir(QStringLiteral(":/Zarid/Ui"));
    const QStringList files = dir.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        UiHarness harness;
        QVariantMap props;
        // Buttons need a spoken name.
        if (file == QLatin1String("ZaridButton.qml")) props[QStringLiteral("title")] = QStringLiteral("OK");
        auto object = harness.create(QUrl(QStringLiteral("qrc:/Zarid/Ui/") + file), props);
        EXPECT_NE(object, nullptr);
        if (auto* item = qobject_cast<QQuickItem*>(object.get())) harness.render(item, QSize(400, 300));
    }
}
