#pragma once
// Everything a card may show besides its main photo and theme.
#include <optional>

#include "metadata/ImageMetadata.hpp"
#include "templates/TemplateRecipeMatch.hpp"
#include "templates/TemplateTheme.hpp"
#include "templates/engine/CardImage.hpp"

namespace zarid {

struct TemplateRenderContext {
    std::optional<ImageMetadata> metadata;        // of the main photo (slot 1)
    std::optional<TemplateRecipeMatch> recipeMatch;
    CardImage slot2Image;                         // null when empty
    std::optional<ImageMetadata> slot2Metadata;
    CardImage slot3Image;
    CardImage slot4Image;
    CardImage cameraBodyImage;                    // the camera collage's body picture
};

// The inputs of one card builder.
struct CardInputs {
    CardImage photo; // slot 1
    TemplateTheme theme = TemplateTheme::white;
    TemplateRenderContext context;
};

} // namespace zarid
