#pragma once
// The three card themes. The catalogue attaches no colours: each card maps
// the theme to its own palette.
#include <array>
#include <optional>
#include <string_view>

namespace zarid {

enum class TemplateTheme { white, dark, yellow };

inline constexpr std::array<TemplateTheme, 3> kAllTemplateThemes = {TemplateTheme::white, TemplateTheme::dark,
                                                                     TemplateTheme::yellow};

// "White", "Black", "Yellow" (the inspector's labels).
constexpr std::string_view displayName(TemplateTheme theme) {
    switch (theme) {
    case TemplateTheme::white: return "White";
    case TemplateTheme::dark: return "Black";
    case TemplateTheme::yellow: return "Yellow";
    }
    return "White";
}
// "white", "dark", "yellow".
constexpr std::string_view rawValue(TemplateTheme theme) {
    switch (theme) {
    case TemplateTheme::white: return "white";
    case TemplateTheme::dark: return "dark";
    case TemplateTheme::yellow: return "yellow";
    }
    return "white";
}
constexpr std::optional<TemplateTheme> templateThemeFromRaw(std::string_view text) {
    for (TemplateTheme t : kAllTemplateThemes)
        if (rawValue(t) == text) return t;
    return std::nullopt;
}

} // namespace zarid
