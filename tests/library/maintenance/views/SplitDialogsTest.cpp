// The split by date and split recovery dialogs: their texts as tables, and
// the dialogs in the QML harness driven with real clicks and keys.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThreadPool>

#include "MaintenanceViewsTestSupport.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "library/maintenance/StepScheduler.hpp"
#include "library/views/SplitByDateViewModel.hpp"
#include "library/views/SplitRecoveryViewModel.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using namespace test;
using SplitVM = SplitByDateViewModel;

TEST(SplitDialogTexts, Table) {
    struct Row {
        QString actual;
        const char* expected;
    };
    // In the rows for summaryTextFor the first two numbers are the total and the moved count: {5,
    // 3, 9, 4, true} gives "3 of 5". The third and fourth numbers do not show in the text, and the
    // flag picks the wording for a stopped run, which names the total as well.
    const std::vector<Row> rows = {
        {SplitVM::planSummaryLine(1, 1, 0), "1 photo \u2192 1 folder"},
        {SplitVM::planSummaryLine(42, 3, 1), "42 photos \u2192 3 folders (1 merging)"},
        {SplitVM::planSummaryLine(2, 2, 2), "2 photos \u2192 2 folders (2 merging)"},
        {SplitVM::bucketDetail(3, false, 0), "3 photos"},
        {SplitVM::bucketDetail(1, true, 12), "1 photo \u2192 12 existing"},
        {SplitVM::bucketDetail(5, true, 12), "5 photos \u2192 12 existing"},
        {SplitVM::blockerLineFor(1), "1 file need to be downloaded"},
        {SplitVM::blockerLineFor(4), "4 files need to be downloaded"},
        {SplitVM::folderProgressLineFor(0, 3), "Creating folders 0 of 3"},
        {SplitVM::groupCountLineFor(12, 40), "12 / 40"},
        {SplitVM::summaryTextFor({5, 3, 9, 4, true, {}}), "Moved 3 of 5 photos before stopping."},
        {SplitVM::summaryTextFor({5, 1, 9, 1, true, {}}), "Moved 1 of 5 photo before stopping."},
        {SplitVM::summaryTextFor({4, 4, 8, 8, false, {}}), "Moved 4 photos."},
        {SplitVM::summaryTextFor({1, 1, 1, 1, false, {}}), "Moved 1 photo."},
        {SplitVM::failureLineFor(1), "1 groups had errors"},
        {SplitVM::failureLineFor(2), "2 groups had errors"},
        {SplitRecoveryViewModel::progressLineFor(0, 12), "0 of 12 groups already moved."},
        {SplitRecoveryViewModel::progressLineFor(1, 12), "1 of 12 group already moved."},
        {SplitRecoveryViewModel::progressLineFor(5, 12), "5 of 12 groups already moved."},
        {SplitRecoveryViewModel::progressLineFor(14, 12), "14 of 12 groups already moved."},
    };
    // The arrows are UTF-8 bytes in the expected text, hence fromUtf8. EXPECT rather than ASSERT
    // lets the remaining rows run after a mismatch.
    for (const auto& r : rows) EXPECT_EQ(r.actual, QString::fromUtf8(r.expected));
}

// setRows compares the new list with the old one. If the old rows are still the start of the new
// list, the rest is inserted, which keeps the existing delegates of a view alive; a list that
// differs earlier resets the model.
TEST(SplitRowsModel, AppendsInsertAndOtherChangesReset) {
    ensureGuiApplication();
    QtMessageCollector messages;
    SplitRowsModel model;
    // In Warning mode the tester reports broken model signals as Qt warnings instead of test
    // failures. The collector is created before it so that it catches them, and the last line of
    // the test checks that there were none.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted), reset(&model, &QAbstractItemModel::modelReset);
    model.setRows({{"2024-05-15", {}, true}});
    model.setRows({{"2024-05-15", {}, true}, {"2024-05-16", {}, false}});
    // From no rows to one, then from one to two: each call appends, so there are two insertions
    // and no reset.
    EXPECT_EQ(inserted.count(), 2);
    model.setRows({{"2024-05-15", {}, true}, {"2024-05-16", {}, false}}); // the same: nothing
    model.setRows({{"2024-06", "3 photos", false}});
    // The identical list above caused no signal, so the single reset comes from replacing the two
    // days with one month.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.data(model.index(0), SplitRowsModel::DetailRole).toString(), "3 photos");
    EXPECT_EQ(model.data(model.index(0), SplitRowsModel::MergedRole).toBool(), false);
    // The model now has one row, so index(1) is invalid and data() must answer with an empty
    // QVariant.
    EXPECT_FALSE(model.data(model.index(1), SplitRowsModel::NameRole).isValid());
    EXPECT_TRUE(messages.warnings().isEmpty()) << messages.warnings().join("\n").toStdString();
}

