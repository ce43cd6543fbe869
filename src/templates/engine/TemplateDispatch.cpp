/*
 * Maps a template id and size to one card kind, narrows the card's inputs to what that kind reads,
 * and runs the matching builder. buildCard computes the kind once and uses it both to route the
 * inputs and to choose the builder, so the two cannot disagree. Routing starts from an empty
 * context and copies fields in, which means a field that is not listed for a kind arrives at its
 * builder empty. No state is kept between calls.
 */
#include "templates/engine/TemplateDispatch.hpp"

#include "templates/engine/CardPalette.hpp"
#include "templates/engine/Collages.hpp"
#include "templates/engine/FullSettingsLayouts.hpp"
#include "templates/engine/Layout1.hpp"
#include "templates/engine/Layout2.hpp"
#include "templates/engine/Layout3.hpp"
#include "templates/engine/Layout4.hpp"
#include "templates/engine/Layout5.hpp"
#include "templates/engine/Layout6.hpp"
#include "templates/engine/Story1.hpp"
#include "templates/engine/Story3.hpp"
#include "templates/engine/Story4.hpp"
#include "templates/engine/TemplateBlocks.hpp"

namespace zarid {

CardKind cardKind(TemplateID id, TemplateSize size) {
    // The two collages are settled before the size is looked at, so they keep their kind in post
    // and story alike; buildCard hands them the size separately.
    if (id == TemplateID::layout11) return CardKind::filmRollCollage;
    if (id == TemplateID::layout12) return CardKind::cameraCollage;
    // The cast needs TemplateID's layout1 to layout10 to carry the same numbers as the first ten
    // CardKind entries, which count from 0. Reordering either enum alone would draw the wrong
    // layout without a compile error.
    if (size == TemplateSize::post) return CardKind(int(id));
    switch (id) {
    case TemplateID::layout1: return CardKind::story1;
    case TemplateID::layout2: return CardKind::story2;
    case TemplateID::layout3: return CardKind::story3;
    case TemplateID::layout4: return CardKind::story4;
    // Layouts 5 to 10 end here in story size.
    default: return CardKind::storyScaffold;
    }
}

CardInputs routedInputs(CardKind kind, const CardInputs& in) {
    CardInputs out;
    out.photo = in.photo;
    out.theme = in.theme;
    const auto& c = in.context;
    auto& o = out.context;
    // Photo and theme are already copied above, so these two complete the four inputs that the
    // layouts and stories have in common.
    const auto fourInputs = [&] {
        o.metadata = c.metadata;
        o.recipeMatch = c.recipeMatch;
    };
    switch (kind) {
    case CardKind::layout1:
    case CardKind::layout5:
    case CardKind::layout6:
    case CardKind::layout7:
    case CardKind::layout10:
    case CardKind::story1:
    case CardKind::story2:
    case CardKind::story3:
    case CardKind::story4: fourInputs(); break;
    case CardKind::layout2:
    case CardKind::layout3:
    case CardKind::layout8:
        fourInputs();
        o.slot2Image = c.slot2Image;
        o.slot2Metadata = c.slot2Metadata;
        break;
    case CardKind::layout4:
        fourInputs();
        o.slot2Image = c.slot2Image;
        o.slot3Image = c.slot3Image;
        o.slot4Image = c.slot4Image;
        break;
    case CardKind::layout9:
        fourInputs();
        o.slot2Image = c.slot2Image;
        o.slot3Image = c.slot3Image;
        break;
    // The story scaffold gets photo and theme only; its context stays empty.
    case CardKind::storyScaffold: break;
    case CardKind::filmRollCollage:
    case CardKind::cameraCollage:
        // Fixing the theme makes the routed inputs identical whichever theme was chosen.
        out.theme = TemplateTheme::white; // the collages take no theme
        o.slot2Image = c.slot2Image;
        o.slot3Image = c.slot3Image;
        o.slot4Image = c.slot4Image;
        if (kind == CardKind::filmRollCollage) o.recipeMatch = c.recipeMatch;
        else o.cameraBodyImage = c.cameraBodyImage;
        break;
    }
    return out;
}

CardScene buildCard(TemplateID id, TemplateSize size, const CardInputs& inputs) {
    const CardKind kind = cardKind(id, size);
    const CardInputs routed = routedInputs(kind, inputs);
    switch (kind) {
    case CardKind::layout1: return Layout1::build(routed);
    case CardKind::layout2: return Layout2::build(routed);
    case CardKind::layout3: return Layout3::build(routed);
    case CardKind::layout4: return Layout4::build(routed);
    case CardKind::layout5: return Layout5::build(routed);
    case CardKind::layout6: return Layout6::build(routed);
    case CardKind::layout7: return Layout7::build(routed);
    case CardKind::layout8: return Layout8::build(routed);
    case CardKind::layout9: return Layout9::build(routed);
    case CardKind::layout10: return TemplateBlocks::scaffold(routed);
    case CardKind::story1: return Story1::build(routed);
    case CardKind::story2: return Story2::build(routed);
    case CardKind::story3: return Story3::build(routed);
    case CardKind::story4: return Story4::build(routed);
    case CardKind::storyScaffold: return TemplateBlocks::storyScaffold(routed);
    case CardKind::filmRollCollage: return Collage::filmRoll(size, routed);
    case CardKind::cameraCollage: return Collage::camera(size, routed);
    }
    // Reached only when kind holds a number outside the enumerators, which the cast in cardKind
    // can produce from an unlisted id.
    return TemplateBlocks::scaffold(routed);
}

} // namespace zarid
