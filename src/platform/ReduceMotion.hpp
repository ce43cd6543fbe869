#pragma once
// The desktop's wish for less motion. GNOME (and desktops that follow its
// settings) keep it as org.gnome.desktop.interface enable-animations; when
// nothing says so, animations stay on.
#include <optional>
#include <string_view>

namespace zarid::ReduceMotion {

// What gsettings prints for enable-animations ("true\n", "false\n"):
// reduce motion when animations are off; nothing for any other text.
std::optional<bool> fromGnomeEnableAnimations(std::string_view gsettingsOutput);

// The setting, read once per process (false when it cannot be read).
bool requested();

} // namespace zarid::ReduceMotion
