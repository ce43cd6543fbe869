#pragma once
// A runner over a fake renderer the test can hold: each render waits until
// the test releases its file, then writes "edited:" + the source's bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apply/BatchApplyRunner.hpp"
#include "apply/BatchProgressLog.hpp"
#include "apply/BatchStaging.hpp"
#include "library/SidecarFile.hpp"
#include "library/services/RatingStore.hpp"
#include "platform/MemoryPressureMonitor.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace zarid::test {

namespace fs = std::filesystem;

class HeldRenderer {
public:
    bool render(const fs::path& source, const fs::path& destination, const PendingEdit& edit = {}) {
        const std::string name = source.filename().string();
        {
            std::unique_lock lock(mutex_);
            started_.push_back(name);
            editsRendered_[name].push_back(edit.lastModified);
            ++inFlight_;
            maxInFlight_ = std::max(maxInFlight_, inFlight_);
            wake_.notify_all();
            wake_.wait(lock, [&] { return releaseAll_ || released_.count(name) > 0; });
            --inFlight_;
            if (failing_.count(name)) return false;
        }
        if (hook_) hook_(name);
        writeFile(destination, "edited:" + readFile(source));
        return true;
    }

    void release(const std::string& name) {
        std::lock_guard lock(mutex_);
        released_.insert(name);
        wake_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        releaseAll_ = true;
        wake_.notify_all();
    }
    void fail(const std::string& name) {
        std::lock_guard lock(mutex_);
        failing_.insert(name);
    }
    // Runs on the render thread after the release, before the file is written.
    void onRender(std::function<void(const std::string&)> hook) { hook_ = std::move(hook); }

    std::vector<std::string> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int inFlight() {
        std::lock_guard lock(mutex_);
        return inFlight_;
    }
    // The lastModified of each edit a render of `name` was given, in order.
    std::vector<Date> editsRendered(const std::string& name) {
        std::lock_guard lock(mutex_);
        return editsRendered_[name];
    }
    int maxInFlight() {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> started_;
    std::map<std::string, std::vector<Date>> editsRendered_;
    std::set<std::string> released_;
    std::set<std::string> failing_;
    bool releaseAll_ = false;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    std::function<void(const std::string&)> hook_;
};

// Named moments that render threads and the test reach and wait for, so a
// test orders what threads do without waiting on the clock. A wait gives up
// after ten seconds (a broken order fails the test instead of hanging it).
class Moments {
public:
    void reach(const std::string& moment) {
        std::lock_guard lock(mutex_);
        reached_.insert(moment);
        wake_.notify_all();
    }
    bool reached(const std::string& moment) {
        std::lock_guard lock(mutex_);
        return reached_.count(moment) > 0;
    }
    bool await(const std::string& moment) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, std::chrono::seconds(10), [&] { return reached_.count(moment) > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> reached_;
};

inline PendingEdit editAt(double seconds) {
    PendingEdit e;
    e.levels.exposure = 0.5;
    e.lastModified = Date{seconds};
    return e;
}

class BatchRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        writeFile(dir / "pressure", "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
        writeFile(dir / "meminfo", "MemTotal: 1000 kB\nMemAvailable: 900 kB\n");
        monitor = std::make_unique<MemoryPressureMonitor>(
            MemoryPressureSources{QString::fromStdString((dir / "pressure").string()),
                                  QString::fromStdString((dir / "meminfo").string())},
            3'600'000);
        folder = dir / "photos";
        fs::create_directories(folder);
    }

    // The runner with `gib` of installed memory, over the held renderer or
    // `render`.
    // One processor: edits written a band at a time run no more at once
    // than others.
    std::unique_ptr<BatchApplyRunner> makeRunner(double gib = 32, int processors = 1,
                                                 BatchApplyRunner::Renderer render = {}) {
        BatchApplyRunner::Options options;
        options.processors = processors;
        options.renderer = render ? std::move(render)
                                  : [r = renderer](const fs::path& s, const fs::path& d, const PendingEdit& e) {
                                        return r->render(s, d, e);
                                    };
        options.monitor = monitor.get();
        options.installedMemory = static_cast<std::uint64_t>(gib * 1024 * 1024 * 1024);
        options.availableBytes = [this](const fs::path&) { return free; };
        options.invalidateThumbnail = [this](const fs::path& p) {
            std::lock_guard lock(invalidatedMutex);
            invalidated.push_back(p.filename().string());
        };
        options.probeResponsiveness = false;
        options.checkpoint = checkpoint;
        return std::make_unique<BatchApplyRunner>(std::move(options));
    }

