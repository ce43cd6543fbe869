/*
 * Turns catalogue numbers and failed range checks into message text, where an empty string means
 * the check passed.
 */
#include "metadata/NumericRangeSpec.hpp"

#include "core/Numbers.hpp"

namespace zarid {

std::string formatCatalogueNumber(double value) {
    std::string text = formatShortest(value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0"; // "n": inf, nan
    return text;
}

std::string NumericRangeSpec::minMaxViolation() const {
    if (min <= max) return {};
    return "NumericRangeSpec requires min (" + formatCatalogueNumber(min) + ") <= max (" +
           formatCatalogueNumber(max) + ")";
}

std::string NumericRangeSpec::stepViolation() const {
    // The comparison is false for NaN too, so a NaN step is reported like zero or a negative one.
    if (step > 0) return {};
    return "NumericRangeSpec requires step > 0, got " + formatCatalogueNumber(step);
}

} // namespace zarid
