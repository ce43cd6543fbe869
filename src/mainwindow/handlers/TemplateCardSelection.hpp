#pragma once
// Keeping the template selection on a card the templates panel offers: when
// the offered cards change and none is the selected one, the selection moves
// to the first card (layout1 without a colour when none is offered).
#include <optional>
#include <string>
#include <vector>

#include "templates/TemplateCard.hpp"

namespace zarid::mainwindow {

struct TemplateSelection {
    TemplateID selectedTemplate = TemplateID::layout1;
    std::optional<std::string> selectedCameraColor;
    bool operator==(const TemplateSelection&) const = default;
};

// The card's template and colour are the selected ones (two absent colours
// are equal).
bool isSelectedTemplateCard(const TemplateCard& card, const TemplateSelection& selection);

// The selection after the offer changed to `cards`.
TemplateSelection reconcileTemplateSelection(const std::vector<TemplateCard>& cards, const TemplateSelection& selection);

} // namespace zarid::mainwindow
