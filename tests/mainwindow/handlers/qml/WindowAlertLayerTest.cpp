// The window's alert layer: the due alert shows with the host's texts, a
// click on a button reaches its action, and the next due alert follows.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "mainwindow/handlers/DialogHostModel.hpp"
#include "ui/UiTestSupport.hpp"

namespace zarid::mainwindow {
namespace {

// Serves as both the test for an alert being up and the button to click: null when the loader is
// missing or holds no alert, otherwise the alert's first button.
QQuickItem* alertIn(QQuickItem* layer, const char* loader) {
    auto* l = test::findItem(layer, loader);
    return l ? test::findItem(l, "alertButton0") : nullptr;
}

TEST(WindowAlertLayer, ShowsTheDueAlertsAndRoutesClicks) {
    test::UiHarness harness;
    DialogHostModel host;
    std::vector<std::string> pressed;
    DialogHostModel::Actions actions;
    // The action itself clears the flag that keeps its alert up. state() is changed directly, so
    // stateChanged() has to follow for the layer to hear of it.
    actions.cancelDelete = [&] {
        pressed.emplace_back("cancel delete");
        host.state().showDeleteAlert = false;
        host.stateChanged();
    };
    actions.dismissError = [&] {
        pressed.emplace_back("ok");
        host.state().showApplyErrorAlert = false;
        host.stateChanged();
    };
    host.setActions(actions);
    host.setDeleteCount([] { return std::int64_t(1); });

    // The QML is read from the source tree, so ZARID_SOURCE_DIR must be set; without it the path
    // starts at "/src" and no layer is created.
    const QUrl url = QUrl::fromLocalFile(qEnvironmentVariable("ZARID_SOURCE_DIR") +
                                         "/src/mainwindow/handlers/qml/WindowAlertLayer.qml");
    // `object` owns the layer and must live until the end of the test; `layer` is a plain pointer
    // into it.
    auto object = harness.create(url, {{"host", QVariant::fromValue(static_cast<QObject*>(&host))}});
    auto* layer = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(layer);
    harness.render(layer, QSize(600, 400));
    EXPECT_FALSE(alertIn(layer, "confirmationAlert"));

    // Both alerts are raised before the one stateChanged(), so they are up together and their
    // stacking can be tested.
    host.state().showDeleteAlert = true;
    host.state().raiseError(kApplyErrorTitle, "No folder open.");
    host.stateChanged();
    harness.render(layer, QSize(600, 400));
    auto* move = alertIn(layer, "confirmationAlert");
    ASSERT_TRUE(move);
    EXPECT_EQ(move->property("title").toString(), "Move to Trash");
    auto* ok = alertIn(layer, "dialogAlert");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->property("title").toString(), "OK");

    // The error alert lies above the delete confirmation: OK first.
    QTest::mouseClick(layer->window(), Qt::LeftButton, {}, test::centreOf(ok));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !alertIn(layer, "dialogAlert"); }));
    // alertIn() returns button 0, here "Move to Trash"; the cancel is button 1 and is looked up
    // directly.
    auto* cancel = test::findItem(test::findItem(layer, "confirmationAlert"), "alertButton1");
    ASSERT_TRUE(cancel);
    QTest::mouseClick(layer->window(), Qt::LeftButton, {}, test::centreOf(cancel));
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !alertIn(layer, "confirmationAlert"); }));
    // The order proves that the first click went to the upper alert and did not fall through to
    // the confirmation below.
    EXPECT_EQ(pressed, (std::vector<std::string>{"ok", "cancel delete"}));
}

// Escape must choose ignore and not discard, and Return must choose resume. The three actions
// record different names, so a wrong route shows in `pressed`.
TEST(WindowAlertLayer, ReturnAndEscapeAnswerTheInterruptedApplyPrompt) {
    test::UiHarness harness;
    DialogHostModel host;
    std::vector<std::string> pressed;
    // `name` is captured by value because the parameter is gone by the time the action runs; host
    // and pressed outlive the calls and are captured by reference.
    auto answer = [&](const char* name) {
        return [&, name] {
            pressed.emplace_back(name);
            host.state().showResumeAlert = false;
            host.state().resumeBatchSummary.reset();
            host.stateChanged();
        };
    };
    DialogHostModel::Actions actions;
    actions.resumeBatch = answer("resume");
    actions.discardBatch = answer("discard");
    actions.ignoreBatch = answer("ignore");
    host.setActions(actions);
    auto raise = [&] {
        host.state().showResumeAlert = true;
        host.state().resumeBatchSummary = ResumeBatchSummary{12, 5, {}, ApplyMode::overwrite(), {}};
        host.stateChanged();
    };

    const QUrl url = QUrl::fromLocalFile(qEnvironmentVariable("ZARID_SOURCE_DIR") +
                                         "/src/mainwindow/handlers/qml/WindowAlertLayer.qml");
    auto object = harness.create(url, {{"host", QVariant::fromValue(static_cast<QObject*>(&host))}});
    auto* layer = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(layer);
    raise();
    harness.render(layer, QSize(600, 400));
    QQuickWindow* window = layer->window();
    // Key events need an active window, unlike the clicks above, which are sent to a position.
    window->requestActivate();
    ASSERT_TRUE(alertIn(layer, "dialogAlert"));

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !alertIn(layer, "dialogAlert"); }));
    // The answer to Escape cleared the prompt, so it is raised again, and Return waits until the
    // alert is back to receive it.
    raise();
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return alertIn(layer, "dialogAlert") != nullptr; }));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(test::QmlHarness::waitFor([&] { return !alertIn(layer, "dialogAlert"); }));
    EXPECT_EQ(pressed, (std::vector<std::string>{"ignore", "resume"}));
}

} // namespace
} // namespace zarid::mainwindow
