// The seeded walk over the main window's owners (walk/FolderWalk): a few
// hundred steps from fixed seeds, every invariant checked after each step.
// A failure prints the seed and the steps; bench_folder_walk replays it.
#include <gtest/gtest.h>

#include "core/Log.hpp"
#include "mainwindow/walk/FolderWalk.hpp"
#include "support/QmlTestSupport.hpp"
#include "support/TestSupport.hpp"

using zarid::test::samplesDir;

TEST(FolderWalk, SeededWalksKeepEveryPhotoAndEntryWhereItBelongs) {
    zarid::test::ensureGuiApplication();
    // Thousands of log lines would bury a failure's own report.
    zarid::log::setSink([](zarid::log::Level, std::string_view, std::string_view) {});
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        zarid::walk::WalkOptions options;
        options.seed = seed;
        options.steps = 150;
        options.samples = samplesDir();
        const auto report = zarid::walk::runFolderWalk(options);
        EXPECT_TRUE(report.passed) << report.failure;
    }
    zarid::log::setSink(nullptr);
}