    // Photos with pending edits, loaded into the store.
    void addPhotos(const std::vector<std::string>& names, double modified = 100) {
        PendingEditMap edits = store.pendingEdits();
        for (const auto& name : names) {
            writeFile(folder / name, "original " + name);
            edits[name] = editAt(modified);
        }
        if (!store.currentDirectory()) store.load(folder);
        store.setPendingEdits(edits);
        store.flush();
    }

    void setPressure(const char* some) {
        writeFile(dir / "pressure", std::string("some avg10=") + some + " avg60=0.00 avg300=0.00 total=0\n");
        monitor->poll();
    }

    static bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
        return QmlHarness::waitFor(condition, ms);
    }
    bool waitForStarted(std::size_t n) {
        return waitFor([&] { return renderer->started().size() >= n && renderer->inFlight() >= 0; });
    }
    bool waitForFinish(BatchApplyRunner& runner) {
        return waitFor([&] { return runner.phase() == BatchApplyRunner::Phase::finished; });
    }

    DirectoryMetadata onDisk() {
        const auto read = SidecarFile::read(folder);
        EXPECT_EQ(read.status, SidecarFile::ReadResult::Status::loaded);
        return read.metadata;
    }
    bool logExists() { return fs::exists(folder / ".zarid-batch-progress.log"); }

    TempDir dir;
    fs::path folder;
    std::unique_ptr<MemoryPressureMonitor> monitor;
    std::shared_ptr<HeldRenderer> renderer = std::make_shared<HeldRenderer>();
    std::optional<std::int64_t> free;
    std::function<void(BatchApplyRunner::Checkpoint, const std::string&)> checkpoint;
    std::mutex invalidatedMutex;
    std::vector<std::string> invalidated;
    RatingStore store;
};

// Runs stopped for good (the process killed) part-way, and what the window
// and other programs do to their photos before the apply goes on.
class InterruptedRunTest : public BatchRunnerTest {
protected:
    // A run over the store's edits stopped for good (the process killed)
    // once `written` were written: the record and the log stay as they were
    // then; the other renders never finished.
    void interruptAfter(const std::vector<std::string>& written, const ApplyMode& mode = ApplyMode::overwrite()) {
        auto runner = makeRunner();
        runner->run(folder, mode, store.pendingEdits(), store);
        for (const auto& name : written) renderer->release(name);
        ASSERT_TRUE(waitFor([&] { return runner->completed() >= static_cast<int>(written.size()); }));
        const std::string log = readFile(folder / BatchProgressLog::kFileName);
        for (const auto& [name, edit] : store.pendingEdits()) renderer->fail(name);
        renderer->releaseAll();
        runner.reset();
        writeFile(folder / BatchProgressLog::kFileName, log);
        renderer = std::make_shared<HeldRenderer>();
    }

    // What the window does for a rename: the file and its entries move.
    void rename(const std::string& from, const std::string& to) {
        fs::rename(folder / from, folder / to);
        const auto edits = store.pendingEdits();
        RatingStore::ChangeBatch batch(store);
        store.setPendingEdit(edits.at(from), to, false);
        store.setPendingEdit(std::nullopt, from, false);
    }
    // Another program trades the names of two photos; the sidecar's entries
    // stay under the names.
    void trade(const std::string& a, const std::string& b) {
        fs::rename(folder / a, dir / "trading");
        fs::rename(folder / b, folder / a);
        fs::rename(dir / "trading", folder / b);
    }
    // What the window does for Move to Trash.
    void trash(const std::string& name) {
        fs::remove(folder / name);
        store.setPendingEdit(std::nullopt, name, false);
    }

    std::unique_ptr<BatchApplyRunner> resume(const ApplyMode& mode = ApplyMode::overwrite()) {
        auto runner = makeRunner();
        renderer->releaseAll();
        runner->run(folder, mode, store.pendingEdits(), store);
        EXPECT_TRUE(waitForFinish(*runner));
        return runner;
    }
    static int succeeded(const BatchApplyRunner& runner) {
        return runner.completed() - static_cast<int>(runner.errors().size());
    }
};


} // namespace zarid::test
