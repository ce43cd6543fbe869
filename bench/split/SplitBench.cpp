// The split by date of a 10,000-file folder: small JPEGs with capture dates
// over two years, a quarter of the groups a JPEG with a raw stand-in and its
// xmp sidecar, 2,000 photos rated, into day folders of which one exists
// already (with names that collide).
//
// - SplitPlan/warm: planSplit by day, the folder's pages and metadata cached.
// - SplitPerform/32: the split runner driven by the Qt event loop, as in the
//   application: folders, journal, moves, sidecar carrying. Reported with it:
//   the time spent writing the journal (every write rewrites the whole file),
//   the longest stretch the run held the main thread, and the process's peak
//   resident memory. The argument is the number of groups recorded by one
//   journal write; SplitPerform/1 shows the cost of one write per group.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

#include "core/FileOps.hpp"
#include "library/maintenance/SplitPlanner.hpp"
#include "library/maintenance/SplitTestSupport.hpp"
#include "library/services/SplitRunner.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zarid;
using Clock = std::chrono::steady_clock;

constexpr int kGroups = 6667; // 5,000 JPEGs alone, 1,667 with raw and sidecar: 10,001 files
constexpr int kRated = 2000;
const char* const kExisting = "2024-03-01";

fs::path benchRoot() { return fs::temp_directory_path() / ("zarid-split-bench-" + std::to_string(::getpid())); }

// Day n (0…729) of 2023 and 2024.
std::string dayText(int n, char sep) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{year{2023} / January / 1} + days{n}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%c%02u%c%02u", int(ymd.year()), sep, unsigned(ymd.month()), sep,
                  unsigned(ymd.day()));
    return buf;
}

void makeFolder(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    std::mt19937 rng(11);
    RatingMap ratings;
    std::uniform_int_distribution<int> day(0, 729);
    for (int i = 0; i < kGroups; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "DSCF%05d", i);
        const int d = i == 0 ? 425 : day(rng); // 425: 2024-03-01
        const std::string date = dayText(d, ':') + " 12:00:00";
        test::writeBytes(dir / (std::string(key) + ".JPG"), test::datedJpeg(date, {}, key));
        if (i % 4 == 0) {
            test::writeBytes(dir / (std::string(key) + ".RAF"), std::string("RAF ") + key);
            test::writeBytes(dir / (std::string(key) + ".RAF.xmp"), std::string("<xmp/>"));
        }
        if (i % (kGroups / kRated) == 0 && static_cast<int>(ratings.size()) < kRated)
            ratings[std::string(key) + ".JPG"] = ImageRating{std::nullopt, 1 + i % 5};
    }
    test::writeSidecar(dir, ratings);
    fs::create_directory(dir / kExisting);
    test::writeBytes(dir / kExisting / "DSCF00000.JPG", "already here");
    test::writeSidecar(dir / kExisting, {{"DSCF00000.JPG", ImageRating{std::nullopt, 2}}});
}

void SplitPlan_warm(benchmark::State& state) {
    const fs::path dir = benchRoot() / "plan";
    makeFolder(dir);
    planSplit(dir, SplitGranularity::day); // warm the caches
    std::int64_t groups = 0;
    for (auto _ : state) {
        auto plan = planSplit(dir, SplitGranularity::day);
        groups = plan.totalGroups;
        benchmark::DoNotOptimize(plan);
    }
    state.counters["groups"] = static_cast<double>(groups);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(SplitPlan_warm)->Unit(benchmark::kMillisecond)->Iterations(5);

void SplitPerform(benchmark::State& state) {
    const fs::path dir = benchRoot() / "perform";
    double journalSeconds = 0, longestMs = 0, groupsMoved = 0, filesMoved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        makeFolder(dir);
        auto plan = planSplit(dir, SplitGranularity::day);
        state.ResumeTiming();

        auto journalTime = std::make_shared<Clock::duration>(Clock::duration::zero());
        SplitRunner::Options options;
        options.execution.recordsPerWrite = static_cast<std::size_t>(state.range(0));
        options.execution.journal.write = [journalTime](const fs::path& file,
                                                        const std::vector<std::string_view>& pieces, bool sync) {
            const auto start = Clock::now();
            const auto writer = [&](int fd) {
                for (auto p : pieces)
                    if (!fileops::writeAll(fd, p)) return false;
                return true;
            };
            const auto ec = sync ? fileops::atomicWrite(file, writer) : fileops::atomicWriteUnsynced(file, writer);
            *journalTime += Clock::now() - start;
            return ec;
        };
        SplitRunner runner(options);
        QEventLoop loop;
        QObject::connect(&runner, &SplitRunner::phaseChanged, [&] {
            if (runner.phase() == SplitRunner::Phase::finished) loop.quit();
        });
        const auto start = Clock::now();
        runner.run(std::move(plan), false);
        loop.exec();
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        journalSeconds = std::chrono::duration<double>(*journalTime).count();
        longestMs = std::chrono::duration<double, std::milli>(runner.longestStep()).count();
        groupsMoved = static_cast<double>(runner.outcome() ? runner.outcome()->movedGroups : -1);
        filesMoved = static_cast<double>(runner.outcome() ? runner.outcome()->movedFiles : -1);
        if (!runner.outcome() || !runner.outcome()->failures.empty()) state.SkipWithError("the split failed");
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["journal_s"] = journalSeconds;
    state.counters["longest_step_ms"] = longestMs;
    state.counters["groups"] = groupsMoved;
    state.counters["files"] = filesMoved;
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(SplitPerform)->Arg(32)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(SplitPerform)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(benchRoot(), ec);
    return 0;
}
