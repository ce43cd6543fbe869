// The cloud download dialog: its texts as a table, and the dialog in the QML
// harness over a real runner and a fake cloud provider.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <thread>

#include "MaintenanceViewsTestSupport.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "library/maintenance/StepScheduler.hpp"
#include "library/views/DownloadFromiCloudViewModel.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using namespace test;
using VM = DownloadFromiCloudViewModel;
using Outcome = DownloadRunner::DownloadOutcome;

TEST(DownloadDialogTexts, Table) {
    struct Row {
        QString actual;
        const char* expected;
    };
    // An Outcome holds the total, the downloaded count, whether the run was stopped, and the
    // failures. In the stopped text the noun follows the downloaded count and not the total: 1 of
    // 5 gives "file", 0 of 1 gives "files". A total of zero has its own text, different from a run
    // in which none of 3 arrived.
    const std::vector<Row> rows = {
        {VM::subtitleFor(DownloadTarget::ofFolder("/p/Trip")), "Trip"},
        {VM::subtitleFor(DownloadTarget::ofFiles("/p/Trip", {"/p/Trip/a.jpg"})), "a.jpg"},
        {VM::subtitleFor(DownloadTarget::ofFiles("/p/Trip", {"/p/Trip/a.jpg", "/p/Trip/b.jpg", "/p/Trip/c.jpg"})),
         "3 items in Trip"},
        {VM::previewLineFor(1, 512), "1 file (512 bytes) to download"},
        {VM::previewLineFor(2, 1), "2 files (1 byte) to download"},
        {VM::previewLineFor(3, 1'500'000), "3 files (1.5 MB) to download"},
        {VM::summaryTextFor(Outcome{5, 1, true, {}}),
         "Downloaded 1 of 5 file before stopping. The rest will keep downloading in the background."},
        {VM::summaryTextFor(Outcome{1, 0, true, {}}),
         "Downloaded 0 of 1 files before stopping. The rest will keep downloading in the background."},
        {VM::summaryTextFor(Outcome{0, 0, false, {}}), "Nothing to download \u2014 every file is already local."},
        {VM::summaryTextFor(Outcome{3, 0, false, {}}), "Downloaded 0 files."},
        {VM::summaryTextFor(Outcome{1, 1, false, {}}), "Downloaded 1 file."},
        {VM::failureLineFor(1), "1 file couldn't start downloading"},
        {VM::failureLineFor(3), "3 files couldn't start downloading"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.actual, QString::fromUtf8(r.expected));
}

// Puts time and cloud under the test's control. The runner schedules through clock, so its 500 ms
// never pass by themselves; waiting work runs when a test calls step. Previews are counted on Qt's
// global thread pool and arrive through the event loop, which is why tests wait for them with
// waitFor.
class DownloadDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        setCloudFileStatus(cloud);
    }
    void TearDown() override {
        // Workers may still be asking the provider, so they have to finish before it is taken away
        // and the folder is deleted.
        QThreadPool::globalInstance()->waitForDone();
        setCloudFileStatus(nullptr);
    }
    fs::path file(const std::string& name) {
        // Every file has 100 bytes, which gives the 100 and 200 bytes expected in the preview
        // lines.
        writeBytes(dir / name, std::string(100, 'x'));
        return dir / name;
    }
    // Items of a face that was just left may still wait for deferred deletion. Flushing them keeps
    // lookups by name from finding the old face's items.
    void settleFaces() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempDir dir;
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>();
    std::shared_ptr<StepScheduler> clock = std::make_shared<StepScheduler>();
    DownloadRunner runner{DownloadRunner::Options{clock, std::chrono::milliseconds(500)}};
    LibraryHarness harness;
};

