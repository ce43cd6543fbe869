// An apply follows each photo by its file, not its name: renames, newcomers
// under an old name, photos deleted or rewritten by another program, and edits
// changed after their photo was written, during a run and across a stop.
#include <gtest/gtest.h>

#include "apply/BatchProgressLog.hpp"
#include "library/services/EditClipboard.hpp"
#include "BatchRunnerFixture.hpp"

using namespace zarid;
using namespace zarid::test;
namespace fs = std::filesystem;

namespace {

class BatchIdentityTest : public InterruptedRunTest {};

} // namespace

// Killed after the first photo; a photo not yet written is trashed, the
// written one renamed to its name; Resume.
TEST_F(BatchIdentityTest, AWrittenPhotoRenamedBeforeResumeIsNotWrittenAgain) {
    addPhotos({"IMG_001.JPG", "IMG_002.JPG", "IMG_003.JPG", "IMG_004.JPG"});
    interruptAfter({"IMG_001.JPG"});
    ASSERT_EQ(readFile(folder / "IMG_001.JPG"), "edited:original IMG_001.JPG");
    trash("IMG_004.JPG");
    rename("IMG_001.JPG", "IMG_004.JPG");

    auto runner = resume();
    EXPECT_EQ(readFile(folder / "IMG_004.JPG"), "edited:original IMG_001.JPG");
    auto started = renderer->started();
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{"IMG_002.JPG", "IMG_003.JPG"}));
    EXPECT_EQ(runner->total(), 3);
    EXPECT_EQ(succeeded(*runner), 3);
    EXPECT_EQ(runner->successFilenames(), (QStringList{"IMG_002.JPG", "IMG_003.JPG", "IMG_004.JPG"}));
    EXPECT_TRUE(store.pendingEdits().empty());
    EXPECT_FALSE(logExists());
}

// While its render waits, a photo is renamed and another folder's photo of
// the same name moved in: the edit goes to its own photo, the newcomer stays.
TEST_F(BatchIdentityTest, ARenderFollowsItsPhotoAndLeavesANewcomerUnderItsNameAlone) {
    addPhotos({"a.jpg", "b.jpg"});
    auto runner = makeRunner();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    rename("a.jpg", "a2.jpg");
    writeFile(folder / "a.jpg", "newcomer a.jpg");
    store.setPendingEdit(editAt(300), "a.jpg", false); // it brought its own edit
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));

    EXPECT_EQ(readFile(folder / "a2.jpg"), "edited:original a.jpg");
    EXPECT_EQ(readFile(folder / "a.jpg"), "newcomer a.jpg");
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original b.jpg");
    EXPECT_TRUE(runner->errors().isEmpty());
    EXPECT_EQ(runner->successFilenames(), (QStringList{"a2.jpg", "b.jpg"}));
    // Only the newcomer's own edit is left.
    ASSERT_EQ(store.pendingEdits().size(), 1u);
    EXPECT_EQ(store.pendingEdits().at("a.jpg").lastModified, Date{300});
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
}

// The same before its render starts, with the render held back: the run finds
// the photo at its new name from the start.
TEST_F(BatchIdentityTest, APhotoRenamedBeforeItsRenderIsRenderedWhereItIsNow) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    auto runner = makeRunner(8); // two at a time: e waits in the queue
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    rename("e.jpg", "z.jpg");
    writeFile(folder / "e.jpg", "newcomer e.jpg");
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(readFile(folder / "z.jpg"), "edited:original e.jpg");
    EXPECT_EQ(readFile(folder / "e.jpg"), "newcomer e.jpg");
    const auto started = renderer->started();
    EXPECT_EQ(std::count(started.begin(), started.end(), "z.jpg"), 1);
    EXPECT_EQ(std::count(started.begin(), started.end(), "e.jpg"), 0);
}

