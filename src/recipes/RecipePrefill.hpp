#pragma once
// The starting point of a new recipe made from a photo's in-camera
// settings: the brand and exactly that brand's settings.
#include <filesystem>
#include <optional>

#include "bodies/CameraBrand.hpp"
#include "core/Uuid.hpp"
#include "metadata/FujifilmSettings.hpp"
#include "metadata/ImageMetadata.hpp"
#include "metadata/RicohSettings.hpp"

namespace zarid {

struct RecipePrefill {
    Uuid id; // fresh for each prefill
    CameraBrand brand = CameraBrand::fujifilm;
    std::optional<FujifilmSettings> fujifilm;
    std::optional<RicohSettings> ricoh;
    std::filesystem::path photoURL;

    // A prefill is identified by its id.
    bool operator==(const RecipePrefill& other) const { return id == other.id; }

    // Fujifilm settings win over Ricoh ones; nothing when the photo carries
    // neither. The camera make is not consulted.
    static std::optional<RecipePrefill> make(const ImageMetadata& metadata, const std::filesystem::path& photoURL);
};

} // namespace zarid
