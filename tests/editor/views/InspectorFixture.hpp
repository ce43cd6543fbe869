#pragma once
// The editor inspector in an offscreen window over a real session with
// scoped settings, for the inspector's view tests: items by object name,
// clicks and drags with real mouse events, grabs for pixel probes.
#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "ui/UiTestSupport.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace zarid::test {

struct InspectorFixture {
    TempDir dir;
    bool app = (ensureGuiApplication(), true);
    QSettings settings{QString::fromStdString((dir.path() / "settings.ini").string()), QSettings::IniFormat};
    QmlHarness harness;
    ImageDocument document;
    EditorSession session;
    std::unique_ptr<QQuickItem> inspector;
    QQuickWindow* window = nullptr;

    explicit InspectorFixture(const char* stored = nullptr, qreal height = 700,
                              const QVariantMap& extra = {}) {
        if (stored) settings.setValue(QStringLiteral("activeInspectorPanel"), QString::fromUtf8(stored));
        session.setSettings(&settings);
        test::setUpEditorModules(harness.engine());
        session.setDocument(&document);
        session.startPhoto(EditState::forPhoto(6000, 4000));
        QVariantMap properties = extra;
        properties.insert(QStringLiteral("session"), QVariant::fromValue(&session));
        auto object = harness.create(QUrl(QStringLiteral("qrc:/Zarid/Editor/EditorInspector.qml")), properties);
        inspector.reset(qobject_cast<QQuickItem*>(object.release()));
        EXPECT_TRUE(inspector);
        if (!inspector) return;
        inspector->setSize(QSizeF(342, height));
        harness.render(inspector.get(), QSize(342, int(height)));
        window = inspector->window();
    }
    static QQuickItem* find(QQuickItem* under, const QString& name) {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = find(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* item(const QString& name) { return find(window->contentItem(), name); }
    // A named item inside another named item (rows share their parts' names).
    QQuickItem* item(const QString& outer, const QString& name) {
        QQuickItem* o = item(outer);
        return o ? find(o, name) : nullptr;
    }
    QPoint centreOf(QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    void click(const QString& name) {
        QQuickItem* i = item(name);
        ASSERT_TRUE(i) << name.toStdString();
        clickAt(centreOf(i));
    }
    void clickAt(QPoint p, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(window, Qt::LeftButton, modifiers, p);
        QCoreApplication::processEvents();
    }
    void doubleClickAt(QPoint p) {
        QTest::mouseDClick(window, Qt::LeftButton, {}, p);
        QCoreApplication::processEvents();
    }
    // A press, moves through `path` and a release at its last point.
    void drag(QPoint from, std::initializer_list<QPoint> path, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(window, Qt::LeftButton, modifiers, from);
        QPoint last = from;
        for (QPoint p : path) {
            // Small steps so every item sees a run of moves, as from a hand.
            const QPoint d = p - last;
            for (int i = 1; i <= 4; ++i) {
                // QTest's moves carry no modifiers; a held Alt or Shift must.
                const QPointF at(last + d * i / 4);
                QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, modifiers);
                QCoreApplication::sendEvent(window, &move);
            }
            last = p;
        }
        QTest::mouseRelease(window, Qt::LeftButton, modifiers, last);
        QCoreApplication::processEvents();
    }
    void type(const char* keys) {
        for (const char* k = keys; *k; ++k) QTest::keyClick(window, *k);
    }
    QImage grab() {
        window->update();
        return window->grabWindow();
    }
    // A grab's colour at a point of the window (grabs are in device pixels).
    QColor pixel(const QImage& image, QPointF at) { return pixelAt(image, window, at); }
    // Pixels within a tab near the accent (the active tint).
    int accentPixels(const QImage& image, const QString& tab) {
        QQuickItem* t = item(tab);
        const QPointF o = t->mapToScene(QPointF(0, 0));
        int n = 0;
        for (int y = int(o.y()); y < int(o.y() + t->height()); ++y)
            for (int x = int(o.x()); x < int(o.x() + t->width()); ++x) {
                const QColor c = pixel(image, QPointF(x, y));
                if (c.red() > 200 && c.green() > 120 && c.green() < 190 && c.blue() < 60) ++n;
            }
        return n;
    }
    QString storedPanel() { return settings.value(QStringLiteral("activeInspectorPanel")).toString(); }
    int snapshots() { return session.undoHistory()->undoCount(); }
    std::string warnings() { return harness.warnings().join(QLatin1Char('\n')).toStdString(); }
};

} // namespace zarid::test