// Plans wait for the latched planner and the run moves one piece of work per step(), so a test can
// stop at any state between and look at the dialog.
class SplitByDateDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }
    void TearDown() override {
        // The gates must open before the wait: a worker still blocked in the planner would keep
        // waitForDone from returning. A test may therefore end with plans it did not release.
        planner->releaseAll();
        QThreadPool::globalInstance()->waitForDone();
    }
    // 42 groups in three days; the first day's folder exists with 12 photos.
    void fortyTwoGroups() {
        const auto put = [&](int i, int day) {
            writeBytes(dir / ("IMG_" + std::to_string(i) + ".jpg"),
                       datedJpeg("2024:05:" + std::to_string(day) + " 10:00:00", {}, std::to_string(i)));
        };
        // 5 photos on the 15th, 20 on the 16th and 17 on the 17th make 42 groups.
        for (int i = 0; i < 5; ++i) put(i, 15);
        for (int i = 5; i < 25; ++i) put(i, 16);
        for (int i = 25; i < 42; ++i) put(i, 17);
        fs::create_directory(dir / "2024-05-15");
        // These lie in the subfolder, so they count as the 12 existing files of the merged folder
        // and not among the 42 photos to move.
        for (int i = 0; i < 12; ++i) writeBytes(dir / "2024-05-15" / ("OLD_" + std::to_string(i) + ".jpg"), "x");
    }
    std::unique_ptr<SplitVM> model() {
        auto p = planner;
        // The callback holds its own shared pointer to the planner, so a plan still running on a
        // worker keeps the planner alive whatever happens to the view model. The runner is the
        // fixture's, which lets a test drive the same run that the dialog shows.
        return std::make_unique<SplitVM>(dir.path(), runner,
                                    [p](const fs::path& f, SplitGranularity g) { return (*p)(f, g); });
    }
    QQuickItem* dialog(QQuickItem* root) { return findItem(root, "dialog"); }
    void step() { clock->step(); }

    TempDir dir;
    std::shared_ptr<LatchedPlanner> planner = std::make_shared<LatchedPlanner>();
    std::shared_ptr<StepScheduler> clock = std::make_shared<StepScheduler>();
    // The runner takes the clock in its initializer, so clock has to be declared above it.
    SplitRunner runner{SplitRunner::Options{clock, {}, false}};
    LibraryHarness harness;
};

