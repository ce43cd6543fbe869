// The apply bar and the two apply dialogs: their models as tables, and the
// QML over them driven with real keys and clicks and probed by pixels.
#include "apply/BatchRunnerFixture.hpp"
#include "ui/UiTestSupport.hpp"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "editor/services/EditorSession.hpp"
#include "editor/services/ImageDocument.hpp"
#include "editor/views/ApplyBarViewModel.hpp"
#include "editor/views/ApplyEditsDialogViewModel.hpp"
#include "editor/views/EditedFolderCollisionDialogViewModel.hpp"
#include "editor/views/EditorViewsSetup.hpp"
#include "support/QmlModules.hpp"

using namespace zarid;
using namespace zarid::test;
namespace fs = std::filesystem;

namespace {

// Creates components from the editor's QML module with a view model attached, and hands them back
// as visual items owned by the test.
class EditorHarness : public QmlHarness {
public:
    // The modules are set up on this harness's own engine before any component is created from it.
    EditorHarness() { test::setUpEditorModules(engine()); }
    std::unique_ptr<QQuickItem> view(const char* file, QObject* viewModel) {
        // The view model goes in as an initial property, so it is in place when the component's
        // bindings are first evaluated.
        auto object = create(QUrl(QStringLiteral("qrc:/Zarid/Editor/") + QLatin1String(file)),
                             {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}});
        auto* item = qobject_cast<QQuickItem*>(object.get());
        if (!item) return nullptr;
        // Ownership moves only after the cast has succeeded. On the null path above, object still
        // owns what was created and destroys it on return.
        object.release();
        return std::unique_ptr<QQuickItem>(item);
    }
};

// Depth-first search through the visual children, the root included; the first match wins and null
// means none. Names can repeat between parts of a dialog, so tests start from a smaller root, such
// as one option, to get the right one.
QQuickItem* named(QQuickItem* root, const char* name) {
    if (root->objectName() == QLatin1String(name)) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = named(child, name)) return found;
    return nullptr;
}