TEST_F(DownloadDialogTest, NothingToDownloadCanOnlyBeClosed) {
    file("a.jpg");
    VM vm(DownloadTarget::ofFolder(dir.path()), runner);
    auto root = harness.show("DownloadFromiCloudDialog.qml", &vm);
    EXPECT_EQ(textOf(root.get(), "title"), "Download from iCloud");
    EXPECT_EQ(textOf(root.get(), "subtitle"), QString::fromStdString(dir.path().filename().string()));
    EXPECT_EQ(findItem(root.get(), "card")->property("accessibleName").toString(), "Download from iCloud dialog");
    ASSERT_TRUE(QmlHarness::waitFor([&] { return shown(root.get(), "nothingToDownload"); }, 5000));
    EXPECT_EQ(textOf(root.get(), "nothingToDownload"), "All files in this folder are already downloaded.");
    EXPECT_FALSE(findItem(root.get(), "startButton")->isEnabled());
    QSignalSpy cancelled(&vm, &VM::cancelRequested);
    QTest::keyClick(root->window(), Qt::Key_Return); // Start is disabled
    QTest::keyClick(root->window(), Qt::Key_Escape);
    click(findItem(root.get(), "cancelButton"));
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(10, 10));
    // Escape, the Cancel button and the click near the window's corner, outside the card, make
    // three; Return adds none.
    EXPECT_EQ(cancelled.count(), 3);
}

TEST_F(DownloadDialogTest, PreviewsCountsAndSizes) {
    file("a.jpg");
    file("cloud1.jpg");
    {
        // The count waits until the test has seen the spinner.
        std::atomic<bool> gate{false};
        // The hook runs on the worker that counts the files, so blocking there holds the dialog in
        // its loading state while the main thread looks at it. The gate is atomic because both
        // threads use it.
        cloud->beforeRead = [&] {
            while (!gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        VM vm(DownloadTarget::ofFiles(dir.path(), {dir / "cloud1.jpg"}), runner);
        auto root = harness.show("DownloadFromiCloudDialog.qml", &vm);
        EXPECT_TRUE(shown(root.get(), "spinnerRow"));
        EXPECT_FALSE(findItem(root.get(), "startButton")->isEnabled());
        gate = true;
        ASSERT_TRUE(QmlHarness::waitFor([&] { return shown(root.get(), "preview"); }, 5000));
        // The hook refers to gate, which ends with this block, so it must be gone before the
        // second dialog reads any status.
        cloud->beforeRead = nullptr;
        EXPECT_EQ(textOf(root.get(), "subtitle"), "cloud1.jpg");
        EXPECT_EQ(textOf(root.get(), "previewLine"), "1 file (100 bytes) to download");
        EXPECT_TRUE(findItem(root.get(), "startButton")->isEnabled());
    }
    file("cloud2.jpg");
    VM vm(DownloadTarget::ofFiles(dir.path(), {dir / "a.jpg", dir / "cloud1.jpg", dir / "cloud2.jpg"}), runner);
    auto root = harness.show("DownloadFromiCloudDialog.qml", &vm);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return shown(root.get(), "preview"); }, 5000));
    EXPECT_EQ(textOf(root.get(), "subtitle"), "3 items in " + QString::fromStdString(dir.path().filename().string()));
    // a.jpg is already local, so it counts among the 3 items of the subtitle but not here: 2 files
    // of 100 bytes.
    EXPECT_EQ(textOf(root.get(), "previewLine"), "2 files (200 bytes) to download");
}

