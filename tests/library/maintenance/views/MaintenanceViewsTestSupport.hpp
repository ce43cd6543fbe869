/*
 * Opens a QML dialog by file name over a plain root item, binds it to a view model, and blocks
 * plan making until the test opens a gate for that granularity. A test shows a dialog, checks its
 * waiting state, releases a granularity, then finds items by object name to read or click them.
 * The gates and the call log share one mutex, so planning and releasing may happen on different
 * threads. An opened gate stays open, so a release may come before the call it serves.
 */
#pragma once
// A QML harness whose engine knows Zarid.Library, and a planner that holds
// each granularity's plan until the test lets it go.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <QQuickItem>
#include <QTest>

#include "library/maintenance/SplitPlanner.hpp"
#include "library/views/LibraryViewsSetup.hpp"
#include "support/QmlModules.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid::test {

class LibraryHarness : public QmlHarness {
public:
    LibraryHarness() { test::setUpLibraryModules(engine()); }
    // Shows a dialog over a window-sized item.
    std::unique_ptr<QQuickItem> show(const char* file, QObject* viewModel, QSize size = {800, 600}) {
        auto host = createFromText("import QtQuick\nItem { width: " + QByteArray::number(size.width()) + "; height: " +
                                   QByteArray::number(size.height()) + " }");
        auto* item = qobject_cast<QQuickItem*>(host.release());
        std::unique_ptr<QQuickItem> root(item);
        QQmlComponent component(&engine(), QUrl(QStringLiteral("qrc:/Zarid/Library/") + QLatin1String(file)));
        QObject* dialog = component.createWithInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}});
        // A load error is recorded as a test failure but does not stop the test; the caller still
        // gets the bare root item.
        if (!dialog) {
            ADD_FAILURE() << component.errorString().toStdString();
            return root;
        }
        auto* dialogItem = qobject_cast<QQuickItem*>(dialog);
        // The QObject parent makes the root own the dialog, while the visual parent puts it in the
        // scene; one does not imply the other.
        dialogItem->setParent(root.get());
        dialogItem->setParentItem(root.get());
        dialogItem->setObjectName(QStringLiteral("dialog"));
        render(root.get(), size);
        return root;
    }
};

inline void click(QQuickItem* item) {
    // A fatal assertion in a helper leaves only the helper, so the calling test runs on after a
    // missing item.
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item));
}

inline QString textOf(QQuickItem* root, const char* name) {
    QQuickItem* item = findItem(root, name);
    // A missing item yields a marker such as "<no title>", so the failed comparison names what was
    // not found.
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

inline bool shown(QQuickItem* root, const char* name) {
    QQuickItem* item = findItem(root, name);
    // isVisible also takes the ancestors into account, so an item inside a hidden parent counts as
    // not shown.
    return item && item->isVisible();
}

class LatchedPlanner {
public:
    SplitPlan operator()(const std::filesystem::path& folder, SplitGranularity g) {
        std::unique_lock lock(mutex_);
        // Logged before the wait, so calls() also lists requests that are still blocked.
        calls_.push_back(g);
        released_.wait(lock, [&] { return open_.count(g) > 0; });
        // Planning runs outside the lock, so a slow plan holds up neither release() nor a call for
        // another granularity.
        lock.unlock();
        return planSplit(folder, g);
    }
    void release(SplitGranularity g) {
        std::lock_guard lock(mutex_);
        open_.insert(g);
        // Waiters may want different granularities; waking just one could wake one whose gate is
        // still closed.
        released_.notify_all();
    }
    void releaseAll() {
        for (auto g : kSplitGranularities) release(g);
    }
    std::vector<SplitGranularity> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<SplitGranularity> open_;
    std::vector<SplitGranularity> calls_;
};

} // namespace zarid::test
