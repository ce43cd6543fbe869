#pragma once
// A camera body of the backend's camera catalogue, as far as the recipe rules
// read it: a body can take a recipe when its compatLevel is at least the
// recipe's minCompatLevel.
#include <cstdint>
#include <string>

namespace zarid {

struct CameraModel {
    std::string id;
    std::int64_t compatLevel = 0;

    bool canTake(std::int64_t minCompatLevel) const { return compatLevel >= minCompatLevel; }
    bool operator==(const CameraModel&) const = default;
};

} // namespace zarid
