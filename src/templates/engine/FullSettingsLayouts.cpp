/*
 * Composes three cards that share a background, a settings panel, a header and watermarks but
 * arrange their photos differently. Each build calls begin, adds its photos and the panel in its
 * own order, then calls finish, which puts logo, recipe lines, grid and watermarks on top. The
 * order matters because nodes are drawn as listed: the grid has to come after the panel it lies
 * on.
 */
#include "templates/engine/FullSettingsLayouts.hpp"

#include "templates/FullSettingsGrid.hpp"
#include "templates/engine/CardGeometry.hpp"
#include "templates/engine/CardPalette.hpp"
#include "templates/engine/FullSettingsGridView.hpp"
#include "templates/engine/TemplateBlocks.hpp"
#include "ui/Theme.hpp"

namespace zarid {

namespace {

using namespace TemplateBlocks;

// What differs between the three cards.
struct FullSettingsPlacement {
    double panelTop;  // the panel is 978 wide from x 51 and ends at 1251
    QPointF gridTopLeft;
};

constexpr double kPanelBottom = 1251;

// Everything but the photos, which the caller adds after `background` (and
// before or after the panel, as its card draws them).
struct Parts {
    CardScene scene;
    CardNode panel;
};

// The panel is returned beside the scene, not inside it, so each card can choose its depth. The
// caller must move it into the nodes exactly once, before finish.
Parts begin(const CardInputs& in, const FullSettingsPlacement& at) {
    Parts parts;
    parts.scene.canvas = {1080, 1350};
    parts.scene.nodes.push_back(background(parts.scene.canvas, CardPalette::of(in.theme).background));
    parts.panel = std::move(CardNode::fill({51, at.panelTop, 978, kPanelBottom - at.panelTop},
                                           themed(in.theme, Theme::grayF4F4F4(), Theme::black(), Theme::black())))
                      .named("settingsPanel");
    return parts;
}

// Both recipe lines depend on a match, while logo and watermarks are added regardless. Call it
// last, as it draws over what is already there.
void finish(std::vector<CardNode>& nodes, const CardInputs& in, const FullSettingsPlacement& at) {
    const CardPalette palette = CardPalette::of(in.theme);
    const auto& ctx = in.context;
    nodes.push_back(logo({547, 0, 485, 67}, palette.logoTint));
    if (ctx.recipeMatch) {
        nodes.push_back(recipeNameLine(*ctx.recipeMatch, {47, 40, 367, 38},
                                       themed(in.theme, Theme::gray191919(), Theme::white(), Theme::black())));
        nodes.push_back(madeByLine(*ctx.recipeMatch, {50, 92, 633, 22},
                                   themed(in.theme, Theme::black(), Theme::accent(), Theme::black())));
    }
    // The grid shows the slot-1 photo's own settings; without any the panel
    // stays empty.
    const auto rows = fullSettingsGrid(ctx.metadata);
    if (!rows.empty()) nodes.push_back(FullSettingsGridView::area(rows, in.theme, at.gridTopLeft));
    addWatermarks(nodes, 1283, 51, 688, palette.text);
}

} // namespace

CardScene Layout7::build(const CardInputs& in) {
    // The panel starts 11 below the photo, which ends at 143 + 653 = 796, and is 1251 - 807 = 444
    // high. The grid starts 33 in from the panel's left edge; at its default maximum width of 912
    // it ends at 996, again 33 from the edge at 1029.
    constexpr FullSettingsPlacement at{807, {84, 847}};
    Parts p = begin(in, at);
    auto& nodes = p.scene.nodes;
    nodes.push_back(std::move(p.panel));
    nodes.push_back(std::move(CardNode::photo({51, 143, 978, 653}, in.photo)).named("photo"));
    finish(nodes, in, at);
    // `scene` is a member of a local, so a plain return would copy the whole node list; std::move
    // avoids that.
    return std::move(p.scene);
}

CardScene Layout8::build(const CardInputs& in) {
    constexpr FullSettingsPlacement at{877, {84, 917}};
    Parts p = begin(in, at);
    auto& nodes = p.scene.nodes;
    // The photos come before the panel here, unlike in the other two cards, so the panel would
    // cover them if they ever overlapped.
    nodes.push_back(std::move(CardNode::photo({50, 143, 484, 723}, in.photo)).named("photo"));
    // Without a second photo the background shows in its place.
    if (!in.context.slot2Image.isNull())
        nodes.push_back(std::move(CardNode::photo({545, 143, 484, 723}, in.context.slot2Image)).named("slot2Photo"));
    nodes.push_back(std::move(p.panel));
    finish(nodes, in, at);
    return std::move(p.scene);
}

CardScene Layout9::build(const CardInputs& in) {
    constexpr FullSettingsPlacement at{842, {84, 879}};
    Parts p = begin(in, at);
    auto& nodes = p.scene.nodes;
    nodes.push_back(std::move(p.panel));
    const auto photos = CardGeometry::threePhotoImages(in.photo, in.context.slot2Image, in.context.slot3Image);
    // The gaps are 11 throughout: the left photo ends at 511 and the right column starts at 522,
    // where the upper photo ends at 482 and the lower starts at 493. The heights of 339 and 338
    // differ so that both columns end at 831. Change these numbers together.
    nodes.push_back(std::move(CardNode::photo({51, 143, 460, 688}, photos[0])).named("photo"));
    nodes.push_back(std::move(CardNode::photo({522, 143, 507, 339}, photos[1])).named("upperPhoto"));
    nodes.push_back(std::move(CardNode::photo({522, 493, 507, 338}, photos[2])).named("lowerPhoto"));
    finish(nodes, in, at);
    return std::move(p.scene);
}

} // namespace zarid
