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

// Each group is one CTest test. The seeds are chosen so that the walks reach,
// among the rest, a finish while another folder is open, another writer's
// ratings in the open folder's sidecar before a save, and a photo renamed
// into another planned photo's name before its render.
INSTANTIATE_TEST_SUITE_P(Short, FolderWalk, ::testing::Values(Walks{{1, 2, 3, 4}, 150}));
