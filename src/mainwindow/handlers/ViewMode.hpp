#pragma once
// The main window's three modes, listed in the order the mode picker shows
// them; their texts are stored ("lastBrowseTab"), logged and reported.
#include <array>
#include <optional>
#include <string_view>

namespace zarid::mainwindow {

enum class ViewMode { library, editor, recipes };

inline constexpr std::array<ViewMode, 3> kAllViewModes = {ViewMode::library, ViewMode::editor, ViewMode::recipes};

constexpr std::string_view viewModeText(ViewMode mode) {
    switch (mode) {
    case ViewMode::library: return "library";
    case ViewMode::editor: return "editor";
    case ViewMode::recipes: return "recipes";
    }
    return "library";
}

constexpr std::optional<ViewMode> viewModeFromText(std::string_view text) {
    for (ViewMode m : kAllViewModes)
        if (viewModeText(m) == text) return m;
    return std::nullopt;
}

} // namespace zarid::mainwindow
