#pragma once
// The real camera samples a benchmark reads: the folder ZARID_SAMPLES_DIR
// names in the environment when set, else the one the build was configured
// with.
#include <cstdlib>
#include <filesystem>

namespace zarid::bench {

inline std::filesystem::path samplesDir() {
    const char* given = std::getenv("ZARID_SAMPLES_DIR");
    return given && *given ? std::filesystem::path(given) : std::filesystem::path(ZARID_SAMPLES_DIR);
}

} // namespace zarid::bench
