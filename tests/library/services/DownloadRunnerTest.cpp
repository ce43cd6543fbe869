// The download runner against a fake cloud provider: what a target resolves
// to, refused requests, polls every 0.5 s, stops, and the Linux provider.
#include "library/services/DownloadRunner.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include "library/maintenance/SplitTestSupport.hpp"
#include "library/services/ManualScheduler.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid {
namespace {

namespace fs = std::filesystem;
using Phase = DownloadRunner::Phase;
using ms = std::chrono::milliseconds;

// Requests and status reads go to a fake provider, and polls run on a clock that moves only when a
// test advances it. Resolving the target is the one part that takes real time, so each test waits
// for it before touching the clock.
class DownloadRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        setCloudFileStatus(cloud);
    }
    // The provider is global state; without this, later tests would still see the fake one.
    void TearDown() override { setCloudFileStatus(nullptr); }
    std::unique_ptr<DownloadRunner> runner() {
        DownloadRunner::Options o;
        o.scheduler = clock;
        return std::make_unique<DownloadRunner>(o);
    }
    // Creates missing parent folders, so names such as "sub/cloud3.jpg" work. Each file is exactly
    // 100 bytes, which the size check relies on.
    fs::path file(const std::string& name) {
        fs::create_directories((dir / name).parent_path());
        test::writeBytes(dir / name, std::string(100, 'x'));
        return dir / name;
    }
    // The target is resolved on a worker thread.
    void resolve(DownloadRunner& r) {
        // The total turns positive once files are found. It stays 0 when there is nothing to
        // download, so the finished phase has to end the wait as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.totalFiles() > 0 || r.phase() == Phase::finished; }, 5000));
    }

    test::TempDir dir;
    std::shared_ptr<test::FakeCloud> cloud = std::make_shared<test::FakeCloud>();
    std::shared_ptr<test::ManualScheduler> clock = std::make_shared<test::ManualScheduler>();
};

TEST_F(DownloadRunnerTest, WhatATargetResolvesTo) {
    file("a.jpg");
    file("cloud1.JPG");
    file("cloud2.raf");
    file(".cloud-hidden.jpg");
    file("sub/cloud3.jpg");
    file("cloudnotes.txt");
    // A folder target takes the cloud-only photos directly inside it, whatever the case of their
    // extension. The local a.jpg, the hidden file, the one in the subfolder and the text file drop
    // out.
    EXPECT_EQ(filesToDownload(DownloadTarget::ofFolder(dir.path())),
              (std::vector<fs::path>{dir / "cloud1.JPG", dir / "cloud2.raf"}));
    // Explicitly chosen files are filtered by cloud status alone: the text file stays, a.jpg goes
    // because it is local, and the given order is kept.
    EXPECT_EQ(filesToDownload(DownloadTarget::ofFiles(dir.path(), {dir / "cloudnotes.txt", dir / "a.jpg", dir / "cloud1.JPG"})),
              (std::vector<fs::path>{dir / "cloudnotes.txt", dir / "cloud1.JPG"}));
    // 100 + 100 bytes; the missing file adds 0 instead of failing the sum.
    EXPECT_EQ(totalSize({dir / "a.jpg", dir / "cloud1.JPG", dir / "missing"}), 200);
    EXPECT_EQ(totalSize({}), 0);
    EXPECT_TRUE(DownloadTarget::ofFiles("/p", {"/p/a"}) == DownloadTarget::ofFiles("/p", {"/p/a"}));
    EXPECT_FALSE(DownloadTarget::ofFiles("/p", {"/p/a", "/p/b"}) == DownloadTarget::ofFiles("/p", {"/p/b", "/p/a"}));
    // An empty selection is not the same as the whole folder, even with the same path.
    EXPECT_FALSE(DownloadTarget::ofFolder("/p") == DownloadTarget::ofFiles("/p", {}));
}

