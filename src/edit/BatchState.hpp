#pragma once
// The sidecar's record of a batch apply that is running or was interrupted.
#include <cstdint>
#include <filesystem>

#include "core/Date.hpp"
#include "core/Json.hpp"
#include "edit/ApplyMode.hpp"

namespace zarid {

struct BatchState {
    Date startedAt;
    ApplyMode mode;
    std::int64_t totalImages = 0;
    std::filesystem::path sourceFolder;

    json::Json toJson() const;
    // All four keys required.
    static BatchState fromJson(const json::Json& value);
};

} // namespace zarid
