/*
 * Maps grid types to display names and back, and steps through them in a cycle. A new case needs
 * an entry in both switches and in kAllGridTypes, or the lookup by name will not find it.
 */
#include "edit/GridType.hpp"

namespace zarid {

std::string gridTypeDisplayName(GridType type) {
    switch (type) {
    case GridType::thirds: return "Thirds";
    case GridType::goldenRatio: return "Golden Ratio";
    case GridType::diagonal: return "Diagonal";
    case GridType::none: return "None";
    }
    return "None";
}

std::optional<GridType> gridTypeFromDisplayName(std::string_view name) {
    // Compares exactly, so "thirds" finds nothing.
    for (GridType t : kAllGridTypes)
        if (gridTypeDisplayName(t) == name) return t;
    return std::nullopt;
}

GridType nextGridType(GridType type) {
    switch (type) {
    case GridType::thirds: return GridType::goldenRatio;
    case GridType::goldenRatio: return GridType::diagonal;
    case GridType::diagonal: return GridType::none;
    case GridType::none: return GridType::thirds;
    }
    return GridType::thirds;
}

} // namespace zarid
