#pragma once
// The range of one numeric recipe setting, as the menu catalogues give it.
#include <string>

namespace zarid {

struct NumericRangeSpec {
    double min = 0;
    double max = 0;
    double step = 1;

    bool operator==(const NumericRangeSpec&) const = default;

    // Texts of the two checks made while decoding; empty when the check holds.
    std::string minMaxViolation() const;
    std::string stepViolation() const;
};

// A double the way the catalogue messages print it: the shortest text that
// reads back to the same value, whole numbers with a trailing ".0" ("2.0").
std::string formatCatalogueNumber(double value);

} // namespace zarid