// An edit changed after its photo was written, then the process stops: the
// resumed run neither writes that photo again nor drops the newer edit.
TEST_F(BatchIdentityTest, AnEditChangedAfterItsPhotoWasWrittenStaysPendingAcrossResume) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    interruptAfter({"a.jpg"});
    store.setPendingEdit(editAt(500), "a.jpg", false);

    auto runner = resume();
    EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original a.jpg");
    auto started = renderer->started();
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{"b.jpg", "c.jpg"}));
    ASSERT_EQ(store.pendingEdits().size(), 1u);
    EXPECT_EQ(store.pendingEdits().at("a.jpg").lastModified, Date{500});
    EXPECT_EQ(onDisk().pendingEdits.at("a.jpg").lastModified, Date{500});
}

// Another program deletes, rewrites or replaces photos while they wait: none
// is written, each is listed with why, and none counts as applied.
TEST_F(BatchIdentityTest, PhotosChangedByAnotherProgramFailWithTheirReason) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    auto runner = makeRunner(8); // two at a time: c, d and e wait
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    fs::remove(folder / "c.jpg");
    writeFile(folder / "d.jpg", "rewritten in place, longer than before");
    writeFile(folder / "e.new", "another photo"); // saved over e.jpg by rename
    fs::rename(folder / "e.new", folder / "e.jpg");
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));

    auto started = renderer->started();
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    QStringList errors = runner->errors();
    errors.sort();
    EXPECT_EQ(errors, (QStringList{"c.jpg", "d.jpg", "e.jpg"}));
    EXPECT_EQ(runner->failureReason("c.jpg"), "the photo is no longer in the folder");
    EXPECT_EQ(runner->failureReason("d.jpg"), "the photo was changed by another program");
    EXPECT_EQ(runner->failureReason("e.jpg"), "the photo is no longer in the folder");
    EXPECT_EQ(succeeded(*runner), 2);
    EXPECT_EQ(readFile(folder / "d.jpg"), "rewritten in place, longer than before");
    EXPECT_EQ(readFile(folder / "e.jpg"), "another photo");
    for (const char* name : {"c.jpg", "d.jpg", "e.jpg"}) EXPECT_TRUE(store.pendingEdits().count(name)) << name;
}

// Renamed while its render reads it: what was read may be another file, so the
// render is made again from where the photo went.
TEST_F(BatchIdentityTest, APhotoMovedDuringItsRenderIsRenderedAgainFromItsNewPlace) {
    addPhotos({"a.jpg"});
    renderer->onRender([this](const std::string& name) {
        if (name != "a.jpg") return;
        fs::rename(folder / "a.jpg", folder / "a2.jpg");
        writeFile(folder / "a.jpg", "newcomer a.jpg");
    });
    auto runner = makeRunner();
    renderer->releaseAll();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(renderer->started(), (std::vector<std::string>{"a.jpg", "a2.jpg"}));
    EXPECT_EQ(readFile(folder / "a2.jpg"), "edited:original a.jpg");
    EXPECT_EQ(readFile(folder / "a.jpg"), "newcomer a.jpg");
}

namespace {

// Over the originals (true) and as exports (false).
class BatchIdentityModesTest : public BatchIdentityTest, public ::testing::WithParamInterface<bool> {
protected:
    ApplyMode mode() const { return GetParam() ? ApplyMode::overwrite() : ApplyMode::exportTo(folder / "edited"); }
    // Where the edit of the photo now called `name` was written.
    fs::path writtenAt(const std::string& name) const { return GetParam() ? folder / name : folder / "edited" / name; }
};

} // namespace

