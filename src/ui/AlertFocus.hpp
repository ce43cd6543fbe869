#pragma once
// Keyboard focus among an alert's buttons: where it starts and where Tab and
// Shift+Tab move it.
#include <optional>
#include <string_view>
#include <vector>

namespace zarid {

enum class AlertButtonStyle { primary, secondary, danger };

// "primary", "secondary" or "danger"; anything else is secondary.
AlertButtonStyle alertButtonStyleFromName(std::string_view name);

namespace AlertFocus {

// The first primary or danger button in list order; 0 when there is none
// (also for an empty list).
int defaultIndex(const std::vector<AlertButtonStyle>& styles);

// Focus after Tab (or Shift+Tab when `backwards`), starting from `current`
// or, when no button has focus, from the default index. Nothing for an alert
// without buttons.
std::optional<int> next(const std::vector<AlertButtonStyle>& styles, std::optional<int> current, bool backwards);

} // namespace AlertFocus
} // namespace zarid