TEST_F(DownloadDialogTest, FollowsARunThatIsStopped) {
    for (int i = 1; i <= 5; ++i) file("cloud" + std::to_string(i) + ".jpg");
    // The first two reads answer "not local", so the preview and the run's own selection both
    // still see a cloud file, and the first poll is the read that finds it arrived.
    cloud->pollsUntilLocal["cloud1.jpg"] = 2; // selection, preview… then local
    for (int i = 2; i <= 5; ++i) cloud->pollsUntilLocal["cloud" + std::to_string(i) + ".jpg"] = 1000;
    VM vm(DownloadTarget::ofFolder(dir.path()), runner);
    // The view model only emits requests. These connections stand in for the dialog's owner;
    // without them Return and Stop would not reach the runner.
    QObject::connect(&vm, &VM::startRequested, [&] { runner.start(vm.target()); });
    QObject::connect(&vm, &VM::stopRequested, [&] { runner.cancel(); });
    auto root = harness.show("DownloadFromiCloudDialog.qml", &vm);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return vm.canStart(); }, 5000));
    // The run's own look at the files waits until the test has seen it start.
    std::atomic<bool> gate{false};
    cloud->beforeRead = [&] {
        while (!gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    QTest::keyClick(root->window(), Qt::Key_Return);
    ASSERT_EQ(vm.face(), "running");
    settleFaces();
    // Before the list is resolved: 0 / 0, an empty bar, no file name.
    EXPECT_EQ(textOf(root.get(), "title"), QString::fromUtf8("Downloading\u2026"));
    EXPECT_EQ(textOf(root.get(), "countLine"), "0 / 0");
    EXPECT_EQ(findItem(root.get(), "fill")->width(), 0);
    EXPECT_FALSE(shown(root.get(), "currentFilename"));
    QSignalSpy done(&vm, &VM::doneRequested), cancelled(&vm, &VM::cancelRequested);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(10, 10)); // nothing during a run
    EXPECT_EQ(done.count() + cancelled.count(), 0);
    gate = true;
    // The worker resolves the list in the background, so the total has to be known before the
    // clock is stepped for the first poll.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return runner.totalFiles() == 5; }, 5000));
    cloud->beforeRead = nullptr;
    clock->step(); // the first poll: one arrived
    EXPECT_EQ(textOf(root.get(), "countLine"), "1 / 5");
    EXPECT_TRUE(shown(root.get(), "currentFilename"));
    auto* stop = findItem(root.get(), "stopButton");
    EXPECT_TRUE(stop->isEnabled());
    click(stop);
    EXPECT_EQ(stop->property("title").toString(), QString::fromUtf8("Stopping\u2026"));
    EXPECT_FALSE(stop->isEnabled());
    // Stopping is not immediate: the run ends when its next scheduled poll comes round, and until
    // this step the dialog shows "Stopping…".
    clock->step();
    ASSERT_EQ(vm.face(), "finished");
    settleFaces();
    EXPECT_EQ(textOf(root.get(), "title"), "Stopped");
    EXPECT_EQ(textOf(root.get(), "summaryText"),
              "Downloaded 1 of 5 file before stopping. The rest will keep downloading in the background.");
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, QPoint(10, 10)); // after the run: OK
    QTest::keyClick(root->window(), Qt::Key_Return);
    // One from the click outside the card, which was ignored during the run and now means OK, and
    // one from Return.
    EXPECT_EQ(done.count(), 2);
}

TEST_F(DownloadDialogTest, EveryRequestRefusedEndsDoneWithARedLine) {
    for (int i = 1; i <= 3; ++i) {
        file("cloud" + std::to_string(i) + ".jpg");
        cloud->refusals["cloud" + std::to_string(i) + ".jpg"] = "Not now.";
    }
    VM vm(DownloadTarget::ofFolder(dir.path()), runner);
    auto root = harness.show("DownloadFromiCloudDialog.qml", &vm);
    ASSERT_TRUE(QmlHarness::waitFor([&] { return vm.canStart(); }, 5000));
    // Started on the runner directly, without the view model's request: the dialog follows the
    // runner's state, whoever started it.
    runner.start(vm.target());
    // No clock step is needed here, since with all three requests refused no file is left to wait
    // for.
    ASSERT_TRUE(QmlHarness::waitFor([&] { return vm.face() == "finished"; }, 5000));
    settleFaces();
    EXPECT_EQ(textOf(root.get(), "title"), "Done");
    EXPECT_EQ(textOf(root.get(), "summaryText"), "Downloaded 0 files.");
    EXPECT_EQ(textOf(root.get(), "failureLine"), "3 files couldn't start downloading");
    EXPECT_EQ(findItem(root.get(), "failureLine")->property("color").value<QColor>(), QColor("#E85C5C"));
}

TEST_F(DownloadDialogTest, APreviewThatArrivesAfterTheDialogLeftIsDropped) {
    std::atomic<bool> go{false};
    // The third argument supplies the preview in place of a real count. It holds its answer back
    // until go is set, so the dialog has surely left before there is one.
    auto vm = std::make_unique<VM>(DownloadTarget::ofFolder(dir.path()), runner, [&](const DownloadTarget&) {
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return VM::Preview{7, 700};
    });
    vm->appeared();
    vm->disappeared();
    go = true;
    // Waiting for the pool makes sure the answer was produced, and processing events gives a
    // queued delivery its chance. Without both, the check could pass merely because nothing had
    // arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm->previewCount());
}

} // namespace
} // namespace zarid