// One paste gives several photos their edits. Two are written, then the run
// stops and another program trades their names. Each name now holds the
// other photo, written with the other photo's edit: Resume writes neither
// again, and each edit, following its photo, is done. Kept under the names,
// the next apply would write each edit onto the other photo's result.
TEST_P(BatchIdentityModesTest, EditsPastedTogetherAreNotTakenForEachOtherAfterTheirPhotosTradeNames) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    EditClipboard clipboard;
    EditPayload payload;
    payload.levels.exposure = 0.55;
    clipboard.setPayload(payload);
    ASSERT_EQ(clipboard.paste({folder / "a.jpg", folder / "b.jpg", folder / "c.jpg"}, store).pasted, 3);
    const PendingEditMap pasted = store.pendingEdits();
    interruptAfter({"a.jpg", "b.jpg"}, mode());
    trade("a.jpg", "b.jpg");

    auto runner = resume(mode());
    EXPECT_EQ(renderer->started(), (std::vector<std::string>{"c.jpg"}));
    EXPECT_EQ(readFile(writtenAt("a.jpg")), GetParam() ? "edited:original b.jpg" : "edited:original a.jpg");
    EXPECT_EQ(readFile(writtenAt("b.jpg")), GetParam() ? "edited:original a.jpg" : "edited:original b.jpg");
    EXPECT_EQ(readFile(writtenAt("c.jpg")), "edited:original c.jpg");
    EXPECT_TRUE(store.pendingEdits().empty());
    EXPECT_TRUE(SidecarFile::read(folder).metadata.pendingEdits.empty());
}

// Two photos not yet written trade names while the run waits (another
// program did it), so each name holds the edit made for the other photo.
// Over the originals Resume writes neither: each is listed, and each edit
// follows its photo to its new name, for the next apply to write there.
TEST_F(BatchIdentityTest, PhotosThatTradedNamesWhileTheRunWaitedAreNotWrittenWithEachOthersEdits) {
    addPhotos({"a.jpg"}, 100);
    addPhotos({"b.jpg"}, 200);
    addPhotos({"c.jpg"}, 300);
    const PendingEditMap planned = store.pendingEdits();
    interruptAfter({"c.jpg"});
    trade("a.jpg", "b.jpg");

    auto runner = resume();
    EXPECT_TRUE(renderer->started().empty());
    EXPECT_EQ(readFile(folder / "a.jpg"), "original b.jpg");
    EXPECT_EQ(readFile(folder / "b.jpg"), "original a.jpg");
    EXPECT_EQ(readFile(folder / "c.jpg"), "edited:original c.jpg");
    EXPECT_EQ(runner->errors().size(), 2);
    const DirectoryMetadata disk = onDisk();
    for (const PendingEditMap* edits : {&store.pendingEdits(), &disk.pendingEdits}) {
        ASSERT_EQ(edits->size(), 2u);
        EXPECT_EQ(edits->at("a.jpg").lastModified, planned.at("b.jpg").lastModified);
        EXPECT_EQ(edits->at("b.jpg").lastModified, planned.at("a.jpg").lastModified);
    }
}

// A photo takes the name of another whose render is still being made (the
// window renamed both, or another program did), and its own render starts
// before the other's ends: each is rendered into a file of its own, so the
// other's render, dropped and made again where its photo went, takes
// nothing of it.
TEST_P(BatchIdentityModesTest, APhotoTakingTheNameOfOneBeingRenderedIsRenderedIntoAFileOfItsOwn) {
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    Moments moments;
    const auto write = [](const fs::path& source, const fs::path& destination) {
        writeFile(destination, "edited:" + readFile(source));
        return true;
    };
    const auto render = [&](const fs::path& source, const fs::path& destination, const PendingEdit&) {
        const std::string name = source.filename().string();
        if (name == "b.jpg") {
            // b holds the second place until the names are traded; c starts after it.
            moments.await("traded");
            return write(source, destination);
        }
        if (name == "a.jpg" && !moments.reached("traded")) {
            // a's first render: a becomes z and c takes its name; this render
            // ends once c's has written its file.
            fs::rename(folder / "a.jpg", folder / "z.jpg");
            fs::rename(folder / "c.jpg", folder / "a.jpg");
            moments.reach("traded");
            moments.await("c written");
            writeFile(destination, "a render to be dropped");
            return true;
        }
        if (name == "a.jpg") {
            // c, read under a's name: it ends once a's render was made again.
            write(source, destination);
            moments.reach("c written");
            moments.await("z rendered");
            return true;
        }
        write(source, destination);
        if (name == "z.jpg") moments.reach("z rendered");
        return true;
    };
    auto runner = makeRunner(8, 1, render); // two at a time
    runner->run(folder, mode(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));

    EXPECT_TRUE(runner->errors().isEmpty()) << runner->errors().join(", ").toStdString();
    EXPECT_EQ(readFile(writtenAt("z.jpg")), "edited:original a.jpg");
    EXPECT_EQ(readFile(writtenAt("a.jpg")), "edited:original c.jpg");
    EXPECT_EQ(readFile(writtenAt("b.jpg")), "edited:original b.jpg");
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
    if (!GetParam()) {
        EXPECT_TRUE(BatchStaging::stagedFiles(folder / "edited").empty());
    }
}

