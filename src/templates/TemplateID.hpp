#pragma once
// The twelve social-post templates, by their stable text form "layout1" …
// "layout12" (template cards and default export names are keyed by it).
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

enum class TemplateID {
    layout1, layout2, layout3, layout4, layout5, layout6,
    layout7, layout8, layout9, layout10, layout11, layout12,
};

// Every id in declaration order.
const std::array<TemplateID, 12>& allTemplateIDs();
std::string_view rawValue(TemplateID id);
// Exact, case-sensitive match of one of the twelve texts; nothing otherwise.
std::optional<TemplateID> templateIDFromRaw(std::string_view text);
// 1 … 12.
int templateNumber(TemplateID id);

} // namespace zarid
