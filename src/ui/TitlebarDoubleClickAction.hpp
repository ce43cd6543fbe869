#pragma once
// What a double click on the window's title bar area does, as the desktop's
// own setting says: minimise, nothing, or zoom (maximise and restore).
#include <optional>
#include <string_view>

namespace zarid {

enum class TitlebarDoubleClickAction { minimize, none, zoom };

namespace TitlebarDoubleClick {

// GNOME's "action-double-click-titlebar" value, with or without the quotes
// gsettings prints ("'minimize'", "none", "toggle-maximize", …).
TitlebarDoubleClickAction fromGnome(std::string_view value);
// KDE's "TitlebarDoubleClickCommand" ("Minimize", "Nothing", "Maximize", …).
TitlebarDoubleClickAction fromKde(std::string_view value);
// Without a readable setting the window zooms.
inline TitlebarDoubleClickAction fallback() { return TitlebarDoubleClickAction::zoom; }

} // namespace TitlebarDoubleClick
} // namespace zarid
