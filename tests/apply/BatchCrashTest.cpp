// The batch apply killed with SIGKILL at random moments and at each step that
// matters (staging, the log append, the install, the finish's save and log
// delete), then resumed as the interrupted-apply prompt resumes it. Seeded
// (ZARID_TEST_SEED overrides), repeated, bounded in time. And an export onto
// a full tmpfs.
#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "apply/BatchProgressLog.hpp"
#include "apply/BatchStaging.hpp"
#include "editor/EditedFileWriter.hpp"
#include "library/SidecarFile.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

using namespace zarid;
using namespace zarid::test;
namespace fs = std::filesystem;
namespace W = zarid::EditedFileWriter;

namespace {

constexpr int kPhotos = 8;
constexpr int kProcessTimeoutMs = 60'000;

std::string nameOf(int i) { return "IMG_" + std::to_string(1000 + i) + ".jpg"; }

// A small photo of its own for each index; `smooth` ones compress far better
// than their grainy edits.
std::string photo(int i, int w = 96, int h = 64, bool smooth = false) {
    W::RgbImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    std::mt19937 rng(static_cast<unsigned>(i + 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.pixels.data() + (std::size_t(y) * w + x) * 3;
            p[0] = std::uint8_t((x * 3 + i * 20) % 256);
            p[1] = std::uint8_t((y * 4 + i * 7) % 256);
            p[2] = smooth ? std::uint8_t((x + y) % 256) : std::uint8_t(rng() % 256);
        }
    const auto jpeg = *W::encodeJPEG(img, 2);
    return std::string(jpeg.begin(), jpeg.end());
}

PendingEdit lightEdit(double exposure, double modified) {
    PendingEdit e;
    e.crop = CropState::forPhoto(96, 64);
    e.levels.exposure = exposure;
    e.levels.contrast = 12;
    e.lastModified = Date{modified};
    return e;
}

// What `edit` makes of `bytes`, rendered in a scratch folder.
std::string rendered(const std::string& bytes, const PendingEdit& edit) {
    TempDir scratch;
    writeFile(scratch / "in.jpg", bytes);
    EXPECT_TRUE(W::renderToOutput(scratch / "in.jpg", scratch / "out.jpg", edit));
    return readFile(scratch / "out.jpg");
}

struct Fixture {
    std::vector<std::string> originals;
    std::vector<std::string> editedOnce;
    PendingEdit edit = lightEdit(0.6, 700'000'000);
    RatingMap ratings;

    Fixture() {
        for (int i = 0; i < kPhotos; ++i) {
            originals.push_back(photo(i));
            editedOnce.push_back(rendered(originals.back(), edit));
            ImageRating r;
            r.rating = i % 6;
            if (i % 3 == 0) r.flag = ImageFlag::pick;
            if (i % 3 == 1) r.flag = ImageFlag::reject;
            ratings[nameOf(i)] = r;
        }
    }

    void lay(const fs::path& folder) const {
        fs::create_directories(folder);
        DirectoryMetadata metadata;
        metadata.version = DirectoryMetadata::kCurrentVersion;
        metadata.images = ratings;
        for (int i = 0; i < kPhotos; ++i) {
            writeFile(folder / nameOf(i), originals[i]);
            metadata.pendingEdits[nameOf(i)] = edit;
        }
        ASSERT_FALSE(SidecarFile::write(folder, encodeDirectoryMetadata(metadata)));
    }
};

struct Outcome {
    bool killed = false;
    int exitCode = -1;
    QString output;
};

fs::path helperPath() { return BATCH_APPLY_HELPER; }

// Runs the helper; with `killAfterMs` >= 0 it is killed that long after it started.
Outcome runHelper(const QStringList& args, int killAfterMs = -1) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(helperPath().string()), args);
    EXPECT_TRUE(process.waitForStarted(10'000));
    Outcome outcome;
    // waitForFinished answers false for a process that has already finished.
    bool finished = false;
    if (killAfterMs >= 0) {
        finished = process.waitForFinished(killAfterMs);
        if (!finished) {
            process.kill();
            outcome.killed = true;
        }
    }
    if (!finished) {
        EXPECT_TRUE(process.waitForFinished(kProcessTimeoutMs)) << "the helper hung";
    }
    outcome.output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::CrashExit) {
        outcome.killed = true;
    } else {
        outcome.exitCode = process.exitCode();
    }
    return outcome;
}

std::uint32_t seed() {
    const QByteArray given = qgetenv("ZARID_TEST_SEED");
    return given.isEmpty() ? 19u : static_cast<std::uint32_t>(given.toUInt());
}

// After any kill: every photo is its original or edited once, ratings and
// flags stay, and the sidecar still reads.
void expectConsistent(const Fixture& f, const fs::path& folder, const std::string& when) {
    SCOPED_TRACE(when);
    for (int i = 0; i < kPhotos; ++i) {
        const std::string now = readFile(folder / nameOf(i));
        EXPECT_TRUE(now == f.originals[i] || now == f.editedOnce[i]) << nameOf(i) << " is neither original nor edited once";
    }
    const auto sidecar = SidecarFile::read(folder);
    ASSERT_EQ(sidecar.status, SidecarFile::ReadResult::Status::loaded);
    EXPECT_EQ(sidecar.metadata.images, f.ratings);
    // A photo that is edited either keeps no edit, or its success is on record to clear it.
    const std::set<std::string> logged = [&] {
        std::set<std::string> names;
        try {
            for (const auto& e : BatchProgressLog(folder).readDecodable().entries)
                if (e.success) names.insert(e.filename);
        } catch (...) {
        }
        return names;
    }();
    for (int i = 0; i < kPhotos; ++i) {
        if (readFile(folder / nameOf(i)) != f.editedOnce[i]) continue;
        const bool pending = sidecar.metadata.pendingEdits.count(nameOf(i)) > 0;
        if (pending) {
            EXPECT_TRUE(sidecar.metadata.batchInProgress && logged.count(nameOf(i)))
                << nameOf(i) << " is edited and still pending without a logged success";
        }
    }
}

void expectDone(const Fixture& f, const fs::path& folder, const std::string& when) {
    SCOPED_TRACE(when);
    for (int i = 0; i < kPhotos; ++i)
        EXPECT_TRUE(readFile(folder / nameOf(i)) == f.editedOnce[i]) << nameOf(i) << " not edited exactly once";
    const auto sidecar = SidecarFile::read(folder);
    ASSERT_EQ(sidecar.status, SidecarFile::ReadResult::Status::loaded);
    EXPECT_TRUE(sidecar.metadata.pendingEdits.empty());
    EXPECT_FALSE(sidecar.metadata.batchInProgress);
    EXPECT_EQ(sidecar.metadata.images, f.ratings);
    EXPECT_FALSE(fs::exists(folder / BatchProgressLog::kFileName));
    EXPECT_TRUE(BatchStaging::stagedFiles(folder).empty());
}

} // namespace