namespace {

// Over the originals a render goes in by a swap with its photo, and is
// swapped back when what came out is not that photo. Here a's first render
// ends once b's render is logged, after another program traded the two
// names: b's swap then takes a out of its new name for a moment.
class SwappedOutTest : public BatchIdentityTest {
protected:
    void TearDown() override { BatchStaging::setSwapHookForTesting({}); }

    bool write(const fs::path& source, const fs::path& destination) {
        {
            std::lock_guard lock(readMutex);
            read.push_back(source.filename().string());
        }
        writeFile(destination, "edited:" + readFile(source));
        return true;
    }
    std::vector<std::string> sourcesRead() {
        std::lock_guard lock(readMutex);
        return read;
    }
    void expectBothWrittenOnce(BatchApplyRunner& runner) {
        EXPECT_TRUE(runner.errors().isEmpty()) << runner.errors().join(", ").toStdString();
        EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original a.jpg");
        EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original b.jpg");
        EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
        for (const auto& name : sourcesRead()) EXPECT_FALSE(BatchStaging::isStagedName(name)) << name;
    }

    Moments moments;
    std::mutex readMutex;
    std::vector<std::string> read;
};

} // namespace

// a is read under its new name while b's swap has put b's render there.
TEST_F(SwappedOutTest, ARenderReadingItsPhotoWhileANeighboursSwapHasItOutReadsItAgain) {
    addPhotos({"a.jpg", "b.jpg"});
    checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
        if (point != BatchApplyRunner::Checkpoint::logged || name != "b.jpg") return;
        moments.reach("b logged");
        moments.await("a reading"); // b's swap waits until a's render reads b.jpg
    };
    BatchStaging::setSwapHookForTesting([&](BatchStaging::SwapMoment moment) {
        if (moment != BatchStaging::SwapMoment::swappedOut || moments.reached("swapped out")) return;
        moments.reach("swapped out");
        moments.await("a read");
    });
    const auto render = [&](const fs::path& source, const fs::path& destination, const PendingEdit&) {
        const std::string name = source.filename().string();
        if (name == "a.jpg" && !moments.reached("traded")) {
            moments.await("b logged");
            trade("a.jpg", "b.jpg");
            moments.reach("traded");
            return write(source, destination); // dropped: a is not at a.jpg any more
        }
        if (name == "b.jpg" && moments.reached("traded") && !moments.reached("a reading")) {
            moments.reach("a reading");
            moments.await("swapped out");
            write(source, destination);
            moments.reach("a read");
            return true;
        }
        return write(source, destination);
    };
    auto runner = makeRunner(8, 1, render); // both at once
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    expectBothWrittenOnce(*runner);
}

