#pragma once
// One entry of the template picker: a template and, on camera-collage cards
// only, the camera-body colour it shows.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bodies/CameraModel.hpp"
#include "templates/TemplateID.hpp"
#include "templates/TemplateRecipeMatch.hpp"
#include "templates/TemplateSize.hpp"

namespace zarid {

struct TemplateCard {
    TemplateID templateID = TemplateID::layout1;
    std::optional<std::string> cameraColor;

    // "layout3", or "layout12#silver" with a colour.
    std::string id() const;
    bool operator==(const TemplateCard&) const = default;

    // The size's own layouts (post 1 … 10, story 1 … 4), then layout11 with a
    // match, then one layout12 card per colour of a body that has a slug.
    static std::vector<TemplateCard> cards(TemplateSize size, const std::optional<TemplateRecipeMatch>& match,
                                           const CameraModel* camera);
};

// What the editor's canvas announces for its template preview: "Template n
// preview", n the template's place among the size's own layouts (post 1 …
// 10, story 1 … 4), 1 for a template outside them.
std::string templatePreviewLabel(TemplateSize size, TemplateID id);

} // namespace zarid

template <>
struct std::hash<zarid::TemplateCard> {
    std::size_t operator()(const zarid::TemplateCard& card) const noexcept;
};