TEST_F(SplitByDateDialogTest, OpensOnDayWithASpinnerThenShowsThePlan) {
    fortyTwoGroups();
    auto vm = model();
    auto root = harness.show("SplitByDateDialog.qml", vm.get());
    EXPECT_EQ(textOf(root.get(), "title"), "Split by Date");
    EXPECT_EQ(textOf(root.get(), "subtitle"), QString::fromStdString(dir.path().filename().string()));
    EXPECT_TRUE(shown(root.get(), "spinnerRow"));
    // Start stays disabled until there is a plan to run.
    EXPECT_FALSE(findItem(root.get(), "startButton")->isEnabled());
    EXPECT_EQ(findItem(root.get(), "granularityPicker")->property("selectedIndex").toInt(), 0);
    planner->release(SplitGranularity::day);
    // The plan reaches the dialog through the event loop, so the test has to keep events running
    // instead of checking right after the release.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return shown(root.get(), "plan"); }, 5000));
    EXPECT_FALSE(shown(root.get(), "spinnerRow"));
    EXPECT_EQ(textOf(root.get(), "summaryLine"), QString::fromUtf8("42 photos \u2192 3 folders (1 merging)"));
    EXPECT_EQ(vm->bucketRows()->rowCount(), 3);
    // Rows are in date order: the first is 15 May, with 5 new photos going into the folder that
    // holds 12.
    EXPECT_EQ(vm->bucketRows()->rows()[0].detail, QString::fromUtf8("5 photos \u2192 12 existing"));
    auto* list = findItem(root.get(), "bucketList");
    // The bucket list is capped in height, so a plan with many folders cannot push the buttons out
    // of the dialog.
    EXPECT_LE(list->height(), 160);
    EXPECT_TRUE(findItem(root.get(), "startButton")->isEnabled());
    QSignalSpy cancelled(vm.get(), &SplitVM::cancelRequested);
    QTest::keyClick(root->window(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
}

// The two plans finish in the opposite order to their requests: Month, asked for second, is
// released first. A result must be dropped when its granularity is no longer the chosen one.
TEST_F(SplitByDateDialogTest, OnlyTheLatestGranularitysPlanIsShown) {
    fortyTwoGroups();
    auto vm = model();
    auto root = harness.show("SplitByDateDialog.qml", vm.get());
    click(findItem(root.get(), "segment1")); // Month, while Day's plan is still being made
    EXPECT_EQ(vm->granularity(), "month");
    EXPECT_TRUE(shown(root.get(), "spinnerRow"));
    planner->release(SplitGranularity::month);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return shown(root.get(), "plan"); }, 5000));
    // The three days all fall in May, so by month the same 42 photos go to one folder. No folder
    // of that name exists, hence no merging part.
    EXPECT_EQ(textOf(root.get(), "summaryLine"), QString::fromUtf8("42 photos \u2192 1 folder"));
    planner->release(SplitGranularity::day); // the late Day plan is dropped
    // Both waits are needed. The first lets the Day worker finish, the second delivers whatever it
    // posted to this thread; without them the next check could pass simply because the late plan
    // had not arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(root.get(), "summaryLine"), QString::fromUtf8("42 photos \u2192 1 folder"));
    EXPECT_EQ(vm->loadedPlan()->granularity, SplitGranularity::month);
    // Day was asked for on opening and Month on the click, once each, so the Day plan really was
    // in progress and not skipped.
    EXPECT_EQ(planner->calls(), (std::vector<SplitGranularity>{SplitGranularity::day, SplitGranularity::month}));
}

TEST_F(SplitByDateDialogTest, AFolderWithNothingToSplitSaysSoInRed) {
    writeBytes(dir / "notes.txt", "x");
    // With the gates open before the view model exists, planning runs straight through and there
    // is no spinner state to hold.
    planner->releaseAll();
    auto vm = model();
    auto root = harness.show("SplitByDateDialog.qml", vm.get());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return shown(root.get(), "planError"); }, 5000));
    EXPECT_EQ(textOf(root.get(), "planError"), "This folder has no photos to split.");
    const QImage image = root->window()->grabWindow();
    EXPECT_EQ(findItem(root.get(), "planError")->property("color").value<QColor>(), QColor("#E85C5C"));
    (void)image;
    EXPECT_FALSE(findItem(root.get(), "startButton")->isEnabled());
    QSignalSpy cancelled(vm.get(), &SplitVM::cancelRequested);
    click(findItem(root.get(), "cancelButton"));
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(10, 10)); // the backdrop
    // One request from the button and one from the backdrop. The view model only emits the signal
    // and nothing here closes the dialog, so the same instance can take both clicks.
    EXPECT_EQ(cancelled.count(), 2);
}

