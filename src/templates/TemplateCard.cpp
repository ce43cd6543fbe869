/*
 * Builds the picker's ordered card list and gives each card a text id, a hash and a preview label.
 * A size's own layouts come first and conditional ones are appended, so a card's position depends
 * on the inputs but its id does not.
 */
#include "templates/TemplateCard.hpp"

#include <functional>
#include <string_view>

namespace zarid {

std::string TemplateCard::id() const {
    std::string s(rawValue(templateID));
    if (cameraColor) s += "#" + *cameraColor;
    return s;
}

std::vector<TemplateCard> TemplateCard::cards(TemplateSize size, const std::optional<TemplateRecipeMatch>& match,
                                              const CameraModel* camera) {
    std::vector<TemplateCard> out;
    const int base = size == TemplateSize::post ? 10 : 4;
    for (int i = 0; i < base; ++i) out.push_back({TemplateID(i), std::nullopt});
    if (match) out.push_back({TemplateID::layout11, std::nullopt});
    // A null camera or a missing slug adds no colour cards.
    if (camera && camera->bodySlug)
        for (const auto& color : camera->colorOptions()) out.push_back({TemplateID::layout12, color});
    return out;
}

std::string templatePreviewLabel(TemplateSize size, TemplateID id) {
    const int own = size == TemplateSize::post ? 10 : 4;
    const int index = static_cast<int>(id);
    // On a story, layout4 (index 3) gives 4, while layout5 (index 4) falls back to 1.
    const int n = index < own ? index + 1 : 1;
    return "Template " + std::to_string(n) + " preview";
}

} // namespace zarid

std::size_t std::hash<zarid::TemplateCard>::operator()(const zarid::TemplateCard& card) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(zarid::rawValue(card.templateID));
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // Mixed in even without a colour, so that no colour and an empty colour, unequal under
    // operator==, take different steps.
    mix(card.cameraColor ? 1 : 0);
    if (card.cameraColor) mix(std::hash<std::string>{}(*card.cameraColor));
    return h;
}