TEST(BatchCrash, KilledAnywhereThenResumedEveryPhotoIsEditedExactlyOnce) {
    ensureGuiApplication();
    const Fixture f;
    ASSERT_NE(rendered(f.editedOnce[0], f.edit), f.editedOnce[0]) << "a second application must change the bytes";
    std::mt19937 rng(seed());
    std::cout << "seed " << seed() << "\n";

    // How long an uninterrupted run takes, for the random moments.
    TempDir timing;
    f.lay(timing / "photos");
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(runHelper({QString::fromStdString((timing / "photos").string())}).exitCode, 0);
    const int runMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    expectDone(f, timing / "photos", "an uninterrupted run");

    struct Round {
        std::string killAt; // a checkpoint, or empty for a random moment
        int delayMs = -1;
    };
    std::vector<Round> rounds;
    std::uniform_int_distribution<int> nth(1, kPhotos);
    for (const char* point : {"rendered", "logged", "installed"})
        for (int k = 0; k < 2; ++k) rounds.push_back({std::string(point) + ":" + std::to_string(nth(rng))});
    for (const char* point : {"recorded:1", "finishSaved:1", "logDeleted:1"}) rounds.push_back({point});
    std::uniform_int_distribution<int> moment(0, std::max(runMs, 1));
    for (int k = 0; k < 8; ++k) rounds.push_back({{}, moment(rng)});

    for (const auto& round : rounds) {
        const std::string label = round.killAt.empty() ? "killed after " + std::to_string(round.delayMs) + " ms"
                                                       : "killed at " + round.killAt;
        SCOPED_TRACE(label);
        TempDir dir;
        const fs::path folder = dir / "photos";
        f.lay(folder);
        const QString path = QString::fromStdString(folder.string());

        QStringList args{path};
        if (!round.killAt.empty()) args << QStringLiteral("--kill-at") << QString::fromStdString(round.killAt);
        const Outcome first = runHelper(args, round.delayMs);
        if (!round.killAt.empty()) {
            EXPECT_TRUE(first.killed) << first.output.toStdString();
        }
        expectConsistent(f, folder, label);

        // A resume may be killed again, at a random moment.
        runHelper({path}, moment(rng) / 2);
        expectConsistent(f, folder, label + ", then a resume killed");

        // The last resume runs to the end.
        const Outcome last = runHelper({path});
        EXPECT_EQ(last.exitCode, 0) << last.output.toStdString();
        expectDone(f, folder, label + ", then resumed");
    }

    // An applied photo edited anew applies again, on top of its edited bytes.
    TempDir dir;
    const fs::path folder = dir / "photos";
    f.lay(folder);
    ASSERT_EQ(runHelper({QString::fromStdString(folder.string()), "--kill-at", "logged:3"}).killed, true);
    ASSERT_EQ(runHelper({QString::fromStdString(folder.string())}).exitCode, 0);
    expectDone(f, folder, "before a new edit");
    auto sidecar = SidecarFile::read(folder).metadata;
    const PendingEdit again = lightEdit(-0.4, 800'000'000);
    sidecar.pendingEdits[nameOf(2)] = again;
    ASSERT_FALSE(SidecarFile::write(folder, encodeDirectoryMetadata(sidecar)));
    ASSERT_EQ(runHelper({QString::fromStdString(folder.string())}).exitCode, 0);
    EXPECT_TRUE(readFile(folder / nameOf(2)) == rendered(f.editedOnce[2], again)) << "the new edit did not apply";
    EXPECT_TRUE(readFile(folder / nameOf(3)) == f.editedOnce[3]);
    EXPECT_TRUE(SidecarFile::read(folder).metadata.pendingEdits.empty());
}