// a's render is dropped (a left a.jpg) and a looked up again while b's swap
// has it out: the lookup sees the folder once the swap is settled.
TEST_F(SwappedOutTest, APhotoLookedUpWhileANeighboursSwapHasItOutIsFoundUnderItsName) {
    addPhotos({"a.jpg", "b.jpg"});
    checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
        if (point != BatchApplyRunner::Checkpoint::logged || name != "b.jpg") return;
        moments.reach("b logged");
        moments.await("traded");
    };
    BatchStaging::setSwapHookForTesting([&](BatchStaging::SwapMoment moment) {
        if (moment == BatchStaging::SwapMoment::lookupWaits) {
            moments.reach("a looked up");
        } else if (!moments.reached("swapped out")) {
            moments.reach("swapped out");
            moments.await("a looked up");
        }
    });
    const auto render = [&](const fs::path& source, const fs::path& destination, const PendingEdit&) {
        const std::string name = source.filename().string();
        if (name == "a.jpg" && !moments.reached("traded")) {
            moments.await("b logged");
            trade("a.jpg", "b.jpg");
            moments.reach("traded");
            moments.await("swapped out"); // a's check and lookup come while b's swap has it out
            return write(source, destination);
        }
        if (moments.reached("traded")) moments.reach("a looked up");
        return write(source, destination);
    };
    auto runner = makeRunner(8, 1, render);
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    expectBothWrittenOnce(*runner);
    EXPECT_EQ(sourcesRead(), (std::vector<std::string>{"b.jpg", "a.jpg", "b.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, BatchIdentityModesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Overwrite" : "Export";
                         });

// The log names the file it wrote; a line of an earlier version reads too.
TEST(BatchProgressLogLines, IdentityFieldsRoundTripAndOldLinesStillDecode) {
    BatchProgressLog::Entry entry{"a.jpg", true, Date::fromUnix(1765566301), std::nullopt,
                                  FileStamp{2049, 18446744073709551000ull, 0, 0},
                                  FileStamp{2049, 140, 5123456, 1765566301123456789}, Date{787259101.25}};
    EXPECT_EQ(BatchProgressLog::decode(BatchProgressLog::encode(entry)), entry);
    const auto old = BatchProgressLog::decode(R"({"filename":"b.jpg","success":true,"timestamp":"2026-12-12T19:05:00Z"})");
    EXPECT_EQ(old.filename, "b.jpg");
    EXPECT_FALSE(old.photo || old.result || old.editModified);
    EXPECT_THROW(BatchProgressLog::decode(
                     R"({"filename":"b.jpg","success":true,"timestamp":"2026-12-12T19:05:00Z","device":-1,"inode":3})"),
                 json::DecodeError);
}

// The moment between a render's last check and its install: another program
// puts a newcomer under the photo's name (over the originals) or rewrites the
// photo in place (an export, made of what the photo was): nothing is
// written over or of the newcomer, and the photo keeps its edit.
// Another program takes the photo away at the moment between its render's
// logged success and its install: nothing is written, and the success,
// which never took the photo's place, clears no edit, not even the one left
// under the name no file has now.
TEST_F(BatchIdentityTest, APhotoGoneAtItsInstallKeepsTheEditUnderItsName) {
    addPhotos({"a.jpg", "b.jpg"});
    checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
        if (point != BatchApplyRunner::Checkpoint::installing || name != "a.jpg") return;
        fs::rename(folder / "a.jpg", dir / "taken away.jpg");
    };
    auto runner = makeRunner();
    renderer->releaseAll();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(runner->errors(), QStringList{"a.jpg"});
    EXPECT_EQ(readFile(dir / "taken away.jpg"), "original a.jpg");
    EXPECT_FALSE(fs::exists(folder / "a.jpg"));
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original b.jpg");
    EXPECT_EQ(store.pendingEdits().count("a.jpg"), 1u);
    EXPECT_EQ(store.pendingEdits().count("b.jpg"), 0u);
}