TEST_F(SplitByDateDialogTest, CloudOnlyFilesBlockTheStart) {
    // The fake reports cloud1.jpg as cloud only and local.jpg as present, which is why the first
    // count is 1 of the two files.
    auto cloud = std::make_shared<FakeCloud>();
    setCloudFileStatus(cloud);
    for (const char* n : {"cloud1.jpg", "local.jpg"}) writeBytes(dir / n, datedJpeg("2024:05:17 10:00:00"));
    planner->releaseAll();
    {
        auto vm = model();
        auto root = harness.show("SplitByDateDialog.qml", vm.get());
        ASSERT_TRUE(QmlHarness::waitFor([&] { return shown(root.get(), "blockers"); }, 5000));
        EXPECT_EQ(textOf(root.get(), "blockerLine"), "1 file need to be downloaded");
        EXPECT_FALSE(findItem(root.get(), "startButton")->isEnabled());
    }
    // The blockers belong to a plan, so new files need a new view model and dialog; 1 earlier file
    // and these 2 give 3.
    for (const char* n : {"cloud2.jpg", "cloud3.jpg"}) writeBytes(dir / n, datedJpeg("2024:05:17 10:00:00"));
    {
        auto vm = model();
        auto root = harness.show("SplitByDateDialog.qml", vm.get());
        ASSERT_TRUE(QmlHarness::waitFor([&] { return shown(root.get(), "blockers"); }, 5000));
        EXPECT_EQ(textOf(root.get(), "blockerLine"), "3 files need to be downloaded");
    }
    // The provider set above outlives this test's locals, so the default one is put back for the
    // tests that follow.
    setCloudFileStatus(nullptr);
}

TEST_F(SplitByDateDialogTest, FollowsTheRunAndItsStop) {
    fortyTwoGroups();
    planner->releaseAll();
    auto vm = model();
    // The view model only asks for a start or a stop; the test connects those requests to the
    // runner. The state comes back by the other way, since the view model watches the runner it
    // was built with.
    QObject::connect(vm.get(), &SplitVM::startRequested, [&] { runner.run(*vm->loadedPlan(), false); });
    QObject::connect(vm.get(), &SplitVM::stopRequested, [&] { runner.cancel(); });
    auto root = harness.show("SplitByDateDialog.qml", vm.get());
    // Return starts a run only once the plan is there, so the key press has to wait for canStart.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return vm->canStart(); }, 5000));
    QTest::keyClick(root->window(), Qt::Key_Return); // Start
    step();                                          // preparing, before the first folder
    ASSERT_EQ(vm->face(), "running");
    EXPECT_EQ(textOf(root.get(), "title"), QString::fromUtf8("Splitting\u2026"));
    EXPECT_EQ(textOf(root.get(), "folderProgressLine"), "Creating folders 0 of 3");
    EXPECT_EQ(textOf(root.get(), "groupCountLine"), "0 / 42");
    EXPECT_EQ(findItem(root.get(), "fill")->width(), 0);
    EXPECT_FALSE(shown(root.get(), "currentFilename"));
    auto* stopButton = findItem(root.get(), "stopButton");
    // Stop is not offered while the folders are being prepared; it becomes available once groups
    // are moving.
    EXPECT_FALSE(stopButton->isEnabled());
    // The backdrop does nothing during a run.
    QSignalSpy done(vm.get(), &SplitVM::doneRequested), cancelled(vm.get(), &SplitVM::cancelRequested);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(10, 10));
    // The sum covers both meanings a backdrop click has elsewhere: cancel before the run and done
    // after it.
    EXPECT_EQ(done.count() + cancelled.count(), 0);

    step(); // the merged folder
    step(); // a new one
    // A merged folder counts as a step of the progress too, although nothing had to be created for
    // it.
    EXPECT_EQ(textOf(root.get(), "folderProgressLine"), "Creating folders 2 of 3");
    QQuickItem* list = findItem(root.get(), "createdFolderList");
    ASSERT_NE(list, nullptr);
    // The new rows need another render pass before their items can be looked up in the list.
    harness.render(root.get(), QSize(800, 600));
    std::vector<QColor> checks;
    // Delegates are found through childItems(), the visual tree, because they need not be QObject
    // children of the list. The lambda calls itself, so it needs a named std::function; it visits
    // items depth first, which keeps the checks in row order here.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* i) {
        for (auto* c : i->childItems()) {
            if (c->objectName() == "check") checks.push_back(c->property("color").value<QColor>());
            collect(c);
        }
    };
    collect(list);
    ASSERT_EQ(checks.size(), 2u);
    // Grey marks the existing folder that is merged into, orange the newly created one.
    EXPECT_EQ(checks[0], QColor("#888888"));
    EXPECT_EQ(checks[1], QColor("#FF9F00"));
    EXPECT_EQ(vm->createdFolderRows()->rows()[0].merged, true);

    step(); // the last folder
    step(); // the journal's header
    step(); // the records ahead
    step();
    step();
    // After the folder, header and record steps, each of the last two steps moved one group.
    EXPECT_EQ(textOf(root.get(), "groupCountLine"), "2 / 42");
    EXPECT_TRUE(stopButton->isEnabled());
    EXPECT_TRUE(shown(root.get(), "currentFilename"));
    click(stopButton);
    // A stop is only a request at first: the button changes its title and is disabled at once,
    // while the run ends in a later step.
    EXPECT_EQ(stopButton->property("title").toString(), QString::fromUtf8("Stopping\u2026"));
    EXPECT_FALSE(stopButton->isEnabled());
    // The limit of 50 steps turns a run that does not end into a failed assertion below instead of
    // an endless loop.
    for (int i = 0; i < 50 && runner.phase() != SplitRunner::Phase::finished; ++i) step();
    ASSERT_EQ(vm->face(), "finished");
    // Items removed with deleteLater stay in the tree until this event is handled, and a lookup by
    // name could still find the old face's "title".
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the faces that went
    EXPECT_EQ(textOf(root.get(), "title"), "Stopped");
    // The two groups moved before the click stay moved and are what the summary counts; the stop
    // does not undo them.
    EXPECT_EQ(textOf(root.get(), "summaryText"), "Moved 2 of 42 photos before stopping.");
    EXPECT_FALSE(shown(root.get(), "failureLine"));
    // After the run the backdrop acts as OK.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(done.count(), 1);
    QTest::keyClick(root->window(), Qt::Key_Return);
    // Backdrop and Return each ask for done once. Nothing acts on the signal here, so the finished
    // face is still there for the second one.
    EXPECT_EQ(done.count(), 2);
}