TEST(BatchCrash, ExportsKilledAtRandomLeaveNoPartialFile) {
    ensureGuiApplication();
    const Fixture f;
    std::mt19937 rng(seed() + 1);
    std::uniform_int_distribution<int> moment(0, 400);
    for (int k = 0; k < 4; ++k) {
        TempDir dir;
        const fs::path folder = dir / "photos";
        f.lay(folder);
        const QString path = QString::fromStdString(folder.string());
        const int delay = moment(rng);
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        runHelper({path, "--export", "edited"}, delay);
        for (int i = 0; i < kPhotos; ++i) {
            EXPECT_TRUE(readFile(folder / nameOf(i)) == f.originals[i]) << nameOf(i) << " was touched";
            if (fs::exists(folder / "edited" / nameOf(i))) {
                EXPECT_TRUE(readFile(folder / "edited" / nameOf(i)) == f.editedOnce[i]) << nameOf(i) << " is partial";
            }
        }
        EXPECT_EQ(runHelper({path, "--export", "edited"}).exitCode, 0);
        for (int i = 0; i < kPhotos; ++i)
            EXPECT_TRUE(readFile(folder / "edited" / nameOf(i)) == f.editedOnce[i]) << nameOf(i) << " not exported";
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder / "edited")) ++entries;
        EXPECT_EQ(entries, std::size_t(kPhotos)); // no temporary file left
        EXPECT_TRUE(SidecarFile::read(folder).metadata.pendingEdits.empty());
    }
}