// A missing item gives a marker text with its name instead of a null dereference, so a failed
// comparison shows which item was absent.
QString textOf(QQuickItem* root, const char* name) {
    QQuickItem* item = named(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Grabs the window anew on every call, so the colour reflects the state at that moment and not an
// earlier frame.
QColor pixel(QQuickWindow* window, QPointF logical) { return pixelAt(window->grabWindow(), window, logical); }

// The colour of `over` at `alpha` on `under`.
QColor blend(QColor over, double alpha, QColor under) {
    return QColor::fromRgbF(over.redF() * alpha + under.redF() * (1 - alpha),
                            over.greenF() * alpha + under.greenF() * (1 - alpha),
                            over.blueF() * alpha + under.blueF() * (1 - alpha));
}

// The tolerance leaves room for the rounding that blending and rendering bring in.
bool nearColour(QColor a, QColor b) { return near(a, b, 4); }

std::string hex(QColor c) { return describe(c); }

} // namespace

// ---- Models ----

TEST(ApplyBarViewModel, StatesWithoutARunningBatch) {
    ensureGuiApplication();
    // With no runner the state follows from the pending count alone.
    ApplyBarViewModel model(nullptr);
    EXPECT_EQ(model.state(), ApplyBarViewModel::State::nothingPending);
    EXPECT_FALSE(model.buttonEnabled());
    EXPECT_DOUBLE_EQ(model.buttonOpacity(), 0.3);
    EXPECT_EQ(model.buttonAccessibilityLabel(), "No pending edits to apply");
    EXPECT_EQ(model.statusTitle(), "NO PENDING");
    EXPECT_EQ(model.statusDetail(), "CHANGES");
    int applies = 0, stops = 0;
    QObject::connect(&model, &ApplyBarViewModel::applyTapped, [&] { ++applies; });
    QObject::connect(&model, &ApplyBarViewModel::stopTapped, [&] { ++stops; });
    model.press();
    // The model itself refuses the press when nothing is pending; it does not rely on the button
    // being disabled.
    EXPECT_EQ(applies, 0);

    model.setPendingCount(1234);
    EXPECT_EQ(model.state(), ApplyBarViewModel::State::pending);
    EXPECT_EQ(model.buttonTitle(), "Apply");
    EXPECT_EQ(model.buttonIcon(), "zicon-save");
    EXPECT_EQ(model.statusTitle(), "PENDING");
    EXPECT_EQ(model.statusDetail(), "CHANGES:");
    // Plain digits, with no thousands separator.
    EXPECT_EQ(model.countText(), "1234");
    EXPECT_EQ(model.buttonAccessibilityLabel(), "Apply pending edits");
    model.press();
    EXPECT_EQ(applies, 1);
    EXPECT_EQ(stops, 0);
}

// The opacity is a function of time and dot index alone, with a period of 1.4 s. Dot n runs 0.2 s
// times n behind dot 0, so dot 2 at t + 0.5 matches dot 0 at t + 0.1. A quarter period in, the
// value is midway between the extremes: (0.2 + 1.0) / 2 = 0.6.
TEST(ApplyBarViewModel, DotsPulseBetweenAFifthAndOneEachAFifthOfASecondBehind) {
    // Each k is a whole number of periods, so every t is a low point of dot 0. The last one gives
    // 1.4 * 600,000,000 = 840,000,000 s, which checks that the phase stays accurate for a large
    // clock value.
    for (double k : {0.0, 1.0, 7.0, 600'000'000.0}) {
        const double t = 1.4 * k;
        EXPECT_NEAR(ApplyBarViewModel::dotOpacity(t, 0), 0.2, 1e-6) << k;
        // Half a period later the dot is at its brightest.
        EXPECT_NEAR(ApplyBarViewModel::dotOpacity(t + 0.7, 0), 1.0, 1e-6) << k;
        // Dot 1 is where dot 0 was 0.2 s earlier.
        EXPECT_NEAR(ApplyBarViewModel::dotOpacity(t + 0.2, 1), 0.2, 1e-6) << k;
        EXPECT_NEAR(ApplyBarViewModel::dotOpacity(t + 0.5, 2), ApplyBarViewModel::dotOpacity(t + 0.1, 0), 1e-6);
    }
    EXPECT_NEAR(ApplyBarViewModel::dotOpacity(0.35, 0), 0.6, 1e-6); // a quarter period
}

TEST(ApplyDialogModels, CountsChoicesAndWhatApplyHandsBack) {
    ensureGuiApplication();
    EXPECT_EQ(ApplyEditsDialogViewModel::imageCount(1), "1 image");
    // Only exactly one takes the singular; zero is plural.
    EXPECT_EQ(ApplyEditsDialogViewModel::imageCount(0), "0 images");
    EXPECT_EQ(ApplyEditsDialogViewModel::imageCount(2), "2 images");
    EXPECT_EQ(ApplyEditsDialogViewModel::imageCount(1234), "1234 images");

    ApplyEditsDialogViewModel apply;
    apply.setPendingCount(1);
    apply.setExportTargetFolder(QStringLiteral("/photos/edited"));
    EXPECT_EQ(apply.accessibilityLabel(), "Apply Edits dialog, 1 image");
    // Export is the choice before any selection, and index 1 is overwrite. reset below brings
    // export back.
    EXPECT_EQ(apply.chosenMode(), ApplyMode::exportTo("/photos/edited"));
    apply.select(1);
    EXPECT_EQ(apply.chosenMode(), ApplyMode::overwrite());
    apply.reset();
    EXPECT_EQ(apply.selection(), ApplyEditsDialogViewModel::Mode::exportFolder);

    EditedFolderCollisionDialogViewModel collision;
    // The trailing slash is deliberate: the displayed name must still be "edited", not empty,
    // while chosenFolder returns the path just as it was set.
    collision.setExistingFolder(QStringLiteral("/photos/edited/"));
    collision.setNextNumberedFolder(QStringLiteral("/photos/edited-2"));
    EXPECT_EQ(collision.existingFolderName(), "edited");
    EXPECT_EQ(collision.nextFolderName(), "edited-2");
    EXPECT_EQ(collision.accessibilityLabel(), "Folder exists dialog: edited");
    EXPECT_EQ(collision.chosenFolder(), "/photos/edited/");
    collision.select(1);
    EXPECT_EQ(collision.chosenFolder(), "/photos/edited-2");
}

// ---- QML ----

TEST(EditorViews, EveryComponentLoadsWithoutWarnings) {
    ensureGuiApplication();
    const QDir dir(QStringLiteral(":/Zarid/Editor"));
    const QStringList files = dir.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    // Without a minimum, an empty listing would let the loop run zero times and the test pass
    // having loaded nothing.
    ASSERT_GE(files.size(), 6);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // A new harness and new models for each file keep one component's state from reaching the
        // next.
        EditorHarness harness;
        ApplyBarViewModel bar(nullptr);
        ApplyEditsDialogViewModel apply;
        EditedFolderCollisionDialogViewModel collision;
        ImageDocument document;
        EditorSession session;
        session.setDocument(&document);
        QVariantMap props;
        // The lists here and below decide which initial property a component gets. A new QML file
        // that needs a session or a view model must be added to the matching one, or it is created
        // without it.
        if (file == QLatin1String("CropPanel.qml") || file == QLatin1String("EditorCanvas.qml") ||
            file == QLatin1String("EditorScreen.qml"))
            props[QStringLiteral("session")] = QVariant::fromValue(&session);
        // The inspector's panels and the toolbar work on the session too.
        static const QStringList sessionViews{
            QStringLiteral("EditorInspector.qml"), QStringLiteral("InspectorPanelContent.qml"),
            QStringLiteral("LightPanel.qml"),      QStringLiteral("EffectsPanel.qml"),
            QStringLiteral("HealPanel.qml"),       QStringLiteral("InfoPanel.qml"),
            QStringLiteral("EditorBottomLeftToolbar.qml")};
        if (sessionViews.contains(file)) props[QStringLiteral("session")] = QVariant::fromValue(&session);
        // The explicit QObject* stores the plain base pointer in the variant, as view() does;
        // deduction would store the derived pointer type instead.
        if (file == QLatin1String("ApplyBar.qml") || file == QLatin1String("ApplyingIndicator.qml"))
            props[QStringLiteral("viewModel")] = QVariant::fromValue<QObject*>(&bar);
        if (file == QLatin1String("ApplyEditsDialog.qml"))
            props[QStringLiteral("viewModel")] = QVariant::fromValue<QObject*>(&apply);
        if (file == QLatin1String("EditedFolderCollisionDialog.qml"))
            props[QStringLiteral("viewModel")] = QVariant::fromValue<QObject*>(&collision);
        // Declared last, so the component is destroyed before the models, the session and the
        // harness it uses.
        auto object = harness.create(QUrl(QStringLiteral("qrc:/Zarid/Editor/") + file), props);
        EXPECT_NE(object, nullptr);
        // Something that is not a visual item is only created, not rendered.
        if (auto* item = qobject_cast<QQuickItem*>(object.get())) harness.render(item, QSize(500, 400));
    }
}

