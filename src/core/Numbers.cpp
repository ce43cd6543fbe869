/*
 * Parses and prints numbers through std::from_chars and std::to_chars, which ignore the locale.
 * Both parsers go through stripPlus first and then require that the whole text was consumed.
 * formatFixed rounds on decimal digits held as text, while roundTo rounds in binary arithmetic, so
 * the two can differ: 1.005 to two decimals gives "1.01" from the first and 1.0 from the second.
 */
#include "core/Numbers.hpp"

#include <charconv>
#include <system_error>

namespace zarid {

namespace {
// One optional leading "+" (from_chars takes only "-"); a sign after it is refused.
bool stripPlus(std::string_view& s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // from_chars would take the minus of "+-5" by itself and return -5.
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) return false;
    }
    return !s.empty();
}
} // namespace

std::optional<double> parseDouble(std::string_view s) {
    if (!stripPlus(s)) return std::nullopt;
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end pointer refuses trailing text such as "1.5x"; from_chars also reads "inf" and "nan",
    // so finiteness needs its own test.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
    if (!stripPlus(s)) return std::nullopt;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string formatShortest(double v) {
    if (v == 0) return "0"; // also turns -0 into "0"
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return {};
    return std::string(buf, ptr);
}

double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string formatFixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(value)) return value != value ? "nan" : (value < 0 ? "-inf" : "inf");
    // Round the shortest decimal text of the value, so that a half written in
    // decimal ("0.35") rounds away from zero although its binary value is below it.
    char buf[512];
    // The sign is left out here and put back at the end, so the carry loop sees digits only.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, std::abs(value), std::chars_format::fixed);
    if (ec != std::errc()) return {};
    std::string text(buf, ptr);
    const bool negative = std::signbit(value);
    size_t dot = text.find('.');
    std::string intPart = dot == std::string::npos ? text : text.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    bool roundUp = false;
    if (fracPart.size() > static_cast<size_t>(decimals)) {
        roundUp = fracPart[static_cast<size_t>(decimals)] >= '5';
        fracPart.resize(static_cast<size_t>(decimals));
    }
    fracPart.append(static_cast<size_t>(decimals) - fracPart.size(), '0');
    std::string digitsText = intPart + fracPart;
    if (roundUp) {
        // Carries through trailing nines: 9.96 to one decimal leaves "99" with roundUp set, which
        // turns into "00" and then "100".
        int i = static_cast<int>(digitsText.size()) - 1;
        for (; i >= 0; --i) {
            if (digitsText[static_cast<size_t>(i)] == '9') {
                digitsText[static_cast<size_t>(i)] = '0';
            } else {
                ++digitsText[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) digitsText.insert(digitsText.begin(), '1');
    }
    // Counted from the right, because a carry may have added a digit in front: "100" with one
    // decimal splits into "10" and "0".
    const size_t intLen = digitsText.size() - static_cast<size_t>(decimals);
    std::string out = digitsText.substr(0, intLen);
    if (decimals > 0) out += "." + digitsText.substr(intLen);
    // A negative value that rounds to zero loses its sign: -0.04 to one decimal gives "0.0".
    const bool allZero = out.find_first_not_of("0.") == std::string::npos;
    if (negative && !allZero) out.insert(out.begin(), '-');
    return out;
}

} // namespace zarid