TEST_P(BatchIdentityModesTest, AChangeMadeJustBeforeTheInstallIsCaught) {
    addPhotos({"a.jpg", "b.jpg"});
    checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
        if (point != BatchApplyRunner::Checkpoint::installing || name != "a.jpg") return;
        writeFile(folder / "a.new", "newcomer, of another size");
        fs::rename(folder / "a.new", folder / "a.jpg");
    };
    auto runner = makeRunner();
    renderer->releaseAll();
    runner->run(folder, mode(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForFinish(*runner));
    EXPECT_EQ(runner->errors(), QStringList{"a.jpg"});
    EXPECT_EQ(readFile(folder / "a.jpg"), "newcomer, of another size");
    EXPECT_EQ(readFile(writtenAt("b.jpg")), "edited:original b.jpg");
    if (!GetParam()) {
        EXPECT_FALSE(fs::exists(writtenAt("a.jpg")));
    }
    EXPECT_EQ(store.pendingEdits().count("a.jpg"), 1u);
    EXPECT_EQ(store.pendingEdits().count("b.jpg"), 0u);
}

namespace {

// When another program trades the names of two photos over the originals.
struct TradeMoment {
    const char* name;
    bool atInstall; // at the first photo's install, else while both renders wait
};

class TradedNamesTest : public BatchIdentityTest, public ::testing::WithParamInterface<TradeMoment> {};

} // namespace

// Two photos with edits of their own (a and b, as two pastes or two sessions
// give them). Another program trades their names during the run, so each
// photo lies under the other's name, with the other's edit pending there:
// neither is written (the run cannot tell which edit the user means for the
// file under a name), both are listed, and at the finish each edit follows
// its photo, for the next apply to write each photo once with its own.
TEST_P(TradedNamesTest, APhotoUnderANameHoldingAnotherEditIsNotWritten) {
    addPhotos({"a.jpg"}, 100);
    addPhotos({"b.jpg"}, 200);
    bool traded = false;
    if (GetParam().atInstall) {
        checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
            if (point != BatchApplyRunner::Checkpoint::installing || name != "a.jpg" || traded) return;
            trade("a.jpg", "b.jpg");
            traded = true;
        };
    }
    auto runner = makeRunner();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    if (GetParam().atInstall) {
        // b's render goes on once a's is done, from where b went.
        renderer->release("a.jpg");
        ASSERT_TRUE(waitFor([&] { return runner->completed() >= 1; }));
    } else {
        trade("a.jpg", "b.jpg");
        traded = true;
    }
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));

    ASSERT_TRUE(traded);
    EXPECT_EQ(readFile(folder / "b.jpg"), "original a.jpg");
    EXPECT_EQ(readFile(folder / "a.jpg"), "original b.jpg");
    EXPECT_EQ(runner->errors().size(), 2) << runner->errors().join(", ").toStdString();
    for (const auto& name : runner->errors())
        EXPECT_EQ(runner->failureReason(name.toStdString()), "its edit changed while it was being applied");
    EXPECT_TRUE(runner->successFilenames().isEmpty());
    const DirectoryMetadata disk = onDisk();
    for (const PendingEditMap* edits : {&store.pendingEdits(), &disk.pendingEdits}) {
        ASSERT_EQ(edits->size(), 2u);
        EXPECT_EQ(edits->at("a.jpg").lastModified, Date{200});
        EXPECT_EQ(edits->at("b.jpg").lastModified, Date{100});
    }
    EXPECT_FALSE(disk.batchInProgress);
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, TradedNamesTest,
                         ::testing::Values(TradeMoment{"WhileTheRendersWait", false}, TradeMoment{"AtTheInstall", true}),
                         [](const ::testing::TestParamInfo<TradeMoment>& info) { return info.param.name; });

namespace {

// A written photo and one with an edit of its own trade names (another
// program did it) before the run ends: the other photo still waiting for its
// render, or written already too.
struct WrittenTrade {
    const char* name;
    bool otherWritten;
};

class WrittenTradeTest : public BatchIdentityTest, public ::testing::WithParamInterface<WrittenTrade> {};

} // namespace