// Takes the photo folder, edit store, controllable renderer and runner helpers from the batch
// fixture, so the bar can be watched over a real run.
class ApplyBarTest : public BatchRunnerTest {};

// One bar is taken through idle, pending, running, cancelling and finished in turn. The click
// counters are never reset, so each expected count includes the earlier steps and moving a step
// changes the later numbers.
TEST_F(ApplyBarTest, EveryStateIn201By38) {
    auto runner = makeRunner(32);
    ApplyBarViewModel model(runner.get());
    // Set explicitly, because the running state below expects the moving indicator.
    model.setReduceMotion(false);
    int applies = 0, stops = 0;
    QObject::connect(&model, &ApplyBarViewModel::applyTapped, [&] { ++applies; });
    QObject::connect(&model, &ApplyBarViewModel::stopTapped, [&] { ++stops; });
    EditorHarness harness;
    auto bar = harness.view("ApplyBar.qml", &model);
    ASSERT_NE(bar, nullptr);
    // At 201 by 38 the bar covers x 10 to 211 and y 10 to 48 of the 240 by 60 window. The fill
    // probe at (200, 30) further down is therefore inside it, 11 points from its right edge.
    bar->setPosition({10, 10});
    harness.render(bar.get(), QSize(240, 60));
    QQuickWindow* window = bar->window();
    QQuickItem* button = named(bar.get(), "applyBarButton");
    QQuickItem* pill = named(bar.get(), "applyBarPill");
    ASSERT_TRUE(button && pill);
    // Repeated in state after state, since a change of title, count or indicator must not resize
    // the bar.
    const auto checkSize = [&] {
        EXPECT_EQ(bar->width(), 201);
        EXPECT_EQ(bar->height(), 38);
    };
    // The two status lines, 2 points apart, inside the bar.
    const auto checkLines = [&](const char* first) {
        // The upper line is either the status title or, during a run, the applying indicator that
        // takes its place; the detail line stays below in both cases.
        QQuickItem* upper = named(bar.get(), first);
        QQuickItem* lower = named(bar.get(), "statusDetail");
        ASSERT_TRUE(upper && lower);
        // Both lines are mapped to the scene because they may sit in different parents. Comparing
        // them with bar->y() works only while the bar's own parent is at the scene's origin.
        const QRectF a = upper->mapRectToScene(QRectF(0, 0, upper->width(), upper->height()));
        const QRectF b = lower->mapRectToScene(QRectF(0, 0, lower->width(), lower->height()));
        EXPECT_GT(a.height(), 0) << first;
        EXPECT_DOUBLE_EQ(b.top() - a.bottom(), 2.0) << first;
        EXPECT_GE(a.top(), bar->y()) << first;
        EXPECT_LE(b.bottom(), bar->y() + bar->height()) << first;
    };
    // Four points in from the left edge at mid-height, to read the pill's fill and not its icon or
    // title. Taken once, so the later pixel checks rely on the pill staying where it is.
    const QPointF pillPoint = pill->mapToScene(QPointF(4, pill->height() / 2));
    const QColor barFill("#232323"), pillFill("#3C2F1F");

    // Idle with nothing pending: Apply at 0.3, inert.
    checkSize();
    EXPECT_EQ(textOf(bar.get(), "statusTitle"), "NO PENDING");
    EXPECT_EQ(textOf(bar.get(), "statusDetail"), "CHANGES");
    checkLines("statusTitle");
    EXPECT_EQ(textOf(bar.get(), "applyBarTitle"), "Apply");
    EXPECT_DOUBLE_EQ(pill->opacity(), 0.3);
    EXPECT_FALSE(button->isEnabled());
    // The faded pill mixes with the bar beneath it. For red, 0x3C is 60 and 0x23 is 35, so 60 *
    // 0.3 + 35 * 0.7 = 42.5.
    EXPECT_TRUE(nearColour(pixel(window, pillPoint), blend(pillFill, 0.3, barFill))) << hex(pixel(window, pillPoint));
    EXPECT_TRUE(nearColour(pixel(window, QPointF(200, 30)), barFill)); // the bar's own fill
    // A real click on the disabled button, to show that the QML does not pass it on.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(applies, 0);

    // Five pending after a finished run: enabled, "CHANGES:" and 5.
    model.setPendingCount(5);
    checkSize();
    EXPECT_EQ(textOf(bar.get(), "statusTitle"), "PENDING");
    EXPECT_EQ(textOf(bar.get(), "statusDetail"), "CHANGES:");
    EXPECT_EQ(textOf(bar.get(), "statusCount"), "5");
    EXPECT_DOUBLE_EQ(pill->opacity(), 1.0);
    EXPECT_TRUE(nearColour(pixel(window, pillPoint), pillFill)) << hex(pixel(window, pillPoint));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(applies, 1);
    model.setPendingCount(1234);
    EXPECT_EQ(textOf(bar.get(), "statusCount"), "1234");
    checkSize();

    // Running: Stop over 3/10; unchanged while cancelling.
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
    addPhotos(names);
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    // The renderer holds photos until they are released. Waiting for four to start and then
    // letting three go leaves the run standing at 3 of 10, a steady state that the checks below
    // can rely on.
    ASSERT_TRUE(waitForStarted(4));
    for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg"}) renderer->release(name);
    ASSERT_TRUE(waitFor([&] { return runner->completed() == 3; }));
    // Rendered again so that the swapped status lines are laid out before checkLines measures
    // them.
    harness.render(bar.get(), QSize(240, 60));
    checkSize();
    EXPECT_EQ(textOf(bar.get(), "applyBarTitle"), "Stop");
    EXPECT_EQ(textOf(bar.get(), "statusDetail"), "3/10");
    EXPECT_TRUE(named(bar.get(), "applyingIndicator")->isVisible());
    EXPECT_FALSE(named(bar.get(), "statusTitle")->isVisible());
    EXPECT_TRUE(named(bar.get(), "applyingMoving")->isVisible());
    checkLines("applyingIndicator");
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(stops, 1);
    // The held photos are still outstanding, so cancelling does not end the run yet. Until it
    // does, the bar keeps Stop, its progress and an enabled button, and a second click is reported
    // like the first.
    runner->cancel();
    EXPECT_EQ(textOf(bar.get(), "applyBarTitle"), "Stop");
    EXPECT_EQ(textOf(bar.get(), "statusDetail"), "3/10");
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(stops, 2);

    // Reduce motion: the still text.
    model.setReduceMotion(true);
    // The setting changes in the middle of the run, so the bar already on screen must switch to
    // the still text without being created again.
    EXPECT_TRUE(named(bar.get(), "applyingStill")->isVisible());
    EXPECT_EQ(textOf(bar.get(), "applyingStill"), "APPLYING...");
    checkLines("applyingIndicator");
    checkSize();

    // The photos still held have to be let go first, or the run could not finish and the wait
    // below would time out.
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    // Finished, with five edits left: Apply again.
    model.setPendingCount(5);
    EXPECT_EQ(textOf(bar.get(), "applyBarTitle"), "Apply");
    EXPECT_EQ(textOf(bar.get(), "statusTitle"), "PENDING");
    EXPECT_EQ(textOf(bar.get(), "statusCount"), "5");
    EXPECT_DOUBLE_EQ(pill->opacity(), 1.0);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
    // One apply from the pending state before the run and one now. The two stops are unchanged, so
    // the same button has gone back to its first meaning.
    EXPECT_EQ(applies, 2);
    EXPECT_EQ(stops, 2);
    checkSize();
}

