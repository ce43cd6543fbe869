/*
 * Loads QML in tests and turns messages from Qt and the QML engine into test failures. A harness
 * makes sure an application exists, then starts a message collector and an engine; components made
 * from a URL or from text both pass through one finishing step, and a single window is reused for
 * rendering. Collectors share one process-wide handler and list behind a mutex. QML errors and
 * engine warnings fail the test at once, while messages from Qt's log are reported when the
 * harness is destroyed.
 */
#include "support/QmlTestSupport.hpp"
#include "support/Waiting.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <gtest/gtest.h>

namespace zarid::test {

namespace {

QMutex collectorMutex;
QtMessageCollector* activeCollector = nullptr;
QStringList* activeWarnings = nullptr;
QtMessageHandler previousHandler = nullptr;

void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&collectorMutex);
        // Warnings, critical and fatal messages are kept; debug and info messages are only passed
        // on.
        if (activeWarnings && type != QtDebugMsg && type != QtInfoMsg) activeWarnings->append(message);
    }
    if (previousHandler) previousHandler(type, context, message);
}

} // namespace

bool processEventsUntil(const std::function<bool()>& done, int timeoutMs, std::source_location where) {
    return spinUntil(done, timeoutMs, where);
}

// An application that already exists is kept, whatever its type. The platform and graphics API are
// set first because they are read when the application and the first window are made.
// QGuiApplication holds on to argc and argv, hence the statics.
void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    static int argc = 1;
    static char name[] = "zarid-tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives for the whole test process
}

static QStringList collectedWarnings;

// Only the outermost collector clears the list and installs the handler. A nested one shares that
// list: created after two warnings, it already returns both.
QtMessageCollector::QtMessageCollector() {
    QMutexLocker lock(&collectorMutex);
    previous_ = activeCollector;
    activeCollector = this;
    if (!previous_) {
        collectedWarnings.clear();
        activeWarnings = &collectedWarnings;
        previousHandler = qInstallMessageHandler(collectingHandler);
    }
}

// Collectors must end in reverse order of creation, since each one puts back its predecessor.
QtMessageCollector::~QtMessageCollector() {
    QMutexLocker lock(&collectorMutex);
    activeCollector = previous_;
    if (!previous_) {
        activeWarnings = nullptr;
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
    }
}

QStringList QtMessageCollector::warnings() const {
    QMutexLocker lock(&collectorMutex);
    return collectedWarnings;
}

QmlHarness::QmlHarness() {
    ensureGuiApplication();
    collector_ = std::make_unique<QtMessageCollector>();
    engine_ = std::make_unique<QQmlEngine>();
    // Otherwise the engine would also log its warnings, and the collector would report them a
    // second time.
    engine_->setOutputWarningsToStandardError(false);
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& errors) {
        for (const auto& e : errors) ADD_FAILURE() << "QML warning: " << e.toString().toStdString();
    });
}

// The collector goes last, so that messages logged while the window and engine are torn down still
// count.
QmlHarness::~QmlHarness() {
    window_.reset();
    engine_.reset();
    const auto seen = collector_->warnings();
    collector_.reset();
    for (const auto& w : seen) ADD_FAILURE() << "Qt warning: " << w.toStdString();
}

std::unique_ptr<QObject> QmlHarness::finish(QQmlComponent& component, const QVariantMap& properties) {
    if (component.isError()) {
        for (const auto& e : component.errors()) ADD_FAILURE() << "QML error: " << e.toString().toStdString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        for (const auto& e : component.errors()) ADD_FAILURE() << "QML error: " << e.toString().toStdString();
        return nullptr;
    }
    // The returned pointer owns the object, so the engine's garbage collector must not delete it
    // too.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return std::unique_ptr<QObject>(object);
}

std::unique_ptr<QObject> QmlHarness::create(const QUrl& url, const QVariantMap& properties) {
    QQmlComponent component(engine_.get(), url);
    return finish(component, properties);
}

std::unique_ptr<QObject> QmlHarness::createFromText(const QByteArray& qml, const QVariantMap& properties) {
    QQmlComponent component(engine_.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/zarid-test/Inline.qml")));
    return finish(component, properties);
}

QImage QmlHarness::render(QQuickItem* item, QSize size) {
    if (!window_) window_ = std::make_unique<QQuickWindow>();
    window_->resize(size);
    item->setParentItem(window_->contentItem());
    window_->show();
    bool rendered = false;
    auto connection = QObject::connect(window_.get(), &QQuickWindow::afterRendering, [&] { rendered = true; });
    window_->requestUpdate();
    waitFor([&] { return rendered; }, 2000);
    // The lambda refers to a local flag, while the window outlives this call.
    QObject::disconnect(connection);
    return window_->grabWindow();
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. Running out of time returns false without failing the test.
bool QmlHarness::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QStringList QmlHarness::warnings() const { return collector_->warnings(); }

} // namespace zarid::test
