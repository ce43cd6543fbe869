#pragma once
// The one road from a template choice to a card: every place that shows or
// writes a card (the canvas, the inspector tiles, the export) builds its
// scene here, so one id draws the same layout everywhere.
//
// `cardKind` is the dispatch table (which view an (id, size) pair draws);
// `buildCard` runs that view's builder with the inputs the table routes to
// it. A builder is a pure function CardInputs → CardScene on the canvas of
// its size. Every kind has its builder; the templates without a story
// design of their own draw the story scaffold in story size (see
// docs/templates.md).
#include "templates/TemplateID.hpp"
#include "templates/TemplateSize.hpp"
#include "templates/TemplateTheme.hpp"
#include "templates/engine/CardScene.hpp"
#include "templates/engine/TemplateRenderContext.hpp"

namespace zarid {

enum class CardKind {
    layout1, layout2, layout3, layout4, layout5, layout6, layout7, layout8, layout9, layout10,
    story1, story2, story3, story4,
    storyScaffold,
    filmRollCollage,
    cameraCollage,
};

// The view an id draws in a size; the theme never changes it.
CardKind cardKind(TemplateID id, TemplateSize size);

// The card's scene; never fails, whatever the inputs lack.
CardScene buildCard(TemplateID id, TemplateSize size, const CardInputs& inputs);

// The inputs the dispatch passes to a kind: the fields it does not read are
// cleared (the theme for the collages, the context for the story scaffold,
// slot-2 metadata except for layouts 2, 3 and 8, and so on).
CardInputs routedInputs(CardKind kind, const CardInputs& inputs);

} // namespace zarid