TEST(ApplyingIndicator, DotOpacitiesFollowTheClock) {
    ensureGuiApplication();
    ApplyBarViewModel model(nullptr);
    model.setReduceMotion(false);
    EditorHarness harness;
    auto indicator = harness.view("ApplyingIndicator.qml", &model);
    ASSERT_NE(indicator, nullptr);
    // The running clock would overwrite the time set next, so it is stopped first.
    indicator->setProperty("animating", false);
    harness.render(indicator.get(), QSize(120, 30));
    // A whole number of periods, which puts dot 0 at its lowest. The other two lag by 0.2 s and
    // 0.4 s, so they must be brighter than that and differ from each other.
    indicator->setProperty("time", 1.4 * 600'000'000.0);
    EXPECT_NEAR(named(indicator.get(), "applyingDot0")->opacity(), 0.2, 1e-4);
    EXPECT_GT(named(indicator.get(), "applyingDot1")->opacity(), 0.2);
    EXPECT_NE(named(indicator.get(), "applyingDot1")->opacity(), named(indicator.get(), "applyingDot2")->opacity());
    // Animated, the clock moves by itself.
    indicator->setProperty("animating", true);
    const double before = indicator->property("time").toDouble();
    // Waits for any change instead of sleeping for a fixed time, so a slow first frame does not
    // fail the test.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return indicator->property("time").toDouble() != before; }, 3000));
    EXPECT_GT(indicator->property("time").toDouble(), 8e8); // seconds since 2001
}

class ApplyDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }

    // Tallies how often a dialog was accepted and how often it was dismissed.
    struct Log {
        int applied = 0, cancelled = 0;
    };
    // A template because the two dialog models are separate types that merely share the signal
    // names. The log is captured by reference, so it must still exist whenever the model emits.
    template <typename Model>
    static void follow(Model& model, Log& log) {
        QObject::connect(&model, &Model::applied, [&log] { ++log.applied; });
        QObject::connect(&model, &Model::cancelled, [&log] { ++log.cancelled; });
    }
};

TEST_F(ApplyDialogTest, ApplyEditsReturnEscapeClicksAndBackdrop) {
    ApplyEditsDialogViewModel model;
    model.setPendingCount(2);
    model.setExportFolderName(QStringLiteral("edited"));
    model.setExportTargetFolder(QStringLiteral("/photos/edited"));
    Log log;
    std::optional<ApplyMode> chosen;
    follow(model, log);
    // Reads the mode while the signal is being delivered, so chosen holds what a handler of
    // applied would get at that moment, whatever is selected later.
    QObject::connect(&model, &ApplyEditsDialogViewModel::applied, [&] { chosen = model.chosenMode(); });
    EditorHarness harness;
    auto dialog = harness.view("ApplyEditsDialog.qml", &model);
    ASSERT_NE(dialog, nullptr);
    harness.render(dialog.get(), QSize(600, 400));
    QQuickWindow* window = dialog->window();
    // Key presses reach the dialog through the window's focus, so activation is requested before
    // the first key is sent.
    window->requestActivate();
    QQuickItem* card = named(dialog.get(), "applyEditsCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), 320);
    EXPECT_EQ(textOf(dialog.get(), "countText"), "2 images");

    // Return at once: the preselected export.
    QTest::keyClick(window, Qt::Key_Return);
    // An assertion that stops the test, because the next line dereferences chosen, which is empty
    // until applied has fired.
    ASSERT_EQ(log.applied, 1);
    EXPECT_EQ(*chosen, ApplyMode::exportTo("/photos/edited"));

    // A click on the empty right end of the overwrite option chooses it.
    QQuickItem* overwrite = named(dialog.get(), "overwriteOption");
    QQuickItem* exportOption = named(dialog.get(), "exportOption");
    // Six points from the right edge at mid-height, clear of the text, so the whole row has to be
    // clickable. The same point is then probed for the selected fill.
    const QPointF rightEnd = overwrite->mapToScene(QPointF(overwrite->width() - 6, overwrite->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, rightEnd.toPoint());
    EXPECT_EQ(model.selectedIndex(), 1);
    // Polled, since the new fill may be drawn only some time after the click returns.
    EXPECT_TRUE(QmlHarness::waitFor([&] { return nearColour(pixel(window, rightEnd), QColor("#3C2F1F")); }))
        << hex(pixel(window, rightEnd));
    // The keypad's Enter is a different key code from Return, so it needs a check of its own.
    QTest::keyClick(window, Qt::Key_Enter);
    EXPECT_EQ(*chosen, ApplyMode::overwrite());
    // And back.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(exportOption));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(dialog.get(), "applyButton")));
    // One each from Return, Enter and the Apply button.
    EXPECT_EQ(log.applied, 3);
    EXPECT_EQ(*chosen, ApplyMode::exportTo("/photos/edited"));

    // Escape, Cancel and the backdrop cancel, and never apply.
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(dialog.get(), "cancelButton")));
    // A point near the window's corner, outside the 320-wide card, so the click lands on the
    // backdrop.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(log.cancelled, 3);
    EXPECT_EQ(log.applied, 3);
}

