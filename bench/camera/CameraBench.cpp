// One 17-step upload with read-backs, and one read of the seven slot names,
// against the simulated body with every pause taken away: our own time per
// upload, and the transactions and bulk transfers it costs.
#include <benchmark/benchmark.h>

#include "camera/FujifilmRecipeWriter.hpp"
#include "camera/FujifilmSlotReader.hpp"
#include "camera/CameraTestSupport.hpp"
#include "camera/UploadWorkflow.hpp"
#include "core/Log.hpp"
#include "metadata/SpecData.hpp"

namespace {

using namespace zarid;

const Sleeper kNoPause = [](std::chrono::milliseconds) {};

// Logging and the simulator's transcript are not part of what is measured.
void quiet(test::SimulatedFujifilmCamera& camera) {
    log::setSink([](log::Level, std::string_view, std::string_view) {});
    camera.clearTranscript();
}

void BM_Upload17Steps(benchmark::State& state) {
    SpecData::setCatalogueDirectoryForTesting(std::filesystem::path(ZARID_RESOURCES_DIR) / "catalogues");
    test::SimulatedFujifilmCamera camera(SpecData::fujifilmPTP());
    const auto parsed = FujifilmRecipeWriter::parseRecipe(test::fullRecipe());
    const auto steps = FujifilmRecipeWriter::makeWriteSteps(parsed, 3, "Classic Chrome Daily");
    if (steps.size() != 17) state.SkipWithError("not 17 steps");
    std::size_t transfers = 0, zlps = 0;
    int transactions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        quiet(camera);
        state.ResumeTiming();
        const int before = camera.commandCount();
        PTPSession session(camera.makeLink(), "bench");
        const auto outcome = UploadWorkflow::run(session, steps, 3, {}, kNoPause);
        if (!std::holds_alternative<UploadWorkflow::Succeeded>(outcome)) state.SkipWithError("upload failed");
        transactions = camera.commandCount() - before;
        transfers = session.transferCount();
        zlps = session.zeroLengthPacketCount();
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["transactions"] = transactions;
    state.counters["transfers_per_transaction"] = double(transfers - zlps) / transactions;
    state.counters["zero_length_packets"] = double(zlps);
}
BENCHMARK(BM_Upload17Steps)->Unit(benchmark::kMicrosecond);

void BM_ReadSlotNames(benchmark::State& state) {
    SpecData::setCatalogueDirectoryForTesting(std::filesystem::path(ZARID_RESOURCES_DIR) / "catalogues");
    test::SimulatedFujifilmCamera camera(SpecData::fujifilmPTP());
    int commands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        quiet(camera);
        state.ResumeTiming();
        PTPSession session(camera.makeLink(), "bench");
        session.open();
        const int before = camera.commandCount();
        auto slots = FujifilmSlotReader::readSlots(session, kNoPause);
        commands = camera.commandCount() - before;
        session.close();
        benchmark::DoNotOptimize(slots);
    }
    // The selector read, seven selects, seven name reads and the restore.
    state.counters["commands"] = commands;
}
BENCHMARK(BM_ReadSlotNames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
