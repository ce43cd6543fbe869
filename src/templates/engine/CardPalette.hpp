#pragma once
// The colours a post card takes from its theme, and those of the details
// column.
#include <QColor>

#include "templates/TemplateTheme.hpp"

namespace zarid {

// One of three colours by theme (white, dark, yellow).
inline QColor themed(TemplateTheme theme, const QColor& white, const QColor& dark, const QColor& yellow) {
    return theme == TemplateTheme::dark ? dark : theme == TemplateTheme::yellow ? yellow : white;
}

struct CardPalette {
    QColor background;
    QColor logoTint;
    QColor text;

    static CardPalette of(TemplateTheme theme);
};

struct DetailsColumnPalette {
    QColor heading;
    QColor value;
    QColor outline;
    QColor label;
    QColor icon;

    // The column sits on a box of the opposite brightness: dark texts for the
    // dark theme, light ones otherwise.
    static DetailsColumnPalette of(TemplateTheme theme);
};

} // namespace zarid
