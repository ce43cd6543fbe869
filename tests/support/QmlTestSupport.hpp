#pragma once
// Loading QML components in tests: offscreen, software-rendered, and any QML
// warning (binding error, missing property, failed import) fails the test.
#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <source_location>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace zarid::test {

// The process's QGuiApplication, created on first use (offscreen platform,
// software scene graph so windows can be grabbed without a GPU).
void ensureGuiApplication();

// Runs the event loop until done() holds; after timeoutMs in vain the test
// fails at the caller's line and false is returned.
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 10000,
                        std::source_location where = std::source_location::current());

// Collects every message Qt logs while it lives, for tests that assert no
// warning was printed.
class QtMessageCollector {
public:
    QtMessageCollector();
    ~QtMessageCollector();
    QStringList warnings() const;

private:
    QtMessageCollector* previous_ = nullptr;
};

class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine& engine() { return *engine_; }

    // Creates the component at `url` with the initial properties. Adds a
    // test failure for every QML warning and for a creation error; returns
    // nullptr on error.
    std::unique_ptr<QObject> create(const QUrl& url, const QVariantMap& properties = {});
    // The same for inline QML text (its imports resolve like a file's).
    std::unique_ptr<QObject> createFromText(const QByteArray& qml, const QVariantMap& properties = {});

    // Shows a visual item in an offscreen window of the given size and
    // returns a grab of it after the scene has been rendered.
    QImage render(QQuickItem* item, QSize size);

    // Runs the event loop until `condition` holds or `timeoutMs` passes.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 2000);

    // Warnings seen since the harness started.
    QStringList warnings() const;

private:
    std::unique_ptr<QObject> finish(class QQmlComponent& component, const QVariantMap& properties);
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QtMessageCollector> collector_;
};

} // namespace zarid::test