TEST_F(ApplyDialogTest, ApplyEditsCountsAndALongChip) {
    // One and zero cover both word forms, and zero also shows that the dialog, unlike the apply
    // bar, does not block an empty apply.
    for (const auto& [count, text] : std::vector<std::pair<int, const char*>>{{1, "1 image"}, {0, "0 images"}}) {
        ApplyEditsDialogViewModel model;
        model.setPendingCount(count);
        model.setExportFolderName(QStringLiteral("edited-with-a-really-long-folder-name-2026"));
        EditorHarness harness;
        auto dialog = harness.view("ApplyEditsDialog.qml", &model);
        ASSERT_NE(dialog, nullptr);
        harness.render(dialog.get(), QSize(600, 400));
        EXPECT_EQ(textOf(dialog.get(), "countText"), text);
        EXPECT_EQ(named(dialog.get(), "applyEditsCard")->property("accessibleName").toString(),
                  QStringLiteral("Apply Edits dialog, ") + QLatin1String(text));
        QQuickItem* chip = named(dialog.get(), "exportChip");
        QQuickItem* chipText = named(chip, "folderChipText");
        // The chip follows its text's natural width plus 10 points in all, so a long folder name
        // widens it and is not cut off or wrapped.
        EXPECT_DOUBLE_EQ(chip->width(), chipText->implicitWidth() + 10);
        EXPECT_EQ(chipText->property("lineCount").toInt(), 1);
        // With nothing pending Apply still answers.
        int applied = 0;
        QObject::connect(&model, &ApplyEditsDialogViewModel::applied, [&] { ++applied; });
        QTest::mouseClick(dialog->window(), Qt::LeftButton, {}, centreOf(named(dialog.get(), "applyButton")));
        EXPECT_EQ(applied, 1);
    }
}