// The written photo now lies under a name that holds the other's edit. Kept
// there, that edit would be written on top of it by the next apply: the
// edits follow their photos, so the next apply writes each photo once with
// the edit made for it, or nothing when both hold theirs.
TEST_P(WrittenTradeTest, TheNextApplyWritesEachPhotoOnceWithItsOwnEdit) {
    addPhotos({"a.jpg"}, 100);
    addPhotos({"b.jpg"}, 200);
    addPhotos({"c.jpg"}, 300);
    const std::string tradeAfter = GetParam().otherWritten ? "b.jpg" : "a.jpg";
    bool traded = false;
    checkpoint = [&](BatchApplyRunner::Checkpoint point, const std::string& name) {
        if (point != BatchApplyRunner::Checkpoint::installed || name != tradeAfter || traded) return;
        trade("a.jpg", "b.jpg");
        traded = true;
    };
    auto runner = makeRunner(); // a and b render, c waits
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    renderer->release("a.jpg");
    if (GetParam().otherWritten) {
        ASSERT_TRUE(waitFor([&] { return runner->completed() >= 1; }));
        renderer->release("b.jpg");
    }
    ASSERT_TRUE(waitFor([&] { return traded; }));
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));
    checkpoint = {};

    const DirectoryMetadata disk = SidecarFile::read(folder).metadata;
    for (const PendingEditMap* edits : {&store.pendingEdits(), &disk.pendingEdits}) {
        if (GetParam().otherWritten) {
            EXPECT_TRUE(edits->empty());
        } else {
            // b's photo, not written, took a's name: its edit went with it.
            ASSERT_EQ(edits->size(), 1u);
            EXPECT_EQ(edits->at("a.jpg").lastModified, Date{200});
        }
    }

    // The next apply (nothing to do when both were written).
    if (!store.pendingEdits().empty()) {
        auto again = resume();
        EXPECT_TRUE(again->errors().isEmpty()) << again->errors().join(", ").toStdString();
    }
    EXPECT_EQ(readFile(folder / "a.jpg"), "edited:original b.jpg");
    EXPECT_EQ(readFile(folder / "b.jpg"), "edited:original a.jpg");
    EXPECT_EQ(readFile(folder / "c.jpg"), "edited:original c.jpg");
    EXPECT_TRUE(store.pendingEdits().empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, WrittenTradeTest,
                         ::testing::Values(WrittenTrade{"WhileTheOtherWaits", false},
                                           WrittenTrade{"AfterBothWereWritten", true}),
                         [](const ::testing::TestParamInfo<WrittenTrade>& info) { return info.param.name; });

// Another program renames a photo while its render waits, and nothing comes
// under the old name, or a file with no edit of its own does: the photo is
// written under its new name, and the edit made for it goes with the run
// instead of waiting under the old name for whatever takes it.
TEST_F(BatchIdentityTest, AnEditLeavesTheNameItsPhotoWasMovedFromOnceThePhotoHoldsIt) {
    addPhotos({"a.jpg", "b.jpg"});
    auto runner = makeRunner();
    runner->run(folder, ApplyMode::overwrite(), store.pendingEdits(), store);
    ASSERT_TRUE(waitForStarted(2));
    fs::rename(folder / "a.jpg", folder / "a2.jpg");
    writeFile(folder / "a.jpg", "newcomer a.jpg");
    renderer->releaseAll();
    ASSERT_TRUE(waitForFinish(*runner));

    EXPECT_EQ(readFile(folder / "a2.jpg"), "edited:original a.jpg");
    EXPECT_EQ(readFile(folder / "a.jpg"), "newcomer a.jpg");
    EXPECT_TRUE(store.pendingEdits().empty());
    EXPECT_TRUE(SidecarFile::read(folder).metadata.pendingEdits.empty());
}
