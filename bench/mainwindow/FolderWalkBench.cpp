// The seeded folder walk (tests/mainwindow/walk) for long runs: walks from
// one seed or a row of seeds, each as long as asked, and prints what broke
// with the steps that led there (the seed replays it), or how often each
// kind of step ran.
//
//   bench_folder_walk [--seed N] [--seeds COUNT] [--steps M] [--echo] [--keep]
//
// --keep leaves the folders of a failed walk on disk.
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "BenchSamples.hpp"
#include "core/Log.hpp"
#include "mainwindow/walk/FolderWalk.hpp"
#include "metadata/SpecData.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::uint64_t seed = 1;
    int seeds = 1;
    int steps = 2000;
    bool echo = false;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--seed" && more) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--seeds" && more) seeds = std::atoi(argv[++i]);
        else if (a == "--steps" && more) steps = std::atoi(argv[++i]);
        else if (a == "--echo") echo = true;
        else if (a == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--seed N] [--seeds COUNT] [--steps M] [--echo] [--keep]\n", argv[0]);
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    zarid::SpecData::setCatalogueDirectoryForTesting(fs::path(ZARID_RESOURCES_DIR) / "catalogues");
    QGuiApplication app(argc, argv);
    zarid::log::setSink([](zarid::log::Level, std::string_view, std::string_view) {});

    int failed = 0;
    std::map<std::string, int> counts;
    const auto started = std::chrono::steady_clock::now();
    for (int k = 0; k < seeds; ++k) {
        zarid::walk::WalkOptions options;
        options.seed = seed + std::uint64_t(k);
        options.steps = steps;
        options.samples = zarid::bench::samplesDir();
        options.echo = echo;
        options.keep = keep;
        const auto report = zarid::walk::runFolderWalk(options);
        for (const auto& [name, n] : report.counts) counts[name] += n;
        if (!report.passed) {
            ++failed;
            std::cout << report.failure << std::endl;
        } else {
            std::cout << "seed " << options.seed << ": " << steps << " steps, passed" << std::endl;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << seeds << " walk(s), " << failed << " failed, " << seconds << " s\nsteps run:";
    for (const auto& [name, n] : counts) std::cout << " " << name << " " << n << ";";
    std::cout << std::endl;
    return failed == 0 ? 0 : 1;
}
