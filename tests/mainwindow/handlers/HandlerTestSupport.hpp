#pragma once
// A photo library for the handlers' tests: the sidecar's delayed save on a
// manual clock, aspect ratios never read.
#include <memory>

#include "library/services/ManualScheduler.hpp"
#include "library/services/PhotoLibrary.hpp"

namespace zarid::test {

inline PhotoLibrary::Options manualLibraryOptions(std::shared_ptr<ManualScheduler> clock) {
    PhotoLibrary::Options o;
    o.scheduler = std::move(clock);
    o.aspectRatio = [](const std::filesystem::path&) -> std::optional<double> { return std::nullopt; };
    return o;
}

} // namespace zarid::test