// Killed when a finished file has its temporary name and is not yet renamed
// into place, in a first export and in one over earlier exported files:
// once resumed, the export folder holds the photos and nothing else.
TEST(BatchCrash, ExportsKilledBeforeARenameLeaveNoTemporaryFile) {
    ensureGuiApplication();
    const Fixture f;
    const auto entries = [](const fs::path& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    };
    std::set<std::string> photos;
    for (int i = 0; i < kPhotos; ++i) photos.insert(nameOf(i));
    const auto expectExported = [&](const fs::path& folder) {
        EXPECT_EQ(entries(folder / "edited"), photos);
        for (int i = 0; i < kPhotos; ++i)
            EXPECT_TRUE(readFile(folder / "edited" / nameOf(i)) == f.editedOnce[i]) << nameOf(i) << " not exported";
        EXPECT_TRUE(SidecarFile::read(folder).metadata.pendingEdits.empty());
    };
    for (const int nth : {1, kPhotos}) {
        SCOPED_TRACE("killed at the temporary name of the " + std::to_string(nth) + ". file");
        TempDir dir;
        const fs::path folder = dir / "photos";
        f.lay(folder);
        const QString path = QString::fromStdString(folder.string());
        const QStringList killed{path, "--export", "edited", "--kill-at", "temporaryNamed:" + QString::number(nth)};

        // A first export: each file is killed before its rename or never named a temporary.
        runHelper(killed);
        EXPECT_EQ(runHelper({path, "--export", "edited"}).exitCode, 0);
        expectExported(folder);

        // Again over the exported files: killed with a render staged in the
        // export folder, before it takes its name.
        f.lay(folder);
        const Outcome first = runHelper({path, "--export", "edited", "--kill-at", "rendered:" + QString::number(nth)});
        ASSERT_TRUE(first.killed) << first.output.toStdString();
        EXPECT_GT(entries(folder / "edited").size(), photos.size()) << "the kill left no temporary file to clear";
        const Outcome resumed = runHelper({path});
        EXPECT_EQ(resumed.exitCode, 0) << resumed.output.toStdString();
        expectExported(folder);
    }
}

TEST(BatchDiskFull, AnExportOntoAFullTmpfsFailsCleanly) {
    ensureGuiApplication();
    TempDir dir;
    const fs::path folder = dir / "photos";
    // Larger photos: the edited files are bigger than the originals, so a
    // tmpfs that passes the free-space estimate still fills up.
    std::map<std::string, std::string> originals;
    DirectoryMetadata metadata;
    metadata.version = DirectoryMetadata::kCurrentVersion;
    fs::create_directories(folder);
    std::int64_t total = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string bytes = photo(i, 640, 480, true);
        originals[nameOf(i)] = bytes;
        total += std::int64_t(bytes.size());
        writeFile(folder / nameOf(i), bytes);
        PendingEdit e = lightEdit(0.5, 1);
        e.crop = CropState::forPhoto(640, 480);
        e.effects.grainAmount = 100;
        e.effects.grainSize = 0;
        metadata.pendingEdits[nameOf(i)] = e;
    }
    ASSERT_FALSE(SidecarFile::write(folder, encodeDirectoryMetadata(metadata)));
    const long kib = long(total * 13 / 10 / 1024) + 8; // just above the estimate

    const Outcome outcome = runHelper({QString::fromStdString(folder.string()), "--export", "edited", "--tmpfs",
                                       QString::number(kib)});
    if (outcome.exitCode == 77) GTEST_SKIP() << "no tmpfs can be mounted here: " << outcome.output.toStdString();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();

    // Failures are reported, the originals stay, and every file in the
    // export folder is a whole edited photo.
    std::map<std::string, std::int64_t> exported;
    QStringList errors, successes;
    for (const QString& line : outcome.output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("errors="))) errors = line.mid(7).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1String("successes=")))
            successes = line.mid(10).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1String("file "))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            exported[parts[1].toStdString()] = parts[3].toLongLong();
        }
    }
    EXPECT_FALSE(errors.isEmpty()) << outcome.output.toStdString();
    EXPECT_FALSE(successes.isEmpty()) << outcome.output.toStdString();
    std::cout << errors.size() << " of 6 failed on the full tmpfs\n";
    EXPECT_EQ(errors.size() + successes.size(), 6);
    EXPECT_EQ(exported.size(), std::size_t(successes.size())) << "a failed file left something behind";
    for (const auto& [name, hash] : exported) {
        EXPECT_TRUE(successes.contains(QString::fromStdString(name))) << name;
        const auto edit = metadata.pendingEdits.at(name);
        EXPECT_EQ(hash, SidecarFile::hashBytes(rendered(originals.at(name), edit))) << name << " is partial";
    }
    for (const auto& [name, bytes] : originals) EXPECT_TRUE(readFile(folder / name) == bytes) << name << " was touched";
    // The failures keep their edits; the successes lost theirs.
    const auto after = SidecarFile::read(folder).metadata;
    EXPECT_EQ(after.pendingEdits.size(), std::size_t(errors.size()));
    EXPECT_FALSE(after.batchInProgress);
}
