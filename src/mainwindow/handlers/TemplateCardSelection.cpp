/*
 * Matches cards on template and colour together, so a card with the selected template in another
 * colour does not keep the selection.
 */
#include "mainwindow/handlers/TemplateCardSelection.hpp"

namespace zarid::mainwindow {

bool isSelectedTemplateCard(const TemplateCard& card, const TemplateSelection& selection) {
    return card.templateID == selection.selectedTemplate && card.cameraColor == selection.selectedCameraColor;
}

TemplateSelection reconcileTemplateSelection(const std::vector<TemplateCard>& cards, const TemplateSelection& selection) {
    for (const auto& card : cards)
        if (isSelectedTemplateCard(card, selection)) return selection;
    // Answered before front() below, which needs a non-empty list.
    if (cards.empty()) return {TemplateID::layout1, std::nullopt};
    return {cards.front().templateID, cards.front().cameraColor};
}

} // namespace zarid::mainwindow
