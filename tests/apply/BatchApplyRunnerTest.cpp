// The runner on a fake renderer it can hold: checks before writing, order,
// caps and memory pressure, cancel, resume, the finish and its sidecar.
#include "BatchRunnerFixture.hpp"

#include <chrono>
#include <thread>

#include "editor/EditedFileWriter.hpp"
#include "apply/BatchProgressLog.hpp"
#include "apply/BatchStaging.hpp"
#include "platform/ThreadPriority.hpp"

#include <QCoreApplication>

using namespace zarid;
using namespace zarid::test;
namespace fs = std::filesystem;
using Phase = BatchApplyRunner::Phase;
using Kind = BatchApplyRunner::BatchError::Kind;

namespace {

std::optional<Kind> errorKindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const BatchApplyRunner::BatchError& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

TEST_F(BatchRunnerTest, BaseCapFollowsInstalledMemory) {
    addPhotos({"a.jpg"});
    renderer->releaseAll();
    for (const auto& [gib, cap] : std::vector<std::pair<double, int>>{{8, 2}, {11.6, 3}, {16, 3}, {23.5, 4}, {64, 4}}) {
        auto runner = makeRunner(gib);
        runner->run(folder, ApplyMode::exportTo(folder / "edited"), {{"a.jpg", editAt(100)}}, store);
        EXPECT_EQ(runner->baseCap(), cap) << gib;
        EXPECT_EQ(runner->currentCap(), cap) << gib;
        ASSERT_TRUE(waitForFinish(*runner));
    }
}

TEST_F(BatchRunnerTest, FreeSpaceEqualToTheNeedPassesOneByteLessRecordsNothing) {
    addPhotos({"a.jpg", "b.jpg"});
    const auto sizes = fs::file_size(folder / "a.jpg") + fs::file_size(folder / "b.jpg");
    const auto needed = static_cast<std::int64_t>(static_cast<double>(sizes) * 1.2);
    auto runner = makeRunner();

    free = needed - 1;
    try {
        runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
        ADD_FAILURE() << "the run started without enough space";
    } catch (const BatchApplyRunner::BatchError& e) {
        EXPECT_EQ(e.kind(), Kind::insufficientDiskSpace);
        EXPECT_EQ(std::string(e.what()).rfind("Not enough disk space. Need ~", 0), 0u) << e.what();
    }
    EXPECT_EQ(runner->phase(), Phase::idle);
    EXPECT_FALSE(onDisk().batchInProgress);
    EXPECT_FALSE(store.batchInProgress());
    EXPECT_FALSE(logExists());

    free = needed;
    renderer->releaseAll();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    EXPECT_EQ(runner->phase(), Phase::running);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_TRUE(runner->errors().isEmpty());
}

TEST_F(BatchRunnerTest, DiskSpaceMessageUsesDecimalUnits) {
    EXPECT_STREQ(BatchApplyRunner::BatchError::insufficientDiskSpace(120'000'000, 100'000'000).what(),
                 "Not enough disk space. Need ~120 MB, only 100 MB available.");
}

TEST_F(BatchRunnerTest, WorksInCodePointOrderNeverAboveTheCap) {
    std::vector<std::string> names{"b.jpg", "A.jpg", "a.jpg"};
    for (int i = 0; i < 7; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
    addPhotos(names);
    auto runner = makeRunner(16); // cap 3
    QStringList startOrder;
    QObject::connect(runner.get(), &BatchApplyRunner::currentFileChanged, [&] {
        if (!runner->currentFile().isEmpty()) startOrder.append(runner->currentFile());
    });
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    EXPECT_EQ(runner->total(), 10);
    EXPECT_EQ(runner->completed(), 0);
    ASSERT_TRUE(waitForStarted(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(startOrder, (QStringList{"A.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(runner->inFlight(), 3);
    // Each result starts one more.
    renderer->release("a.jpg");
    ASSERT_TRUE(waitForStarted(4));
    EXPECT_EQ(startOrder.back(), "p0.jpg");
    EXPECT_TRUE(waitFor([&] { return runner->completed() == 1; }));
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(renderer->maxInFlight(), 3);
    EXPECT_EQ(runner->completed(), 10);
    EXPECT_EQ(readFile(folder / "A.jpg"), "edited:original A.jpg");
}

TEST_F(BatchRunnerTest, EditsWrittenABandAtATimeRunMoreAtOnceThanWholePictures) {
    // Base cap 4 on eight processors: eight light edits (or edits with a glow)
    // at once; an edit with sharpening holds the whole picture and starts
    // only below three.
    std::vector<std::string> names;
    const auto name = [](int i) { return "p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg"; };
    for (int i = 0; i < 12; ++i) names.push_back(name(i));
    addPhotos(names);
    PendingEditMap edits = store.pendingEdits();
    for (int i = 4; i < 8; ++i) edits[name(i)].effects.halationAmount = 30;
    for (int i = 8; i < 12; ++i) edits[name(i)].effects.sharpnessAmount = 30;
    ASSERT_TRUE(EditedFileWriter::writesInBands(edits[name(0)]));
    ASSERT_TRUE(EditedFileWriter::writesInBands(edits[name(4)]));
    ASSERT_FALSE(EditedFileWriter::writesInBands(edits[name(8)]));
    auto runner = makeRunner(32, 8);
    runner->run(folder, ApplyMode::overwrite(), edits, store);
    ASSERT_TRUE(waitForStarted(8));
    QCoreApplication::processEvents();
    EXPECT_EQ(runner->inFlight(), 8);
    // The ninth waits until only two are left.
    for (int i = 0; i < 5; ++i) renderer->release(name(i));
    ASSERT_TRUE(waitFor([&] { return runner->completed() == 5; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(renderer->started().size(), 8u);
    renderer->release(name(5));
    ASSERT_TRUE(waitForStarted(9));
    EXPECT_EQ(renderer->started().back(), name(8));
    QCoreApplication::processEvents();
    EXPECT_EQ(runner->inFlight(), 3);
    // Under critical pressure one file at a time.
    setPressure("50.00");
    for (int i = 6; i < 9; ++i) renderer->release(name(i));
    ASSERT_TRUE(waitForStarted(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(runner->inFlight(), 1);
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(renderer->maxInFlight(), 8);
    EXPECT_EQ(runner->completed(), 12);
}

TEST_F(BatchRunnerTest, MemoryPressureLowersAndRestoresTheCapFromTheNextResult) {
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
    addPhotos(names);
    auto runner = makeRunner(32); // base 4
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(4));
    setPressure("20.00"); // warning
    EXPECT_EQ(runner->currentCap(), 3);
    // Four still render; nothing starts until two have come back.
    renderer->release("p0.jpg");
    ASSERT_TRUE(waitFor([&] { return runner->completed() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(renderer->started().size(), 4u);
    renderer->release("p1.jpg");
    ASSERT_TRUE(waitForStarted(5));
    EXPECT_TRUE(waitFor([&] { return runner->inFlight() == 3; }));

    setPressure("50.00"); // critical
    EXPECT_EQ(runner->currentCap(), 1);
    renderer->release("p2.jpg");
    renderer->release("p3.jpg");
    renderer->release("p4.jpg");
    ASSERT_TRUE(waitFor([&] { return runner->completed() == 5; }));
    ASSERT_TRUE(waitForStarted(6));
    QCoreApplication::processEvents();
    EXPECT_EQ(runner->inFlight(), 1);

    // Back to normal: nothing starts by itself, the next result fills up to 4.
    setPressure("0.00");
    EXPECT_EQ(runner->currentCap(), 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(renderer->started().size(), 6u);
    renderer->release("p5.jpg");
    ASSERT_TRUE(waitForStarted(9));
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_LE(renderer->maxInFlight(), 4);
}

TEST_F(BatchRunnerTest, CancelLetsTheFilesInFlightFinishAndRecordsThem) {
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
    addPhotos(names);
    auto runner = makeRunner(16);
    std::vector<Phase> seen;
    QObject::connect(runner.get(), &BatchApplyRunner::phaseChanged, [&] { seen.push_back(runner->phase()); });
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(3));
    runner->cancel();
    EXPECT_EQ(runner->phase(), Phase::cancelling);
    EXPECT_TRUE(runner->isCancelRequested());
    runner->cancel(); // ignored
    renderer->fail("p1.jpg");
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(seen, (std::vector<Phase>{Phase::running, Phase::cancelling, Phase::finished}));
    EXPECT_EQ(renderer->started().size(), 3u);
    EXPECT_EQ(runner->completed(), 3);
    EXPECT_EQ(runner->errors(), QStringList{"p1.jpg"});
    QStringList successes = runner->successFilenames();
    successes.sort(); // in the order the files finished
    EXPECT_EQ(successes, (QStringList{"p0.jpg", "p2.jpg"}));
    EXPECT_FALSE(runner->isCancelRequested());
    // The two successes lost their edits; the rest (and the failure) keep theirs.
    EXPECT_FALSE(store.pendingEdits().count("p0.jpg"));
    EXPECT_TRUE(store.pendingEdits().count("p1.jpg"));
    EXPECT_TRUE(store.pendingEdits().count("p3.jpg"));
    EXPECT_EQ(readFile(folder / "p1.jpg"), "original p1.jpg");
    EXPECT_EQ(readFile(folder / "p3.jpg"), "original p3.jpg");
    // No log, no record, no staged file: the next apply starts from scratch.
    EXPECT_FALSE(logExists());
    EXPECT_FALSE(onDisk().batchInProgress);
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
}

TEST_F(BatchRunnerTest, ResumeSkipsLoggedNamesAndClearsOnlySuccesses) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    // An interrupted run: the record in the sidecar, a.jpg failed, b.jpg written.
    store.setBatchInProgress(BatchState{Date{50}, ApplyMode::overwrite(), 3, folder});
    store.flush();
    const BatchProgressLog log(folder);
    log.append({"a.jpg", false, Date::now(), "render failed"});
    log.append({"b.jpg", true, Date::now(), std::nullopt});
    writeFile(folder / "b.jpg", "edited:original b.jpg");

    auto runner = makeRunner();
    renderer->releaseAll();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    EXPECT_EQ(runner->total(), 3);
    EXPECT_EQ(runner->completed(), 2);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(renderer->started(), std::vector<std::string>{"c.jpg"});
    EXPECT_EQ(runner->completed(), 3);
    EXPECT_EQ(runner->successFilenames(), (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_TRUE(store.pendingEdits().count("a.jpg"));
    EXPECT_FALSE(store.pendingEdits().count("b.jpg"));
    EXPECT_FALSE(store.pendingEdits().count("c.jpg"));
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original b.jpg"); // not edited twice
    const auto disk = onDisk();
    EXPECT_FALSE(disk.batchInProgress);
    EXPECT_EQ(disk.pendingEdits.size(), 1u);
    EXPECT_FALSE(logExists());
}

TEST_F(BatchRunnerTest, ResumeInstallsALoggedSuccessWhoseStagedFileRemained) {
    addPhotos({"a.jpg", "b.jpg"});
    store.setBatchInProgress(BatchState{Date{50}, ApplyMode::overwrite(), 2, folder});
    store.flush();
    // a.jpg: rendered, logged, killed before the rename. b.jpg: rendered, killed before the log.
    writeFile(BatchStaging::stagedPath(folder, "a.jpg"), "edited:original a.jpg");
    writeFile(BatchStaging::stagedPath(folder, "b.jpg"), "edited:original b.jpg");
    BatchProgressLog(folder).append({"a.jpg", true, Date::now(), std::nullopt});

    auto runner = makeRunner();
    renderer->releaseAll();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original a.jpg");
    EXPECT_EQ(readFile(folder / "b.jpg"), "original b.jpg");
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(renderer->started(), std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original b.jpg");
    EXPECT_TRUE(store.pendingEdits().empty());
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
}

TEST_F(BatchRunnerTest, ALogWithoutARecordStartsAfreshAndNothingToApplyClearsIt) {
    addPhotos({"a.jpg"});
    // A finished run that died between saving the sidecar and deleting its log.
    BatchProgressLog(folder).append({"a.jpg", true, Date::now(), std::nullopt});
    writeFile(BatchStaging::stagedPath(folder, "old.jpg"), "junk");

    auto runner = makeRunner();
    renderer->releaseAll();
    // With nothing to apply only the leftovers go.
    runner->run(folder, ApplyMode::overwrite(), {}, store);
    EXPECT_EQ(runner->phase(), Phase::idle);
    EXPECT_FALSE(logExists());
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());

    // A new edit of a.jpg is never skipped because of an old success.
    BatchProgressLog(folder).append({"a.jpg", true, Date::now(), std::nullopt});
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    EXPECT_EQ(runner->completed(), 0);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(renderer->started(), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original a.jpg");
}

TEST_F(BatchRunnerTest, AnUnreadableLogStopsTheRunWithoutAReset) {
    addPhotos({"a.jpg"});
    store.setBatchInProgress(BatchState{Date{50}, ApplyMode::overwrite(), 1, folder});
    store.flush();
    fs::create_directory(folder / ".zarid-batch-progress.log");
    auto runner = makeRunner();
    EXPECT_EQ(errorKindOf([&] { runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store); }),
              Kind::progressLogUnusable);
    EXPECT_TRUE(fs::is_directory(folder / ".zarid-batch-progress.log"));
    EXPECT_EQ(runner->phase(), Phase::idle);
    EXPECT_TRUE(renderer->started().empty());
}

TEST_F(BatchRunnerTest, UndecodableLinesAreSkippedWhereverTheyStand) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    store.setBatchInProgress(BatchState{Date{50}, ApplyMode::overwrite(), 3, folder});
    store.flush();
    writeFile(folder / "b.jpg", "edited:original b.jpg");
    writeFile(folder / ".zarid-batch-progress.log",
              "{garbage}\n" + BatchProgressLog::encode({"b.jpg", true, Date{160}, std::nullopt}) + "\n{\"cut");
    auto runner = makeRunner();
    renderer->releaseAll();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    EXPECT_EQ(runner->completed(), 1);
    ASSERT_TRUE(waitForFinish(*runner));
    auto started = renderer->started();
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{"a.jpg", "c.jpg"}));
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original b.jpg");
    EXPECT_TRUE(store.pendingEdits().empty());
}

// The file under a pending edit's name is not the photo the edit was made on
// (another photo copied over it behind Zarid's back): its edit is not applied,
// the photo is left as it is, and the run reports it as failed.
TEST_F(BatchRunnerTest, AnEditForAnotherSizeOfPhotoIsNotApplied) {
    const auto jpeg = [](int w, int h) {
        EditedFileWriter::RgbImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3, 90)};
        const auto bytes = *EditedFileWriter::encodeJPEG(image, 2);
        return std::string(bytes.begin(), bytes.end());
    };
    addPhotos({"same.jpg", "swapped.jpg"});
    writeFile(folder / "same.jpg", jpeg(60, 40));
    writeFile(folder / "swapped.jpg", jpeg(30, 50));
    PendingEditMap edits = store.pendingEdits();
    for (auto& [name, edit] : edits) edit.crop = CropState::forPhoto(60, 40);
    store.setPendingEdits(edits);
    store.flush();
    const std::string swappedBefore = readFile(folder / "swapped.jpg");

    auto runner = makeRunner();
    renderer->releaseAll();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(renderer->started(), std::vector<std::string>{"same.jpg"});
    EXPECT_EQ(runner->successFilenames(), QStringList{"same.jpg"});
    EXPECT_EQ(runner->errors(), QStringList{"swapped.jpg"});
    EXPECT_EQ(readFile(folder / "swapped.jpg"), swappedBefore);
    EXPECT_TRUE(store.pendingEdits().count("swapped.jpg"));
    EXPECT_FALSE(store.pendingEdits().count("same.jpg"));
}

TEST_F(BatchRunnerTest, ThumbnailsAreForgottenOnlyWhenPhotosWereReplaced) {
    addPhotos({"a.jpg", "b.jpg"});
    renderer->releaseAll();
    auto runner = makeRunner();
    runner->run(folder, ApplyMode::exportTo(folder / "edited"), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_TRUE(invalidated.empty());
    EXPECT_EQ(readFile(folder / "edited" / "a.jpg"), "edited:original a.jpg");
    EXPECT_EQ(readFile(folder / "a.jpg"), "original a.jpg");
    EXPECT_EQ(runner->lastMode(), ApplyMode::exportTo(folder / "edited"));

    addPhotos({"a.jpg", "b.jpg"});
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    std::sort(invalidated.begin(), invalidated.end());
    EXPECT_EQ(invalidated, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(runner->lastSourceFolder().toStdString(), folder.string());
    EXPECT_FALSE(logExists());
    EXPECT_FALSE(fs::exists(folder / ".zarid-metadata.json")); // nothing left to store
}

TEST_F(BatchRunnerTest, ExportTargetsOutsideTheFolderAreRefusedBeforeAnythingIsWritten) {
    addPhotos({"a.jpg"});
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", folder / "link");
    auto runner = makeRunner();
    for (const fs::path& target : {dir / "elsewhere", folder, folder / "edited" / "deep", folder / ".." / "x",
                                   folder / "link", folder / ".hidden"}) {
        EXPECT_EQ(errorKindOf([&] { runner->run(folder, ApplyMode::exportTo(target), store.pendingEdits(), store); }),
                  Kind::exportTargetRefused)
            << target;
    }
    EXPECT_FALSE(fs::exists(folder / "edited"));
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(logExists());
    EXPECT_FALSE(onDisk().batchInProgress);
    // A folder that cannot be created.
    writeFile(folder / "blocked", "a file");
    EXPECT_EQ(errorKindOf([&] {
                  runner->run(folder, ApplyMode::exportTo(folder / "blocked"), store.pendingEdits(), store);
              }),
              Kind::exportTargetRefused);
}

TEST_F(BatchRunnerTest, NamesThatAreNoPlainFileNamesFailAndAreTouchedNowhere) {
    addPhotos({"a.jpg"});
    writeFile(dir / "outside.jpg", "outside");
    PendingEditMap edits = store.pendingEdits();
    edits["../outside.jpg"] = editAt(100);
    edits[".hidden.jpg"] = editAt(100);
    auto runner = makeRunner();
    renderer->releaseAll();
    runner->run(folder, ApplyMode::overwrite(), edits, store);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(renderer->started(), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(runner->total(), 3);
    EXPECT_EQ(runner->completed(), 3);
    EXPECT_EQ(runner->errors(), (QStringList{"../outside.jpg", ".hidden.jpg"}));
    EXPECT_EQ(readFile(dir / "outside.jpg"), "outside");
}

TEST_F(BatchRunnerTest, AFolderOpenedMidRunKeepsItsEntries) {
    addPhotos({"a.jpg", "b.jpg"});
    store.setRating(4, "a.jpg");
    store.flush();
    // Another folder with its own sidecar.
    const fs::path other = dir / "other";
    fs::create_directories(other);
    writeFile(other / "x.jpg", "x");

    auto runner = makeRunner();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    store.load(other);
    store.setPendingEdit(editAt(300), "x.jpg", true);
    store.setRating(2, "x.jpg");
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));

    // The open folder's store is untouched by the finish.
    EXPECT_TRUE(store.pendingEdits().count("x.jpg"));
    EXPECT_FALSE(store.batchInProgress());
    store.flush();
    const auto otherDisk = SidecarFile::read(other);
    ASSERT_EQ(otherDisk.status, SidecarFile::ReadResult::Status::loaded);
    EXPECT_TRUE(otherDisk.metadata.pendingEdits.count("x.jpg"));
    // The source folder's sidecar was written directly: edits cleared, ratings kept.
    const auto source = onDisk();
    EXPECT_FALSE(source.batchInProgress);
    EXPECT_TRUE(source.pendingEdits.empty());
    EXPECT_EQ(source.images.at("a.jpg").rating, 4);
    EXPECT_FALSE(logExists());
}

TEST_F(BatchRunnerTest, AnUnreadableSourceSidecarAtTheFinishKeepsTheLog) {
    addPhotos({"a.jpg"});
    auto runner = makeRunner();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(1));
    store.load(dir.path()); // another folder
    writeFile(folder / ".zarid-metadata.json", "{not json");
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(readFile(folder / ".zarid-metadata.json"), "{not json");
    // The log is the only proof of what was applied: it stays.
    EXPECT_EQ(BatchProgressLog(folder).loggedFilenames(), std::set<std::string>{"a.jpg"});
}

TEST_F(BatchRunnerTest, AnEditMadeDuringTheRunStaysPending) {
    addPhotos({"a.jpg", "b.jpg"});
    auto runner = makeRunner();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    store.setPendingEdit(editAt(500), "a.jpg", false);
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    ASSERT_TRUE(store.pendingEdits().count("a.jpg"));
    EXPECT_EQ(store.pendingEdits().at("a.jpg").lastModified, Date{500});
    EXPECT_FALSE(store.pendingEdits().count("b.jpg"));
    EXPECT_EQ(onDisk().pendingEdits.at("a.jpg").lastModified, Date{500});
}

TEST_F(BatchRunnerTest, AFailedAppendInstallsNothingAndKeepsTheEdit) {
    addPhotos({"a.jpg", "b.jpg"});
    // While a.jpg renders, once the run's plan is on disk, the log's place is
    // taken by a full device.
    renderer->onRender([&](const std::string& name) {
        if (name != "a.jpg") return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (BatchProgressLog(folder).readDecodable().plan.size() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(BatchProgressLog(folder).readDecodable().plan.size(), 2u) << "the plan never reached the log";
        fs::remove(folder / ".zarid-batch-progress.log");
        fs::create_symlink("/dev/full", folder / ".zarid-batch-progress.log");
    });
    auto runner = makeRunner();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    renderer->release("a.jpg");
    ASSERT_TRUE(waitFor([&] { return runner->completed() == 1; }));
    EXPECT_EQ(runner->errors(), QStringList{"a.jpg"});
    EXPECT_EQ(readFile(folder / "a.jpg"), "original a.jpg");
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
    fs::remove(folder / ".zarid-batch-progress.log");
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_TRUE(store.pendingEdits().count("a.jpg"));
    EXPECT_FALSE(store.pendingEdits().count("b.jpg"));
}

TEST_F(BatchRunnerTest, ARecordThatCannotBeSavedStopsTheRun) {
    addPhotos({"a.jpg"});
    store.load(dir.path()); // the store serves another folder
    fs::remove(folder / ".zarid-metadata.json");
    fs::create_directory(folder / ".zarid-metadata.json");
    auto runner = makeRunner();
    EXPECT_EQ(errorKindOf([&] { runner->run(folder, ApplyMode::overwrite(), {{"a.jpg", editAt(1)}}, store); }),
              Kind::batchNotRecorded);
    EXPECT_EQ(runner->phase(), Phase::idle);
    EXPECT_TRUE(renderer->started().empty());
}

TEST_F(BatchRunnerTest, ASecondRunWhileRunningOrAnEmptyOneChangesNothing) {
    addPhotos({"a.jpg"});
    auto runner = makeRunner();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(1));
    runner->run(folder, ApplyMode::exportTo(folder / "edited"), store.pendingEdits(), store);
    EXPECT_EQ(runner->total(), 1);
    EXPECT_FALSE(fs::exists(folder / "edited"));
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    runner->run(folder, ApplyMode::overwrite(), {}, store);
    EXPECT_EQ(runner->phase(), Phase::finished);
}

TEST_F(BatchRunnerTest, RendersRunAsUtilityWorkAtTheWindowsNiceValue) {
    // Not background: the batch keeps a normal thread's share of the
    // processor beside other jobs, and as a batch thread it leaves the
    // window's thread the first turn when that wakes.
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    std::mutex mutex;
    std::vector<std::pair<bool, int>> seen; // batch thread, nice value
    auto runner = makeRunner(32, 1, [&](const fs::path&, const fs::path& d, const PendingEdit&) {
        std::lock_guard lock(mutex);
        seen.emplace_back(platform::thread::isBatchThread(), platform::thread::currentNice());
        writeFile(d, "edited");
        return true;
    });
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [batch, nice] : seen) {
        EXPECT_TRUE(batch);
        EXPECT_EQ(nice, platform::thread::currentNice());
    }
    EXPECT_FALSE(platform::thread::isBatchThread()); // the window's thread is untouched
}