TEST_F(SplitByDateDialogTest, ARefusedRunShowsItsReasonUnderDone) {
    writeBytes(dir / "a.jpg", datedJpeg("2024:05:17 10:00:00"));
    planner->releaseAll();
    auto vm = model();
    auto root = harness.show("SplitByDateDialog.qml", vm.get());
    ASSERT_TRUE(QmlHarness::waitFor([&] { return vm->canStart(); }, 5000));
    // Written after the plan is ready, so the preview has no error and Start is enabled; the
    // refusal has to come from the runner's own check at the start. An empty JSON object is
    // enough, since the presence of the file is what counts here.
    writeFile(dir / ".zarid-split-progress.json", "{}"); // an interrupted split turned up meanwhile
    QObject::connect(vm.get(), &SplitVM::startRequested, [&] { runner.run(*vm->loadedPlan(), false); });
    click(findItem(root.get(), "startButton"));
    // One step takes a refused run from start to finished, because no folder or photo is touched.
    step();
    ASSERT_EQ(vm->face(), "finished");
    EXPECT_EQ(textOf(root.get(), "title"), "Done");
    // The reason replaces the usual outcome block; with nothing attempted there are no counts to
    // show.
    EXPECT_FALSE(shown(root.get(), "outcome"));
    EXPECT_EQ(textOf(root.get(), "startupFailure"),
              "An interrupted split was found in " + QString::fromStdString(dir.path().filename().string()) +
                  ". Resolve it before starting a new one.");
    EXPECT_EQ(vm->planError(), textOf(root.get(), "startupFailure")); // copied to the preview too
    QSignalSpy done(vm.get(), &SplitVM::doneRequested);
    click(findItem(root.get(), "okButton"));
    EXPECT_EQ(done.count(), 1);
}