TEST_F(DownloadRunnerTest, AFolderWithNothingToDownloadEndsAtOnce) {
    file("a.jpg");
    auto r = runner();
    r->start(DownloadTarget::ofFolder(dir.path()));
    // The phase changes inside start(), before the worker has found out whether there is anything
    // to do.
    EXPECT_EQ(r->phase(), Phase::downloading);
    resolve(*r);
    EXPECT_EQ(r->phase(), Phase::finished);
    ASSERT_TRUE(r->outcome());
    EXPECT_EQ(r->outcome()->totalFiles, 0);
    EXPECT_FALSE(r->outcome()->cancelled);
    EXPECT_TRUE(cloud->requested.empty());
    // No poll was scheduled, so the run ended without the clock moving.
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(DownloadRunnerTest, RefusedRequestsAreNotWaitedFor) {
    for (int i = 1; i <= 5; ++i) file("cloud" + std::to_string(i) + ".jpg");
    cloud->refusals["cloud3.jpg"] = "The file provider is not available.";
    // Status reads that still say "not downloaded": the selection's, then each poll's.
    for (int i : {1, 2, 4}) cloud->pollsUntilLocal["cloud" + std::to_string(i) + ".jpg"] = 1;
    // The selection uses up one read and the first poll the second, so cloud5 is local at the
    // second poll, at 1000 ms. The others, with a count of 1, are local at the first, at 500 ms.
    cloud->pollsUntilLocal["cloud5.jpg"] = 2;
    auto r = runner();
    r->start(DownloadTarget::ofFolder(dir.path()));
    resolve(*r);
    EXPECT_EQ(cloud->requested.size(), 5u);
    EXPECT_EQ(r->failures(), (std::vector<DownloadRunner::Failure>{{"cloud3.jpg", "The file provider is not available."}}));
    EXPECT_EQ(r->totalFiles(), 5);
    // One millisecond short of the first poll, so nothing may be counted yet.
    clock->advance(ms(499));
    EXPECT_EQ(r->completedFiles(), 0);
    clock->advance(ms(1));
    // Files 1, 2 and 4 are local now. The refused cloud3 is not waited for, which leaves cloud5 as
    // the current file.
    EXPECT_EQ(r->completedFiles(), 3);
    EXPECT_EQ(r->currentFilename(), std::optional<std::string>("cloud5.jpg"));
    clock->advance(ms(500));
    EXPECT_EQ(r->phase(), Phase::finished);
    // 4 downloaded and 1 refused account for the total of 5; a refusal counts in the total but not
    // as completed.
    EXPECT_EQ(r->completedFiles(), 4);
    EXPECT_FALSE(r->currentFilename());
    EXPECT_EQ(r->outcome()->downloadedFiles, 4);
    EXPECT_EQ(r->outcome()->failures.size(), 1u);
}

TEST_F(DownloadRunnerTest, EveryRequestRefusedEndsAfterTheRequests) {
    for (int i = 1; i <= 3; ++i) cloud->refusals["cloud" + std::to_string(i) + ".jpg"] = "No.";
    auto r = runner();
    r->start(DownloadTarget::ofFiles(dir.path(), {file("cloud1.jpg"), file("cloud2.jpg"), file("cloud3.jpg")}));
    resolve(*r);
    // The clock was not advanced: with no accepted request there is nothing to poll for, so the
    // run ends right after the requests.
    EXPECT_EQ(r->phase(), Phase::finished);
    EXPECT_EQ(r->outcome()->downloadedFiles, 0);
    EXPECT_EQ(r->outcome()->failures.size(), 3u);
    EXPECT_FALSE(r->outcome()->cancelled);
}

TEST_F(DownloadRunnerTest, StopsAreNoticedAtTheNextCheck) {
    file("cloud1.jpg");
    cloud->pollsUntilLocal["cloud1.jpg"] = 1; // local at the first poll
    {
        SCOPED_TRACE("stop during the first pause");
        auto r = runner();
        r->start(DownloadTarget::ofFolder(dir.path()));
        resolve(*r);
        r->cancel();
        EXPECT_EQ(r->phase(), Phase::cancelling);
        r->start(DownloadTarget::ofFolder(dir.path())); // ignored
        EXPECT_EQ(r->phase(), Phase::cancelling);
        clock->advance(ms(500));
        EXPECT_EQ(r->phase(), Phase::finished);
        EXPECT_TRUE(r->outcome()->cancelled);
        // The file would have been local at this poll, but the stop is checked before the statuses
        // are read, so it is not counted.
        EXPECT_EQ(r->outcome()->downloadedFiles, 0);
    }
    // Starts the fake's read counts afresh, so that cloud1.jpg looks cloud only again and the next
    // block has something to resolve.
    cloud->reads.clear();
    cloud->requested.clear();
    {
        SCOPED_TRACE("stop while resolving: the requests still go out");
        auto r = runner();
        r->start(DownloadTarget::ofFolder(dir.path()));
        r->cancel();
        resolve(*r);
        EXPECT_EQ(cloud->requested, std::vector<std::string>{"cloud1.jpg"});
        // Here the stop is noticed before the first pause, so the run finishes without the clock
        // moving.
        EXPECT_EQ(r->phase(), Phase::finished);
        EXPECT_TRUE(r->outcome()->cancelled);
        EXPECT_EQ(r->outcome()->downloadedFiles, 0);
        // Again after the end: a fresh start clears it all.
        r->start(DownloadTarget::ofFolder(dir / "empty"));
        // The old outcome and total are cleared inside start(). Otherwise resolve() could take the
        // finished state of the previous run for the new one.
        EXPECT_FALSE(r->outcome());
        EXPECT_EQ(r->totalFiles(), 0);
        resolve(*r);
        EXPECT_FALSE(r->outcome()->cancelled);
    }
    {
        SCOPED_TRACE("stop while resolving to nothing");
        auto r = runner();
        r->start(DownloadTarget::ofFolder(dir / "empty"));
        r->cancel();
        resolve(*r);
        // With no files to fetch the run is complete anyway, so the stop is not reported as a
        // cancellation.
        EXPECT_FALSE(r->outcome()->cancelled);
        EXPECT_EQ(r->outcome()->totalFiles, 0);
    }
}

TEST_F(DownloadRunnerTest, AFileDeletedWhilePendingCountsAsDone) {
    const fs::path f = file("cloud1.jpg");
    // A count this high keeps the file pending through the polls of this test, until the lines
    // below change its status.
    cloud->pollsUntilLocal["cloud1.jpg"] = 1000;
    auto r = runner();
    r->start(DownloadTarget::ofFolder(dir.path()));
    resolve(*r);
    clock->advance(ms(500));
    EXPECT_EQ(r->completedFiles(), 0);
    cloud->cloudOnly.clear();
    cloud->pollsUntilLocal["cloud1.jpg"] = 0; // gone: the provider no longer knows it
    fs::remove(f);
    clock->advance(ms(500));
    EXPECT_EQ(r->phase(), Phase::finished);
    // The runner goes by the provider's answer: a file that is no longer cloud only counts as
    // downloaded, whether or not it still exists.
    EXPECT_EQ(r->outcome()->downloadedFiles, 1);
}

TEST_F(DownloadRunnerTest, TheLinuxProviderHasNothingToDownload) {
    // Undoes the fake from SetUp and brings back the default provider, for which a name starting
    // with "cloud" has no meaning.
    setCloudFileStatus(nullptr);
    file("cloud1.jpg");
    auto r = runner();
    r->start(DownloadTarget::ofFolder(dir.path()));
    resolve(*r);
    EXPECT_EQ(r->outcome()->totalFiles, 0);
    EXPECT_EQ(r->outcome()->downloadedFiles, 0);
    EXPECT_FALSE(LocalCloudFileStatus().startDownloading(dir / "cloud1.jpg"));
}

} // namespace
} // namespace zarid
