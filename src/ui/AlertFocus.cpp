/*
 * Chooses which alert button has the keyboard focus, treating the list as a ring so that stepping
 * past either end wraps round.
 */
#include "ui/AlertFocus.hpp"

namespace zarid {

AlertButtonStyle alertButtonStyleFromName(std::string_view name) {
    if (name == "primary") return AlertButtonStyle::primary;
    if (name == "danger") return AlertButtonStyle::danger;
    return AlertButtonStyle::secondary;
}

namespace AlertFocus {

int defaultIndex(const std::vector<AlertButtonStyle>& styles) {
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (styles[i] != AlertButtonStyle::secondary) return static_cast<int>(i);
    }
    return 0;
}

std::optional<int> next(const std::vector<AlertButtonStyle>& styles, std::optional<int> current, bool backwards) {
    const int n = static_cast<int>(styles.size());
    if (n == 0) return std::nullopt;
    const int from = current.value_or(defaultIndex(styles));
    // Adding n keeps a backward step from 0 in range: with three buttons, 0 - 1 + 3 gives 2.
    const int step = backwards ? -1 : 1;
    // A stale index beyond the list still lands inside it.
    return (((from + step + n) % n) + n) % n;
}

} // namespace AlertFocus
} // namespace zarid
