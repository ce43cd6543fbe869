/*
 * Maps a theme to fixed sets of colours from the shared theme table, one for the card and one for
 * its details column.
 */
#include "templates/engine/CardPalette.hpp"

#include "ui/Theme.hpp"

namespace zarid {

CardPalette CardPalette::of(TemplateTheme theme) {
    switch (theme) {
    case TemplateTheme::white: return {Theme::white(), Theme::grayEEEEEE(), Theme::black()};
    case TemplateTheme::dark: return {Theme::black(), Theme::gray232323(), Theme::white()};
    case TemplateTheme::yellow: return {Theme::accent(), Theme::black(), Theme::black()};
    }
    // Reached only by a value outside the three cases, which then gets the white theme's colours.
    return {Theme::white(), Theme::grayEEEEEE(), Theme::black()};
}

// White and yellow share one set; only dark differs, in its first three colours.
DetailsColumnPalette DetailsColumnPalette::of(TemplateTheme theme) {
    if (theme == TemplateTheme::dark)
        return {Theme::gray2F2F2F(), Theme::gray2F2F2F(), Theme::grayEEEEEE(), Theme::gray888888(), Theme::accent()};
    return {Theme::whiteAlpha50(), Theme::white(), Theme::gray2F2F2F(), Theme::gray888888(), Theme::accent()};
}

} // namespace zarid
