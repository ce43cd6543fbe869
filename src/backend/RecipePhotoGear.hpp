#pragma once
// The camera and exposure texts shown with a recipe photo, taken from the
// photo's metadata when it was uploaded and stored in its row.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zarid {

struct RecipePhotoGear {
    std::optional<std::string> cameraMake;
    std::optional<std::string> cameraModel;
    std::optional<std::string> lensModel;
    std::optional<std::string> focalLength;
    std::optional<std::string> aperture;
    std::optional<std::string> shutterSpeed;
    std::optional<std::string> iso;

    bool operator==(const RecipePhotoGear&) const = default;

    // All seven texts absent.
    static const RecipePhotoGear& empty() {
        static const RecipePhotoGear gear;
        return gear;
    }
};

} // namespace zarid

template <>
struct std::hash<zarid::RecipePhotoGear> {
    std::size_t operator()(const zarid::RecipePhotoGear& g) const noexcept {
        std::size_t h = 0;
        auto mix = [&h](const std::optional<std::string>& s) {
            const std::size_t v = s ? std::hash<std::string>{}(*s) + 1 : 0;
            h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        };
        mix(g.cameraMake);
        mix(g.cameraModel);
        mix(g.lensModel);
        mix(g.focalLength);
        mix(g.aperture);
        mix(g.shutterSpeed);
        mix(g.iso);
        return h;
    }
};
