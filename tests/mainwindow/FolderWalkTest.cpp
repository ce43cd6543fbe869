// The seeded walk over the main window's owners (walk/FolderWalk): walks from
// fixed seeds, every invariant checked after each step. A failure prints the
// seed and the steps; bench_folder_walk replays it. The walks are split into
// suites, so CTest runs them side by side.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/Log.hpp"
#include "mainwindow/walk/FolderWalk.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

using zarid::test::samplesDir;

namespace {

struct Walks {
    std::vector<std::uint64_t> seeds;
    int steps = 0;
};

class FolderWalk : public ::testing::TestWithParam<Walks> {};

} // namespace

TEST_P(FolderWalk, SeededWalksKeepEveryPhotoAndEntryWhereItBelongs) {
    zarid::test::ensureGuiApplication();
    // Thousands of log lines would bury a failure's own report.
    zarid::log::setSink([](zarid::log::Level, std::string_view, std::string_view) {});
    for (const std::uint64_t seed : GetParam().seeds) {
        zarid::walk::WalkOptions options;
        options.seed = seed;
        options.steps = GetParam().steps;
        options.samples = samplesDir();
        const auto report = zarid::walk::runFolderWalk(options);
        EXPECT_TRUE(report.passed) << report.failure;
    }
    zarid::log::setSink(nullptr);
}

// Each group is one CTest test. Besides their general reach, the seeds are
// kept for three breaks each walk here caught (steps to the failure when
// tried, on the walk before it had other programs at a render's install):
// the finish clearing edits in whatever folder the store holds
// (seed 1 at 148, seed 53 at 47, seed 13 at 78); the sidecar saved without
// taking another writer's changes in (seed 2 at 19, seed 13 at 248); a render
// taking the edit under its photo's current name rather than the one planned
// for the photo (seed 45 at 45, seed 43 at 369).
// Install and Carry catch two more (tried on the walk as it is): the install
// skipping its identity check, so a photo another program put under the
// name at the install is written over (seed 25 at 93, seed 36 at 146); the
// carry of an interrupted split ignoring what its journal recorded a date
// folder held under a moved photo's name, so a rating given there since is
// lost (seed 20 at 308).
INSTANTIATE_TEST_SUITE_P(Short, FolderWalk, ::testing::Values(Walks{{1, 2, 3, 4}, 150}));
INSTANTIATE_TEST_SUITE_P(Renames, FolderWalk, ::testing::Values(Walks{{45, 43}, 400}));
INSTANTIATE_TEST_SUITE_P(Finish, FolderWalk, ::testing::Values(Walks{{53, 13}, 300}));
INSTANTIATE_TEST_SUITE_P(Install, FolderWalk, ::testing::Values(Walks{{25, 36}, 200}));
INSTANTIATE_TEST_SUITE_P(Carry, FolderWalk, ::testing::Values(Walks{{20}, 350}));
INSTANTIATE_TEST_SUITE_P(Long, FolderWalk, ::testing::Values(Walks{{5, 6, 7, 8}, 600}));
INSTANTIATE_TEST_SUITE_P(Longer, FolderWalk, ::testing::Values(Walks{{9, 10, 14, 15}, 600}));
