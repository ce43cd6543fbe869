/*
 * Turns the raw title bar settings of GNOME and KDE into one action by stripping the wrapping and
 * matching the exact, case-sensitive word.
 */
#include "ui/TitlebarDoubleClickAction.hpp"

namespace zarid::TitlebarDoubleClick {

namespace {

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimmed(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\'' || v.front() == '"' || v.front() == '\n')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\'' || v.back() == '"' || v.back() == '\n')) v.remove_suffix(1);
    return v;
}

} // namespace

TitlebarDoubleClickAction fromGnome(std::string_view value) {
    const auto v = trimmed(value);
    if (v == "minimize") return TitlebarDoubleClickAction::minimize;
    if (v == "none") return TitlebarDoubleClickAction::none;
    // Unknown and empty values zoom too, as fallback() does.
    return TitlebarDoubleClickAction::zoom;
}

TitlebarDoubleClickAction fromKde(std::string_view value) {
    const auto v = trimmed(value);
    if (v == "Minimize") return TitlebarDoubleClickAction::minimize;
    if (v == "Nothing") return TitlebarDoubleClickAction::none;
    return TitlebarDoubleClickAction::zoom;
}

} // namespace zarid::TitlebarDoubleClick