TEST_F(ApplyDialogTest, CollisionChoosesTheFolderAndWrapsItsSubtitle) {
    EditedFolderCollisionDialogViewModel model;
    model.setExistingFolder(QStringLiteral("/photos/edited"));
    model.setNextNumberedFolder(QStringLiteral("/photos/edited-2"));
    Log log;
    QString chosen;
    follow(model, log);
    // Like the mode in the test above, the folder is read as the signal arrives.
    QObject::connect(&model, &EditedFolderCollisionDialogViewModel::applied, [&] { chosen = model.chosenFolder(); });
    EditorHarness harness;
    auto dialog = harness.view("EditedFolderCollisionDialog.qml", &model);
    ASSERT_NE(dialog, nullptr);
    harness.render(dialog.get(), QSize(600, 500));
    QQuickWindow* window = dialog->window();
    window->requestActivate();
    QQuickItem* card = named(dialog.get(), "collisionCard");
    EXPECT_EQ(card->width(), 360);
    EXPECT_EQ(card->property("accessibleName").toString(), "Folder exists dialog: edited");
    EXPECT_EQ(named(dialog.get(), "existingChip")->property("label").toString(), "edited");
    EXPECT_EQ(named(dialog.get(), "newFolderChip")->property("label").toString(), "edited-2");

    // The merge subtitle wraps onto more lines and shows in full.
    QQuickItem* reuse = named(dialog.get(), "reuseOption");
    // Searched from the reuse option, not from the dialog, so that the subtitle found is the one
    // belonging to this option.
    QQuickItem* subtitle = named(reuse, "optionSubtitle");
    EXPECT_GE(subtitle->property("lineCount").toInt(), 2);
    EXPECT_FALSE(subtitle->property("truncated").toBool());
    // The option has to grow with its text: 10 points above the subtitle and 10 below make the 20.
    EXPECT_GE(reuse->height(), subtitle->height() + 20);
    // The subtitle's lower edge, in the option's own coordinates, must leave the 10-point bottom
    // margin free; the half point allows for rounding in the layout.
    EXPECT_LE(subtitle->mapToItem(reuse, QPointF(0, subtitle->height())).y(), reuse->height() - 10 + 0.5);

    QTest::keyClick(window, Qt::Key_Return);
    // Nothing has been clicked yet, so this is the preselected choice: reuse the existing folder.
    EXPECT_EQ(chosen, "/photos/edited");
    QQuickItem* newFolder = named(dialog.get(), "newFolderOption");
    // Close to the option's top right corner, 5 points in and 8 down, to show again that the whole
    // row takes the click.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      newFolder->mapToScene(QPointF(newFolder->width() - 5, 8)).toPoint());
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(dialog.get(), "applyButton")));
    EXPECT_EQ(chosen, "/photos/edited-2");
    // The choice outlasts an apply, and Return still works after the mouse has been used.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(chosen, "/photos/edited-2");

    QTest::keyClick(window, Qt::Key_Escape);
    // The bottom left corner of the 600 by 500 window, so the backdrop has to react there as well
    // as near the top.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 495));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(dialog.get(), "cancelButton")));
    EXPECT_EQ(log.cancelled, 3);
    // Return, the Apply button and Return again; the three ways of cancelling added nothing.
    EXPECT_EQ(log.applied, 3);
}
