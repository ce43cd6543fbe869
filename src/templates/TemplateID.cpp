/*
 * Converts template ids to and from their text and number. Everything here relies on the
 * enumerators running from 0 to 11 without gaps.
 */
#include "templates/TemplateID.hpp"

namespace zarid {

namespace {
// Indexed by enumerator value, so the order must follow the enum's declaration.
constexpr std::array<std::string_view, 12> kRaw = {"layout1", "layout2", "layout3", "layout4",
                                                   "layout5", "layout6", "layout7", "layout8",
                                                   "layout9", "layout10", "layout11", "layout12"};
} // namespace

const std::array<TemplateID, 12>& allTemplateIDs() {
    static const std::array<TemplateID, 12> all = [] {
        std::array<TemplateID, 12> a{};
        for (int i = 0; i < 12; ++i) a[std::size_t(i)] = TemplateID(i);
        return a;
    }();
    return all;
}

// No range check: the id must be one of the twelve enumerators.
std::string_view rawValue(TemplateID id) { return kRaw[std::size_t(id)]; }

std::optional<TemplateID> templateIDFromRaw(std::string_view text) {
    for (std::size_t i = 0; i < kRaw.size(); ++i)
        if (kRaw[i] == text) return TemplateID(int(i));
    return std::nullopt;
}

int templateNumber(TemplateID id) { return int(id) + 1; }

} // namespace zarid