TEST_F(SplitByDateDialogTest, AFailedGroupIsCountedInRed) {
    auto cloud = std::make_shared<FakeCloud>();
    // b.jpg and b.raf share a base name and form one group, so a single cloud-only member makes
    // the whole group fail while a.jpg moves normally.
    cloud->cloudOnly = {"b.raf"};
    setCloudFileStatus(cloud);
    writeBytes(dir / "a.jpg", datedJpeg("2024:05:17 10:00:00"));
    writeBytes(dir / "b.jpg", datedJpeg("2024:05:17 10:00:00"));
    writeBytes(dir / "b.raf", "raw");
    planner->releaseAll();
    auto vm = model();
    auto root = harness.show("SplitByDateDialog.qml", vm.get());
    // The plan already lists b.raf as a blocker, so the dialog would not start this run; calling
    // the runner directly gets past the disabled button.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return vm->preview() == "blockers"; }, 5000));
    // Started anyway (the plan was made before the file went to the cloud).
    runner.run(*vm->loadedPlan(), false);
    for (int i = 0; i < 50 && runner.phase() != SplitRunner::Phase::finished; ++i) step();
    setCloudFileStatus(nullptr);
    // A failed group does not count as a stop: the title is still "Done", and the error has its
    // own line below the summary of what was moved.
    EXPECT_EQ(textOf(root.get(), "title"), "Done");
    EXPECT_EQ(textOf(root.get(), "summaryText"), "Moved 1 photo.");
    EXPECT_EQ(textOf(root.get(), "failureLine"), "1 groups had errors");
}

TEST(SplitRecoveryDialog, ReportsTheChoiceAndIgnoresEscapeAndTheBackdrop) {
    ensureGuiApplication();
    LibraryHarness harness;
    SplitProgressJournal::Header header;
    header.totalGroups = 12;
    // 90 letters without a space cannot break between words, so the folder name has to wrap inside
    // a word to fit the card.
    const std::string longName(90, 'n');
    SplitRecoveryViewModel vm("/photos/" + longName, header, 1);
    auto root = harness.show("SplitRecoveryDialog.qml", &vm);
    EXPECT_EQ(textOf(root.get(), "title"), "Resume interrupted split?");
    EXPECT_EQ(textOf(root.get(), "progressLine"), "1 of 12 group already moved.");
    auto* subtitle = findItem(root.get(), "subtitle");
    // The subtitle shows the last part of the path, without "/photos/".
    EXPECT_EQ(subtitle->property("text").toString(), QString::fromStdString(longName));
    EXPECT_FALSE(subtitle->property("truncated").toBool());
    // More than one line and not truncated: together these prove that the full name is readable,
    // not cut off with dots.
    EXPECT_GT(subtitle->property("lineCount").toInt(), 1);
    EXPECT_EQ(findItem(root.get(), "card")->property("accessibleName").toString(),
              QString::fromStdString("Resume interrupted split dialog: " + longName));

    QSignalSpy resume(&vm, &SplitRecoveryViewModel::resumeRequested);
    QSignalSpy rollBack(&vm, &SplitRecoveryViewModel::rollBackRequested);
    QSignalSpy keep(&vm, &SplitRecoveryViewModel::keepAsIsRequested);
    QTest::keyClick(root->window(), Qt::Key_Escape);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(5, 5));
    // The interrupted split needs a decision, so neither Escape nor the backdrop may pass for one
    // of the three answers.
    EXPECT_EQ(resume.count() + rollBack.count() + keep.count(), 0);
    QTest::keyClick(root->window(), Qt::Key_Return);
    // Return stands for Resume, the default choice.
    EXPECT_EQ(resume.count(), 1);
    click(findItem(root.get(), "rollBackButton"));
    EXPECT_EQ(rollBack.count(), 1);
    click(findItem(root.get(), "keepButton"));
    EXPECT_EQ(keep.count(), 1);
    // Order in the row: Roll back, Keep as-is, then Resume at the far right.
    const auto x = [&](const char* n) { return findItem(root.get(), n)->mapToScene({0, 0}).x(); };
    auto* card = findItem(root.get(), "card");
    auto* resumeButton = findItem(root.get(), "resumeButton");
    EXPECT_EQ(x("rollBackButton"), x("card") + 20);
    EXPECT_LT(x("rollBackButton"), x("keepButton"));
    // The row keeps a margin of 20 on both sides, so in a card 360 wide the right edge of Resume
    // lies 340 from the card's left edge.
    EXPECT_EQ(x("resumeButton") + resumeButton->width(), x("card") + card->width() - 20);
    EXPECT_EQ(card->width(), 360);
}

} // namespace
} // namespace zarid
