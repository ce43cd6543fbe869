// Maker-note parsing, the per-photo cost of reading in-camera settings: the
// whole bytes of each sample file are in memory, and one iteration turns one
// file into its settings. Target: at least 10,000 files per second on one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metadata/FujifilmMakerNoteParser.hpp"
#include "metadata/MakerNoteFixtures.hpp"
#include "metadata/RicohMakerNoteParser.hpp"
#include "metadata/SpecData.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> loadFolder(const char* folder) {
    std::vector<Bytes> files;
    const fs::path dir = fs::path(ZARID_SAMPLES_DIR) / folder;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const auto ext = entry.path().extension().string();
        if (ext != ".jpg" && ext != ".JPG") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void prepare() {
    zarid::SpecData::setCatalogueDirectoryForTesting(fs::path(ZARID_RESOURCES_DIR) / "catalogues");
    (void)zarid::FujifilmMakerNoteParser::codeTables();
    (void)zarid::RicohMakerNoteParser::tables();
}

template <typename Parse>
void runOverFiles(benchmark::State& state, const std::vector<Bytes>& files, Parse parse) {
    if (files.empty()) {
        state.SkipWithError("no sample files");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const Bytes& file = files[i];
        auto settings = parse(file);
        benchmark::DoNotOptimize(settings);
        i = (i + 1) % files.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["files"] = static_cast<double>(files.size());
}

// Every Fujifilm sample, each to its FujifilmSettings.
void BM_FujifilmSamples(benchmark::State& state) {
    prepare();
    static const auto files = loadFolder("fujifilm");
    runOverFiles(state, files, [](const Bytes& b) { return zarid::FujifilmMakerNoteParser::parseBytes(b); });
}
BENCHMARK(BM_FujifilmSamples);

// The Ricoh parser on a GR-style note with the image-control block, built in
// memory (no real GR file with its maker note is available).
void BM_RicohBuiltNote(benchmark::State& state) {
    prepare();
    using namespace zarid::test;
    Bytes block(50, 0);
    const std::vector<Entry> entries = {
        {79, 3, 1, u16s(false, {262})}, {25, 3, 1, u16s(false, {17})}, {80, 3, 1, u16s(false, {47690})},
        {31, 3, 1, u16s(false, {4})},   {22, 3, 1, u16s(false, {53})}, {546, 7, 18, Bytes(18, 1)},
        {583, 7, 50, block},            {125, 7, 4, Bytes{1, 1, 1, 0}}, {121, 7, 2, Bytes{1, 2}}};
    static const std::vector<Bytes> files = {jpegWithMakerNote(ricohNote(entries, false), false),
                                             jpegWithMakerNote(ricohNote(entries, true), true)};
    runOverFiles(state, files, [](const Bytes& b) { return zarid::RicohMakerNoteParser::parseBytes(b); });
}
BENCHMARK(BM_RicohBuiltNote);

// Files without a note of the parser's maker: the cost of saying "nothing".
void BM_RicohOnOtherFiles(benchmark::State& state) {
    prepare();
    static const auto files = [] {
        auto all = loadFolder("ricoh-pentax");
        for (auto& f : loadFolder("other")) all.push_back(std::move(f));
        return all;
    }();
    runOverFiles(state, files, [](const Bytes& b) { return zarid::RicohMakerNoteParser::parseBytes(b); });
}
BENCHMARK(BM_RicohOnOtherFiles);

} // namespace

BENCHMARK_MAIN();
